// Tests of `porvik publish`, `porvik check` and `porvik deploy` run from their words: their reports
// and exit codes, on a real database in a temporary working folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/BatchCommands.h"
#include "tests/cli/ParseWords.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/SiteDeploy.h"

namespace porvik::test {
namespace {

// Runs the site commands on a database made for each test, with the test's folder as the working
// folder, so "out", "www" and a site without --site all land there. Run parses the words, sets the
// database on the parsed line, empties both streams and passes an empty login, so the streams hold
// only the latest command's text. The commands build on each other: publish writes the site and
// stores its base URL in the database, check reads both, and deploy sends what publish wrote and
// stores its destination.
class SiteRunTest : public ToolsTest {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    int Run(std::vector<std::string> words) {
        CommandLine line = Parse(words);
        // Set after parsing, so the tests can leave --database out of their words.
        line.database = Database();
        err_.str("");
        out_.str("");
        return RunBatchCommand(line, err_, {}, out_);
    }
    std::filesystem::path previous_;
    std::ostringstream err_;
    std::ostringstream out_;
};

/// The check's line for a database that keeps no base URL.
const std::string kNoBaseUrl =
    "site: warning: no base URL is set, so publish writes no sitemap.xml for search engines "
    "(publish once with --base-url URL)\n";

TEST_F(SiteRunTest, CheckReportsErrorsFirstThenWarningsAndTheCounts) {
    // Listings 1 and 3 share a file number and listing 2 has none, which gives one error for each;
    // the e-mail address of listing 1 adds a warning. Its error comes first and its warning only
    // after the errors of 2 and 3.
    Open({MakeListing({{FILENO, "1"}, {EMAIL, "nobody"}}), MakeListing({{NAME, "B"}}),
          MakeListing({{FILENO, "1"}})});
    cursor_.reset();
    EXPECT_EQ(Run({"check"}), 1);
    EXPECT_EQ(out_.str(),
              "1 \"1\" FILENO: error: the file number is also that of the listing at 3: one page "
              "would overwrite the other\n"
              "2 \"\" FILENO: error: no file number (empty or no value), so no page can be "
              "written\n"
              "3 \"1\" FILENO: error: the file number is also that of the listing at 1: one page "
              "would overwrite the other\n"
              "1 \"1\" EMAIL: warning: \"nobody\" is not an e-mail address of the shape "
              "local@domain\n" +
                  kNoBaseUrl + "3 errors and 1 warning in 3 listings\n");
    // --quiet leaves only the line of counts and does not change the exit code. The missing base
    // URL is not in those counts: the one warning is the e-mail address.
    EXPECT_EQ(Run({"check", "--quiet"}), 1);
    EXPECT_EQ(out_.str(), "3 errors and 1 warning in 3 listings\n");
    EXPECT_EQ(err_.str(), "");
    // Check only reports; it must not write any part of the site.
    EXPECT_FALSE(std::filesystem::exists("sites"));
}

TEST_F(SiteRunTest, CheckWithOnlyWarningsSucceeds) {
    Open({MakeListing({{FILENO, "1"}, {GRAPHICS, "pic.gif"}})});
    cursor_.reset();
    EXPECT_EQ(Run({"check", "--site", "out"}), 0);
    // The picture is looked for in the sites folder under the one given by --site. A missing one
    // is only a warning, so the exit code stays 0.
    EXPECT_NE(out_.str().find("out/sites/pic.gif does not exist"), std::string::npos) << out_.str();
    std::filesystem::create_directories("out/sites");
    std::ofstream("out/sites/pic.gif") << "GIF89a";
    EXPECT_EQ(Run({"check", "--site", "out"}), 0);
    EXPECT_EQ(out_.str(), kNoBaseUrl + "0 errors and 0 warnings in 1 listing\n");
}

TEST_F(SiteRunTest, PublishWritesTheSiteAndSummarises) {
    Open({MakeListing({{FILENO, "1"}, {NAME, "A"}, {EMAIL, "a@x.example"}}),
          MakeListing({{FILENO, "2"}, {NAME, "B & C"}})});
    cursor_.reset();
    std::filesystem::create_directories("out/sites");
    // A page whose listing is gone: publish has to name it and leave it in place.
    std::ofstream("out/sites/9.htm") << "old";
    EXPECT_EQ(Run({"publish", "--site", "out"}), 0);
    // The 4 files written are the two pages, newsites.htm and porvik.txt; the files added because
    // they were missing are named on their own line and not counted.
    EXPECT_EQ(err_.str(),
              "No listing has the page sites/9.htm any more; it was left in place.\n"
              "1 warning (porvik check lists them).\n"
              "Published 2 pages, newsites.htm with 2 entries, porvik.txt with 2 listings in "
              "out; 4 files written, 0 unchanged\n"
              "Written because they were missing: nosite.htm vmain/nosite.htm "
              "dranovex/index.htm graphics/dranovex.gif.\n"
              "No sitemap.xml: no base URL is set (publish once with --base-url URL, the address "
              "the site is served at; it is remembered).\n");
    // The lines end in \r\n and the ampersand is written as it stands, not as an entity.
    EXPECT_EQ(ReadBytes("out/newsites.htm"),
              "<a href=\"1.htm\">A - 1<br>\r\n<a href=\"2.htm\">B & C - 2<br>\r\n");
    EXPECT_TRUE(std::filesystem::exists("out/sites/1.htm"));
    EXPECT_TRUE(std::filesystem::exists("out/porvik.txt"));
    EXPECT_FALSE(std::filesystem::exists("out/email.txt"));
    // With --site, nothing may land in the working folder itself.
    EXPECT_FALSE(std::filesystem::exists("newsites.htm"));
}

TEST_F(SiteRunTest, PublishWithErrorsWritesNothingUnlessKeepGoing) {
    Open({MakeListing({{FILENO, "1"}, {NAME, "A"}}), MakeListing({{NAME, "B"}})});
    cursor_.reset();
    // Without --site the site is the working folder, shown as "." in the summary below.
    EXPECT_EQ(Run({"publish"}), 1);
    EXPECT_EQ(err_.str(),
              "2 \"\" FILENO: error: no file number (empty or no value), so no page can be "
              "written\n"
              "Nothing was written: 1 error and 0 warnings in 2 listings. Mend them, or publish "
              "with --keep-going to leave those listings out.\n");
    EXPECT_FALSE(std::filesystem::exists("sites"));
    EXPECT_FALSE(std::filesystem::exists("porvik.txt"));
    // The listing without a file number gets no page and no entry but still counts in porvik.txt,
    // hence 1 page, 1 entry and 2 listings. Leaving it out on request is a success, with exit 0.
    EXPECT_EQ(Run({"publish", "--keep-going"}), 0);
    EXPECT_NE(err_.str().find("Left out of the pages and newsites.htm: 1 listing with errors"),
              std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find("Published 1 page, newsites.htm with 1 entry, porvik.txt with 2 "
                              "listings in .; 3 files written, 0 unchanged\n"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(ReadBytes("newsites.htm"), "<a href=\"1.htm\">A - 1<br>\r\n");
}

TEST_F(SiteRunTest, TheBaseUrlIsRememberedAndCheckLinksFindsTheDeadAddresses) {
    // The picture is never created by publish, so the page of this listing holds one dead address.
    Open({MakeListing({{FILENO, "1"}, {NAME, "A"}, {GRAPHICS, "pic.gif"}})});
    cursor_.reset();
    EXPECT_EQ(
        Run({"publish", "--site", "out", "--theme", "modern", "--base-url", "https://example.org"}),
        0);
    EXPECT_NE(err_.str().find("sitemap.xml with 3 addresses under https://example.org.\n"
                              "robots.txt written (it was missing).\n"),
              std::string::npos)
        << err_.str();
    // No --base-url is given here: the warning is gone because publish stored the address. The
    // missing picture is still only a warning.
    EXPECT_EQ(Run({"check", "--site", "out"}), 0);
    EXPECT_EQ(out_.str().find("no base URL"), std::string::npos) << out_.str();
    // With --links the same missing picture makes the command fail, since an address that leads
    // nowhere sets exit 1.
    EXPECT_EQ(Run({"check", "--site", "out", "--links"}), 1);
    EXPECT_EQ(out_.str(),
              "sites/1.htm: \"pic.gif\" leads to no file\n"
              "1 address leads to no file, of 20 addresses in 5 pages\n");
    std::ofstream("out/sites/pic.gif") << "GIF89a";
    EXPECT_EQ(Run({"check", "--site", "out", "--links", "--quiet"}), 0);
    // The totals stay at 20 addresses in 5 pages; only the count of dead ones falls from 1 to 0.
    EXPECT_EQ(out_.str(), "0 addresses lead to no file, of 20 addresses in 5 pages\n");
}

// deploy after publish: what rsync sent on standard output, the summary on standard error, the
// destination remembered, rsync's failure as exit 1.
TEST_F(SiteRunTest, DeploySendsThePublishedSiteAndOnlyWhatChanged) {
    Open({MakeListing({{FILENO, "1"}, {NAME, "A"}}), MakeListing({{FILENO, "2"}, {NAME, "B"}})});
    cursor_.reset();
    // An assertion that ends the test, because without a published site every later check would
    // fail for the same reason.
    ASSERT_EQ(Run({"publish", "--site", "out"}), 0);
    // Put there by hand: a file in the site folder that deploy must leave behind, as checked
    // below.
    std::ofstream("out/email.txt") << "a@x.example\r\n";
    // The destination is a plain folder, so rsync runs without a server. The 8 files are the 4
    // that publish reports as written and the 4 it adds when missing.
    EXPECT_EQ(Run({"deploy", "--site", "out", "www"}), 0) << err_.str();
    for (const char* sent :
         {"send sites/1.htm\n", "send sites/2.htm\n", "send sites/newsites.htm\n",
          "send porvik.txt\n", "send nosite.htm\n", "send graphics/dranovex.gif\n",
          "Number of regular files transferred: 8\n"})
        EXPECT_NE(out_.str().find(sent), std::string::npos) << sent << out_.str();
    EXPECT_EQ(err_.str(), "Sent 8 of 8 files to www\n");
    // newsites.htm lies at the top of the published folder but goes into sites/ at the
    // destination, where its links such as "1.htm" find the pages.
    EXPECT_EQ(ReadBytes("www/sites/newsites.htm"), ReadBytes("out/newsites.htm"));
    EXPECT_FALSE(std::filesystem::exists("www/email.txt"));
    EXPECT_EQ(DirectoryCursor(Database()).Setting(kDeployDestinationSetting), "www");

    // Nothing has changed since the first run, so the same 8 files are considered and none is
    // sent.
    EXPECT_EQ(Run({"deploy", "--site", "out", "www"}), 0);
    EXPECT_EQ(err_.str(), "Sent 0 of 8 files to www\n");
    EXPECT_NE(out_.str().find("Number of regular files transferred: 0\n"), std::string::npos);

    // The parent folder does not exist, and rsync by itself creates only the last folder of a
    // destination path.
    EXPECT_EQ(Run({"deploy", "--site", "out", "missing/www"}), 1);
    // rfind with position 0 tests whether the text starts with this; the rest is rsync's own
    // wording and is left open.
    EXPECT_EQ(err_.str().rfind("porvik: Could not deploy to missing/www: ", 0), 0u) << err_.str();
    // The "--" ends the options, so "-e sh" arrives as the destination. It has to be refused
    // before rsync sees it, because rsync's -e names the program to connect with.
    EXPECT_EQ(Run({"deploy", "--site", "out", "--", "-e sh"}), 1);
    EXPECT_NE(err_.str().find("starts with \"-\", which rsync would read as an option"),
              std::string::npos)
        << err_.str();
}

}  // namespace
}  // namespace porvik::test
