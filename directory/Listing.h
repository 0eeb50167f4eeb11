// Listing: one row of the directory table, its 21 fields by position, and the two value tests
// (IsPresent, LeadingNumber) that every reader of a field uses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "directory/Numbers.h"  // LeadingNumber

namespace porvik {

/// Positions of the listing's fields; the names are the table's column names.
enum Field : int {
    FILENO = 0,
    NATLORGCOD,
    NAME,
    CONTACT,
    ADDRESS1,
    ADDRESS2,
    CITY,
    STATE,
    ZIP,
    DP,
    CARID,
    DAYNO,
    FAXNO,
    NIGHTNO,
    EMAIL,
    WEBSITE,
    GRAPHICS,
    GRAP_LINK,
    Description,
    Keywords,
    URL,
};
inline constexpr int kFieldCount = 21;

/// A field holds UTF-8 text or no value at all (the database's NULL).
using FieldValue = std::optional<std::string>;

/// One listing: 21 fields addressed by position 0 to 20.
struct Listing {
    std::array<FieldValue, kFieldCount> fields;

    FieldValue& operator[](int pos) { return fields.at(static_cast<size_t>(pos)); }
    const FieldValue& operator[](int pos) const { return fields.at(static_cast<size_t>(pos)); }
    bool operator==(const Listing&) const = default;
};

/// What the program knows of one field.
struct FieldDescription {
    const char* name;   ///< the column's name: "FILENO", "GRAP_LINK", "Description"
    const char* label;  ///< the editor's caption beside its box; empty for STATE and ZIP
    int limit;          ///< most characters the editor's box takes; 0: no limit
    const char* holds;  ///< what the field holds, for the operator
    const char* site;   ///< where the published site uses it
};

/// The 21 fields in position order: the one table behind the names, limits and captions, the
/// editor's tooltips, `porvik --help`, the manual page and the README.
std::span<const FieldDescription, kFieldCount> FieldTable();

/// Column name of a field ("FILENO", "GRAP_LINK", "Description", ...).
const char* FieldName(int pos);
/// Most characters the editor accepts for the field; 0 means no limit (fields 18 to 20).
int FieldLimit(int pos);
/// Caption the editor shows beside the field ("FILENO:", "Category", ...); empty for 7 and 8.
const char* FieldLabel(int pos);

/// True when the value is text of at least one character; no value and "" are not present.
bool IsPresent(const FieldValue& value);

/// A count of listings as the messages write it: "1 listing", "0 listings", "2 listings".
std::string ListingsText(std::int64_t count);

}  // namespace porvik
