// Tests of publishing in the modern theme and with a base URL: the pages and the paged list,
// sitemap.xml over exactly the published pages, robots.txt, both settings remembered in the
// database only once the site is written, and a base URL refused before anything is written.
#include <gtest/gtest.h>

#include <set>

#include "files/PorvikError.h"
#include "site/ModernPages.h"
#include "site/SitePublisher.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

// These tests publish listings from a database in one temporary folder into a site in another,
// then look at the files, the report and the settings kept in the database. Open must come before
// Publish, which uses the cursor that Open makes. A theme or base URL passed as nullopt leaves the
// choice to the stored setting, and a given one is stored once the site is written, so a publish
// can affect the next one in the same test. The site folder is not emptied in between, so files of
// earlier publishes stay.
class ThemePublishTest : public testing::Test {
  protected:
    DirectoryCursor& Open(const std::vector<Listing>& listings) {
        AddListings(data_ / "porvik.db", listings);
        cursor_ = std::make_unique<DirectoryCursor>(data_ / "porvik.db");
        return *cursor_;
    }
    PublishReport Publish(std::optional<SiteTheme> theme, std::optional<std::string> baseUrl,
                          bool keepGoing = false) {
        PublishOptions options;
        options.site = site_.path();
        options.theme = theme;
        options.baseUrl = std::move(baseUrl);
        options.keepGoing = keepGoing;
        return PublishSite(*cursor_, options);
    }
    /// The <loc> addresses of sitemap.xml.
    std::set<std::string> SitemapAddresses() {
        const std::string xml = ReadBytes(site_ / "sitemap.xml");
        std::set<std::string> locs;
        // Each address starts 5 characters after `at`, the length of `<loc>`. For `<loc>ab</loc>`
        // at 0 the closing tag is at 7, and 7 - 0 - 5 gives the 2 characters "ab". The set drops
        // order and duplicates, so a repeated address shows only in the report's count.
        for (std::size_t at = xml.find("<loc>"); at != std::string::npos;
             at = xml.find("<loc>", at + 1)) {
            locs.insert(xml.substr(at + 5, xml.find("</loc>", at) - at - 5));
        }
        return locs;
    }
    TempFolder data_, site_;
    std::unique_ptr<DirectoryCursor> cursor_;
};

TEST_F(ThemePublishTest, ModernWithABaseUrlWritesPagesListSitemapAndRobots) {
    std::vector<Listing> table;
    // 1001 shops are one more than a list page holds, which forces a second page. Number 500 gets
    // a name that sorts before the rest, to show that the list goes by name and not by database
    // order.
    for (int i = 0; i < 1001; ++i)
        table.push_back(
            MakeListing({{FILENO, "n" + std::to_string(i)},
                         {NAME, i == 500 ? "Aardvark & Co" : "Shop " + std::to_string(i)}}));
    table.push_back(MakeListing({{NAME, "no number"}}));  // an error: left out with keepGoing
    table.push_back(MakeListing({{FILENO, "caf\xC3\xA9 1"}, {NAME, "Caf\xC3\xA9"}}));
    Open(table);
    const PublishReport report = Publish(SiteTheme::Modern, "HTTPS://example.org/city/", true);
    ASSERT_TRUE(report.written);
    // The base URL is kept in a normal form: the scheme in lower case and no slash at the end, so
    // that paths can be joined with a single slash.
    EXPECT_EQ(report.settings.baseUrl, "https://example.org/city");
    // The table has 1001 shops, one listing without a number and the café, 1003 in all. The one
    // with the error gets no page, which leaves 1002, but it still has its line in the index.
    EXPECT_EQ(report.pages, 1002);
    EXPECT_EQ(report.listPages, 2);
    EXPECT_EQ(report.indexLines, 1003);
    const std::string page = ReadBytes(site_ / "sites/n500.htm");
    EXPECT_NE(page.find("<h1>Aardvark &amp; Co - n500</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("\"@type\":\"LocalBusiness\",\"name\":\"Aardvark \\u0026 Co\""),
              std::string::npos);
    const std::string list = ReadBytes(site_ / "newsites.htm");
    // The two entries must be neighbours, which proves the order by name. The link carries the
    // file name's UTF-8 bytes percent-encoded, é as %C3%A9 and the blank as %20, while the visible
    // text uses `&#233;`.
    EXPECT_NE(list.find("<li><a href=\"n500.htm\">Aardvark &amp; Co - n500</a></li>\n<li><a "
                        "href=\"caf%C3%A9%201.htm\">Caf&#233; - caf&#233; 1</a></li>"),
              std::string::npos);
    // Numbering goes on from the first page's 1000 entries, so the second page begins at 1001 and
    // holds the last 2 of 1002.
    EXPECT_NE(ReadBytes(site_ / "newsites-2.htm").find("<ol start=\"1001\">"), std::string::npos);
    EXPECT_FALSE(fs::exists(site_ / "newsites-3.htm"));

    std::set<std::string> expected = {"https://example.org/city/sites/newsites.htm",
                                      "https://example.org/city/sites/newsites-2.htm",
                                      "https://example.org/city/dranovex/index.htm",
                                      "https://example.org/city/sites/caf%C3%A9%201.htm"};
    for (int i = 0; i < 1001; ++i)
        expected.insert("https://example.org/city/sites/n" + std::to_string(i) + ".htm");
    EXPECT_EQ(SitemapAddresses(), expected);
    // Two list pages, the index page, the café's page and 1001 shop pages make 1005. The listing
    // without a number has no page and so no address.
    EXPECT_EQ(report.sitemap.addresses, 1005);
    EXPECT_TRUE(report.robotsWritten);
    EXPECT_NE(ReadBytes(site_ / "robots.txt").find("Sitemap: https://example.org/city/sitemap.xml"),
              std::string::npos);
    EXPECT_EQ(report.supportFiles.size(), 4u);
}

TEST_F(ThemePublishTest, SettingsAreRememberedOnceWrittenAndUsedByTheNextPublish) {
    Open({MakeListing({{FILENO, "1"}, {NAME, "One"}})});
    PublishReport report = Publish(std::nullopt, std::nullopt);
    EXPECT_EQ(report.settings.theme, SiteTheme::Classic);
    EXPECT_FALSE(fs::exists(site_ / "sitemap.xml"));
    EXPECT_FALSE(fs::exists(site_ / "robots.txt"));
    EXPECT_EQ(cursor_->Setting("site.theme"), std::nullopt);  // nothing given, nothing kept

    report = Publish(SiteTheme::Modern, "http://example.org");
    EXPECT_EQ(cursor_->Setting("site.theme"), "modern");
    EXPECT_EQ(cursor_->Setting("site.base-url"), "http://example.org");

    // With the sitemap gone, its return after the next publish can only come from the stored base
    // URL, because that publish is given none.
    fs::remove(site_ / "sitemap.xml");
    DirectoryCursor later(data_ / "porvik.db");  // another run
    PublishOptions options;
    options.site = site_.path();
    report = PublishSite(later, options);
    EXPECT_EQ(report.settings.theme, SiteTheme::Modern);
    EXPECT_TRUE(ReadBytes(site_ / "sites/1.htm").starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(fs::exists(site_ / "sitemap.xml"));
    EXPECT_FALSE(report.robotsWritten);  // there from the publish before

    // A theme given in the options wins over the stored "modern" and then replaces it in the
    // database.
    options.theme = SiteTheme::Classic;
    PublishSite(later, options);
    EXPECT_TRUE(ReadBytes(site_ / "sites/1.htm").starts_with("<!DOCTYPE HTML PUBLIC"));
    EXPECT_EQ(later.Setting("site.theme"), "classic");
}

// The listing has no file number, which is an error, and without keepGoing it stops the publish.
// Settings given to a publish that wrote nothing must not carry over to the next one.
TEST_F(ThemePublishTest, NothingIsRememberedWhenErrorsStopThePublish) {
    Open({MakeListing({{NAME, "no number"}})});
    EXPECT_FALSE(Publish(SiteTheme::Modern, "https://example.org").written);
    EXPECT_EQ(cursor_->Setting("site.theme"), std::nullopt);
    EXPECT_EQ(cursor_->Setting("site.base-url"), std::nullopt);
}

TEST_F(ThemePublishTest, ARefusedBaseUrlWritesNothing) {
    Open({MakeListing({{FILENO, "1"}})});
    // In order, these have no scheme, a scheme other than http or https, no host, a query, a
    // blank, a double quote and a user name before the host.
    for (const char* url :
         {"example.org", "ftp://example.org", "https://", "https://a.example/?x=1",
          "https://a.example/a b", "https://a.example/\"x", "https://user@a.example/"}) {
        SCOPED_TRACE(url);
        try {
            Publish(std::nullopt, url);
            ADD_FAILURE() << "not refused";
        } catch (const PorvikError& e) {
            EXPECT_EQ(e.kind(), PorvikError::Kind::Usage);
        }
        // The folder starts empty and is shared by all the rounds, so one file written for any of
        // the addresses would fail this check from then on.
        EXPECT_TRUE(fs::is_empty(site_.path()));
        EXPECT_EQ(cursor_->Setting("site.base-url"), std::nullopt);
    }
    // The 18 characters in front of the filler push the address past kLongestBaseUrl. An empty
    // text means the address is accepted, as for the next one with its port, tilde and percent
    // escape.
    EXPECT_NE(BaseUrlRefusal(std::string("https://a.example/") + std::string(kLongestBaseUrl, 'x')),
              "");
    EXPECT_EQ(BaseUrlRefusal("https://a.example:8080/~city/x%20y"), "");
}

TEST_F(ThemePublishTest, AShorterListNamesTheListPagesLeftOver) {
    std::vector<Listing> table;
    // At 1000 entries to a list page, 2500 listings fill two pages and half of a third.
    for (int i = 0; i < 2500; ++i) table.push_back(MakeListing({{FILENO, std::to_string(i)}}));
    Open(table);
    EXPECT_EQ(Publish(SiteTheme::Modern, std::nullopt).listPages, 3);
    // The cursor is released before its database file is removed. Open then builds a new database
    // with one listing, while the site folder keeps the three list pages.
    cursor_.reset();
    fs::remove(data_ / "porvik.db");
    Open({MakeListing({{FILENO, "1"}})});
    const PublishReport report = Publish(SiteTheme::Modern, std::nullopt);
    // One listing needs newsites.htm alone, so the other two pages are left over. They are named
    // in the report but not deleted.
    EXPECT_EQ(report.staleListPages,
              (std::vector<std::string>{"newsites-2.htm", "newsites-3.htm"}));
    EXPECT_TRUE(fs::exists(site_ / "newsites-3.htm"));
    const auto notes = PublishNotes(report);
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "The list page newsites-3.htm is left over from a longer list; it was "
                        "left in place"),
              notes.end());
}

}  // namespace
}  // namespace porvik::test
