// Tests of the list lines of the deleted listings: one line each, whatever the values hold.
#include <gtest/gtest.h>

#include "tools/DeletedListingTools.h"

namespace porvik {
namespace {

TEST(DeletedListingLineTest, KeepsEachListingOnOneLine) {
    struct Case {
        FieldValue fileno, name;
        std::string line;
    };
    const Case cases[] = {
        {"000101", "Blue Pizza", "3\t000101\tBlue Pizza\t2026-12-24T15:04:05.123Z"},
        {std::nullopt, "", "3\t\t\t2026-12-24T15:04:05.123Z"},
        {"1\t2", "Two\r\nlines", "3\t1 2\tTwo  lines\t2026-12-24T15:04:05.123Z"},
    };
    for (const Case& c : cases) {
        DeletedListing kept;
        kept.deletedAt = "2026-12-24T15:04:05.123Z";
        kept.listing[FILENO] = c.fileno;
        kept.listing[NAME] = c.name;
        EXPECT_EQ(DeletedListingLine(3, kept), c.line);
    }
}

}  // namespace
}  // namespace porvik
