// Tests of sitemap.xml and robots.txt against the rules of the sitemaps.org protocol (one urlset
// or a sitemap index, at most 50,000 addresses and 50 MiB a file, absolute addresses under the
// base URL, entity-escaped, lastmod in W3C Datetime from the file's time), checked here since
// the schema's licence is not stated for copies; xmllint reads the files of the end-to-end run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <set>

#include "site/Sitemap.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

namespace fs = std::filesystem;

const std::string kBase = "https://example.org/city";

/// The paths of a vector, as WriteSitemap takes them.
SitemapPaths PathsOf(const std::vector<std::string>& paths) {
    return {paths.size(), [&paths](std::size_t i) { return paths[i]; }};
}

/// The text of every <tag>...</tag> in order.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
        at += open.size();
        const std::size_t end = xml.find(close, at);
        if (end == std::string::npos) break;
        found.push_back(xml.substr(at, end - at));
    }
    return found;
}

/// Checks one urlset file against the protocol's rules; returns its addresses.
std::vector<std::string> ReadUrlset(const fs::path& file) {
    const std::string xml = ReadBytes(file);
    EXPECT_TRUE(
        xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset "
                        "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"))
        << file;
    EXPECT_TRUE(xml.ends_with("</urlset>\n")) << file;
    EXPECT_LE(xml.size(), kSitemapBytes) << file;
    const std::vector<std::string> locs = Elements(xml, "loc");
    EXPECT_EQ(Elements(xml, "url").size(), locs.size());
    EXPECT_LE(locs.size(), kSitemapAddresses) << file;
    static const std::regex kW3c(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (const std::string& lastmod : Elements(xml, "lastmod"))
        EXPECT_TRUE(std::regex_match(lastmod, kW3c)) << lastmod;
    for (const std::string& loc : locs) {
        EXPECT_TRUE(loc.starts_with(kBase + "/")) << loc;
        EXPECT_LT(loc.size(), 2048u);
        EXPECT_EQ(loc.find_first_of("<>\"' "), std::string::npos) << loc;
    }
    return locs;
}

TEST(SitemapTest, OneFileListsEveryAddressWithTheFileTimeAndEscapes) {
    TempFolder site;
    std::filesystem::create_directories(site / "sites");
    // The files as the deployed site maps the addresses: the list lies in the folder's root.
    const struct {
        const char* file;
        std::int64_t time;
    } files[] = {{"sites/a b.htm", 1767225600},  // 2026-01-01T00:00:00Z
                 {"newsites.htm", 1767229200},   // 01:00
                 {"newsites-2.htm", 1767232800}};
    for (const auto& f : files) {
        WriteBytes(site / f.file, "x");
        struct timespec times[2] = {{0, UTIME_OMIT}, {f.time, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (site / f.file).c_str(), times, 0), 0);
    }
    const std::vector<std::string> paths = {"sites/a%20b.htm", "sites/newsites.htm",
                                            "sites/newsites-2.htm",
                                            "sites/b%26c&d.htm"};  // no file: no lastmod
    const SitemapReport report = WriteSitemap(site.path(), kBase, PathsOf(paths));
    EXPECT_EQ(report.addresses, 4);
    EXPECT_EQ(report.files, std::vector<std::string>{"sitemap.xml"});
    EXPECT_EQ(ReadUrlset(site / "sitemap.xml"),
              (std::vector<std::string>{kBase + "/sites/a%20b.htm", kBase + "/sites/newsites.htm",
                                        kBase + "/sites/newsites-2.htm",
                                        kBase + "/sites/b%26c&amp;d.htm"}));
    const std::string xml = ReadBytes(site / "sitemap.xml");
    EXPECT_EQ(Elements(xml, "lastmod"),
              (std::vector<std::string>{"2026-01-01T00:00:00Z", "2026-01-01T01:00:00Z",
                                        "2026-01-01T02:00:00Z"}));
}

TEST(SitemapTest, SplitsIntoAnIndexPastFiftyThousandAddresses) {
    const struct {
        std::size_t addresses;
        std::size_t files;  ///< urlset files behind an index; 0: sitemap.xml is the urlset
    } cases[] = {{0, 0}, {50000, 0}, {50001, 2}, {100001, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses);
        TempFolder site;
        const SitemapPaths paths{
            c.addresses, [](std::size_t i) { return "sites/" + std::to_string(i) + ".htm"; }};
        const SitemapReport report = WriteSitemap(site.path(), kBase, paths);
        std::set<std::string> seen;
        if (c.files == 0) {
            for (const std::string& loc : ReadUrlset(site / "sitemap.xml")) seen.insert(loc);
            EXPECT_EQ(report.files.size(), 1u);
        } else {
            const std::string index = ReadBytes(site / "sitemap.xml");
            EXPECT_TRUE(
                index.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sitemapindex "
                                  "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"));
            EXPECT_TRUE(index.ends_with("</sitemapindex>\n"));
            std::vector<std::string> parts;
            for (std::size_t k = 1; k <= c.files; ++k)
                parts.push_back(kBase + "/sitemap-" + std::to_string(k) + ".xml");
            EXPECT_EQ(Elements(index, "loc"), parts);
            EXPECT_EQ(Elements(index, "lastmod").size(), c.files);
            for (std::size_t k = 1; k <= c.files; ++k) {
                const auto locs = ReadUrlset(site / ("sitemap-" + std::to_string(k) + ".xml"));
                if (k < c.files) {
                    EXPECT_EQ(locs.size(), kSitemapAddresses);
                }
                seen.insert(locs.begin(), locs.end());
            }
            EXPECT_EQ(report.files.size(), c.files + 1);
        }
        EXPECT_EQ(seen.size(), c.addresses);  // every address, each once
        if (c.addresses > 0) {
            EXPECT_TRUE(seen.count(kBase + "/sites/0.htm"));
        }
    }
}

TEST(SitemapTest, LongAddressesSplitOnTheSizeLimitFirst) {
    TempFolder site;
    // 45,000 addresses of about 1,200 bytes: over 50 MiB in one file.
    const std::string longName(1100, 'x');
    const SitemapPaths paths{45000, [&longName](std::size_t i) {
                                 return "sites/" + longName + std::to_string(i) + ".htm";
                             }};
    const SitemapReport report = WriteSitemap(site.path(), kBase, paths);
    ASSERT_EQ(report.files.size(), 3u);
    const auto first = ReadUrlset(site / "sitemap-1.xml");
    const auto second = ReadUrlset(site / "sitemap-2.xml");
    EXPECT_LT(first.size(), 45000u);
    EXPECT_EQ(first.size() + second.size(), 45000u);
    // Filled up to the limit, counting the lastmod each address may carry (39 bytes; these
    // addresses have no file, so none is written).
    EXPECT_GT(fs::file_size(site / "sitemap-1.xml") + first.size() * 39, kSitemapBytes - 1300);
}

TEST(RobotsTest, WrittenOnlyWhenMissingWithTheSitemapLine) {
    TempFolder site;
    EXPECT_TRUE(WriteRobotsWhenMissing(site.path(), kBase));
    EXPECT_EQ(
        ReadBytes(site / "robots.txt"),
        "User-agent: *\nDisallow: /cgi-bin/\nAllow: /\n\nSitemap: " + kBase + "/sitemap.xml\n");
    WriteBytes(site / "robots.txt", "User-agent: *\nDisallow: /\n");
    EXPECT_FALSE(WriteRobotsWhenMissing(site.path(), "https://other.example"));
    EXPECT_EQ(ReadBytes(site / "robots.txt"), "User-agent: *\nDisallow: /\n");
}

}  // namespace
}  // namespace porvik::test
