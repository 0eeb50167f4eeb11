// The two readings of a string number out of a tag, caption or tip: strict (the whole text is one
// number) and lenient (the number the text begins with).
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

namespace porvik {

/// The whole text as one number (WholeNumber), rounded to the nearest integer (halves to the even
/// one). Accepted: blanks (spaces, tabs) around it, an optional sign, decimal digits with one
/// decimal point and an optional exponent E or D ("1.05e3"), or "&H" + hexadecimal / "&O" + octal
/// digits (letters in either case, the value taken as non-negative). Fails on an empty text, on
/// anything else ("-", "12abc", "1 2") and when the rounded value is outside -32768..32767.
std::optional<std::int16_t> ReadStrictNumber(QStringView text);

/// The number the text begins with (LeadingNumber), rounded like ReadStrictNumber; 0 when the
/// text does not begin with a number. Leading spaces, tabs and line feeds are skipped and such
/// blanks inside the number are ignored; an optional sign, one decimal point, an exponent and the
/// "&H" / "&O" forms are read up to the first character that cannot continue the number. Fails
/// only when the rounded value is outside -32768..32767.
std::optional<std::int16_t> ReadLenientNumber(QStringView text);

}  // namespace porvik
