// Tests of the e-mail export: whole email.txt files byte for byte, the code page message, the
// walk's end on the last listing, and a failure that keeps the earlier file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "files/PorvikError.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/RecordTools.h"

namespace porvik {
namespace {

using test::AddListings;
using test::MakeListing;
using test::ReadBytes;
using test::RecordingOperator;
using test::TempFolder;
namespace fs = std::filesystem;

/// Listings holding only the given EMAIL values (nullopt: no value).
std::vector<Listing> WithEmails(const std::vector<FieldValue>& emails) {
    std::vector<Listing> listings;
    for (size_t i = 0; i < emails.size(); ++i) {
        // FILENO counts from 1, so the table has a row for every entry, those without an address
        // too. EMAIL is set apart from the others so that nullopt stays Null rather than becoming
        // an empty text.
        Listing l = MakeListing({{FILENO, std::to_string(i + 1)}});
        l[EMAIL] = emails[i];
        listings.push_back(l);
    }
    return listings;
}

struct ExportCase {
    const char* name;
    std::vector<FieldValue> emails;
    // The expected bytes of email.txt, each address ended by CR LF, the last one included.
    std::string file;
    std::vector<std::string> messages;
};

/// Test names show the case's name only.
void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a new folder and table, so no email.txt exists before the export and the file
// compared is the one this run wrote.
class EmailExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(EmailExport, WritesEveryPresentAddress) {
    const ExportCase& c = GetParam();
    TempFolder dir;
    AddListings(dir / "porvik.db", WithEmails(c.emails));
    DirectoryCursor cursor(dir / "porvik.db");
    RecordingOperator op;
    ExportEmailList(cursor, op, dir.path());
    EXPECT_EQ(ReadBytes(dir / "email.txt"), c.file);
    EXPECT_EQ(op.messages, c.messages);
    EXPECT_TRUE(op.captions.empty());
    // The walk ends on the last listing, not past it: three listings give position 2, and an empty
    // table gives -1. The size is cast before the subtraction because an unsigned 0 - 1 would wrap
    // to a huge number.
    EXPECT_EQ(cursor.AbsolutePosition(), static_cast<std::int64_t>(c.emails.size()) - 1);
}

// AsStored shows that only Null and empty values are left out: blanks, text that is no address and
// duplicates are written unchanged. The messages count addresses, not characters: the two Japanese
// characters in OneAddressAltered become two question marks but count once. In the last case a
// four-byte character, a stray byte that is no UTF-8 and U+0081 each become a single question
// mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmailExport,
    ::testing::Values(
        ExportCase{"FirstAndThird",
                   {"a@x.example", std::nullopt, "c@x.example"},
                   "a@x.example\r\nc@x.example\r\n",
                   {}},
        ExportCase{
            "LastListingOnly", {std::nullopt, std::nullopt, "z@x.example"}, "z@x.example\r\n", {}},
        ExportCase{"AsStored",
                   {" Mixed@Case.Example ", "not an address", "", "dup@x", "dup@x"},
                   " Mixed@Case.Example \r\nnot an address\r\ndup@x\r\ndup@x\r\n",
                   {}},
        ExportCase{"NoAddresses", {std::nullopt, ""}, "", {}}, ExportCase{"EmptyTable", {}, "", {}},
        ExportCase{"Windows1252KeptAsOneByte",
                   {"zo\xC3\xAB@x.example", "\xE2\x82\xAC@x"},
                   "zo\xEB@x.example\r\n\x80@x\r\n",
                   {}},
        ExportCase{"OneAddressAltered",
                   {"\xE6\x97\xA5\xE6\x9C\xAC@x.example", "ok@x"},
                   "??@x.example\r\nok@x\r\n",
                   {"1 e-mail address held characters outside Windows-1252; it was written "
                    "with ? in their place."}},
        ExportCase{"SeveralAddressesAltered",
                   {"a\xF0\x9F\x98\x80@x", "ok@x", "b\xFF@x", "\xC2\x81@x"},
                   "a?@x\r\nok@x\r\nb?@x\r\n?@x\r\n",
                   {"3 e-mail addresses held characters outside Windows-1252; each was written "
                    "with ? in their place."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmailExportFile, RunningTwiceGivesTheSameFile) {
    TempFolder dir;
    AddListings(dir / "porvik.db", WithEmails({"a@x", "b@x"}));
    DirectoryCursor cursor(dir / "porvik.db");
    RecordingOperator op;
    // The old content is 18 bytes and the new is 10, so writing over it without cutting it off
    // would leave a visible tail.
    std::ofstream(dir / "email.txt", std::ios::binary) << "old1\r\nold2\r\nold3\r\n";
    ExportEmailList(cursor, op, dir.path());
    // The first run left the cursor on the last listing, so the second must go back to the first
    // by itself to give the same file.
    ExportEmailList(cursor, op, dir.path());
    EXPECT_EQ(ReadBytes(dir / "email.txt"), "a@x\r\nb@x\r\n");
}

TEST(EmailExportFile, LargeTableIsWrittenWholeAndTheMessageComesAfterTheWalk) {
    TempFolder dir;
    std::vector<FieldValue> emails;
    std::string expected;
    for (int i = 1; i <= 600; ++i) {
        // Every ninth listing has no address, which leaves 534 lines for 600 listings. Listing 550
        // is not among the skipped ones (550 = 61 * 9 + 1), so the one altered address is written.
        if (i % 9 == 0) {
            emails.push_back(std::nullopt);
            continue;
        }
        const std::string n = std::to_string(i);
        // This address mixes both outcomes: the accented letter fits Windows-1252 and becomes the
        // byte E9, while the Japanese character becomes a question mark. It therefore counts as
        // altered and brings the single message.
        emails.push_back(i == 550 ? "caf\xC3\xA9-\xE6\x97\xA5" + n + "@x" : "a" + n + "@x");
        expected += (i == 550 ? "caf\xE9-?" + n + "@x" : "a" + n + "@x") + "\r\n";
    }
    AddListings(dir / "porvik.db", WithEmails(emails));
    DirectoryCursor cursor(dir / "porvik.db");
    test::WriteProbingOperator op(dir / "porvik.db");
    ExportEmailList(cursor, op, dir.path());
    EXPECT_EQ(ReadBytes(dir / "email.txt"), expected);
    EXPECT_EQ(cursor.AbsolutePosition(), 599);
    // Must hold before the next check, which expects one probe result for the one message.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.writable, std::vector<bool>{true});  // the walk had let go of the table
}

TEST(EmailExportFile, FailureIsReportedAndKeepsTheEarlierFile) {
    TempFolder dir;
    AddListings(dir / "porvik.db", WithEmails({"a@x"}));
    DirectoryCursor cursor(dir / "porvik.db");
    RecordingOperator op;
    fs::create_directory(dir / "email.txt");  // a folder stands where the file should go
    // The file inside keeps the folder from being empty, and reading it afterwards shows that the
    // failed export left the folder's content alone.
    std::ofstream(dir / "email.txt" / "inside", std::ios::binary) << "kept";
    try {
        ExportEmailList(cursor, op, dir.path());
        ADD_FAILURE() << "no error";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::File);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message and leaves the system's own reason open.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Could not replace " + (dir / "email.txt").string() + ": ", 0),
                  0u)
            << e.what();
    }
    EXPECT_EQ(ReadBytes(dir / "email.txt" / "inside"), "kept");
    EXPECT_TRUE(op.messages.empty());
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);

    // Here the failure comes earlier than above: the new file cannot even be created, so the
    // message says create instead of replace.
    const fs::path missing = dir / "missing";
    try {
        ExportEmailList(cursor, op, missing);
        ADD_FAILURE() << "no error";
    } catch (const PorvikError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not create " + (missing / "email.txt").string() +
                                             ": " + std::strerror(ENOENT));
    }
}

}  // namespace
}  // namespace porvik
