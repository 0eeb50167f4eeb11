// Tests of the two page writers through the cursor: whole page files and newsites.htm entries
// byte for byte, the refused and failing cases, and the cursor left where it was.
#include <gtest/gtest.h>
#include <unistd.h>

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
using test::FullListing;
using test::MakeListing;
using test::ReadBytes;
using test::RecordingOperator;
using test::TempFolder;
namespace fs = std::filesystem;

// The fixed texts of the two templates, as the pages show them.
const std::string kButtonHead =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\"><html>  <head> <meta name = \"GENERATOR\" "
    "content=\"SearchPorvik 1.0\"> <title>";
const std::string kMenuHead =
    "<html>  <head> <meta name=\"GENERATOR\" content=\"SearchPorvik 1.0\"> <title>";
// Starts with the quote that ends the keywords value: the expected pages below put the keywords
// directly before this text.
const std::string kBodyStart = "\" > </head>  <body bgcolor=\"ffffff\">";

// The byte EB is ë in Windows-1252, so the expected files are compared in that encoding and not in
// UTF-8. A title is the name, " - " and the file number.
const std::string kFullTitle = "Zo\xEB's Pizza - 000123";

/// A working folder with sites/ and a database holding `listings`; the cursor stands on the
/// first listing.
struct Site {
    // The database is filled before the cursor opens it, so that the cursor finds the listings and
    // stands on the first one. With withSites false the folder is left out, for tests that need
    // the writer to fail there.
    explicit Site(const std::vector<Listing>& listings, bool withSites = true) {
        AddListings(dir / "porvik.db", listings);
        if (withSites) fs::create_directory(dir / "sites");
        cursor = std::make_unique<DirectoryCursor>(dir / "porvik.db");
    }
    std::string Page(const std::string& name) const { return ReadBytes(dir / "sites" / name); }
    std::string NewSites() const { return ReadBytes(dir / "newsites.htm"); }
    std::vector<std::string> SitesNames() const { return FileNames(dir / "sites"); }

    // Declared before the cursor, so it is destroyed after it: the cursor lets go of the database
    // before its folder object goes away.
    TempFolder dir;
    std::unique_ptr<DirectoryCursor> cursor;
    RecordingOperator op;
};

// The same values appear twice with different spacing: the description puts one blank after each
// value, as in "Rome GA 30161", while the body joins these three with two blanks and ends its
// lines with br. The euro sign has a Windows-1252 byte, 80, but the character U+65E5 in the
// keywords has none and goes out as the numeric reference 26085.
TEST(ListingPage, FullListing) {
    Site site({FullListing()});
    EXPECT_TRUE(WriteListingPage(*site.cursor, site.op, site.dir.path()));
    EXPECT_EQ(site.Page("000123.htm"),
              kButtonHead + kFullTitle +
                  "</title> <meta name = description content = \"CONTACT: Ann Lee 12 Main St "
                  "Suite 4 Rome GA 30161 TEL.706-555-0101 FAX.706-555-0102 TEL.706-555-0103 "
                  "EMAILann@zoe.example Pizza  and pasta \x80"
                  "5 \"><meta name = keywords "
                  "content = \"pizza pasta &#26085;" +
                  kBodyStart + "<b><a target=\"_top\" href=\"http://zoe.example/page.htm\">" +
                  kFullTitle +
                  "</a></b><br><ul><a target=\"_top\" href=\"http://zoe.example/\"><img "
                  "align=right height=100 width=100 src=\"logo.gif\"></a><br>CONTACT: Ann "
                  "Lee<br>12 Main St<br>Suite 4<br>Rome  GA  30161<br>TEL.706-555-0101<br>"
                  "FAX.706-555-0102<br>TEL.706-555-0103<br>EMAILann@zoe.example<br>Pizza  and "
                  "pasta \x80"
                  "5<br></ul><p>\r\n");
    EXPECT_EQ(site.NewSites(), "<a href=\"000123.htm\">" + kFullTitle + "<br>\r\n");
    EXPECT_TRUE(site.op.events.empty());
}

TEST(ListingPage, OnlyFileNumber) {
    Site site({MakeListing({{FILENO, "7"}})});
    EXPECT_TRUE(WriteListingPage(*site.cursor, site.op, site.dir.path()));
    // Missing fields leave no labels behind: the description and keywords are empty and the list
    // holds a lone br. Without a URL the title links to ../vmain/nosite.htm with the target
    // _contents instead of _top.
    EXPECT_EQ(site.Page("7.htm"),
              kButtonHead +
                  "No Name - 7</title> <meta name = description content = \"\"><meta name = "
                  "keywords content = \"" +
                  kBodyStart +
                  "<b><a target=\"_contents\" href=\"../vmain/nosite.htm\">No Name - "
                  "7</a></b><br><ul><br></ul><p>\r\n");
    EXPECT_EQ(site.NewSites(), "<a href=\"7.htm\">No Name - 7<br>\r\n");
}

TEST(ListingPage, WebsiteTitleBlanksAndLineBreakInUrl) {
    // WEBSITE wins over NAME (which then appears nowhere); a CITY of blanks is written with its
    // blanks; a line break in URL is written as stored.
    Site site({MakeListing({{FILENO, "  "},
                            {NAME, "Hidden Name"},
                            {WEBSITE, "www.a.example"},
                            {CITY, "   "},
                            {GRAP_LINK, "x.htm"},
                            {GRAPHICS, "2.gif"},
                            {URL, "a\r\nb.htm"}})});
    EXPECT_TRUE(WriteListingPage(*site.cursor, site.op, site.dir.path()));
    // A file number of two blanks counts as present, so it names the page and ends the title.
    // CITY's three blanks become four in the description with the one that follows a value, and
    // five in the body with the two added there. For 2.gif no img is written, yet the link from
    // GRAP_LINK stays, around nothing.
    const std::string title = "www.a.example -   ";
    EXPECT_EQ(site.Page("  .htm"),
              kButtonHead + title +
                  "</title> <meta name = description content = \"    \"><meta name = keywords "
                  "content = \"" +
                  kBodyStart + "<b><a target=\"_top\" href=\"a\r\nb.htm\">" + title +
                  "</a></b><br><ul><a target=\"_top\" href=\"x.htm\"></a><br>     </ul><p>\r\n");
    EXPECT_EQ(site.NewSites(), "<a href=\"  .htm\">" + title + "<br>\r\n");
}

TEST(ListingPage, LongFileNumberThatFitsANameIsWritten) {
    const std::string fileno(240, '9');  // 244 bytes with ".htm", within one name's limit
    Site site({MakeListing({{FILENO, fileno}})});
    EXPECT_TRUE(WriteListingPage(*site.cursor, site.op, site.dir.path()));
    EXPECT_EQ(site.SitesNames(), std::vector<std::string>{fileno + ".htm"});
    EXPECT_EQ(site.NewSites(), "<a href=\"" + fileno + ".htm\">No Name - " + fileno + "<br>\r\n");
}

TEST(ListingPage, MissingFileNumberWritesNothing) {
    // A null field and an empty text are both a missing file number here: the writer tells the
    // operator once, returns false and leaves both targets untouched. The menu writer has no such
    // stop, as SparseListings below shows.
    for (const FieldValue& fileno : {FieldValue{}, FieldValue{""}}) {
        Listing l = FullListing();
        l[FILENO] = fileno;
        Site site({l});
        EXPECT_FALSE(WriteListingPage(*site.cursor, site.op, site.dir.path()));
        EXPECT_EQ(site.op.events, std::vector<std::string>{"message:No File Number"});
        EXPECT_TRUE(site.SitesNames().empty());
        EXPECT_FALSE(fs::exists(site.dir / "newsites.htm"));
    }
}

TEST(ListingPage, WrittenTwiceRewritesThePageAndAppendsTwice) {
    Site site({MakeListing({{FILENO, "7"}, {NAME, "A"}})});
    // The page is replaced on each call while newsites.htm grows, so the line that was there
    // before stays and two equal entries follow it. The stream is a temporary that closes at the
    // end of its statement, so the bytes are in the file before the writer starts.
    std::ofstream(site.dir / "sites" / "7.htm", std::ios::binary)
        << std::string(5000, 'x');  // a longer earlier page
    std::ofstream(site.dir / "newsites.htm", std::ios::binary) << "earlier\r\n";
    WriteListingPage(*site.cursor, site.op, site.dir.path());
    const std::string page = site.Page("7.htm");
    WriteListingPage(*site.cursor, site.op, site.dir.path());
    EXPECT_EQ(site.Page("7.htm"), page);
    EXPECT_EQ(page.substr(0, kButtonHead.size()), kButtonHead);
    EXPECT_EQ(site.NewSites(),
              "earlier\r\n<a href=\"7.htm\">A - 7<br>\r\n<a href=\"7.htm\">A - 7<br>\r\n");
    EXPECT_EQ(site.SitesNames(), std::vector<std::string>{"7.htm"});
}

TEST(NewSitesEntry, LineBreaksInItsValuesBecomeBlanksInBothWriters) {
    // One entry, one line; the page itself keeps the value as stored.
    const Listing listing = MakeListing({{FILENO, "7"}, {NAME, "Zoe\r\n<b>Pizza</b>\n"}});
    Site button({listing});
    WriteListingPage(*button.cursor, button.op, button.dir.path());
    // Each CR and each LF becomes one blank: the CR LF after Zoe gives two, and the single LF at
    // the end gives one before the " - " of the title.
    EXPECT_EQ(button.NewSites(), "<a href=\"7.htm\">Zoe  <b>Pizza</b>  - 7<br>\r\n");
    EXPECT_NE(button.Page("7.htm").find("Zoe\r\n<b>Pizza</b>\n - 7"), std::string::npos);
    Site menu({MakeListing({{FILENO, "7"}, {WEBSITE, "Zoe\ronline"}})});
    WriteMenuPage(*menu.cursor, menu.op, menu.dir.path());
    const std::string entry = menu.NewSites();
    EXPECT_NE(entry.find("Zoe online"), std::string::npos) << entry;
    EXPECT_EQ(entry.find_first_of("\r\n"), entry.size() - 2) << entry;
}

TEST(ListingPage, LeavesTheCursorWhereItWas) {
    Site site(
        {MakeListing({{FILENO, "1"}}), MakeListing({{FILENO, "2"}}), MakeListing({{FILENO, "3"}})});
    site.cursor->MoveNext();
    WriteListingPage(*site.cursor, site.op, site.dir.path());
    WriteMenuPage(*site.cursor, site.op, site.dir.path());
    // Positions count from 0, so after one MoveNext the cursor stands at 1, on listing 2. Both
    // writers must use that row and leave the cursor on it, which makes 2.htm the one page in the
    // folder.
    EXPECT_EQ(site.cursor->AbsolutePosition(), 1);
    EXPECT_EQ(site.SitesNames(), std::vector<std::string>{"2.htm"});
}

using Writer = void (*)(DirectoryCursor&, Operator&, const fs::path&);
// WriteListingPage returns a bool, so a pointer to it does not fit Writer; this wrapper drops the
// result.
void ButtonWriter(DirectoryCursor& c, Operator& op, const fs::path& f) {
    WriteListingPage(c, op, f);
}
void MenuWriter(DirectoryCursor& c, Operator& op, const fs::path& f) {
    WriteMenuPage(c, op, f);
}

struct WriterCase {
    const char* name;
    Writer write;
};

/// Test names show the case's name only.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

// The TEST_P tests of this suite run once for each WriterCase and reach the writer through
// GetParam().write, so they state rules that both writers share.
class BothWriters : public ::testing::TestWithParam<WriterCase> {};

TEST_P(BothWriters, RefuseFileNumbersThatLeaveTheSitesFolderOrHoldControls) {
    struct Case {
        std::string fileno;
        std::string shown;  ///< as the message shows it
    };
    // The refused texts hold a separator, / or \, or a control character, or are exactly "." or
    // "..". In the message control characters appear as \0, \n, \r, \t or \x with two upper-case
    // digits, while a backslash is printed as it is. The explicit length 3 keeps the text after
    // the zero byte in the file number.
    const std::vector<Case> refused = {
        {"../x", "../x"},
        {"a/b", "a/b"},
        {"/etc/x", "/etc/x"},
        {"a\\b", "a\\b"},
        {std::string("a\0b", 3), "a\\0b"},
        {".", "."},
        {"..", ".."},
        // A line feed would name sites/x<LF>newline.htm and split the newsites.htm line.
        {"x\nnewline", "x\\nnewline"},
        {"x\r", "x\\r"},
        {"\tx", "\\tx"},
        {"a\x01\x1F", "a\\x01\\x1F"},
        {"del\x7F", "del\\x7F"},
    };
    for (const Case& c : refused) {
        // A new working folder per case, so the checks for an empty sites folder and a missing
        // newsites.htm speak of this file number alone.
        Site site({MakeListing({{FILENO, c.fileno}})});
        const PorvikError e =
            ErrorOf([&] { GetParam().write(*site.cursor, site.op, site.dir.path()); });
        EXPECT_EQ(e.kind(), PorvikError::Kind::Usage) << c.shown;
        EXPECT_EQ(std::string(e.what()), "The file number \"" + c.shown +
                                             "\" cannot name a page in the sites folder; "
                                             "nothing was written.");
        EXPECT_TRUE(site.SitesNames().empty()) << c.shown;
        EXPECT_FALSE(fs::exists(site.dir / "newsites.htm")) << c.shown;
        EXPECT_FALSE(fs::exists(site.dir / "x")) << c.shown;
    }
}

TEST_P(BothWriters, FileNumbersWithBlanksDotsAndHighCharactersAreWritten) {
    // Only the refused characters are refused: a blank, a dot inside, and UTF-8 are file names.
    for (const std::string fileno : {" 12 ", "a.b", "...", "Zo\xC3\xAB 7", "x~"}) {
        // "..." is accepted because just the exact names "." and ".." are refused, and ~ is the
        // last character before the refused 0x7F.
        Site site({MakeListing({{FILENO, fileno}})});
        GetParam().write(*site.cursor, site.op, site.dir.path());
        EXPECT_EQ(site.SitesNames(), std::vector<std::string>{fileno + ".htm"}) << fileno;
    }
}

TEST_P(BothWriters, UnusableSitesFolderIsReportedAndNothingIsAppended) {
    struct Case {
        const char* sitesFile;  ///< nullptr: no sites at all; else a regular file of that text
        int error;
    };
    // With no folder the create fails with ENOENT, with a regular file in its place with ENOTDIR.
    // The failure must come before the entry is appended, so newsites.htm keeps its earlier line,
    // and the writer must not create or replace sites itself.
    for (const Case c : {Case{nullptr, ENOENT}, Case{"not a folder", ENOTDIR}}) {
        Site site({MakeListing({{FILENO, "7"}})}, /*withSites=*/false);
        if (c.sitesFile) std::ofstream(site.dir / "sites", std::ios::binary) << c.sitesFile;
        std::ofstream(site.dir / "newsites.htm", std::ios::binary) << "earlier\r\n";
        const PorvikError e =
            ErrorOf([&] { GetParam().write(*site.cursor, site.op, site.dir.path()); });
        EXPECT_EQ(e.kind(), PorvikError::Kind::File);
        EXPECT_EQ(std::string(e.what()), "Could not create " +
                                             (site.dir / "sites" / "7.htm").string() + ": " +
                                             std::strerror(c.error));
        EXPECT_EQ(site.NewSites(), "earlier\r\n");
        EXPECT_EQ(ReadBytes(site.dir / "sites"), c.sitesFile ? c.sitesFile : "");
        EXPECT_EQ(fs::exists(site.dir / "sites"), c.sitesFile != nullptr);
    }
}

TEST_P(BothWriters, ReadOnlySitesFolderKeepsTheEarlierPage) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root; see UnusableSitesFolder";
    Site site({MakeListing({{FILENO, "7"}})});
    std::ofstream(site.dir / "sites" / "7.htm", std::ios::binary) << "earlier page";
    // The earlier 7.htm keeps its own write permission, so writing into it would still be
    // possible. EACCES is expected because the writer has to create a new entry in the folder, and
    // a failure there leaves the earlier page whole.
    fs::permissions(site.dir / "sites", fs::perms(0555));
    const PorvikError e =
        ErrorOf([&] { GetParam().write(*site.cursor, site.op, site.dir.path()); });
    // Removing a file needs write permission on its folder, so the bits come back before the
    // working folder is cleared away.
    fs::permissions(site.dir / "sites", fs::perms(0755));
    EXPECT_EQ(std::string(e.what()), "Could not create " + (site.dir / "sites" / "7.htm").string() +
                                         ": " + std::strerror(EACCES));
    EXPECT_EQ(site.Page("7.htm"), "earlier page");
    EXPECT_EQ(site.SitesNames(), std::vector<std::string>{"7.htm"});
    EXPECT_FALSE(fs::exists(site.dir / "newsites.htm"));
}

TEST_P(BothWriters, FailedAppendLeavesThePageWritten) {
    Site site({MakeListing({{FILENO, "7"}})});
    // A folder of that name lets the page step succeed and makes the append fail with EISDIR. The
    // page is not taken back: after this error sites/7.htm exists without an entry in the list.
    fs::create_directory(site.dir / "newsites.htm");  // cannot be opened for appending
    const PorvikError e =
        ErrorOf([&] { GetParam().write(*site.cursor, site.op, site.dir.path()); });
    EXPECT_EQ(e.kind(), PorvikError::Kind::File);
    EXPECT_EQ(std::string(e.what()), "Could not open " + (site.dir / "newsites.htm").string() +
                                         " for appending: " + std::strerror(EISDIR));
    EXPECT_FALSE(site.Page("7.htm").empty());
}

INSTANTIATE_TEST_SUITE_P(Writers, BothWriters,
                         ::testing::Values(WriterCase{"Button", ButtonWriter},
                                           WriterCase{"Menu", MenuWriter}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stands twice in the menu page, in the description and in the body, with the same br markup in
// both. Unlike the listing page it has no EMAIL line, though the same listing shows an address
// there.
const std::string kFullDetails =
    "CONTACT: Ann Lee<br>12 Main St<br>Suite 4<br>Rome  GA  30161<br>TEL.706-555-0101<br>"
    "FAX.706-555-0102<br>TEL.706-555-0103<br>Pizza  and pasta \x80"
    "5<br>";

TEST(MenuPage, FullListing) {
    Site site({FullListing()});
    WriteMenuPage(*site.cursor, site.op, site.dir.path());
    const std::string nameLink = "<b><a target=\"_top\" href=\"http://zoe.example/page.htm\">" +
                                 kFullTitle + "</a></b><br><ul>";
    EXPECT_EQ(site.Page("000123.htm"),
              kMenuHead + kFullTitle + "</title> <meta name=\"DESCRIPTION\" value=\"" +
                  kFullDetails + "\"><meta name=\"KEYWORDS\" value=\"pizza pasta &#26085;" +
                  kBodyStart + nameLink +
                  "<a href=\"http://zoe.example/\"><img align=right height=150 width=150 "
                  "src=\"logo.gif\"></a><br>" +
                  kFullDetails + "</ul><p>\r\n");
    // The menu writer's entry is the title link itself followed by an opened and closed list, so
    // it leads to the listing's own web address, whereas the button writer's entry leads to the
    // page file in sites.
    EXPECT_EQ(site.NewSites(), nameLink + "</ul>\r\n");
    EXPECT_TRUE(site.op.events.empty());
}

TEST(MenuPage, SparseListings) {
    // Only FILENO; no FILENO at all or an empty one, which names the page "sites/.htm".
    struct Case {
        Listing listing;
        std::string page;
        std::string title;
    };
    const Case cases[] = {
        {MakeListing({{FILENO, "7"}}), "7.htm", "No Name - 7"},
        {MakeListing({{NAME, "Anon"}}), ".htm", "Anon"},
        {MakeListing({{FILENO, ""}, {NAME, "Anon"}}), ".htm", "Anon"},
    };
    for (const Case& c : cases) {
        Site site({c.listing});
        WriteMenuPage(*site.cursor, site.op, site.dir.path());
        // Without a URL the menu page links to ../nosite.htm with the target _top, a different
        // address and target from the listing page's. Without a file number the title is the name
        // alone, with no " - ".
        const std::string nameLink =
            "<b><a target=\"_top\" href=\"../nosite.htm\">" + c.title + "</a></b><br><ul>";
        EXPECT_EQ(site.Page(c.page), kMenuHead + c.title +
                                         "</title> <meta name=\"DESCRIPTION\" value=\"\"><meta "
                                         "name=\"KEYWORDS\" value=\"" +
                                         kBodyStart + nameLink + "<br></ul><p>\r\n");
        EXPECT_EQ(site.NewSites(), nameLink + "</ul>\r\n");
        EXPECT_EQ(site.SitesNames(), std::vector<std::string>{c.page});
        EXPECT_TRUE(site.op.events.empty());
    }
}

TEST(MenuPage, ButtonThenMenuKeepsTheMenuPageAndBothEntries) {
    Site site({MakeListing({{FILENO, "7"}, {NAME, "A"}, {URL, "a.htm"}, {EMAIL, "e@x"}})});
    WriteListingPage(*site.cursor, site.op, site.dir.path());
    WriteMenuPage(*site.cursor, site.op, site.dir.path());
    // Both writers name the page 7.htm, so the later call replaces the earlier page, while
    // newsites.htm keeps one entry from each in the order of the calls.
    EXPECT_EQ(site.Page("7.htm"),
              kMenuHead +
                  "A - 7</title> <meta name=\"DESCRIPTION\" value=\"\"><meta name=\"KEYWORDS\" "
                  "value=\"" +
                  kBodyStart +
                  "<b><a target=\"_top\" href=\"a.htm\">A - 7</a></b><br><ul><br></ul><p>\r\n");
    EXPECT_EQ(site.NewSites(),
              "<a href=\"7.htm\">A - 7<br>\r\n"
              "<b><a target=\"_top\" href=\"a.htm\">A - 7</a></b><br><ul></ul>\r\n");
}

}  // namespace
}  // namespace porvik
