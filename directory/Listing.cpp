// Listing: the field table (names, captions, editor limits, what each holds and where the site
// uses it), the value test IsPresent and the count text ListingsText.
#include "directory/Listing.h"

#include <stdexcept>
#include <string>

namespace porvik {

namespace {

// Describes each listing field in one constant table and answers questions about a field from its
// position. Rows match the Field enumerators by order alone, so row 2 must stay NAME; swapping two
// rows still compiles but gives both positions the wrong name, limit and caption. The per-field
// getters go through the range check in Info, while FieldTable hands out the whole array. The
// value test and the count text at the end do not use the table.
constexpr FieldDescription kFields[kFieldCount] = {
    {"FILENO", "FILENO:", 8, "the listing's file number",
     "names its page, sites/FILENO.htm; follows the title in pages, the index and newsites.htm"},
    {"NATLORGCOD", "Category", 5, "a category code", "not used (only edited and copied)"},
    {"NAME", "NAME:", 50, "the name of the business or organisation",
     "the title of its page and its index entry, unless WEBSITE is given"},
    {"CONTACT", "CONTACT:", 60, "the contact person", "the first contact line of the page"},
    {"ADDRESS1", "ADDRESS1:", 50, "the first line of the address", "a contact line"},
    {"ADDRESS2", "ADDRESS2:", 50, "the second line of the address", "a contact line"},
    {"CITY", "CITY:", 20, "the city", "a contact line, with STATE and ZIP"},
    {"STATE", "", 4, "the state (the box right of CITY)", "beside CITY"},
    {"ZIP", "", 12, "the postal code (the box right of STATE)", "after STATE"},
    {"DP", "DP:", 10, "a short code", "not used (only edited and copied)"},
    {"CARID", "CARID:", 10, "a short code", "not used (only edited and copied)"},
    {"DAYNO", "DAYNO:", 25, "the day telephone number",
     "a contact line after TEL.; Update Area Codes rewrites a 404 number"},
    {"FAXNO", "FAXNO:", 25, "the fax number", "a contact line after FAX."},
    {"NIGHTNO", "NIGHTNO:", 25, "the night telephone number", "a contact line after TEL."},
    {"EMAIL", "EMAIL:", 50, "the e-mail address",
     "a contact line of the page; email.txt; Search > Email"},
    {"WEBSITE", "WEBSITE:", 60, "the name the site shows for the listing",
     "the title of its page and its index entry, replacing NAME"},
    {"GRAPHICS", "GRAPHICS:", 60, "the address of the listing's picture",
     "the picture of the page (none when it begins with a number)"},
    {"GRAP_LINK", "GRAP_LINK:", 60, "the address the picture links to",
     "the link around the picture (none when it begins with a number)"},
    {"Description", "Description:", 0, "free text about the listing",
     "a contact line and the page's description; searched by visitors"},
    {"Keywords", "Keywords:", 0, "words the listing is found by",
     "the page's keywords and the index; searched by visitors"},
    {"URL", "URL", 0, "the address of the listing's own site",
     "the address its title links to (else the page that says there is none)"},
};

// Accepts 0 to 20; -1 or 21 throws std::out_of_range naming the position, where unchecked indexing
// would be undefined behaviour. The reference points into static storage, so it never dangles.
const FieldDescription& Info(int pos) {
    if (pos < 0 || pos >= kFieldCount)
        throw std::out_of_range("field position " + std::to_string(pos) + " is out of range");
    return kFields[pos];
}

}  // namespace

// The span views the static array without copying it, and its length is part of the type.
std::span<const FieldDescription, kFieldCount> FieldTable() {
    return kFields;
}

const char* FieldName(int pos) {
    return Info(pos).name;
}
// Test for 0 before comparing a length: NAME gives 50, but Description gives 0, which would
// otherwise reject all text.
int FieldLimit(int pos) {
    return Info(pos).limit;
}
const char* FieldLabel(int pos) {
    return Info(pos).label;
}

// The has_value test must come first, since dereferencing an empty optional is undefined. Nothing
// is trimmed, so a single space counts as present.
bool IsPresent(const FieldValue& value) {
    return value.has_value() && !value->empty();
}

// Only exactly 1 takes the singular.
std::string ListingsText(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " listing" : " listings");
}

}  // namespace porvik
