// Tests of the search index writer: whole porvik.txt files byte for byte, the caption sequence,
// the walk's end on the last listing, defused markers, and failures that keep the earlier file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "files/PorvikError.h"
#include "site/SiteWriters.h"
#include "tests/files/FailureHelpers.h"
#include "tests/site/SampleListings.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

using test::AddListings;
using test::ErrorOf;
using test::FileNames;
using test::FileSizeLimit;
using test::FullListing;
using test::MakeListing;
using test::ReadBytes;
using test::RecordingOperator;
using test::TempFolder;
namespace fs = std::filesystem;

// These tests run WriteSearchIndex over small databases and compare porvik.txt byte for byte,
// along with the operator's events and the cursor's position. A Table holds what a run needs: the
// folder with the database, the cursor and the operator; Run writes into that same folder, and
// Index reads the result back. The failure tests catch the PorvikError through ErrorOf, then check
// that an earlier file or the cursor was left as it was. Expected lines share this ending, which
// follows the keywords.
const std::string kLineEnd = "</ul><p><hr><p>\r\n";

/// A working folder with a database of `listings` and a cursor on the first one.
struct Table {
    // The database must be filled before the cursor opens it. `dir` is declared before `cursor`,
    // so it exists first and is destroyed after it, and the folder object outlives the open
    // database.
    explicit Table(const std::vector<Listing>& listings) {
        AddListings(dir / "porvik.db", listings);
        cursor = std::make_unique<DirectoryCursor>(dir / "porvik.db");
    }
    std::string Index() const { return ReadBytes(dir / "porvik.txt"); }
    void Run() { WriteSearchIndex(*cursor, op, dir.path()); }
    std::vector<std::string> Names() const { return FileNames(dir.path()); }

    TempFolder dir;
    std::unique_ptr<DirectoryCursor> cursor;
    RecordingOperator op;
};

// The table in each case holds a single listing, so `line` is the whole expected file and not just
// a part of it.
struct LineCase {
    const char* name;
    Listing listing;
    std::string line;
};

/// Test names show the case's name only.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(IndexLine, IsWrittenByteForByte) {
    Table table({GetParam().listing});
    table.Run();
    EXPECT_EQ(table.Index(), GetParam().line);
}

// The title is the website, else the name, else "No Name", and " - " with the file number follows
// only if there is one; in the website case "Hidden" therefore appears nowhere. Text is written in
// Windows-1252: "ë" becomes \xEB, the euro sign \x80, and the character U+65E5, which has no place
// there, becomes `&#26085;`. CR and LF each turn into a blank, hence the two blanks in "Pizza
// and". A colon that would complete a marker becomes `&#58;`, in either letter case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexLine,
    ::testing::Values(
        LineCase{"OnlyFileNumber", MakeListing({{FILENO, "7"}}),
                 "T:No Name - 7U:../nosite.htmD:G:K:" + kLineEnd},
        LineCase{"Nothing", Listing{}, "T:No NameU:../nosite.htmD:G:K:" + kLineEnd},
        LineCase{"FullListingWithoutEmail", FullListing(),
                 "T:Zo\xEB's Pizza - 000123U:http://zoe.example/page.htmD:CONTACT: Ann "
                 "Lee<br>12 Main St<br>Suite 4<br>Rome  GA  30161<br>TEL.706-555-0101<br>"
                 "FAX.706-555-0102<br>TEL.706-555-0103<br>Pizza  and pasta \x80"
                 "5<br>G:<a "
                 "href=\"http://zoe.example/\"><img align = right border=0 height=100 width=100 "
                 "src=\"logo.gif\"></a>K:pizza pasta &#26085;" +
                     kLineEnd},
        LineCase{"WebsiteTitleAndNumericPicture",
                 MakeListing({{FILENO, "8"},
                              {NAME, "Hidden"},
                              {WEBSITE, "www.a.example"},
                              {GRAPHICS, "2.gif"},
                              {GRAP_LINK, "x.htm"}}),
                 "T:www.a.example - 8U:../nosite.htmD:G:<a href=\"x.htm\"></a>K:" + kLineEnd},
        // A listing's own text never makes a marker, an end mark or a second line.
        LineCase{"MarkersAndLineBreaksInValues",
                 MakeListing({{FILENO, "9"},
                              {NAME, "Best U:Deals\r\nd:x"},
                              {ADDRESS1, "Gate G:4"},
                              {CITY, "K:town"},
                              {Description, "Note\r\nENDFILE: k:"},
                              {Keywords, "endfile:\tu:"},
                              {URL, "page\r\n2.htm"},
                              {GRAP_LINK, "g:x"},
                              {GRAPHICS, "pic\n.gif"}}),
                 "T:Best U&#58;Deals  d&#58;x - 9U:page  2.htmD:Gate G&#58;4<br>K&#58;town  "
                 "Note  ENDFILE&#58; k&#58;<br>G:<a href=\"g&#58;x\"><img align = right "
                 "border=0 height=100 width=100 src=\"pic .gif\"></a>K:endfile&#58; u&#58;" +
                     kLineEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchIndex, OneLinePerListingInOrderAndEndsOnTheLast) {
    Table table({MakeListing({{FILENO, "1"}, {NAME, "One"}}),
                 MakeListing({{FILENO, "2"}, {NAME, "Two"}}),
                 MakeListing({{FILENO, "3"}, {NAME, "Three"}})});
    table.cursor->MoveNext();  // the walk starts from the first listing wherever the cursor is
    table.Run();
    EXPECT_EQ(table.Index(), "T:One - 1U:../nosite.htmD:G:K:" + kLineEnd +
                                 "T:Two - 2U:../nosite.htmD:G:K:" + kLineEnd +
                                 "T:Three - 3U:../nosite.htmD:G:K:" + kLineEnd);
    // Progress is reported once per listing, and the closing caption comes after the last one.
    EXPECT_EQ(table.op.events,
              (std::vector<std::string>{"progress:1 of 3", "progress:2 of 3", "progress:3 of 3",
                                        "caption:SearchPorvik"}));
    // Positions count from 0, so the last of three listings is 2. The walk stops on it and does
    // not run past the end.
    EXPECT_EQ(table.cursor->AbsolutePosition(), 2);
    EXPECT_TRUE(table.cursor->IsLast());
}

TEST(SearchIndex, EmptyTableGivesAnEmptyFile) {
    Table table({});
    // The old line makes the check mean something: an empty result shows the file was replaced,
    // not left alone. The temporary stream closes at the end of the statement, so the text is on
    // disk before Run.
    std::ofstream(table.dir / "porvik.txt", std::ios::binary) << "T:old line\r\n";
    table.Run();
    EXPECT_TRUE(fs::exists(table.dir / "porvik.txt"));
    EXPECT_EQ(table.Index(), "");
    EXPECT_EQ(table.op.events, std::vector<std::string>{"caption:SearchPorvik"});
}

// The first run leaves the cursor on the last listing, and the second must still start over. A
// single line in the result shows that the file is replaced and not appended to.
TEST(SearchIndex, RunningTwiceReplacesTheFile) {
    Table table({MakeListing({{FILENO, "1"}})});
    table.Run();
    table.Run();
    EXPECT_EQ(table.Index(), "T:No Name - 1U:../nosite.htmD:G:K:" + kLineEnd);
    EXPECT_EQ(table.Names(), std::vector<std::string>{"porvik.txt"});
}

TEST(SearchIndex, UncreatableFileIsReportedBeforeTheWalk) {
    Table table({MakeListing({{FILENO, "1"}}), MakeListing({{FILENO, "2"}})});
    // Moving off the first listing lets the position check below notice a return to the start. A
    // full walk over two listings would also end on position 1, so it is the empty event list that
    // rules that out.
    table.cursor->MoveNext();
    const fs::path folder = table.dir / "no-such-folder";
    const PorvikError e = ErrorOf([&] { WriteSearchIndex(*table.cursor, table.op, folder); });
    EXPECT_EQ(e.kind(), PorvikError::Kind::File);
    // The system's text comes from strerror, so the test does not depend on how the C library
    // words ENOENT.
    EXPECT_EQ(std::string(e.what()), "Could not create " + (folder / "porvik.txt").string() + ": " +
                                         std::strerror(ENOENT));
    EXPECT_TRUE(table.op.events.empty());
    EXPECT_EQ(table.cursor->AbsolutePosition(), 1);  // not walked
}

TEST(SearchIndex, WriteFailureKeepsThePreviousFileAndTheProgressCaption) {
    // Listings too long for a small file size limit: the write fails during the first pass.
    const std::string longText(200000, 'x');
    // The database has to be built before the limit is lowered, since its own file is far larger
    // than 4096 bytes and would hit the limit as well.
    Table table({MakeListing({{FILENO, "1"}, {Description, longText}}),
                 MakeListing({{FILENO, "2"}, {Description, longText}})});
    std::ofstream(table.dir / "porvik.txt", std::ios::binary) << "T:previous\r\n";
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead, which is the error the writer has to report.
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const PorvikError e = ErrorOf([&] { table.Run(); });
    // The limit and the signal handling are put back before any check runs, so that neither the
    // test output nor later tests work under them.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(e.kind(), PorvikError::Kind::File);
    EXPECT_EQ(std::string(e.what()), "Could not write " + (table.dir / "porvik.txt").string() +
                                         ": " + std::strerror(EFBIG));
    // One listing of 200000 characters is already past the limit, so the run ends in the first
    // pass: there is no second progress entry and no closing caption.
    EXPECT_EQ(table.op.events, std::vector<std::string>{"progress:1 of 2"});
    EXPECT_EQ(table.Index(), "T:previous\r\n");
    // The list of names would show a partly written file left behind by the failed run.
    EXPECT_EQ(table.Names(), std::vector<std::string>{"porvik.txt"});
}

}  // namespace
}  // namespace porvik
