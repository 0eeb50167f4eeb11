// Tests of the link check over a small published folder: addresses resolved as the deployed site
// does (newsites.htm served in sites/, "/" the start page, folders by their index), classic
// pages read as Windows-1252, and what lies outside the site left alone.
#include <gtest/gtest.h>

#include "site/LinkCheck.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

class LinkCheckTest : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"sites", "vmain", "dranovex", "graphics", ".hidden"})
            fs::create_directories(site_ / folder);
        for (const char* file :
             {"vmain/nosite.htm", "dranovex/index.htm", "graphics/logo.gif", "sites/7.htm",
              "sites/caf\xC3\xA9.htm", "sites/a b.htm", "newsites-2.htm"})
            WriteBytes(site_ / file, "x");
    }
    void Page(const std::string& name, const std::string& text) { WriteBytes(site_ / name, text); }
    LinkReport Check(const std::string& baseUrl = "") { return CheckLinks(site_.path(), baseUrl); }
    TempFolder site_;
};

TEST_F(LinkCheckTest, ResolvesAsTheDeployedSiteAndNamesEachDeadAddress) {
    // newsites.htm lies in the folder's root but is served as /sites/newsites.htm.
    Page(
        "newsites.htm",
        "<a href=\"7.htm\">7<br><a href=\"8.htm\">8<br><a href=\"caf\xE9.htm\">cafe<br>"
        "<a HREF = 'a%20b.htm'>ab</a><a href=newsites-2.htm>2</a><a href=\"newsites-3.htm\">3</a>");
    Page("sites/7.htm",
         "<b><a target=\"_contents\" href=\"../vmain/nosite.htm\">T</a></b>"
         "<img src=\"../graphics/logo.gif\"><img src=\"../graphics/none.gif\">"
         "<a href=\"/\">home</a><a href=\"../../../dranovex/\">search</a><a href=\"#top\">top</a>"
         "<a href=\"7.htm?x=1#y\">self</a><a href=\"/sites/newsites.htm\">list</a>");
    Page(".hidden/x.htm", "<a href=\"gone.htm\">not read</a>");
    const LinkReport report = Check();
    EXPECT_EQ(report.findings, (std::vector<LinkFinding>{{"newsites.htm", "8.htm"},
                                                         {"newsites.htm", "newsites-3.htm"},
                                                         {"sites/7.htm", "../graphics/none.gif"}}));
    EXPECT_EQ(report.pages, 7);  // every .htm but the one under .hidden
    EXPECT_EQ(report.addresses, 13);
    EXPECT_EQ(LinkFindingLine(report.findings[0]), "newsites.htm: \"8.htm\" leads to no file");
}

TEST_F(LinkCheckTest, OtherSitesMailAndTheSearchProgramAreNotLookedUp) {
    Page("sites/7.htm",
         "<a href=\"http://elsewhere.example/x.htm\">e</a><a href=\"mailto:a@b.example\">m</a>"
         "<a href=\"tel:555\">t</a><a href=\"//cdn.example/y.js\">c</a>"
         "<form action=\"/cgi-bin/dranovexs/words\"></form><a href=\"/cgi-bin/dranovexs?q=x\">s</a>"
         "<a href=\"https://example.org/city/sites/7.htm\">own</a>"
         "<a href=\"https://example.org/city/sites/9.htm\">own, gone</a>"
         "<a href=\"/city/graphics/logo.gif\">from the root</a>");
    const LinkReport report = Check("https://example.org/city");
    EXPECT_EQ(report.findings,
              (std::vector<LinkFinding>{{"sites/7.htm", "https://example.org/city/sites/9.htm"}}));
    EXPECT_EQ(report.addresses, 3);
    // Without the base URL its addresses are another site's, and /city/ is a path of this one.
    EXPECT_EQ(Check().findings,
              (std::vector<LinkFinding>{{"sites/7.htm", "/city/graphics/logo.gif"}}));
}

TEST_F(LinkCheckTest, AUtf8PageIsReadAsUtf8AndReferencesAreDecoded) {
    Page("sites/m.htm",
         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
         "<a href=\"caf\xC3\xA9.htm\">ok</a><a href=\"caf%C3%A9.htm\">ok</a>"
         "<a href=\"a&#32;b.htm\">ok</a><a href=\"7.htm&amp;\">gone</a>");
    EXPECT_EQ(Check().findings, (std::vector<LinkFinding>{{"sites/m.htm", "7.htm&"}}));
}

}  // namespace
}  // namespace porvik::test
