// TextCase: simple upper-case mapping over UTF-8 text through the C library's UTF-8 locale.
#include "tools/TextCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace porvik {

namespace {

/// The UTF-8 locale whose towupper_l gives the simple upper-case mapping; null when the C
/// library has none, and then only A to Z are mapped.
locale_t UnicodeLocale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return locale;
}

/// Decodes the character at `text[at]`. Returns its length in bytes and sets `code`, or returns
/// 0 when the bytes there are no valid UTF-8 (stray continuation byte, truncated sequence,
/// overlong form, surrogate, beyond U+10FFFF).
std::size_t Decode(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void Encode(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

char32_t Upper(char32_t code, locale_t locale) {
    if (code < 0x80 || !locale) return code >= U'a' && code <= U'z' ? code - 32 : code;
    const wint_t upper = towupper_l(static_cast<wint_t>(code), locale);
    // Keep the character when the library answers with something that is no character.
    if (upper > 0x10FFFF || (upper >= 0xD800 && upper <= 0xDFFF)) return code;
    return static_cast<char32_t>(upper);
}

}  // namespace

std::string UpperCase(std::string_view utf8) {
    const locale_t locale = UnicodeLocale();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code;
        const std::size_t length = Decode(utf8, at, code);
        if (length == 0) {
            out += utf8[at++];  // not a character: the byte passes unchanged
            continue;
        }
        Encode(Upper(code, locale), out);
        at += length;
    }
    return out;
}

}  // namespace porvik
