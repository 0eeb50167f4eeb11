// Tests of the progress text that the window's title and the terminal counter show.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "directory/Operator.h"

namespace porvik::test {
namespace {

TEST(ProgressCaption, WorkingOnAndTheNumberWithItsSignPlace) {
    struct Case {
        std::int64_t pass;
        const char* caption;
    };
    const Case cases[] = {
        {1, "Working on  1"},
        {10, "Working on  10"},
        {12, "Working on  12"},
        {0, "Working on  0"},
        {-1, "Working on -1"},  // a negative number fills its sign place itself
        {INT64_MAX, "Working on  9223372036854775807"},
        {INT64_MIN, "Working on -9223372036854775808"},
    };
    std::string caption = "an earlier, longer text in the same storage";
    for (const Case& c : cases) {
        ProgressCaption(caption, c.pass);
        EXPECT_EQ(caption, c.caption) << c.pass;
    }
}

}  // namespace
}  // namespace porvik::test
