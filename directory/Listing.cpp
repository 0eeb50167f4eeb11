// Listing: the field table (names, editor limits, captions), the value test IsPresent and the
// count text ListingsText.
#include "directory/Listing.h"

#include <stdexcept>
#include <string>

namespace porvik {

namespace {

// Each lookup by position goes through Info, which checks the range once and then reads a constant
// table, so the accessors need no check of their own.
struct FieldInfo {
    const char* name;
    int limit;
    const char* label;
};

// Rows must stand in the order of the Field enum, as only the index links them: CITY is 6, so row
// 6 holds its limit of 20. A row too few still compiles and leaves null pointers in the last one.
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
    // Positions 0 to 20 pass; -1 or 21 throws before the array is indexed.
    if (pos < 0 || pos >= kFieldCount)
        throw std::out_of_range("field position " + std::to_string(pos) + " is out of range");
    return kFields[pos];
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
    // The has_value test comes first because dereferencing an empty optional is undefined. A
    // single space counts as present.
    return value.has_value() && !value->empty();
}

std::string ListingsText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " listing" : " listings");
}

}  // namespace porvik
