// LogoPicture: a 5 by 7 block font scaled up, and the GIF format's LZW coder over its pixels.
#include "site/LogoPicture.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace porvik {

namespace {

constexpr int kScale = 4;  ///< pixels per font dot
constexpr int kMargin = 8;
constexpr int kLetterGap = 4;

/// Rows of a 5 by 7 letter, the leftmost dot the highest bit of 5.
using Glyph = std::array<std::uint8_t, 7>;

Glyph GlyphOf(char c) {
    switch (c) {
        case 'D':
            return {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E};
        case 'R':
            return {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11};
        case 'A':
            return {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11};
        case 'N':
            return {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11};
        case 'O':
            return {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E};
        case 'V':
            return {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04};
        case 'E':
            return {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F};
        case 'X':
            return {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11};
        default:
            return {};
    }
}

/// Palette indexes: white ground, navy letters, an orange bar, a grey shadow.
enum : std::uint8_t { kGround, kLetter, kBar, kShadow };

std::vector<std::uint8_t> DrawPixels() {
    std::vector<std::uint8_t> pixels(kLogoWidth * kLogoHeight, kGround);
    const auto set = [&pixels](int x, int y, std::uint8_t colour) {
        if (x >= 0 && x < kLogoWidth && y >= 0 && y < kLogoHeight)
            pixels[static_cast<std::size_t>(y * kLogoWidth + x)] = colour;
    };
    constexpr std::string_view kWord = "DRANOVEX";
    for (std::size_t letter = 0; letter < kWord.size(); ++letter) {
        const Glyph glyph = GlyphOf(kWord[letter]);
        const int left = kMargin + static_cast<int>(letter) * (5 * kScale + kLetterGap);
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (!(glyph[static_cast<std::size_t>(row)] & (0x10 >> col))) continue;
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        const int x = left + col * kScale + dx;
                        const int y = kMargin + row * kScale + dy;
                        set(x + 1, y + 1, kShadow);
                        set(x, y, kLetter);
                    }
                }
            }
        }
    }
    const int barTop = kMargin + 7 * kScale + 6;
    for (int y = barTop; y < barTop + 4; ++y)
        for (int x = kMargin; x < kLogoWidth - kMargin; ++x) set(x, y, kBar);
    return pixels;
}

/// Packs variable-width codes, lowest bit first, as GIF's LZW data wants them.
class CodeWriter {
  public:
    void Put(unsigned code, int width) {
        bits_ |= static_cast<std::uint32_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<char>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    std::string Finish() {
        if (count_ > 0) bytes_.push_back(static_cast<char>(bits_ & 0xFF));
        return std::move(bytes_);
    }

  private:
    std::uint32_t bits_ = 0;
    int count_ = 0;
    std::string bytes_;
};

/// The LZW codes of the pixels, for the minimum code size `minSize` (2 for four colours).
std::string Compress(const std::vector<std::uint8_t>& pixels, int minSize) {
    const unsigned clear = 1u << minSize;
    const unsigned end = clear + 1;
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
    unsigned next = end + 1;
    int width = minSize + 1;
    CodeWriter out;
    out.Put(clear, width);
    unsigned prefix = pixels.front();
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const std::uint8_t pixel = pixels[i];
        const auto found = table.find({prefix, pixel});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.Put(prefix, width);
        if (next < 4096) {
            table.emplace(std::make_pair(prefix, pixel), next);
            // The reader widens its codes once the table reaches the next power of two.
            if (next == (1u << width) && width < 12) ++width;
            ++next;
        } else {
            out.Put(clear, width);
            table.clear();
            next = end + 1;
            width = minSize + 1;
        }
        prefix = pixel;
    }
    out.Put(prefix, width);
    out.Put(end, width);
    return out.Finish();
}

void PutWord(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

std::string BuildGif() {
    std::string gif = "GIF89a";
    PutWord(gif, kLogoWidth);
    PutWord(gif, kLogoHeight);
    gif += static_cast<char>(0x91);  // a global palette of 4 colours, 2 bits of colour each
    gif += '\0';                     // ground colour: white
    gif += '\0';                     // square pixels
    constexpr std::uint8_t kPalette[4][3] = {
        {0xFF, 0xFF, 0xFF}, {0x1F, 0x3A, 0x68}, {0xE8, 0x8A, 0x1A}, {0xB8, 0xC2, 0xCF}};
    for (const auto& colour : kPalette)
        for (const std::uint8_t part : colour) gif += static_cast<char>(part);
    gif += ',';  // the image: the whole screen, no palette of its own, not interlaced
    PutWord(gif, 0);
    PutWord(gif, 0);
    PutWord(gif, kLogoWidth);
    PutWord(gif, kLogoHeight);
    gif += '\0';
    constexpr int kMinCodeSize = 2;
    gif += static_cast<char>(kMinCodeSize);
    const std::string data = Compress(DrawPixels(), kMinCodeSize);
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        gif += static_cast<char>(n);
        gif.append(data, at, n);
    }
    gif += '\0';  // the end of the image data
    gif += ';';   // the end of the file
    return gif;
}

}  // namespace

const std::string& DranovexLogoGif() {
    static const std::string gif = BuildGif();
    return gif;
}

}  // namespace porvik
