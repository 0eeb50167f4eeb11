// Tests of the clean-up of temporary files that killed runs left: only those of the same target
// whose writer is gone are removed, before the next write of that target starts.
#include "files/TempFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>

#include "files/OutputFile.h"
#include "tests/files/FailureHelpers.h"
#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

using test::FileNames;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

/// The id of a process that has ended (and was reaped).
pid_t EndedProcessId() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

/// A child process that lives until the object goes; with a file, it holds that file's lock
/// (as a writer in another process-id space would, whose id means nothing here).
class LivingProcess {
  public:
    explicit LivingProcess(const fs::path& locked = {}) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_ = fork();
        if (pid_ == 0) {
            if (!locked.empty()) {
                const int fd = open(locked.c_str(), O_RDONLY);
                if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            }
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~LivingProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_;
};

std::string Id(pid_t pid) {
    return std::to_string(pid);
}

TEST(LeftTempFiles, OnlyThoseOfTheTargetWhoseWriterIsGoneAreRemoved) {
    TempFolder dir;
    const std::string dead = Id(EndedProcessId());
    const std::string deadToo = Id(EndedProcessId());
    LivingProcess living;
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".porvik.txt.tmp-" + dead + "-0-0", true},
        {".porvik.txt.tmp-" + dead + "-3-12", true},
        {".porvik.txt.tmp-" + Id(living.pid()) + "-0-0", false},  // a run still going
        {".porvik.txt.tmp-" + Id(getpid()) + "-999-0", false},    // this process's own
        {".porvik.txt.tmp-" + deadToo + "-0-0", false},           // its lock is held
        {".porvik.txt.tmp-" + dead + "-0", false},
        {".porvik.txt.tmp-" + dead + "-0-0x", false},
        {".porvik.txt.tmp-" + dead + "-0-0.htm", false},
        {".porvik.txt.tmp--" + dead + "-0-0", false},
        {".porvik.txt.tmp-x-0-0", false},
        {".email.txt.tmp-" + dead + "-0-0", false},  // another target
        {".porvik.txt.old.tmp-" + dead + "-0-0", false},
        {"porvik.txt.tmp-" + dead + "-0-0", false},
        {"notes.txt", false},
    };
    for (const Case& c : cases) WriteBytes(dir / c.name, "left " + c.name);
    LivingProcess locker(dir / (".porvik.txt.tmp-" + deadToo + "-0-0"));
    fs::create_directory(dir / (".porvik.txt.tmp-" + dead + "-1-0"));
    fs::create_symlink("notes.txt", dir / (".porvik.txt.tmp-" + dead + "-2-0"));

    {
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        file.Literal("T:new\r\n");
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / "porvik.txt"), "T:new\r\n");
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
        if (!c.removed) {
            EXPECT_EQ(ReadBytes(dir / c.name), "left " + c.name);
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / (".porvik.txt.tmp-" + dead + "-1-0")));
    EXPECT_TRUE(fs::is_symlink(dir / (".porvik.txt.tmp-" + dead + "-2-0")));
}

TEST(LeftTempFiles, LongNamesDoNotShareTheirTemporaryNames) {
    // Two page names alike in their first hundred bytes.
    const std::string common(120, 'a');
    const fs::path one = common + "1.htm", two = common + "2.htm";
    const std::string ownId = Id(getpid());
    const auto prefixOf = [&](const fs::path& target) {
        const std::string name = TempNameFor(target, 0);
        EXPECT_LE(name.size(), 255u);
        return name.substr(0, name.find(".tmp-" + ownId + "-") + 5);
    };
    EXPECT_NE(prefixOf(one), prefixOf(two));

    TempFolder dir;
    const std::string dead = Id(EndedProcessId());
    const std::string leftOfTwo = prefixOf(two) + dead + "-0-0";
    WriteBytes(dir / leftOfTwo, "left");
    OutputFile(dir / one, OutputFile::Mode::Replace).Commit();
    EXPECT_TRUE(fs::exists(dir / leftOfTwo));
    // The next write of the other target removes it.
    RemoveLeftTempFiles(dir / two);
    EXPECT_FALSE(fs::exists(dir / leftOfTwo));
}

TEST(OutputFile, PrivateFileIsTheOwnersAloneAlsoWhenItReplacesAnOpenOne) {
    TempFolder dir;
    WriteBytes(dir / "porvik.conf", "old\n");
    fs::permissions(dir / "porvik.conf", fs::perms(0644));
    const mode_t mask = umask(0);
    {
        OutputFile file(dir / "porvik.conf", OutputFile::Mode::Replace,
                        Unmappable::CharacterReference, OutputFile::Access::Private);
        file.Verbatim("[login]\n");
        file.Commit();
    }
    umask(mask);
    EXPECT_EQ(ReadBytes(dir / "porvik.conf"), "[login]\n");
    EXPECT_EQ(fs::status(dir / "porvik.conf").permissions(), fs::perms(0600));
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.conf"});
}

}  // namespace
}  // namespace porvik
