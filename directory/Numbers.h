// Numbers: the one reader of numbers written in text, in its lenient form (LeadingNumber, the
// number a field begins with) and its strict form (WholeNumber, a text that is one number).
#pragma once

#include <optional>
#include <string_view>

namespace porvik {

/// Value of the number the text begins with, 0 when it begins with none: leading blanks, tabs
/// and line feeds skipped, blanks inside the digits ignored, optional sign, one decimal point,
/// an exponent, and &H / &O for hexadecimal and octal.
double LeadingNumber(std::string_view text);

/// The whole text read as one number by the same rules, with nothing skipped inside it: blanks
/// (spaces, tabs) only around it. Nothing when the text is empty, holds anything else ("-",
/// "12abc", "1 2", "1e") or has no digit ("&H", ".").
std::optional<double> WholeNumber(std::string_view text);

}  // namespace porvik
