// Tests of EndOfPlainRun: the first byte to look at, found at every place, from every start.
#include "files/PlainRun.h"

#include <gtest/gtest.h>

#include <string>

namespace porvik {
namespace {

/// The end of the run byte by byte, as the value writers define it.
std::size_t Reference(const std::string& text, std::size_t pos) {
    for (; pos < text.size(); ++pos) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x20 || byte >= 0x80 || byte == ':') break;
    }
    return pos;
}

TEST(EndOfPlainRun, EveryByteValueIsSortedRight) {
    for (int byte = 0; byte < 256; ++byte) {
        const bool look = byte < 0x20 || byte >= 0x80 || byte == ':';
        // Alone, and in the middle of a block of sixteen and more.
        const std::string alone(1, static_cast<char>(byte));
        const std::string inside = std::string(20, 'a') + alone + std::string(20, 'b');
        EXPECT_EQ(EndOfPlainRun(alone, 0), look ? 0u : 1u) << byte;
        EXPECT_EQ(EndOfPlainRun(inside, 3), look ? 20u : inside.size()) << byte;
    }
}

TEST(EndOfPlainRun, FindsTheByteAtEveryPlaceFromEveryStart) {
    // Lengths around one and two blocks of sixteen; the byte before, at and after the start,
    // in the block scan and in the last few bytes; a run with no such byte at all.
    for (const char special : {'\n', ':', '\x80', '\0'}) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {  // `at == length`: none
                std::string text(length, 'x');
                if (at < length) text[at] = special;
                for (std::size_t pos = 0; pos <= length; ++pos) {
                    ASSERT_EQ(EndOfPlainRun(text, pos), Reference(text, pos))
                        << "special " << int(special) << " at " << at << " of " << length
                        << ", from " << pos;
                }
            }
        }
    }
}

TEST(EndOfPlainRun, LooksOnlyInsideTheView) {
    // The bytes after the view's end are no part of it, even where a block would reach them.
    const std::string text = std::string(20, 'a') + ":";
    EXPECT_EQ(EndOfPlainRun(std::string_view(text).substr(0, 20), 0), 20u);
    EXPECT_EQ(EndOfPlainRun(std::string_view(text).substr(0, 5), 2), 5u);
}

}  // namespace
}  // namespace porvik
