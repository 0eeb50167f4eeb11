// TextCase: upper case of UTF-8 text by the simple (one character to one character) mapping,
// the case folding of Find and Search by e-mail.
#pragma once

#include <string>
#include <string_view>

namespace porvik {

/// `utf8` with every character replaced by its simple upper-case mapping (ä -> Ä, ÿ -> Ÿ,
/// ǆ -> Ǆ, σ and ς -> Σ; ß has none and stays). Bytes that do not form a valid UTF-8 character
/// are copied unchanged, one by one.
std::string UpperCase(std::string_view utf8);

}  // namespace porvik
