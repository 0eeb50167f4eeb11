// Listing: the field table (names, editor limits, captions) and the value tests IsPresent and
// LeadingNumber.
#include "directory/Listing.h"

#include <locale.h>
#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace porvik {

namespace {

struct FieldInfo {
    const char* name;
    int limit;
    const char* label;
};

constexpr FieldInfo kFields[kFieldCount] = {
    {"FILENO", 8, "FILENO:"},
    {"NATLORGCOD", 5, "Category"},
    {"NAME", 50, "NAME:"},
    {"CONTACT", 60, "CONTACT:"},
    {"ADDRESS1", 50, "ADDRESS1:"},
    {"ADDRESS2", 50, "ADDRESS2:"},
    {"CITY", 20, "CITY:"},
    {"STATE", 4, ""},
    {"ZIP", 12, ""},
    {"DP", 10, "DP:"},
    {"CARID", 10, "CARID:"},
    {"DAYNO", 25, "DAYNO:"},
    {"FAXNO", 25, "FAXNO:"},
    {"NIGHTNO", 25, "NIGHTNO:"},
    {"EMAIL", 50, "EMAIL:"},
    {"WEBSITE", 60, "WEBSITE:"},
    {"GRAPHICS", 60, "GRAPHICS:"},
    {"GRAP_LINK", 60, "GRAP_LINK:"},
    {"Description", 0, "Description:"},
    {"Keywords", 0, "Keywords:"},
    {"URL", 0, "URL"},
};

const FieldInfo& Info(int pos) {
    if (pos < 0 || pos >= kFieldCount)
        throw std::out_of_range("field position " + std::to_string(pos) + " is out of range");
    return kFields[pos];
}

/// Blanks, tabs and line feeds: the reader passes over them anywhere inside a number.
bool IsSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// Value of a hexadecimal (base 16) or octal (base 8) digit, -1 when `c` is none.
int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

/// Skips blanks, tabs and line feeds from `i`; returns the first other position.
size_t Skip(std::string_view text, size_t i) {
    while (i < text.size() && IsSkipped(text[i])) ++i;
    return i;
}

/// The digits after "&H" or "&O", read until the first character that is not one.
double ReadRadix(std::string_view text, size_t i, int base) {
    double value = 0;
    for (i = Skip(text, i); i < text.size(); i = Skip(text, i + 1)) {
        const int d = DigitValue(text[i], base);
        if (d < 0) break;
        value = value * base + d;
    }
    return value;
}

}  // namespace

const char* FieldName(int pos) {
    return Info(pos).name;
}
int FieldLimit(int pos) {
    return Info(pos).limit;
}
const char* FieldLabel(int pos) {
    return Info(pos).label;
}

bool IsPresent(const FieldValue& value) {
    return value.has_value() && !value->empty();
}

// The reader follows the classic BASIC Val() rules:
//  - blanks, tabs and line feeds are passed over anywhere in the number, not only in front:
//    "1 2" is 12, " 7" is 7, "- 3" is -3, "1 e 3" is 1000, "&H F F" is 255;
//  - one optional sign ("+4" is 4, "--3" is 0), digits, at most one decimal point ("1.2.3" is
//    1.2, ".5" is 0.5), then an exponent E or D (either case) with an optional sign; an exponent
//    letter without digits adds nothing ("1e" is 1, "1e+" is 1);
//  - "&H" / "&O" (either case) read hexadecimal / octal digits up to the first other character;
//    "&H" alone is 0. The digits give their plain unsigned value ("&HFFFF" is 65535), not the
//    16-bit wrap to a negative number that some old readers showed. A sign in front of "&" or
//    "&" without H or O is no number (0);
//  - reading stops at the first character that cannot continue the number ("12abc" is 12); a
//    text that does not begin with a number is 0; the result is never -0;
//  - an exponent too large for a double gives an infinite value, one too small gives 0.
double LeadingNumber(std::string_view text) {
    size_t i = Skip(text, 0);
    if (i < text.size() && text[i] == '&') {
        i = Skip(text, i + 1);
        if (i >= text.size()) return 0;
        if (text[i] == 'H' || text[i] == 'h') return ReadRadix(text, i + 1, 16);
        if (text[i] == 'O' || text[i] == 'o') return ReadRadix(text, i + 1, 8);
        return 0;
    }

    std::string number;  // the number's characters with the skipped ones left out
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') number += '-';
        i = Skip(text, i + 1);
    }
    bool digits = false;
    bool point = false;
    for (; i < text.size(); i = Skip(text, i + 1)) {
        const char c = text[i];
        if (IsDigit(c)) {
            number += c;
            digits = true;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return 0;

    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        size_t j = Skip(text, i + 1);
        std::string exponent;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            if (text[j] == '-') exponent += '-';
            j = Skip(text, j + 1);
        }
        bool expDigits = false;
        for (; j < text.size() && IsDigit(text[j]); j = Skip(text, j + 1)) {
            exponent += text[j];
            expDigits = true;
        }
        if (expDigits) number += "e" + exponent;
    }

    // strtod in the "C" locale: the decimal point is '.' whatever locale the program runs in;
    // it gives +-HUGE_VAL (infinity) on overflow and 0 on underflow.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const double value = strtod_l(number.c_str(), nullptr, cLocale);
    return value == 0 ? 0.0 : value;
}

}  // namespace porvik
