// Tests of the modern theme's writers: every value escaped as text, links and pictures from the
// classic pages' fields (no link for other schemes), the LocalBusiness JSON-LD safe inside its
// script element, and the list A to Z in pages of 1,000.
#include <gtest/gtest.h>

#include "files/OutputFile.h"
#include "site/ModernPages.h"
#include "tests/site/SampleListings.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

// Commit runs before the read, so that the written content has reached the path that ReadBytes
// opens. folder is declared before file, so the file object is destroyed before the folder it lies
// in.
std::string Written(const std::function<void(OutputFile&)>& write) {
    TempFolder folder;
    OutputFile file(folder / "out", OutputFile::Mode::Replace);
    write(file);
    file.Commit();
    return ReadBytes(folder / "out");
}

std::string PageOf(const Listing& listing, std::string_view folderUrl = "") {
    return Written([&](OutputFile& f) { PutModernListingPage(listing, folderUrl, f); });
}

/// The text of the page's JSON-LD script element.
std::string JsonLdOf(const std::string& page) {
    const std::string open = "<script type=\"application/ld+json\">";
    const std::size_t from = page.find(open);
    const std::size_t to = page.find("</script>", from);
    // A missing opening tag makes from npos, and the search that starts there finds nothing
    // either, so both cases end in the empty string; callers can tell a page without the element
    // from one that has it.
    if (from == std::string::npos || to == std::string::npos) return {};
    return page.substr(from + open.size(), to - from - open.size());
}

TEST(MarkupWritersTest, EscapeEveryValueForItsPlace) {
    const struct {
        std::string value;
        std::string markup;
        std::string json;
        std::string segment;
    } cases[] = {
        {"plain", "plain", "plain", "plain"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&#39;", "a\\u003cb\\u003e\\u0026\\\"c'",
         "a%3Cb%3E%26%22c%27"},
        {"</script><!--", "&lt;/script&gt;&lt;!--", "\\u003c/script\\u003e\\u003c!--",
         "%3C%2Fscript%3E%3C%21--"},
        {"tab\tline\r\nend\x01", "tab\tline\r\nend ", "tab\\tline\\r\\nend\\u0001",
         "tab%09line%0D%0Aend%01"},
        {"back\\slash", "back\\slash", "back\\\\slash", "back%5Cslash"},
        {"Zo\xC3\xAB \xE2\x80\xA8", "Zo&#235; &#8232;", "Zo\\u00eb \\u2028",
         "Zo%C3%AB%20%E2%80%A8"},
        {"\xF0\x9F\x8D\x95\x7F", "&#127829; ", "\\ud83c\\udf55\\u007f", "%F0%9F%8D%95%7F"},
        {"bad \xFF byte", "bad &#65533; byte", "bad \\ufffd byte", "bad%20%FF%20byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Written([&](OutputFile& f) { f.MarkupValue(c.value); }), c.markup);
        EXPECT_EQ(Written([&](OutputFile& f) { f.ScriptJsonValue(c.value); }), c.json);
        EXPECT_EQ(Written([&](OutputFile& f) { f.UrlSegmentValue(c.value); }), c.segment);
    }
}

TEST(ModernPageTest, ShowsEveryFieldAsTextInASemanticPage) {
    Listing listing = FullListing();
    listing[NAME] = "Zo\xC3\xAB's <b>Pizza</b> & Co";
    const std::string page = PageOf(listing);
    for (const char* part :
         {"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
          "name=\"viewport\" "
          "content=\"width=device-width, initial-scale=1\">",
          "<title>Zo&#235;&#39;s &lt;b&gt;Pizza&lt;/b&gt; &amp; Co - 000123</title>",
          "<header>",
          "<main><article>",
          "<address>",
          "</address>",
          "<footer>",
          "<h1><a href=\"http://zoe.example/page.htm\">Zo&#235;&#39;s &lt;b&gt;Pizza&lt;/b&gt; "
          "&amp; Co - 000123</a></h1>",
          "<a href=\"http://zoe.example/\"><img src=\"logo.gif\" width=\"100\" height=\"100\" "
          "alt=\"\"></a>",
          "Contact: Ann Lee<br>",
          "12 Main St<br>",
          "Suite 4<br>",
          "Rome GA 30161<br>",
          "Tel. <a href=\"tel:7065550101\">706-555-0101</a><br>",
          "Fax 706-555-0102<br>",
          "Night tel. <a href=\"tel:7065550103\">706-555-0103</a><br>",
          "E-mail <a href=\"mailto:ann@zoe.example\">ann@zoe.example</a><br>",
          "<p>Pizza  and pasta &#8364;5</p>",
          "<meta name=\"keywords\" content=\"pizza pasta &#26085;\">",
          "action=\"/cgi-bin/dranovexs/words\"",
          "href=\"newsites.htm\"",
          "href=\"../dranovex/index.htm\""}) {
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    }
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // Text beyond ASCII goes out as numeric references, ë as 235 and the euro sign as 8364, so no
    // byte reaches 0x80. ASSERT ends the test at the first such byte instead of reporting one
    // failure per character.
    for (const char c : page) ASSERT_LT(static_cast<unsigned char>(c), 0x80);  // any code page
    EXPECT_TRUE(page.ends_with("</body></html>\n"));
}

TEST(ModernPageTest, LinksOnlyToWebAddressesAndWritesNoLinkWithoutOne) {
    // Two fields carry schemes that must not become addresses: the heading falls back to plain
    // text, and the picture is left out although GRAP_LINK alone is a usable web address. The
    // quote in EMAIL is escaped and stays inside the href value, so it cannot start an onclick
    // attribute.
    const std::string page = PageOf(MakeListing({{FILENO, "5"},
                                                 {NAME, "Five"},
                                                 {URL, "javascript:alert(1)"},
                                                 {GRAPHICS, "data:image/gif;base64,AA"},
                                                 {GRAP_LINK, "https://five.example/"},
                                                 {EMAIL, "x@five.example\" onclick=\"y"}}));
    EXPECT_NE(page.find("<h1>Five - 5</h1>"), std::string::npos) << page;
    EXPECT_EQ(page.find("javascript:"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("href=\"mailto:x@five.example&quot; onclick=&quot;y\""), std::string::npos)
        << page;
    const std::string bare = PageOf(MakeListing({{FILENO, "6"}}));
    EXPECT_NE(bare.find("<h1>No Name - 6</h1>"), std::string::npos);
    EXPECT_NE(bare.find("<address>\n</address>"), std::string::npos);
}

TEST(JsonLdTest, MembersFromThePresentFieldsAbsoluteUnderTheBaseUrl) {
    Listing listing = FullListing();
    // WEBSITE wins over the NAME that the listing already has, so the name member becomes "Zoe's".
    listing[WEBSITE] = "Zoe's";
    EXPECT_EQ(JsonLdOf(PageOf(listing, "https://example.org/sites/")),
              "{\"@context\":\"https://schema.org\",\"@type\":\"LocalBusiness\",\"name\":\"Zoe's\","
              "\"address\":{\"@type\":\"PostalAddress\",\"streetAddress\":\"12 Main St, Suite 4\","
              "\"addressLocality\":\"Rome\",\"addressRegion\":\"GA\",\"postalCode\":\"30161\"},"
              "\"telephone\":\"706-555-0101\",\"faxNumber\":\"706-555-0102\","
              "\"email\":\"ann@zoe.example\",\"url\":\"http://zoe.example/page.htm\","
              "\"image\":\"https://example.org/sites/logo.gif\","
              "\"description\":\"Pizza  and pasta \\u20ac5\"}");
    // With no day number the night number becomes telephone. A path that starts with / is joined
    // to the host, so /own/page.htm does not gain /city/sites. Without a name there is no name
    // member, unlike the heading's "No Name", and 12.gif yields no image member.
    EXPECT_EQ(
        JsonLdOf(PageOf(
            MakeListing(
                {{FILENO, "1"}, {NIGHTNO, "555"}, {URL, "/own/page.htm"}, {GRAPHICS, "12.gif"}}),
            "https://example.org/city/sites/")),
        "{\"@context\":\"https://schema.org\",\"@type\":\"LocalBusiness\","
        "\"telephone\":\"555\",\"url\":\"https://example.org/own/page.htm\"}");
    // Without a base address a relative URL stays as it is, and the address object holds just the
    // parts that have a value.
    EXPECT_EQ(JsonLdOf(PageOf(MakeListing({{FILENO, "1"}, {CITY, "x"}, {URL, "p.htm"}}))),
              "{\"@context\":\"https://schema.org\",\"@type\":\"LocalBusiness\",\"address\":{"
              "\"@type\":\"PostalAddress\",\"addressLocality\":\"x\"},\"url\":\"p.htm\"}");
}

TEST(JsonLdTest, NoValueCanCloseTheScript) {
    // The text holds what could end or disturb a script element or its JSON string: closing and
    // opening tags, a comment start, the separator U+2029 and a double quote.
    const std::string hostile = "</script><script>alert(1)</script><!-- \xE2\x80\xA9 \"";
    Listing listing = MakeListing({{FILENO, "1"}});
    for (const int field : {NAME, ADDRESS1, CITY, DAYNO, EMAIL, URL, GRAPHICS, Description})
        listing[field] = hostile;
    const std::string page = PageOf(listing);
    const std::string json = JsonLdOf(page);
    // An empty string would pass the two searches below, so the element must be shown to exist
    // first.
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.find('<'), std::string::npos) << json;
    EXPECT_EQ(json.find("\xE2\x80\xA9"), std::string::npos);
    // Exactly one script element opens and closes.
    EXPECT_EQ(page.find("</script>"), page.rfind("</script>"));
    EXPECT_EQ(page.find("<script"), page.rfind("<script"));
}

TEST(ListPagesTest, AToZInPagesOfAThousandLinkedInOrder) {
    ListEntries entries;
    // The 2001 entries from m0 to m2000 and the four below make 2005, so the pages hold 1000, 1000
    // and 5 entries, and the third starts at number 2001.
    for (int i = 0; i < 2001; ++i) entries.Add("m" + std::to_string(i), std::to_string(i));
    entries.Add("Apple", "b&1");
    entries.Add("apple", "a 1");
    entries.Add("Zed", "z");
    // The literal is split because c is a hexadecimal digit: written in one piece, \x89c would be
    // read as one longer escape.
    entries.Add(
        "\xC3\x89"
        "cole",
        "e");  // after the ASCII letters
    entries.Sort();
    EXPECT_EQ(entries.FileNumber(0), "a 1");  // apple = Apple, then by file number
    EXPECT_EQ(entries.Title(0), "apple");
    EXPECT_EQ(entries.FileNumber(1), "b&1");
    EXPECT_EQ(entries.Title(entries.size() - 2), "Zed");
    EXPECT_EQ(entries.FileNumber(entries.size() - 1), "e");
    ASSERT_EQ(ListPageCount(entries.size()), 3u);
    // An empty list still has one page, and a full 1000 does not open a second.
    EXPECT_EQ(ListPageCount(0), 1u);
    EXPECT_EQ(ListPageCount(1000), 1u);
    EXPECT_EQ(ListPageName(1), "newsites.htm");
    EXPECT_EQ(ListPageName(3), "newsites-3.htm");

    const std::string first = Written([&](OutputFile& f) { PutModernListPage(entries, 1, 3, f); });
    EXPECT_NE(first.find("<ol start=\"1\">\n<li><a href=\"a%201.htm\">apple</a></li>\n"
                         "<li><a href=\"b%261.htm\">Apple</a></li>"),
              std::string::npos)
        << first.substr(0, 2000);
    EXPECT_NE(first.find("<a rel=\"next\" href=\"newsites-2.htm\">"), std::string::npos);
    EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos);
    const std::string last = Written([&](OutputFile& f) { PutModernListPage(entries, 3, 3, f); });
    EXPECT_NE(last.find("<ol start=\"2001\">"), std::string::npos);
    EXPECT_NE(last.find("<a rel=\"prev\" href=\"newsites-2.htm\">"), std::string::npos);
    EXPECT_EQ(last.find("rel=\"next\""), std::string::npos);
    std::size_t items = 0;
    // The search restarts one past the last hit, so each list item counts once; a full page must
    // hold kListPageSize of them.
    for (std::size_t at = first.find("<li>"); at != std::string::npos;
         at = first.find("<li>", at + 1))
        ++items;
    EXPECT_EQ(items, kListPageSize);
}

}  // namespace
}  // namespace porvik::test
