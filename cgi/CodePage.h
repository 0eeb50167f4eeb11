// The program's single-byte code page (Windows-1252): upper case and the word search's folding by
// its rules, and search texts that a form sent in UTF-8.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dranovex {

/// Upper case of every byte: a-z, the accented small letters E0..FE except the division sign F7,
/// and the four small letters of 80..9F and FF whose capitals sit elsewhere. Sharp s (DF) and
/// micro (B5) have no single-byte capital and stay.
inline constexpr std::array<unsigned char, 256> kUpperCase = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (int i = 'a'; i <= 'z'; ++i) t[i] = static_cast<unsigned char>(i - 32);
    for (int i = 0xE0; i <= 0xFE; ++i)
        if (i != 0xF7) t[i] = static_cast<unsigned char>(i - 32);
    t[0x9A] = 0x8A;  // s caron
    t[0x9C] = 0x8C;  // oe
    t[0x9E] = 0x8E;  // z caron
    t[0xFF] = 0x9F;  // y diaeresis
    return t;
}();

/// One byte in upper case.
inline char UpperChar(char c) {
    return static_cast<char>(kUpperCase[static_cast<unsigned char>(c)]);
}

/// The text in upper case, byte by byte.
inline std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

/// The word search's folding: upper case as above, then every capital with a diacritic to its
/// base letter (À-Å A, Ç C, È-Ë E, Ì-Ï I, Ñ N, Ò-Ö O, Ù-Ü U, Ý Ÿ Y, Š S, Ž Z). Ø, Æ, Œ, ß, Ð and Þ
/// have no base letter and stay.
inline constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t = kUpperCase;
    const auto base = [](int capital) -> int {
        if (capital >= 0xC0 && capital <= 0xC5) return 'A';
        if (capital == 0xC7) return 'C';
        if (capital >= 0xC8 && capital <= 0xCB) return 'E';
        if (capital >= 0xCC && capital <= 0xCF) return 'I';
        if (capital == 0xD1) return 'N';
        if (capital >= 0xD2 && capital <= 0xD6) return 'O';
        if (capital >= 0xD9 && capital <= 0xDC) return 'U';
        if (capital == 0xDD || capital == 0x9F) return 'Y';
        if (capital == 0x8A) return 'S';
        if (capital == 0x8E) return 'Z';
        return capital;
    };
    for (unsigned char& c : t) c = static_cast<unsigned char>(base(c));
    return t;
}();

/// One byte folded.
inline char FoldChar(char c) {
    return static_cast<char>(kFold[static_cast<unsigned char>(c)]);
}

/// A search text as the index holds it. A text that is well-formed UTF-8 with at least one
/// character beyond ASCII is converted: each character to its Windows-1252 byte, or, when the
/// code page has none (U+0080 to U+009F included), to "&#N;" with N its decimal code point, as
/// the index writer writes it. Any other text is returned as it is.
std::string FromUtf8Form(std::string_view text);

}  // namespace dranovex
