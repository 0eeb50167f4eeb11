// Tests of the file number rule on its own, as the publishing checks use it before writing.
#include <gtest/gtest.h>

#include "site/FileNumber.h"

namespace porvik {
namespace {

TEST(FileNumberRefusal, EmptyForUsableNumbersAndTheMessageOtherwise) {
    for (const std::string_view fileno : {"000123", " 7 ", "a.b", "", "Zo\xC3\xAB"}) {
        EXPECT_EQ(FileNumberRefusal(fileno), "") << fileno;
    }
    EXPECT_EQ(FileNumberRefusal("x\nnewline"),
              "The file number \"x\\nnewline\" cannot name a page in the sites folder");
    EXPECT_EQ(FileNumberRefusal(".."),
              "The file number \"..\" cannot name a page in the sites folder");
}

}  // namespace
}  // namespace porvik
