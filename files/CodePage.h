// CodePage: the program's UTF-8 text turned into the Windows-1252 bytes of the files it writes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace porvik {

/// What a character that Windows-1252 cannot represent becomes in a file.
enum class Unmappable {
    CharacterReference,  ///< "&#N;", N the decimal code point (the HTML outputs and porvik.txt)
    QuestionMark,        ///< "?" (the plain text of email.txt)
};

/// The Windows-1252 byte of a code point, or -1 when the code page has none. U+0000..U+007F and
/// U+00A0..U+00FF are their own bytes; the 27 characters that the code page places at
/// 0x80..0x9F (the euro sign, curly quotes, dashes, ...) get those bytes. The C1 control code
/// points U+0080..U+009F and everything else have no byte.
int Cp1252Byte(char32_t cp);

/// The UTF-8 character of `text` that starts at `pos` (pos < size): its length in bytes (1 to 4)
/// with its code point in `cp`, or 0 when the bytes there are no well-formed UTF-8 (a stray
/// continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a sequence cut
/// short). The one UTF-8 decoder of the program.
std::size_t Utf8CharAt(std::string_view text, std::size_t pos, char32_t& cp);

/// Appends the UTF-8 bytes of code point `cp` (at most U+10FFFF) to `out`. The one UTF-8
/// encoder of the program.
void AppendUtf8(std::string& out, char32_t cp);

/// Decodes the character of `text` that starts at `pos` (pos < size) and moves pos past it.
/// A byte that does not start a well-formed UTF-8 sequence (a stray continuation byte, an
/// overlong form, a surrogate, a value beyond U+10FFFF, a sequence cut short) is taken alone
/// and gives U+FFFD, so invalid input is written as "&#65533;" or "?".
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

/// Appends `utf8` to `out` in Windows-1252 and returns how many characters had to be replaced.
std::size_t AppendCp1252(std::string& out, std::string_view utf8, Unmappable mode);

/// Appends the replacement of one unrepresentable character: "&#N;" or "?".
void AppendReplacement(std::string& out, char32_t cp, Unmappable mode);

}  // namespace porvik
