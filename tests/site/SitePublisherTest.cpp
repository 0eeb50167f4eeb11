// Tests of publishing the whole site: the same bytes as the single-page writer and the index
// writer, newsites.htm written fresh, nothing written on errors, --keep-going, stale pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "files/PorvikError.h"
#include "site/SitePublisher.h"
#include "site/SiteWriters.h"
#include "site/SupportPages.h"
#include "tests/site/SampleListings.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

/// Listings that together use every part of the page and index templates.
std::vector<Listing> SmallTable() {
    // The values at positions 4 and 5 bring warnings, such as line breaks, a bare ampersand, an
    // unclosed tag and an address without "@", but no errors, so the table can be published as it
    // stands. A single blank is a valid file number.
    return {FullListing(), MakeListing({{FILENO, "7"}}),
            MakeListing({{FILENO, "8"},
                         {WEBSITE, "www.eight.example"},
                         {NAME, "Eight"},
                         {GRAPHICS, "2.gif"},
                         {GRAP_LINK, "http://eight.example/"}}),
            MakeListing({{FILENO, " "},
                         {NAME, "Blank number"},
                         {CITY, "   "},
                         {Description, "a\r\nb: c"},
                         {URL, "http://x.example/a\nb"}}),
            MakeListing({{FILENO, "10"}, {NAME, "Ten & more <b"}, {EMAIL, "ten"}})};
}

/// Every file below `folder` (relative names) with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // A map sorts by name, so two trees compare equal whatever order the directory is read in.
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Folders are entered too, so a sites folder with nothing in it still counts as a
        // difference.
        files[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : "<folder>";
    }
    return files;
}

/// Tree without the support files that publishing adds when they are missing (and their folders
/// when nothing else is in them): the pages, newsites.htm and porvik.txt alone.
std::map<std::string, std::string> PagesTree(const fs::path& folder) {
    std::map<std::string, std::string> files = Tree(folder);
    for (const std::string_view name : kSupportFiles) {
        files.erase(std::string(name));
        const std::string parent = fs::path(name).parent_path().string();
        if (parent.empty()) continue;
        const auto inside = files.lower_bound(parent + "/");
        if (inside == files.end() || !inside->first.starts_with(parent + "/")) files.erase(parent);
    }
    return files;
}

class PublishTest : public testing::Test {
  protected:
    DirectoryCursor& Open(const std::vector<Listing>& listings) {
        // The database lies in a folder apart from the site, so it does not turn up in the trees
        // that are compared.
        AddListings(data_ / "porvik.db", listings);
        cursor_ = std::make_unique<DirectoryCursor>(data_ / "porvik.db");
        return *cursor_;
    }
    /// What Write Page on every listing and Write Index give, in a fresh folder.
    std::map<std::string, std::string> BySingleWriters(const std::vector<std::int64_t>& skip = {}) {
        TempFolder reference;
        fs::create_directory(reference / "sites");
        RecordingOperator op;
        cursor_->MoveFirst();
        // `skip` holds positions that count from 1, as the findings do.
        for (std::int64_t pos = 1; pos <= cursor_->RecordCount(); ++pos) {
            if (std::find(skip.begin(), skip.end(), pos) == skip.end()) {
                EXPECT_TRUE(WriteListingPage(*cursor_, op, reference.path())) << pos;
            }
            cursor_->MoveNext();
        }
        // Runs over the whole table, including the skipped listings: leaving out a page does not
        // take the listing out of the index.
        WriteSearchIndex(*cursor_, op, reference.path());
        // The map holds the bytes themselves, so it outlives the reference folder.
        return Tree(reference.path());
    }
    PublishReport Publish(bool keepGoing = false) {
        PublishOptions options;
        options.site = site_.path();
        options.keepGoing = keepGoing;
        options.progress = [this](std::int64_t pass, std::int64_t total) {
            // The reports add up over all calls of Publish in one test.
            passes_.emplace_back(pass, total);
        };
        return PublishSite(*cursor_, options);
    }

    TempFolder data_;
    TempFolder site_;
    std::unique_ptr<DirectoryCursor> cursor_;
    std::vector<std::pair<std::int64_t, std::int64_t>> passes_;
};

TEST_F(PublishTest, SameBytesAsWritePageOnEveryListingAndWriteIndex) {
    Open(SmallTable());
    const auto expected = BySingleWriters();
    const PublishReport report = Publish();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(PagesTree(site_.path()), expected);  // sites/ made; no email.txt
    EXPECT_EQ(report.pages, 5);
    EXPECT_EQ(report.entries, 5);
    EXPECT_EQ(report.indexLines, 5);
    EXPECT_GT(report.check.WarningCount(), 0);  // warnings do not stop it
    EXPECT_TRUE(report.stalePages.empty());
    EXPECT_EQ(PublishSummary(report, "out"),
              "Published 5 pages, newsites.htm with 5 entries, porvik.txt with 5 listings in out; "
              "7 files written, 0 unchanged");
    EXPECT_TRUE(cursor_->IsLast());
    EXPECT_EQ(passes_.size(), 10u);  // the check's walk, then the writing's
    EXPECT_EQ(passes_.back(), std::make_pair(std::int64_t{5}, std::int64_t{5}));
}

TEST_F(PublishTest, NewSitesIsWrittenFreshAndPagesReplaced) {
    Open(SmallTable());
    const auto expected = BySingleWriters();
    fs::create_directory(site_ / "sites");
    std::ofstream(site_ / "newsites.htm") << "<a href=\"gone.htm\">Gone<br>\r\n";
    std::ofstream(site_ / "sites" / "7.htm") << "old page";
    std::ofstream(site_ / "porvik.txt") << "T:old";
    Publish();
    Publish();  // twice: still one line per listing
    EXPECT_EQ(PagesTree(site_.path()), expected);
}

// Publishing again replaces only what changed: one edited listing rewrites its page,
// newsites.htm and porvik.txt; every other file keeps its inode and time.
TEST_F(PublishTest, RepublishRewritesOnlyTheFilesWhoseBytesChange) {
    Open(SmallTable());
    const PublishReport first = Publish();
    EXPECT_EQ(first.filesWritten, 7);
    EXPECT_EQ(first.filesUnchanged, 0);
    const auto inodes = [this] {
        std::map<std::string, ino_t> found;
        for (const auto& entry : fs::recursive_directory_iterator(site_.path())) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            found[fs::relative(entry.path(), site_.path()).string()] = info.st_ino;
        }
        return found;
    };
    const auto before = inodes();
    const PublishReport again = Publish();
    EXPECT_EQ(again.filesWritten, 0);
    EXPECT_EQ(again.filesUnchanged, 7);
    EXPECT_EQ(PublishSummary(again, "out"),
              "Published 5 pages, newsites.htm with 5 entries, porvik.txt with 5 listings in out; "
              "0 files written, 7 unchanged");
    EXPECT_EQ(inodes(), before);

    cursor_->MoveFirst();
    cursor_->Move(1);  // FILENO 7
    cursor_->Edit();
    cursor_->SetField(NAME, FieldValue("Seven"));
    cursor_->Update();
    const PublishReport edited = Publish();
    EXPECT_EQ(edited.filesWritten, 3);
    EXPECT_EQ(edited.filesUnchanged, 4);
    auto after = inodes();
    for (const char* changed : {"sites/7.htm", "newsites.htm", "porvik.txt"}) {
        EXPECT_NE(after[changed], before.at(changed)) << changed;
        after[changed] = before.at(changed);
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(PagesTree(site_.path()), BySingleWriters());
}

// With a base URL the sitemap is one of the files publish writes, counted like the others: kept
// untouched, and said so, when nothing changed.
TEST_F(PublishTest, SitemapIsCountedAmongTheFilesWrittenAndUnchanged) {
    Open(SmallTable());
    PublishOptions options;
    options.site = site_.path();
    options.baseUrl = "https://city.example";
    const PublishReport first = PublishSite(*cursor_, options);
    EXPECT_EQ(first.filesWritten, 8);  // the 7 without a base URL, and sitemap.xml
    EXPECT_EQ(first.filesUnchanged, 0);
    const PublishReport again = PublishSite(*cursor_, options);
    EXPECT_EQ(again.filesWritten, 0);
    EXPECT_EQ(again.filesUnchanged, 8);
}

TEST_F(PublishTest, PagesNoListingHasAreNamedAndKept) {
    Open(SmallTable());
    fs::create_directories(site_ / "sites" / "pics");
    // Of these names old.htm alone is stale. 7.htm belongs to a listing, and the others are a
    // hidden temporary name, a picture and a file with a different ending.
    for (const char* name : {"old.htm", "7.htm", ".7.htm.tmp-1-2-3", "logo.gif", "x.html"}) {
        std::ofstream(site_ / "sites" / name) << "x";
    }
    // A folder is not a page, even when its name ends in .htm.
    fs::create_directory(site_ / "sites" / "dir.htm");
    const PublishReport report = Publish();
    EXPECT_EQ(report.stalePages, std::vector<std::string>{"old.htm"});
    // Stale pages are reported but not deleted.
    EXPECT_TRUE(fs::exists(site_ / "sites" / "old.htm"));
}

TEST_F(PublishTest, ErrorsStopItBeforeAnythingIsWritten) {
    std::vector<Listing> table = SmallTable();
    // The second 7 makes an error at position 6 and also at 2, the listing that had the number
    // first. The two rows after it, without a number and with a slash, are 7 and 8.
    table.push_back(MakeListing({{FILENO, "7"}, {NAME, "Second seven"}}));
    table.push_back(MakeListing({{NAME, "No number"}}));
    table.push_back(MakeListing({{FILENO, "../x"}}));
    Open(table);
    std::ofstream(site_ / "newsites.htm") << "kept";
    const auto before = Tree(site_.path());
    const PublishReport report = Publish();
    EXPECT_FALSE(report.written);
    EXPECT_EQ(Tree(site_.path()), before);  // not even sites/
    std::vector<std::int64_t> positions;
    for (const PublishFinding& f : report.check.Errors()) positions.push_back(f.position);
    EXPECT_EQ(positions, (std::vector<std::int64_t>{2, 6, 7, 8}));
    // Five listings and the three added make eight reports; a walk for writing would have brought
    // more.
    EXPECT_EQ(passes_.size(), 8u);  // the check's walk only
}

TEST_F(PublishTest, KeepGoingLeavesTheListingsWithErrorsOutOfPagesAndNewSites) {
    std::vector<Listing> table = SmallTable();
    table.push_back(MakeListing({{FILENO, "7"}, {NAME, "Second seven"}}));  // clashes with 2
    table.push_back(MakeListing({{NAME, "No number"}}));
    table.push_back(MakeListing({{FILENO, "a\tb"}}));
    Open(table);
    // The reference: Write Page on the listings without errors, the index of every listing.
    const auto expected = BySingleWriters({2, 6, 7, 8});
    const PublishReport report = Publish(true);
    EXPECT_TRUE(report.written);
    EXPECT_EQ(PagesTree(site_.path()), expected);
    EXPECT_EQ(report.pages, 4);
    EXPECT_EQ(report.entries, 4);
    EXPECT_EQ(report.indexLines, 8);
    EXPECT_EQ(report.check.ListingsWithErrors(), 4);
}

TEST_F(PublishTest, EmptyTablePublishesEmptyFiles) {
    Open({});
    const PublishReport report = Publish();
    EXPECT_TRUE(report.written);
    EXPECT_EQ(PagesTree(site_.path()),
              (std::map<std::string, std::string>{
                  {"sites", "<folder>"}, {"newsites.htm", ""}, {"porvik.txt", ""}}));
}

TEST_F(PublishTest, FolderThatCannotHoldSitesIsReportedAndNothingIsReplaced) {
    Open(SmallTable());
    // A regular file with the name of the folder makes it impossible to create sites.
    std::ofstream(site_ / "sites") << "a file, not a folder";
    std::ofstream(site_ / "newsites.htm") << "kept";
    const auto before = Tree(site_.path());
    try {
        Publish();
        // Reached when Publish returns normally; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "no error";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::File);
        EXPECT_NE(std::string(e.what()).find("sites"), std::string::npos) << e.what();
    }
    // The folder has to be in place before any file is replaced, so newsites.htm still holds its
    // old text.
    EXPECT_EQ(Tree(site_.path()), before);
}

}  // namespace
}  // namespace porvik::test
