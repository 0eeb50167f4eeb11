// Tests of the visible control characters: every one a terminal acts on is written out, in one
// line or keeping a message's lines, and nothing else changes.
#include <gtest/gtest.h>

#include <string>

#include "files/ShownText.h"

namespace porvik {
namespace {

TEST(ShownText, EveryControlCharacterIsVisibleAndNothingElseChanges) {
    EXPECT_EQ(ShownWithControls(std::string("\0\t\n\r\x01\x07\x1B\x7F", 8)),
              "\\0\\t\\n\\r\\x01\\x07\\e\\x7F");
    // A title-setting sequence as a column name may hold it; C1's CSI in UTF-8 too.
    EXPECT_EQ(ShownWithControls("\x1B]0;owned\x07name \xC2\x9B"
                                "31m"),
              "\\e]0;owned\\x07name \\u009B31m");
    EXPECT_EQ(ShownWithControls("a b\\c \xC3\xAB \xC2\xA0 ~ \xC2"),
              "a b\\c \xC3\xAB \xC2\xA0 ~ \xC2");
}

TEST(ShownText, AMessageKeepsItsLines) {
    EXPECT_EQ(ShownKeepingLines("Imported 2\nMapping: NAME <- \x1B[2Jx\r\n"),
              "Imported 2\nMapping: NAME <- \\e[2Jx\\r\n");
}

}  // namespace
}  // namespace porvik
