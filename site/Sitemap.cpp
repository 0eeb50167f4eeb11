// Sitemap: the urlset files, the index over them, and robots.txt.
#include "site/Sitemap.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>

#include "files/OutputFile.h"

namespace porvik {

namespace {

// Writes the sitemap as one urlset when the addresses fit its limits, otherwise as numbered
// urlsets with an index over them, and writes robots.txt when there is none. WriteSitemap first
// measures each address with UrlBytes to find where files begin, then PutUrlset asks for the same
// paths again and writes them, so the path callback has to answer alike both times. The pages must
// be on disk beforehand, because FileOf turns each address back into a file name and LastModified
// reads that file's time.
constexpr std::string_view kUrlsetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr std::string_view kUrlsetEnd = "</urlset>\n";

/// The file's modification time in UTC as W3C Datetime ("2027-01-03T10:20:30Z"); "" when the
/// file cannot be read.
std::string LastModified(const std::filesystem::path& file) {
    struct stat info {};
    // The empty result tells callers to leave the lastmod element out.
    if (::stat(file.c_str(), &info) != 0) return {};
    std::tm tm{};
    // gmtime_r converts to UTC, which the literal Z in the format promises, and fills the caller's
    // own tm instead of a shared one.
    gmtime_r(&info.st_mtime, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

/// The bytes of `text` once MarkupValue escaped it (the addresses are ASCII).
std::size_t EscapedSize(std::string_view text) {
    // Starts from one byte per character and adds the growth: an ampersand or quote counts as 5
    // bytes, an angle bracket as 4, so "a&b" counts as 7. The figures must follow MarkupValue's
    // escapes, or the size limit is measured wrongly.
    std::size_t size = text.size();
    for (const char c : text) {
        if (c == '&') size += 4;
        if (c == '<' || c == '>') size += 3;
        if (c == '"' || c == '\'') size += 4;
    }
    return size;
}

/// The most bytes one <url> element takes in a urlset file:
/// <url><loc>BASE/PATH</loc><lastmod>20 characters</lastmod></url> and a line end.
std::size_t UrlBytes(const std::string& baseUrl, const std::string& path) {
    // The fixed parts add up to 63 bytes, so a base of 19 and a path of 11 plain characters give
    // 93. The time is counted even for a page that will have none, which makes this an upper
    // bound. It must change together with what PutUrlset writes.
    return 10 + EscapedSize(baseUrl) + 1 + EscapedSize(path) + 6 + 9 + 20 + 10 + 7;
}

// The -1 lets FileOf tell a real escape from a stray percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The file of the folder that the address path names on the deployed site.
std::filesystem::path FileOf(const std::filesystem::path& site, const std::string& path) {
    std::string name;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Two more characters must follow the percent sign, so "%4" at the end is copied as it is.
        // "%20" becomes 2 * 16 + 0 = 32, a blank.
        if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 &&
            HexValue(path[i + 2]) >= 0) {
            name += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            name += path[i];
        }
    }
    // The list of all listings answers in sites/ but lies in the folder's root.
    if (name.starts_with("sites/newsites") && name.find('/', 6) == std::string::npos &&
        (name == "sites/newsites.htm" || name.starts_with("sites/newsites-")))
        name = name.substr(6);
    return InFolder(site, name);
}

/// Counts a committed file of the sitemap as written or as kept unchanged.
void Count(const OutputFile& file, SitemapReport& report) {
    ++(file.Unchanged() ? report.unchanged : report.written);
}

// Writes the addresses from `from` up to but not including `to`, then commits and counts the file,
// so the caller must not count it again.
void PutUrlset(const std::filesystem::path& site, const std::filesystem::path& target,
               const std::string& baseUrl, const SitemapPaths& paths, std::size_t from,
               std::size_t to, SitemapReport& report) {
    OutputFile file(target, OutputFile::Mode::Replace);
    file.Literal(kUrlsetStart);
    for (std::size_t i = from; i < to; ++i) {
        const std::string path = paths.path(i);
        file.Literal("<url><loc>");
        file.MarkupValue(baseUrl);
        file.Literal("/");
        file.MarkupValue(path);
        file.Literal("</loc>");
        // An address whose file cannot be read is still listed, just without a time.
        if (const std::string time = LastModified(FileOf(site, path)); !time.empty()) {
            file.Literal("<lastmod>");
            file.Literal(time);
            file.Literal("</lastmod>");
        }
        file.Literal("</url>\n");
    }
    file.Literal(kUrlsetEnd);
    file.Commit();
    Count(file, report);
}

}  // namespace

SitemapReport WriteSitemap(const std::filesystem::path& site, const std::string& baseUrl,
                           const SitemapPaths& paths) {
    SitemapReport report;
    report.addresses = static_cast<std::int64_t>(paths.count);
    // Where each file begins: a new one when the next address passes either limit.
    std::vector<std::size_t> starts{0};
    // Each file carries this opening and closing text, so the byte count starts from it, not from
    // zero.
    const std::size_t frame = kUrlsetStart.size() + kUrlsetEnd.size();
    std::size_t bytes = frame;
    for (std::size_t i = 0; i < paths.count; ++i) {
        const std::size_t more = UrlBytes(baseUrl, paths.path(i));
        // The first test gives each file at least one address, however large, so no empty file is
        // started. If address 5 passes a limit in a file begun at 0, that file holds 0 to 4 and
        // the next begins at 5.
        if (i > starts.back() &&
            (i - starts.back() >= kSitemapAddresses || bytes + more > kSitemapBytes)) {
            starts.push_back(i);
            bytes = frame;
        }
        // Reached for the address that opened a new file too, so it is counted there.
        bytes += more;
    }
    // With no addresses at all, starts still holds its 0, and a urlset without entries is written.
    if (starts.size() == 1) {
        PutUrlset(site, InFolder(site, "sitemap.xml"), baseUrl, paths, 0, paths.count, report);
        report.files.push_back("sitemap.xml");
        return report;
    }
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // A part ends where the next begins; the last one runs to the end of the addresses.
        const std::size_t to = k + 1 < starts.size() ? starts[k + 1] : paths.count;
        parts.push_back("sitemap-" + std::to_string(k + 1) + ".xml");
        PutUrlset(site, InFolder(site, parts.back()), baseUrl, paths, starts[k], to, report);
    }
    // Written after the parts, because it lists their modification times. If a part fails, the
    // exception leaves the index untouched.
    OutputFile index(InFolder(site, "sitemap.xml"), OutputFile::Mode::Replace);
    index.Literal(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n");
    for (const std::string& part : parts) {
        index.Literal("<sitemap><loc>");
        index.MarkupValue(baseUrl);
        index.Literal("/");
        index.Literal(part);
        index.Literal("</loc>");
        if (const std::string time = LastModified(InFolder(site, part)); !time.empty()) {
            index.Literal("<lastmod>");
            index.Literal(time);
            index.Literal("</lastmod>");
        }
        index.Literal("</sitemap>\n");
    }
    index.Literal("</sitemapindex>\n");
    index.Commit();
    Count(index, report);
    // The index goes first and the parts follow; PublishNotes relies on exactly one entry beyond
    // the parts.
    report.files.push_back("sitemap.xml");
    report.files.insert(report.files.end(), parts.begin(), parts.end());
    return report;
}

bool WriteRobotsWhenMissing(const std::filesystem::path& site, const std::string& baseUrl) {
    const std::filesystem::path target = InFolder(site, "robots.txt");
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return false;
    OutputFile file(target, OutputFile::Mode::Create);
    file.Literal("User-agent: *\nDisallow: /cgi-bin/\nAllow: /\n\nSitemap: ");
    file.Utf8Value(baseUrl);
    file.Literal("/sitemap.xml\n");
    file.Commit();
    // Passes on what the file reports, so the caller's note about robots.txt depends on the file
    // really having been created.
    return file.Created();
}

}  // namespace porvik
