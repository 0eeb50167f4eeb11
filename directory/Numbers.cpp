// Numbers: one reader of a number at the start of a text, lenient (blanks passed over) or strict.
#include "directory/Numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstddef>
#include <string>

namespace porvik {

namespace {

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

/// What the reader found at the start of a text.
struct Reading {
    bool found = false;   ///< at least one digit of the number
    double value = 0;     ///< 0 when nothing was found; never -0
    std::size_t end = 0;  ///< just past the number's last character
};

/// The reader. In the lenient form blanks, tabs and line feeds are passed over anywhere in the
/// number, also in front; the strict form passes over nothing.
class NumberReader {
  public:
    NumberReader(std::string_view text, bool lenient) : text_(text), lenient_(lenient) {}

    Reading Read() {
        std::size_t i = Skip(0);
        if (At(i) == '&') return ReadRadix(Skip(i + 1));

        std::string number;  // the number's characters with the skipped ones left out
        if (At(i) == '+' || At(i) == '-') {
            if (At(i) == '-') number += '-';
            i = Skip(i + 1);
        }
        bool digits = false;
        bool point = false;
        std::size_t end = 0;
        for (; i < text_.size(); i = Skip(i + 1)) {
            const char c = text_[i];
            if (IsDigit(c)) {
                digits = true;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
            number += c;
            end = i + 1;
        }
        if (!digits) return {};

        const char e = At(i);
        if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
            std::size_t j = Skip(i + 1);
            std::string exponent;
            if (At(j) == '+' || At(j) == '-') {
                if (At(j) == '-') exponent += '-';
                j = Skip(j + 1);
            }
            bool expDigits = false;
            for (; IsDigit(At(j)); j = Skip(j + 1)) {
                exponent += text_[j];
                expDigits = true;
                end = j + 1;
            }
            if (expDigits) number += "e" + exponent;
        }

        // strtod in the "C" locale: the decimal point is '.' whatever locale the program runs
        // in; it gives +-HUGE_VAL (infinity) on overflow and 0 on underflow.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const double value = strtod_l(number.c_str(), nullptr, cLocale);
        return {true, value == 0 ? 0.0 : value, end};
    }

  private:
    /// The digits after "&H" or "&O" (`i` is on the letter), up to the first other character.
    Reading ReadRadix(std::size_t i) {
        int base = 0;
        if (At(i) == 'H' || At(i) == 'h') base = 16;
        if (At(i) == 'O' || At(i) == 'o') base = 8;
        if (base == 0) return {};
        Reading r;
        for (i = Skip(i + 1); i < text_.size(); i = Skip(i + 1)) {
            const int d = DigitValue(text_[i], base);
            if (d < 0) break;
            r.value = r.value * base + d;
            r.found = true;
            r.end = i + 1;
        }
        return r;
    }

    /// The character at `i`, or NUL past the end.
    char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    /// From `i`, past the blanks, tabs and line feeds of the lenient form.
    std::size_t Skip(std::size_t i) const {
        if (!lenient_) return i;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n')) ++i;
        return i;
    }

    std::string_view text_;
    bool lenient_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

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
    return NumberReader(text, true).Read().value;
}

std::optional<double> WholeNumber(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    const Reading r = NumberReader(text, false).Read();
    if (!r.found || r.end != text.size()) return std::nullopt;
    return r.value;
}

}  // namespace porvik
