// Tests of the appender's new database file: built under the writers' temporary name, locked
// while it is built, and what killed imports of the same target left removed first.
#include "directory/ListingAppender.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NewDatabaseFile, IsBuiltUnderALockedTemporaryNameAndOnlyTheDatabaseStays) {
    TempFolder dir;
    ListingAppender appender(dir.path() / "new.db");
    appender.Append(MakeListing({{FILENO, "1"}, {NAME, "A"}}));
    const std::vector<std::string> building = FolderNames(dir.path());
    ASSERT_EQ(building.size(), 1u);
    const std::string prefix = ".new.db.tmp-" + std::to_string(getpid()) + "-";
    EXPECT_EQ(building[0].rfind(prefix, 0), 0u) << building[0];
    // Another run's clean-up finds the lock taken.
    const int fd = ::open((dir.path() / building[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    appender.Commit();
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"new.db"}));
}

TEST(NewDatabaseFile, RemovesWhatKilledImportsOfTheSameTargetLeftAndNothingElse) {
    TempFolder dir;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::vector<std::string> kept = {
        ".new.db.tmp-1-0-0",              // its writer still runs
        ".old.db.tmp-" + dead + "-0-0",   // another target
        ".new.db.tmp-" + dead + "-0-0x",  // not a temporary name of the writers
    };
    for (const std::string& name : kept) std::ofstream(dir.path() / name) << "left";
    std::ofstream(dir.path() / (".new.db.tmp-" + dead + "-3-0")) << "left";
    {
        ListingAppender appender(dir.path() / "new.db");
        appender.Append(MakeListing({{FILENO, "1"}}));
        appender.Commit();
    }
    std::vector<std::string> expected = kept;
    expected.push_back("new.db");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(dir.path()), expected);
}

}  // namespace
}  // namespace porvik::test
