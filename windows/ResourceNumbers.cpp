// Strict and lenient reading of string numbers for the resource texts, over the engine's reader.
#include "windows/ResourceNumbers.h"

#include <QByteArray>
#include <cmath>
#include <limits>
#include <string_view>

#include "directory/Numbers.h"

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

/// A character outside ASCII becomes bytes of 0x80 and above, which no number holds.
std::string_view View(const QByteArray& utf8) {
    return std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

std::optional<std::int16_t> ReadStrictNumber(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const std::optional<double> value = WholeNumber(View(utf8));
    if (!value) return std::nullopt;
    return Fit16(*value);
}

std::optional<std::int16_t> ReadLenientNumber(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return Fit16(LeadingNumber(View(utf8)));
}

}  // namespace porvik
