// Strict and lenient reading of string numbers for the resource texts.
#include "shell/ResourceNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace porvik {

namespace {

/// The rounded value when it fits 16 bits signed.
std::optional<std::int16_t> Fit16(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::nearbyint(value);  // default mode: to nearest, halves to even
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

int DigitValue(QChar c, int base) {
    int v = -1;
    if (IsDigit(c))
        v = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c.unicode() - u'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

/// Reads the number at the start of a text. The lenient reading skips spaces, tabs and line feeds
/// before and inside the number; the strict one skips nothing. Position() is then just past the
/// last character that belongs to the number.
class NumberScanner {
  public:
    NumberScanner(QStringView text, bool lenient) : text_(text), lenient_(lenient) {}

    /// The value of the number at `pos_`, or nothing when no digits were read.
    std::optional<double> Scan() {
        SkipInner();
        if (Peek() == u'&') return ScanRadix();
        std::string digits;  // ASCII form for from_chars
        if (Peek() == u'+' || Peek() == u'-') {
            if (Peek() == u'-') digits += '-';
            Advance();
        }
        bool any = TakeDigits(digits);
        if (Peek() == u'.') {
            std::size_t mark = pos_;
            Advance();
            std::string fraction = ".";
            if (!TakeDigits(fraction) && !any) {
                pos_ = mark;
                return std::nullopt;
            }
            any = true;
            digits += fraction;
        }
        if (!any) return std::nullopt;
        bool tinyWhenOutOfRange = false;
        if (Peek() == u'e' || Peek() == u'E') {
            // The exponent counts only when digits follow; otherwise the mantissa stands alone.
            std::size_t mark = pos_;
            Advance();
            std::string exponent = "e";
            bool negative = false;
            if (Peek() == u'+' || Peek() == u'-') {
                negative = Peek() == u'-';
                if (negative) exponent += '-';
                Advance();
            }
            if (TakeDigits(exponent)) {
                digits += exponent;
                tinyWhenOutOfRange = negative;
            } else {
                pos_ = mark;
            }
        }
        double value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        (void)end;
        if (ec == std::errc::result_out_of_range)
            return tinyWhenOutOfRange ? 0.0 : std::numeric_limits<double>::infinity();
        if (ec != std::errc()) return std::nullopt;
        return value;
    }

    std::size_t Position() const { return pos_; }

  private:
    /// "&H" hexadecimal or "&O" octal digits.
    std::optional<double> ScanRadix() {
        std::size_t mark = pos_;
        Advance();
        int base = 0;
        if (Peek() == u'h' || Peek() == u'H')
            base = 16;
        else if (Peek() == u'o' || Peek() == u'O')
            base = 8;
        if (base == 0) {
            pos_ = mark;
            return std::nullopt;
        }
        Advance();
        double value = 0;
        bool any = false;
        for (int d; (d = DigitValue(Peek(), base)) >= 0; Advance()) {
            value = value * base + d;
            any = true;
        }
        if (!any) {
            pos_ = mark;
            return std::nullopt;
        }
        return value;
    }

    /// Appends the decimal digits at the position to `out`; true when there was one at least.
    bool TakeDigits(std::string& out) {
        bool any = false;
        for (; IsDigit(Peek()); Advance()) {
            out += static_cast<char>(Peek().unicode());
            any = true;
        }
        return any;
    }

    QChar Peek() const {
        return pos_ < static_cast<std::size_t>(text_.size()) ? text_[pos_] : QChar();
    }
    void Advance() {
        ++pos_;
        SkipInner();
    }
    void SkipInner() {
        if (!lenient_) return;
        while (pos_ < static_cast<std::size_t>(text_.size()) &&
               (text_[pos_] == u' ' || text_[pos_] == u'\t' || text_[pos_] == u'\n'))
            ++pos_;
    }

    QStringView text_;
    bool lenient_;
    std::size_t pos_ = 0;
};

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

std::optional<std::int16_t> ReadStrictNumber(QStringView text) {
    qsizetype first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    QStringView core = text.mid(first, last - first);
    if (core.isEmpty()) return std::nullopt;
    NumberScanner scanner(core, false);
    std::optional<double> value = scanner.Scan();
    if (!value || scanner.Position() != static_cast<std::size_t>(core.size())) return std::nullopt;
    return Fit16(*value);
}

std::optional<std::int16_t> ReadLenientNumber(QStringView text) {
    NumberScanner scanner(text, true);
    return Fit16(scanner.Scan().value_or(0.0));
}

}  // namespace porvik
