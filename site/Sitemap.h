// Sitemap: sitemap.xml, the list of every address of the published site for search engines
// (split into a sitemap index over files of at most 50,000 addresses when there are more), and
// robots.txt, which points them to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace porvik {

/// The most addresses one sitemap file holds, and the most bytes, as search engines read them.
inline constexpr std::size_t kSitemapAddresses = 50000;
inline constexpr std::size_t kSitemapBytes = 50 * 1024 * 1024;

/// The address paths of a sitemap under the base URL, by index: `count` of them, path(i) for
/// each ("sites/7.htm", no leading slash, already an address: ASCII, percent-encoded). Given as
/// a function so that a site of many pages needs no second list of them in memory.
struct SitemapPaths {
    std::size_t count = 0;
    std::function<std::string(std::size_t)> path;
};

struct SitemapReport {
    std::int64_t addresses = 0;
    /// The files written: "sitemap.xml" alone, or the index "sitemap.xml" and "sitemap-1.xml"...
    std::vector<std::string> files;
    /// Of those, how many were written and how many already held their bytes (kept untouched).
    std::int64_t written = 0;
    std::int64_t unchanged = 0;
};

/// Writes `site`/sitemap.xml for the addresses (base URL without a slash at its end, as
/// NormalBaseUrl gives it): one urlset when they fit into one file, else a sitemap index over
/// sitemap-1.xml, sitemap-2.xml, ..., each within both limits above. Each file is replaced
/// whole. An address's lastmod is the time of its file in `site` as the deployed site maps it
/// (sites/newsites.htm and sites/newsites-N.htm are the folder's own newsites.htm and
/// newsites-N.htm); an address whose file cannot be read gets none.
SitemapReport WriteSitemap(const std::filesystem::path& site, const std::string& baseUrl,
                           const SitemapPaths& paths);

/// Writes `site`/robots.txt when it does not exist: every address allowed but /cgi-bin/, and
/// the Sitemap line. Returns whether it was written.
bool WriteRobotsWhenMissing(const std::filesystem::path& site, const std::string& baseUrl);

}  // namespace porvik
