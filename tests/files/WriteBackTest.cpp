// Tests of WriteBack: the write-back asked for once enough bytes are pending, the file unchanged.
#include "files/WriteBack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

TEST(WriteBack, AsksOnceEveryStepOfPendingBytes) {
    struct Case {
        std::vector<off_t> totals;  ///< the bytes handed to the system after each write
        std::vector<bool> asked;
    };
    const Case cases[] = {
        {{30, 60, 90, 120, 150, 240}, {false, false, false, true, false, true}},
        {{100}, {true}},  // exactly one step
        {{99, 99, 199}, {false, false, true}},
        {{1000, 1050, 1100}, {true, false, true}},  // a large write asks for all of it at once
        {{0, 0}, {false, false}},
    };
    test::TempFolder dir;
    const int fd = ::open((dir / "file").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        WriteBack writeBack(100);
        std::vector<bool> asked;
        for (const off_t total : c.totals) asked.push_back(writeBack.Wrote(fd, total));
        EXPECT_EQ(asked, c.asked) << testing::PrintToString(c.totals);
    }
    ::close(fd);
}

TEST(WriteBack, LeavesTheFileAsWrittenAndIgnoresAFailure) {
    test::TempFolder dir;
    const auto file = dir / "file";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string text(300, 'x');
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    WriteBack writeBack(100);
    EXPECT_TRUE(writeBack.Wrote(fd, 300));
    ::close(fd);
    EXPECT_EQ(test::ReadBytes(file), text);
    EXPECT_TRUE(WriteBack(100).Wrote(-1, 100));  // no file: the hint fails quietly
}

}  // namespace
}  // namespace porvik
