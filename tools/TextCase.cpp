// TextCase: simple upper-case mapping over UTF-8 text through the C library's UTF-8 locale, and
// the accent folding on top of it.
#include "tools/TextCase.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "files/CodePage.h"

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

char32_t Upper(char32_t code, locale_t locale) {
    if (code < 0x80 || !locale) return code >= U'a' && code <= U'z' ? code - 32 : code;
    const wint_t upper = towupper_l(static_cast<wint_t>(code), locale);
    // Keep the character when the library answers with something that is no character.
    if (upper > 0x10FFFF || (upper >= 0xD800 && upper <= 0xDFFF)) return code;
    return static_cast<char32_t>(upper);
}

/// The base letter of an upper-case letter with a diacritic; the letter itself otherwise.
char32_t BaseLetter(char32_t upper) {
    if (upper < 0xC0) return upper;
    if (upper <= 0xDD) {
        // U+00C0 to U+00DD; 0 marks the letters that have no base letter (Æ Ð × Ø Þ) and stay.
        static constexpr char kBase[] = "AAAAAA\0CEEEEIIII\0NOOOOO\0\0UUUUY";
        const char base = kBase[upper - 0xC0];
        return base ? static_cast<char32_t>(base) : upper;
    }
    switch (upper) {
        case 0x0160:  // Š
            return U'S';
        case 0x017D:  // Ž
            return U'Z';
        case 0x0178:  // Ÿ
            return U'Y';
        default:
            return upper;
    }
}

}  // namespace

std::string SearchFolded(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const locale_t locale = UnicodeLocale();
    for (std::size_t at = 0; at < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if (byte < 0x80) {  // the common case, without decoding
            out += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
            ++at;
            continue;
        }
        char32_t code;
        const std::size_t length = Utf8CharAt(utf8, at, code);
        if (length == 0) {
            out += utf8[at++];
            continue;
        }
        AppendUtf8(out, BaseLetter(Upper(code, locale)));
        at += length;
    }
    return out;
}

std::string UpperCase(std::string_view utf8) {
    const locale_t locale = UnicodeLocale();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code;
        const std::size_t length = Utf8CharAt(utf8, at, code);
        if (length == 0) {
            out += utf8[at++];  // not a character: the byte passes unchanged
            continue;
        }
        AppendUtf8(out, Upper(code, locale));
        at += length;
    }
    return out;
}

}  // namespace porvik
