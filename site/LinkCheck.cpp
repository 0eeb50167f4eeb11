// LinkCheck: a small attribute scanner, address resolution as a browser does it, and the
// deployed layout's map from addresses to files.
#include "site/LinkCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "files/CodePage.h"
#include "site/ListingJsonLd.h"

namespace porvik {

namespace {

// Changes the ASCII letters alone, whatever the locale, so bytes from 0x80 up pass through as they
// are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Used for the tag's name alone; attribute names end by the wider rule in LinkAddresses.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that IsHex accepts. Digits sort before letters in ASCII, so one comparison
// separates them: 'F' becomes 'f' and gives 15.
int HexValue(char c) {
    return c <= '9' ? c - '0' : Lower(c) - 'a' + 10;
}

/// The Windows-1252 byte as UTF-8 (the bytes 0x80..0x9F the code page gives characters).
void AppendCp1252AsUtf8(std::string& out, unsigned char byte) {
    // Outside 0x80..0x9F a Windows-1252 byte equals its Unicode code point and needs no search.
    if (byte < 0x80 || byte >= 0xA0) {
        AppendUtf8(out, byte);
        return;
    }
    // Inverts Cp1252Byte by trying code points. The range reaches the highest character of this
    // block, U+2122 (byte 0x99); byte 0x80 is found at U+20AC. A byte without a match ends as
    // U+FFFD below.
    for (char32_t cp = 0x100; cp < 0x2200; ++cp) {
        if (Cp1252Byte(cp) == byte) {
            AppendUtf8(out, cp);
            return;
        }
    }
    AppendUtf8(out, 0xFFFD);
}

/// The attribute value with its character references decoded (those an address can hold).
std::string DecodeReferences(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '&') {
            const std::size_t semi = value.find(';', i);
            // At most nine characters may stand between "&" and ";", so the "&" of a query string
            // is not paired with a distant semicolon.
            if (semi != std::string_view::npos && semi - i <= 10) {
                const std::string_view name = value.substr(i + 1, semi - i - 1);
                char32_t cp = 0;
                if (name == "amp")
                    cp = '&';
                else if (name == "quot")
                    cp = '"';
                else if (name == "lt")
                    cp = '<';
                else if (name == "gt")
                    cp = '>';
                else if (name == "apos")
                    cp = '\'';
                else if (name.size() > 1 && name[0] == '#') {
                    const bool hex = name[1] == 'x' || name[1] == 'X';
                    // For "&#x41;" the digits give 4, then 4 * 16 + 1 = 65, the letter A. A wrong
                    // digit sets cp back to 0, which leaves the reference as written.
                    for (const char c : name.substr(hex ? 2 : 1)) {
                        if (hex ? !IsHex(c) : !(c >= '0' && c <= '9')) {
                            cp = 0;
                            break;
                        }
                        cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(HexValue(c));
                        if (cp > 0x10FFFF) break;
                    }
                }
                // Zero covers an unknown name, a bad digit and "&#0;" alike: the "&" is then
                // copied below and the rest follows as ordinary text.
                if (cp > 0 && cp <= 0x10FFFF) {
                    AppendUtf8(out, cp);
                    // The loop's own increment then steps past the semicolon.
                    i = semi;
                    continue;
                }
            }
        }
        out += value[i];
    }
    return out;
}

/// Every value of an href or src attribute in the text, in order.
std::vector<std::string> LinkAddresses(std::string_view text) {
    std::vector<std::string> found;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        ++i;
        // A tag opens only when a letter follows "<", so end tags, "<!" and a bare "<" are passed
        // over.
        if (i >= text.size() ||
            !((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            continue;
        while (i < text.size() && IsNameChar(text[i])) ++i;  // the tag's name
        // Attributes up to the tag's end.
        while (i < text.size() && text[i] != '>') {
            if (IsSpace(text[i]) || text[i] == '/') {
                ++i;
                continue;
            }
            const std::size_t nameStart = i;
            while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
                   text[i] != '/')
                ++i;
            std::string name(text.substr(nameStart, i - nameStart));
            std::transform(name.begin(), name.end(), name.begin(), Lower);
            // The name is empty only at a stray "=". Stepping over it lets the next word still be
            // read as a name: <a =href="x"> yields x.
            if (i == nameStart) ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            // An attribute without a value, or the end of the text. The position already stands on
            // whatever comes next, so nothing is lost.
            if (i >= text.size() || text[i] != '=') continue;
            ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            std::string_view value;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i];
                const std::size_t end = text.find(quote, i + 1);
                // Without a closing quote the value runs to the end of the text, which also ends
                // both loops.
                const std::size_t stop = end == std::string_view::npos ? text.size() : end;
                value = text.substr(i + 1, stop - i - 1);
                i = stop == text.size() ? stop : stop + 1;
            } else {
                // An unquoted value ends at a blank or ">", not at "/", so href=a/b.htm keeps its
                // whole path.
                const std::size_t start = i;
                while (i < text.size() && !IsSpace(text[i]) && text[i] != '>') ++i;
                value = text.substr(start, i - start);
            }
            // The whole name is compared, so data-src does not count.
            if (name == "href" || name == "src") found.push_back(DecodeReferences(value));
        }
    }
    return found;
}

// Searches a lowercased copy of the first 1024 bytes for the quoted and the bare form of the
// declaration. When neither is found the caller reads the page as Windows-1252.
bool SaysUtf8(std::string_view text) {
    std::string head(text.substr(0, 1024));
    std::transform(head.begin(), head.end(), head.begin(), Lower);
    return head.find("charset=\"utf-8\"") != std::string::npos ||
           head.find("charset=utf-8") != std::string::npos;
}

/// The address as UTF-8: a classic page's Windows-1252 bytes turned into characters.
std::string AsUtf8(std::string_view address, bool utf8) {
    if (utf8) return std::string(address);
    std::string out;
    for (const char c : address) AppendCp1252AsUtf8(out, static_cast<unsigned char>(c));
    return out;
}

/// The path of `relative` resolved against the folder of `pagePath` (both paths from the
/// root), dot segments removed; ".." above the root stays at the root.
std::string Resolve(std::string_view pagePath, std::string_view relative) {
    // Joins first and then rebuilds the path part by part. From "/sites/7.htm",
    // "../vmain/nosite.htm" is joined to "/sites/../vmain/nosite.htm"; "sites" is pushed and
    // popped again, leaving "/vmain/nosite.htm". `pagePath` must begin with "/", because the scan
    // starts at index 1.
    std::string merged;
    if (relative.starts_with('/')) {
        merged = relative;
    } else {
        merged = std::string(pagePath.substr(0, pagePath.rfind('/') + 1)) + std::string(relative);
    }
    std::vector<std::string> parts;
    std::size_t at = 1;
    bool folder = false;
    while (at <= merged.size()) {
        const std::size_t slash = std::min(merged.find('/', at), merged.size());
        const std::string part = merged.substr(at, slash - at);
        // The value from the last part decides. A final "." or ".." names a folder, so "/a/b/.."
        // becomes "/a/" with its slash.
        folder = slash < merged.size() || part == "." || part == "..";
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (part != "." && !(part.empty() && slash < merged.size())) {
            if (!part.empty()) parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string path;
    for (const std::string& part : parts) path += "/" + part;
    if (path.empty() || folder) path += "/";
    return path;
}

// Decodes once, left to right: "%41" gives 4 * 16 + 1 = 65, the letter A, and "%2541" gives "%41".
// A "%" without two hex digits after it stays as it is.
std::string PercentDecoded(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
            out += static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool IsListPageName(std::string_view name) {
    if (name == "newsites.htm") return true;
    // "newsites-" and ".htm" take 13 characters. A longer name is required so that digits[0] below
    // exists.
    if (!name.starts_with("newsites-") || !name.ends_with(".htm") || name.size() <= 13)
        return false;
    // "newsites-12.htm" has 15 characters, which leaves the two digits "12". A leading zero is
    // refused.
    const std::string_view digits = name.substr(9, name.size() - 13);
    return digits[0] != '0' && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

/// The address path of the file `relative` (inside the folder) on the deployed site.
std::string AddressOf(const std::string& relative) {
    // List pages lie at the top of the folder but are served under /sites/, so a relative "7.htm"
    // in newsites.htm must resolve to "/sites/7.htm".
    if (IsListPageName(relative)) return "/sites/" + relative;
    return "/" + relative;
}

// Follows symbolic links; a failing stat counts as no file.
bool IsRegularFile(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Whether the decoded address path names a file of the folder.
bool Resolves(const std::filesystem::path& site, const std::string& path) {
    if (path == "/") return IsRegularFile(site / "newsites.htm");
    std::string name = path.substr(1);
    // Reverses AddressOf: "/sites/newsites-2.htm" is looked up as newsites-2.htm at the top of the
    // folder.
    if (name.starts_with("sites/") && IsListPageName(name.substr(6))) name = name.substr(6);
    if (name.empty() || name.back() == '/') {
        return IsRegularFile(site / (name + "index.htm")) ||
               IsRegularFile(site / (name + "index.html"));
    }
    // A folder named without a final slash is looked up by its index page too; a folder without
    // one does not resolve. With the error code a failed test gives false instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(site / name, ec)) {
        return IsRegularFile(site / name / "index.htm") ||
               IsRegularFile(site / name / "index.html");
    }
    return IsRegularFile(site / name);
}

}  // namespace

// Works in two passes: it collects and sorts the page names, then scans each page, reduces its
// addresses to paths from the site's root and looks those up on disk.
LinkReport CheckLinks(const std::filesystem::path& site, const std::string& baseUrl) {
    LinkReport report;
    const std::filesystem::path root = site.empty() ? "." : site;
    std::vector<std::string> files;
    std::error_code ec;
    // The error code keeps the walk from throwing: a missing folder gives no names and a report of
    // zero pages.
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.')) {
            // Skipping the entry alone would still descend into a hidden folder.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (!(name.ends_with(".htm") || name.ends_with(".html")) || !it->is_regular_file(ec))
            continue;
        files.push_back(std::filesystem::relative(it->path(), root, ec).generic_string());
    }
    // The walk's order is unspecified; sorting makes the report repeatable. It is text order, so
    // "sites/10.htm" comes before "sites/7.htm".
    std::sort(files.begin(), files.end());
    // The base URL's path: absolute addresses under the base URL are addresses of this site.
    std::string basePath;
    if (!baseUrl.empty()) {
        const std::size_t host = baseUrl.find("://");
        const std::size_t path = baseUrl.find('/', host == std::string::npos ? 0 : host + 3);
        if (path != std::string::npos) basePath = baseUrl.substr(path);
    }
    for (const std::string& relative : files) {
        std::ifstream in(root / relative, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        ++report.pages;
        const bool utf8 = SaysUtf8(text);
        const std::string pagePath = AddressOf(relative);
        for (const std::string& written : LinkAddresses(text)) {
            std::string address = AsUtf8(written, utf8);
            // Blanks around an address are not part of it.
            const std::size_t first = address.find_first_not_of(" \t\r\n\f");
            if (first == std::string::npos) continue;
            address = address.substr(first, address.find_last_not_of(" \t\r\n\f") - first + 1);
            // A query or fragment does not choose the file: "7.htm?x=1#top" is looked up as
            // "7.htm".
            std::string target = address.substr(0, address.find_first_of("?#"));
            if (target.empty()) continue;  // the page itself
            if (!AddressScheme(target).empty() || target.starts_with("//")) {
                // The added "/" keeps a base ending in "/shop" from matching an address that goes
                // on as "/shopping".
                if (baseUrl.empty() || !(target == baseUrl || target.starts_with(baseUrl + "/")))
                    continue;  // another site, or mail, telephone, ...
                target = target.size() == baseUrl.size() ? "/" : target.substr(baseUrl.size());
            } else if (target.starts_with('/') && !basePath.empty() &&
                       (target == basePath || target.starts_with(basePath + "/"))) {
                // With basePath "/shop", "/shop/sites/7.htm" becomes "/sites/7.htm"; other root
                // paths stay as written.
                target = target.size() == basePath.size() ? "/" : target.substr(basePath.size());
            }
            const std::string path = Resolve(pagePath, target);
            // Left before the count, so these are not part of report.addresses.
            if (path == "/cgi-bin/" || path.starts_with("/cgi-bin/")) continue;
            ++report.addresses;
            // Decoding comes after Resolve, which therefore sees the separators and dots as
            // written. An address repeated on a page is counted and reported each time.
            if (!Resolves(root, PercentDecoded(path)))
                report.findings.push_back({relative, written});
        }
    }
    return report;
}

std::string LinkFindingLine(const LinkFinding& finding) {
    return finding.page + ": \"" + finding.address + "\" leads to no file";
}

}  // namespace porvik
