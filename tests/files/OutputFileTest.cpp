// Tests of the output files: the value writers, atomic replacement, files left untouched when
// their bytes are equal, appending, and reported failures that leave earlier files whole.
#include "files/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "files/PorvikError.h"
#include "tests/files/FailureHelpers.h"
#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::FileSizeLimit;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

/// The text one writer makes of one value, in a file of its own.
std::string Written(void (*put)(OutputFile&, std::string_view), std::string_view value) {
    // Each call gets a folder of its own, declared outside the block so that it outlives the file
    // object and can still be read on the last line.
    TempFolder dir;
    {
        OutputFile file(dir / "out.txt", OutputFile::Mode::Replace);
        put(file, value);
        // Without this call the target would not come into being: a Replace file that goes out of
        // scope uncommitted leaves its folder as it was.
        file.Commit();
    }
    return ReadBytes(dir / "out.txt");
}

// These four wrappers give the member functions the one signature that Written takes. They also
// drop the count that IndexValue and CleanedValue return, which a later test checks by itself.
void PutIndex(OutputFile& f, std::string_view v) {
    f.IndexValue(v);
}
void PutCleanedIndex(OutputFile& f, std::string_view v) {
    f.CleanedIndexValue(v);
}
void PutUnescaped(OutputFile& f, std::string_view v) {
    f.UnescapedValue(v);
}
void PutCleaned(OutputFile& f, std::string_view v) {
    f.CleanedValue(v);
}

// One UTF-8 input and the bytes that each of the four writers should make of it. The tables fill
// it by position, so a new or moved field has to be matched in both of them.
struct ValueCase {
    // It becomes part of the GoogleTest name in the parameterised suite, so there it must be
    // unique and made of letters and digits, without spaces or dashes.
    const char* name;
    std::string value;
    // CR and LF each become one space, so "a\r\nb" gives two spaces. The colon after U, D, G, K or
    // ENDFILE, in either case, becomes "&#58;", while a tab or \x01 stays.
    std::string index;         ///< IndexValue
    // As for index, but a tab or another control character below 0x20 becomes a space too. 0x7F
    // stays.
    std::string cleanedIndex;  ///< CleanedIndexValue
    // Only the character set changes here: line breaks, tabs and colons stay as they are, while
    // \xC3\xAB becomes the single byte \xEB.
    std::string unescaped;     ///< UnescapedValue
    // Control characters become spaces as in cleanedIndex, but colons stay, so "U:1" is written as
    // it came.
    std::string cleaned;       ///< CleanedValue
};

/// Test names show the case's name only.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised tests run under the name "Cases/ValueWriters", so the plain TESTs below can
// use the suite name ValueWriters without sharing this fixture.
class ValueWriters : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueWriters, WriteTheValue) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(Written(PutIndex, c.value), c.index);
    EXPECT_EQ(Written(PutCleanedIndex, c.value), c.cleanedIndex);
    EXPECT_EQ(Written(PutUnescaped, c.value), c.unescaped);
    EXPECT_EQ(Written(PutCleaned, c.value), c.cleaned);
}

// Characters outside the code page come out as decimal references: \xE6\x97\xA5 is U+65E5, thus
// "&#26085;", whereas the euro sign has a byte of its own, \x80. In "U\r:" the break turns into a
// space that parts letter and colon, so that colon needs no escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueWriters,
    ::testing::Values(
        ValueCase{"Plain", "Pizza & Pasta", "Pizza & Pasta", "Pizza & Pasta", "Pizza & Pasta",
                  "Pizza & Pasta"},
        ValueCase{"LineBreaks", "a\r\nb\nc\rd", "a  b c d", "a  b c d", "a\r\nb\nc\rd", "a  b c d"},
        ValueCase{"TabOnlyCleaned", "a\tb", "a\tb", "a b", "a\tb", "a b"},
        ValueCase{"MarkerColons", "U:1 u:2 D:3 d:4 G:5 g:6 K:7 k:8",
                  "U&#58;1 u&#58;2 D&#58;3 d&#58;4 G&#58;5 g&#58;6 K&#58;7 k&#58;8",
                  "U&#58;1 u&#58;2 D&#58;3 d&#58;4 G&#58;5 g&#58;6 K&#58;7 k&#58;8",
                  "U:1 u:2 D:3 d:4 G:5 g:6 K:7 k:8", "U:1 u:2 D:3 d:4 G:5 g:6 K:7 k:8"},
        ValueCase{"EndMark",
                  "ENDFILE: endfile: xEndFile:", "ENDFILE&#58; endfile&#58; xEndFile&#58;",
                  "ENDFILE&#58; endfile&#58; xEndFile&#58;",
                  "ENDFILE: endfile: xEndFile:", "ENDFILE: endfile: xEndFile:"},
        ValueCase{"OtherColonsKept", ":x T:y http://a.example E: FILE: ENDFILE :",
                  ":x T:y http://a.example E: FILE: ENDFILE :",
                  ":x T:y http://a.example E: FILE: ENDFILE :",
                  ":x T:y http://a.example E: FILE: ENDFILE :",
                  ":x T:y http://a.example E: FILE: ENDFILE :"},
        ValueCase{"BreakBetweenLetterAndColon", "U\r:", "U :", "U :", "U\r:", "U :"},
        ValueCase{
            "CodePage", "Zo\xC3\xAB \xE2\x82\xAC \xE6\x97\xA5 K:", "Zo\xEB \x80 &#26085; K&#58;",
            "Zo\xEB \x80 &#26085; K&#58;", "Zo\xEB \x80 &#26085; K:", "Zo\xEB \x80 &#26085; K:"}),
    [](const auto& info) { return std::string(info.param.name); });

// Plain ASCII is scanned many bytes at a time: a byte that needs handling must be found at
// every place of a long value, in the middle of a block and in the last few bytes alike.
TEST(ValueWriters, FindTheByteToHandleAtEveryPlace) {
    // "d:" and "ENDFILE:" are here because the byte that stops the scan is the colon, while the
    // decision depends on the letters before it, which may lie in the previous block.
    const ValueCase specials[] = {
        {"CR", "\r", " ", " ", "\r", " "},
        {"Control", "\x01", "\x01", " ", "\x01", " "},
        {"MarkerColon", "d:", "d&#58;", "d&#58;", "d:", "d:"},
        {"OtherColon", "x:", "x:", "x:", "x:", "x:"},
        {"EndMark", "ENDFILE:", "ENDFILE&#58;", "ENDFILE&#58;", "ENDFILE:", "ENDFILE:"},
        {"TwoByteLetter", "\xC3\xA9", "\xE9", "\xE9", "\xE9", "\xE9"},
        {"Euro", "\xE2\x82\xAC", "\x80", "\x80", "\x80", "\x80"},
        {"NotInCodePage", "\xE6\x97\xA5", "&#26085;", "&#26085;", "&#26085;", "&#26085;"},
        {"BadByte", "\xFF", "&#65533;", "&#65533;", "&#65533;", "&#65533;"},
        {"Delete", "\x7F", "\x7F", "\x7F", "\x7F", "\x7F"},
    };
    TempFolder dir;
    for (const ValueCase& c : specials) {
        // A short value and one past two blocks of sixteen, the byte at every place of each.
        for (const int length : {6, 40})
            for (int at = 0; at <= length; ++at) {
                // The place and length go into the failure message, since one test body covers all
                // the combinations.
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + " of " +
                             std::to_string(length));
                // The fillers 'a' and 'b' are not marker letters and pass through all four writers
                // unchanged, so only the middle differs. With length 6 and place 2, the CR case is
                // "aa\rbbbb" and IndexValue gives "aa bbbb". At place == length the special text
                // ends the value.
                const std::string before(static_cast<std::size_t>(at), 'a');
                const std::string after(static_cast<std::size_t>(length - at), 'b');
                const std::string value = before + c.value + after;
                const fs::path out = dir / "out.txt";
                {
                    // All four results go into one file, parted by "|", which occurs in none of
                    // the expected texts. The same path is used again in each round, so each
                    // commit after the first meets the file of the round before.
                    OutputFile file(out, OutputFile::Mode::Replace);
                    file.IndexValue(value);
                    file.Literal("|");
                    file.CleanedIndexValue(value);
                    file.Literal("|");
                    file.UnescapedValue(value);
                    file.Literal("|");
                    file.CleanedValue(value);
                    file.Commit();
                }
                const auto expect = [&](const std::string& middle) {
                    return before + middle + after;
                };
                EXPECT_EQ(ReadBytes(out), expect(c.index) + "|" + expect(c.cleanedIndex) + "|" +
                                              expect(c.unescaped) + "|" + expect(c.cleaned));
            }
    }
}

// The returned count covers characters that had no byte in the code page and were written as
// references, not those that merely changed. Nothing is committed, as only the return values
// matter.
TEST(ValueWriters, CountTheReplacedCharactersOfALongValue) {
    TempFolder dir;
    OutputFile file(dir / "out.txt", OutputFile::Mode::Replace);
    // 37 bytes are two blocks of sixteen and five more, so both the block scan and the scan of the
    // remainder are used.
    const std::string plain(37, 'p');
    EXPECT_EQ(file.IndexValue(plain), 0u);
    // The character outside the code page and the invalid byte \xFF count, which makes 2. The CR
    // that becomes a space and the \xC3\xA9 that becomes \xE9 do not.
    EXPECT_EQ(file.IndexValue(plain + "\xE6\x97\xA5" + plain + "\xFF\r" + plain + "\xC3\xA9"), 2u);
    EXPECT_EQ(file.CleanedValue("\x01" + plain + "\xE6\x97\xA5"), 1u);
}

TEST(OutputFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile) {
    TempFolder dir;
    // The old text is longer than the new one, so writing over it in place without cutting it
    // would leave a visible tail.
    WriteBytes(dir / "porvik.txt", "old content that is longer than the new one\r\n");
    {
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        file.Literal("T:");
        file.UnescapedValue("new");
        file.CrLf();
        // Until the commit, readers still see the previous file.
        EXPECT_EQ(ReadBytes(dir / "porvik.txt"), "old content that is longer than the new one\r\n");
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / "porvik.txt"), "T:new\r\n");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.txt"});
}

TEST(OutputFile, RunWithoutCommitLeavesThePreviousFileWhole) {
    TempFolder dir;
    WriteBytes(dir / "porvik.txt", "previous\r\n");
    {
        // The block ends without a commit, so the destructor has to discard what was written. The
        // loop makes 20000 pieces of 32 bytes, 640000 in all, far more than the 64 KiB buffer
        // holds.
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        // Enough to pass through the buffer to the temporary file several times.
        for (int i = 0; i < 20000; ++i) file.Literal("T:partial line of a failed run\r\n");
    }
    EXPECT_EQ(ReadBytes(dir / "porvik.txt"), "previous\r\n");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.txt"});
}

TEST(OutputFile, LargeFilePassesThroughTheBufferIntact) {
    TempFolder dir;
    std::string expected;
    {
        OutputFile file(dir / "big.txt", OutputFile::Mode::Replace);
        for (int i = 0; i < 30000; ++i) {
            // The two UTF-8 bytes at the end shrink to one in the output, so input and output
            // positions drift apart. The growing numbers also vary the line length, which moves
            // the buffer's edges to different places in a line.
            const std::string value = "line " + std::to_string(i) + " \xC3\xAB";
            file.UnescapedValue(value);
            file.CrLf();
            expected += "line " + std::to_string(i) + " \xEB\r\n";
        }
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / "big.txt"), expected);
}

TEST(OutputFile, AppendAddsToTheFileAndCreatesItWhenMissing) {
    TempFolder dir;
    // Each round has its own object: the first one creates the file, and the second finds it and
    // must add after the first line.
    for (const char* line : {"first", "second"}) {
        OutputFile file(dir / "newsites.htm", OutputFile::Mode::Append);
        file.UnescapedValue(line);
        file.CrLf();
        file.Commit();
    }
    EXPECT_EQ(ReadBytes(dir / "newsites.htm"), "first\r\nsecond\r\n");
}

TEST(OutputFile, AppendWithoutCommitAddsNothing) {
    TempFolder dir;
    WriteBytes(dir / "newsites.htm", "kept\r\n");
    {
        OutputFile file(dir / "newsites.htm", OutputFile::Mode::Append);
        // The text is short enough to stay in the buffer, and appended text must not be flushed
        // merely because the object is destroyed.
        file.Literal("half an entry");
    }
    EXPECT_EQ(ReadBytes(dir / "newsites.htm"), "kept\r\n");
}

TEST(OutputFile, FailureToCreateNamesTheFileAndTheReason) {
    TempFolder dir;
    WriteBytes(dir / "plain", "a regular file\r\n");
    struct Case {
        fs::path target;
        OutputFile::Mode mode;
        std::string message;
    };
    const std::string base = dir.path().string();
    // A missing parent folder gives ENOENT and a regular file in the parent's place gives ENOTDIR.
    // Append has its own wording because it opens the target itself.
    const Case cases[] = {
        {dir / "sites" / "1.htm", OutputFile::Mode::Replace,
         "Could not create " + base + "/sites/1.htm: " + std::strerror(ENOENT)},
        {dir / "plain" / "1.htm", OutputFile::Mode::Replace,
         "Could not create " + base + "/plain/1.htm: " + std::strerror(ENOTDIR)},
        {dir / "missing" / "newsites.htm", OutputFile::Mode::Append,
         "Could not open " + base +
             "/missing/newsites.htm for appending: " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        // Construction alone must throw, before a single byte is written. The message and where()
        // name the requested target, not a temporary name.
        const PorvikError e = ErrorOf([&] { OutputFile file(c.target, c.mode); });
        EXPECT_EQ(e.kind(), PorvikError::Kind::File);
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.where(), c.target.string());
    }
    EXPECT_EQ(ReadBytes(dir / "plain"), "a regular file\r\n");
}

TEST(OutputFile, FailureToReplaceRemovesTheTemporaryFile) {
    TempFolder dir;
    // A regular file cannot be renamed over a folder, not even by root, so this failure does not
    // depend on permissions.
    fs::create_directory(dir / "porvik.txt");  // a folder where the file should go
    const PorvikError e = ErrorOf([&] {
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        file.Literal("T:x\r\n");
        file.Commit();
    });
    EXPECT_EQ(e.kind(), PorvikError::Kind::File);
    // Only the beginning is compared, because the system's reason after the colon is not fixed
    // here. rfind with position 0 tests for a prefix.
    EXPECT_EQ(
        std::string(e.what()).rfind("Could not replace " + (dir / "porvik.txt").string() + ": ", 0),
        0u)
        << e.what();
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.txt"});
}

// A device or a pipe under the target's name (say, an export to /dev/stdout) stays what it is.
TEST(OutputFile, WhatIsNoFileIsNotReplaced) {
    TempFolder dir;
    // Opening a pipe that has no partner at its other end can block, so a writer that simply
    // opened the target could hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    const PorvikError e = ErrorOf([&] {
        OutputFile file(dir / "pipe.csv", OutputFile::Mode::Replace);
        file.Literal("x");
        file.Commit();
    });
    EXPECT_EQ(std::string(e.what()), "Could not replace " + (dir / "pipe.csv").string() +
                                         ": it is not a file (but a device, a pipe or a socket)");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.csv"));
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"pipe.csv"});
}

TEST(OutputFile, WriteFailureIsReportedAndLeavesThePreviousFile) {
    // A file size limit makes the write fail even where permissions do not stop it (root).
    TempFolder dir;
    WriteBytes(dir / "porvik.txt", "previous\r\n");
    const PorvikError e = ErrorOf([&] {
        // The limit is declared before the file, so it still holds while the file's destructor
        // cleans up, and it is lifted when the exception leaves the lambda, before the checks
        // below. The previous file is written earlier, outside the limit.
        FileSizeLimit limit(1000);
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        // These 100000 bytes exceed the 64 KiB buffer, so data reaches the disk before the commit.
        // The system may first accept a short write up to byte 1000 and report EFBIG only for the
        // next one.
        for (int i = 0; i < 10000; ++i) file.Literal("0123456789");
        file.Commit();
    });
    EXPECT_EQ(std::string(e.what()),
              "Could not write " + (dir / "porvik.txt").string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(ReadBytes(dir / "porvik.txt"), "previous\r\n");
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.txt"});
}

TEST(OutputFile, NewFileGetsTheUsualPermissions) {
    TempFolder dir;
    // The mask belongs to the whole process, so it is fixed here to make the result independent of
    // the caller and put back afterwards. A usual mode of 0666 less 022 gives 0644.
    const mode_t mask = umask(022);
    {
        OutputFile file(dir / "email.txt", OutputFile::Mode::Replace);
        file.Commit();
    }
    umask(mask);
    const auto perms = fs::status(dir / "email.txt").permissions();
    EXPECT_EQ(perms, fs::perms(0644));
}

/// What a file's replacement left of it: inode and modification time.
struct Identity {
    // Replacing a file by renaming another over it changes this number, even when name and bytes
    // are the same.
    ino_t inode;
    struct timespec mtime;
};
Identity IdentityOf(const fs::path& file) {
    struct stat info {};
    // A failed stat is reported but does not stop the test; the zeroed struct is then returned.
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return {info.st_ino, info.st_mtim};
}

/// A text of `size` bytes that differs from chunk to chunk (so a misplaced chunk shows).
std::string Numbered(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\r\n";
    text.resize(size);
    return text;
}

struct SameBytesCase {
    const char* name;
    std::string existing;
    std::string fresh;  ///< what is written over it
    bool kept;          ///< the existing file is left as it was
};

// The file is written in small pieces, so long texts pass through several flushes of the buffer
// and are compared (and, once they differ, copied) a chunk at a time.
TEST(OutputFile, EqualBytesLeaveTheFileUntouchedAndAnyDifferenceRewritesIt) {
    const std::string big = Numbered(300 * 1024);
    std::string bigLastByte = big;
    // The numbered text contains no 'x', so this is a real change, and it shows only in the final,
    // partly filled chunk.
    bigLastByte.back() = 'x';
    std::string bigMiddle = big;  // in the third flush of 64 KiB
    bigMiddle[150 * 1024] ^= 1;
    // Equal sizes with one changed byte need a comparison of contents, while a longer existing
    // file agrees up to the new text's end and differs only by what is left over. The file cut at
    // 100 KiB ends inside the second chunk.
    const SameBytesCase cases[] = {
        {"SmallEqual", "<html>page</html>\r\n", "<html>page</html>\r\n", true},
        {"LargeEqual", big, big, true},
        {"BothEmpty", "", "", true},
        {"SameSizeLastByte", "<html>page</html>\r\n", "<html>page</html>\r.", false},
        {"SameSizeFirstByte", "abc", "xbc", false},
        {"ExistingLonger", "<html>page</html>\r\nmore", "<html>page</html>\r\n", false},
        {"ExistingShorter", "<html>page</html>\r\n", "<html>page</html>\r\nmore", false},
        {"NewEmpty", "something", "", false},
        {"LargeLastByte", big, bigLastByte, false},
        {"LargeMiddleByte", big, bigMiddle, false},
        {"LargeExistingLonger", big + "tail", big, false},
        {"LargeExistingShorter", big, big + "tail", false},
        {"LargeExistingCutInTheMiddle", big.substr(0, 100 * 1024), big, false},
    };
    // A fixed time in the past makes a rewrite show in whole seconds, even if the test takes less
    // than one.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const SameBytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const fs::path target = dir / "page.htm";
        WriteBytes(target, c.existing);
        // This has to follow WriteBytes, which sets the time to now, and come before the identity
        // is taken.
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
        const Identity before = IdentityOf(target);
        bool unchanged = false;
        {
            OutputFile file(target, OutputFile::Mode::Replace);
            // Pieces of 1000 bytes do not divide 64 KiB evenly, so the 66th piece crosses the
            // first buffer edge. For an empty text the loop does not run, and the commit alone
            // must notice the difference.
            for (std::size_t at = 0; at < c.fresh.size(); at += 1000)
                file.Literal(std::string_view(c.fresh).substr(at, 1000));
            file.Commit();
            unchanged = file.Unchanged();
        }
        const Identity after = IdentityOf(target);
        EXPECT_EQ(ReadBytes(target), c.fresh);
        EXPECT_EQ(unchanged, c.kept);
        // Checked both ways: a kept file must have its old inode, and a rewritten one must not.
        EXPECT_EQ(after.inode == before.inode, c.kept);
        EXPECT_EQ(after.mtime.tv_sec == before.mtime.tv_sec, c.kept);
        EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"page.htm"});
    }
}

TEST(OutputFile, NewFileAndPrivateFileAreAlwaysWritten) {
    TempFolder dir;
    {
        OutputFile file(dir / "new.htm", OutputFile::Mode::Replace);
        file.Literal("x");
        file.Commit();
        EXPECT_FALSE(file.Unchanged());
    }
    EXPECT_EQ(ReadBytes(dir / "new.htm"), "x");
    // A secret's file with the same bytes still gets its private mode.
    WriteBytes(dir / "porvik.conf", "hash=1\n");
    // The file starts out readable by others, so skipping the write because the bytes are equal
    // would leave the wrong mode in place.
    fs::permissions(dir / "porvik.conf", fs::perms(0644));
    const Identity before = IdentityOf(dir / "porvik.conf");
    {
        OutputFile file(dir / "porvik.conf", OutputFile::Mode::Replace,
                        Unmappable::CharacterReference, OutputFile::Access::Private);
        file.Verbatim("hash=1\n");
        file.Commit();
        EXPECT_FALSE(file.Unchanged());
    }
    // A new inode shows that the file was replaced, not merely given another mode.
    EXPECT_NE(IdentityOf(dir / "porvik.conf").inode, before.inode);
    EXPECT_EQ(fs::status(dir / "porvik.conf").permissions(), fs::perms(0600));
}

// A run that stops while its text still equals the file (nothing written yet) leaves it too.
TEST(OutputFile, RunWithoutCommitWhileEqualLeavesTheFileAndNoTemporaryFile) {
    TempFolder dir;
    const std::string big = Numbered(200 * 1024);
    WriteBytes(dir / "porvik.txt", big);
    const Identity before = IdentityOf(dir / "porvik.txt");
    {
        OutputFile file(dir / "porvik.txt", OutputFile::Mode::Replace);
        // 150 KiB fill two chunks of 64 KiB that compare equal. The remaining 22 KiB and the
        // differing word stay in the buffer, so the difference has not been noticed when the
        // object goes.
        file.Literal(std::string_view(big).substr(0, 150 * 1024));
        file.Literal("different");  // differs within the last, unflushed chunk
    }
    EXPECT_EQ(IdentityOf(dir / "porvik.txt").inode, before.inode);
    EXPECT_EQ(ReadBytes(dir / "porvik.txt"), big);
    EXPECT_EQ(FileNames(dir.path()), std::vector<std::string>{"porvik.txt"});
}

TEST(InFolder, KeepsRelativeNamesShort) {
    // Paths compare element by element, so "./porvik.txt" would not equal "porvik.txt": the "."
    // must really be dropped. An empty folder likewise adds nothing, while a real name is joined
    // in front.
    EXPECT_EQ(InFolder(".", "porvik.txt"), fs::path("porvik.txt"));
    EXPECT_EQ(InFolder("", "sites/1.htm"), fs::path("sites/1.htm"));
    EXPECT_EQ(InFolder("out", "email.txt"), fs::path("out/email.txt"));
}

}  // namespace
}  // namespace porvik
