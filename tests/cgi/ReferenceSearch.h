// Test support: the search written the plain way, one line after another from the whole index in
// memory, to hold the block-parallel scan of dranovexs against.
#pragma once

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
