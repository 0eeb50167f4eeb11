// Test support: the search written the plain way, one line after another from the whole index in
// memory, and the search text taken the plain way, to hold dranovexs against.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "StdCGI_Framework.h"

namespace dranovex::test {

/// Collects everything written to it.
class StringSink : public ByteSink {
  public:
    void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

/// Delivers a fixed text, at most `piece` bytes per read, as a pipe does.
class StringSource : public ByteSource {
  public:
    explicit StringSource(std::string text, std::size_t piece = 1 << 20)
        : text_(std::move(text)), piece_(piece ? piece : 1) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        ++reads;
        std::size_t n = std::min({size, piece_, text_.size() - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    int reads = 0;

  private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

/// A search text from a UTF-8 form as the index holds it: each character as its Windows-1252
/// byte, else as "&#N;"; a text that is not well-formed UTF-8, or plain ASCII, stays as it is.
inline std::string ReferenceFromUtf8(std::string_view text) {
    // The characters of 0x80..0x9F, by byte (0: none).
    static const std::uint32_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    bool wide = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n > 0 && i + n >= text.size())) return std::string(text);
        std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::string(text);
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return std::string(text);
        wide = wide || n > 0;
        i += static_cast<std::size_t>(n) + 1;
        int byte = cp < 0x80 || (cp >= 0xA0 && cp < 0x100) ? static_cast<int>(cp) : -1;
        for (int k = 0; k < 32 && byte < 0; ++k)
            if (high[k] == cp) byte = 0x80 + k;
        out +=
            byte >= 0 ? std::string(1, static_cast<char>(byte)) : "&#" + std::to_string(cp) + ";";
    }
    return wide ? out : std::string(text);
}

/// The search text of a request the plain way: the POST body when the method is POST and the
/// body is not empty, else the query string; after its first "=", decoded, then from UTF-8.
/// Throws CgiFailure as the decoding does.
inline std::string ReferenceSearchText(std::string_view method, std::string_view body,
                                       std::string_view query) {
    std::string m(method);
    for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string_view from = m == "POST" && !body.empty() ? body : query;
    const std::size_t eq = from.find('=');
    if (eq != std::string_view::npos) from = from.substr(eq + 1);
    return ReferenceFromUtf8(UrlDecode(from));
}

/// What searchfile writes for the decoded, not yet upper-cased search text `query` over `index`
/// (no index file when empty optional).
inline std::string ReferenceSearch(const std::optional<std::string>& index,
                                   std::string_view query) {
    auto upper = [](std::string_view s) {
        std::string u(s);
        for (char& c : u) {
            unsigned char b = static_cast<unsigned char>(c);
            if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
                b -= 32;
            else if (b == 0x9A || b == 0x9C || b == 0x9E)
                b -= 16;
            else if (b == 0xFF)
                b = 0x9F;
            c = static_cast<char>(b);
        }
        return u;
    };
    auto counts = [](long searched, long found, const char* dots) {
        return "Search Completed.<br>Searched  " + std::to_string(searched) + " records. Found  " +
               std::to_string(found) + " matches" + dots + "<br>";
    };
    const std::string q = upper(query);
    std::string out;
    long searched = 0, found = 0;
    if (!index) return counts(0, 0, ".");
    const std::string& text = *index;
    std::size_t pos = 0;
    for (;;) {
        if (found == 50) return out + "<p>Maximum of 50 responses delivered.<br>";
        if (pos >= text.size()) return out + counts(searched, found, ".");
        std::size_t cr = text.find('\r', pos);
        std::string line = text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
        pos = cr == std::string::npos ? text.size() : cr + 1;
        if (pos < text.size() && cr != std::string::npos && text[pos] == '\n') ++pos;
        const std::string u = upper(line);
        if (u.find("ENDFILE:") != std::string::npos) return out + counts(searched, found, "...");
        ++searched;
        if (q.empty() ? line.empty() : u.find(q) == std::string::npos) continue;
        ++found;
        // Sections by 0-based offsets; a marker missing or out of order ends the search.
        long u0 = static_cast<long>(u.find("U:")), d0 = static_cast<long>(line.find("D:"));
        long g0 = static_cast<long>(line.find("G:")), k0 = static_cast<long>(line.find("K:"));
        if (u0 < 2 || d0 < u0 + 2 || g0 < d0 + 2 || k0 < g0 + 2)
            return out + counts(searched, found, ".");
        std::string title = u.substr(2, u0 - 2);
        std::string address = line.substr(u0 + 2, d0 - u0 - 2);
        std::string description = line.substr(d0 + 2, g0 - d0 - 2);
        std::string picture = line.substr(g0 + 2, k0 - g0 - 2);
        out += picture + "<b><a href=\"" + address + "\" TARGET=\"_top \">" + title +
               "</b></a><br><ul>" + description + "</ul><br><p>";
    }
}

}  // namespace dranovex::test
