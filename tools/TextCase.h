// TextCase: upper case of UTF-8 text by the simple (one character to one character) mapping,
// the case folding of Find and Search by e-mail, and the accent folding of Find in List.
#pragma once

#include <string>
#include <string_view>

namespace porvik {

/// `utf8` with every character replaced by its simple upper-case mapping (ä -> Ä, ÿ -> Ÿ,
/// ǆ -> Ǆ, σ and ς -> Σ; ß has none and stays). Bytes that do not form a valid UTF-8 character
/// are copied unchanged, one by one.
std::string UpperCase(std::string_view utf8);

/// UpperCase, then every letter with a diacritic to its base letter: À-Å to A, Ç to C, È-Ë to
/// E, Ì-Ï to I, Ñ to N, Ò-Ö to O, Ù-Ü to U, Ý and Ÿ to Y, Š to S, Ž to Z (the lower-case ones
/// through their upper case). Ø, Æ, Œ, ß, Ð and Þ have no base letter and stay. Two texts equal
/// after it differ only in letter case and these accents.
std::string SearchFolded(std::string_view utf8);

}  // namespace porvik
