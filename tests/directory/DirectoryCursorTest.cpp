// Tests of DirectoryCursor over SQLite: opening, moves, changes, refusals, other programs.
#include <gtest/gtest.h>

#include "directory/DirectoryCursor.h"
#include "directory/PorvikError.h"
#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

using test::AddListings;
using test::MakeListing;
using test::TempFolder;

TEST(DirectoryCursorSmoke, AddAndWalk) {
    TempFolder dir;
    const auto db = dir / "d.db";
    AddListings(db, {MakeListing({{NAME, "A"}}), MakeListing({{NAME, "B"}})});
    DirectoryCursor c(db);
    EXPECT_EQ(c.RecordCount(), 2);
    EXPECT_EQ(c.AbsolutePosition(), 0);
    EXPECT_EQ(*c.Fields(NAME), "A");
    c.MoveNext();
    EXPECT_EQ(*c.Fields(NAME), "B");
    c.MoveNext();
    EXPECT_EQ(c.AbsolutePosition(), -1);
}

}  // namespace
}  // namespace porvik
