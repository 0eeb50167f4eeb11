// CodePage: UTF-8 decoding and the Windows-1252 table.
#include "files/CodePage.h"

#include <charconv>

namespace porvik {

// Converts UTF-8 text to Windows-1252 bytes by way of code points. AppendCp1252 drives the work:
// it copies ASCII runs whole, decodes each other character with DecodeUtf8, looks up its byte here
// and passes what has none to AppendReplacement. DecodeUtf8 relies on Utf8CharAt for the validity
// rules and adds the recovery from bad bytes. AppendUtf8 goes the opposite way and takes no part
// in that path. Nothing is kept between calls.
int Cp1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    switch (cp) {
        case 0x20AC:
            return 0x80;  // euro sign
        case 0x201A:
            return 0x82;
        case 0x0192:
            return 0x83;
        case 0x201E:
            return 0x84;
        case 0x2026:
            return 0x85;
        case 0x2020:
            return 0x86;
        case 0x2021:
            return 0x87;
        case 0x02C6:
            return 0x88;
        case 0x2030:
            return 0x89;
        case 0x0160:
            return 0x8A;
        case 0x2039:
            return 0x8B;
        case 0x0152:
            return 0x8C;
        case 0x017D:
            return 0x8E;
        case 0x2018:
            return 0x91;
        case 0x2019:
            return 0x92;
        case 0x201C:
            return 0x93;
        case 0x201D:
            return 0x94;
        case 0x2022:
            return 0x95;
        case 0x2013:
            return 0x96;
        case 0x2014:
            return 0x97;
        case 0x02DC:
            return 0x98;
        case 0x2122:
            return 0x99;
        case 0x0161:
            return 0x9A;
        case 0x203A:
            return 0x9B;
        case 0x0153:
            return 0x9C;
        case 0x017E:
            return 0x9E;
        case 0x0178:
            return 0x9F;
        default:
            return -1;
    }
}

// The lead byte gives the length and the top bits, and each continuation byte adds six more: E2 82
// AC goes from 0x2 to 0x82 to 0x20AC. On a return of 0, cp may be unset or half built, so callers
// must not use it.
std::size_t Utf8CharAt(std::string_view text, std::size_t pos, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length;
    char32_t least;  // smallest code point of this length: anything lower is an overlong form
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they are refused with the stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // This must come before the loop, which reads up to length - 1 bytes past the lead.
    if (text.size() - pos < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(k);
        if ((next & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (next & 0x3F);
    }
    // E0 80 80 decodes to 0, below the least of 0x800; ED A0 80 gives the surrogate 0xD800; F4 90
    // 80 80 gives 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // For U+00E9 the upper bits are 3 and the lower six 0x29, giving C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
    char32_t cp;
    const std::size_t length = Utf8CharAt(text, pos, cp);
    if (length == 0) {
        // Skipping a single byte keeps a caller's loop moving and loses no good text after it: E2
        // 41 gives U+FFFD, then "A".
        ++pos;
        return 0xFFFD;  // the replacement character
    }
    pos += length;
    return cp;
}

void AppendReplacement(std::string& out, char32_t cp, Unmappable mode) {
    if (mode == Unmappable::QuestionMark) {
        out += '?';
        return;
    }
    char digits[16];
    // to_chars writes no terminating zero, so the end pointer marks the length.
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long>(cp)).ptr;
    out += "&#";
    out.append(digits, end);
    out += ';';
}

std::size_t AppendCp1252(std::string& out, std::string_view utf8, Unmappable mode) {
    std::size_t replaced = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t run = pos;
        while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80) ++pos;
        out.append(utf8.substr(run, pos - run));
        // DecodeUtf8 needs pos below the size, which no longer holds when the text ends in ASCII.
        if (pos == utf8.size()) break;
        const char32_t cp = DecodeUtf8(utf8, pos);
        // U+FFFD has no byte either, so every malformed byte is replaced and counted like an
        // unmappable character.
        const int b = Cp1252Byte(cp);
        if (b >= 0) {
            out += static_cast<char>(b);
        } else {
            AppendReplacement(out, cp, mode);
            ++replaced;
        }
    }
    return replaced;
}

}  // namespace porvik
