// Tests of the listing's field table and the value test IsPresent.
#include <gtest/gtest.h>

#include <string>

#include "directory/Listing.h"

namespace porvik {
namespace {

// Pins which optional strings count as present and what each field position gives as name, limit
// and label. The expected values are written out by hand, so a moved or altered field fails here.
TEST(IsPresent, OnlyTextOfAtLeastOneCharacter) {
    EXPECT_FALSE(IsPresent(std::nullopt));
    EXPECT_FALSE(IsPresent(std::string()));
    // Length decides, not content: a lone blank counts as present.
    EXPECT_TRUE(IsPresent(std::string(" ")));
    EXPECT_TRUE(IsPresent(std::string("0")));
}

TEST(FieldTable, NamesLimitsAndLabelsByPosition) {
    struct Row {
        int pos;
        const char* name;
        int limit;
        const char* label;
    };
    // Rows stand in position order, because the loop compares row i with position i; a new field
    // needs its row at the same index.
    const Row rows[] = {
        {FILENO, "FILENO", 8, "FILENO:"},
        {NATLORGCOD, "NATLORGCOD", 5, "Category"},
        {NAME, "NAME", 50, "NAME:"},
        {CONTACT, "CONTACT", 60, "CONTACT:"},
        {ADDRESS1, "ADDRESS1", 50, "ADDRESS1:"},
        {ADDRESS2, "ADDRESS2", 50, "ADDRESS2:"},
        {CITY, "CITY", 20, "CITY:"},
        {STATE, "STATE", 4, ""},
        {ZIP, "ZIP", 12, ""},
        {DP, "DP", 10, "DP:"},
        {CARID, "CARID", 10, "CARID:"},
        {DAYNO, "DAYNO", 25, "DAYNO:"},
        {FAXNO, "FAXNO", 25, "FAXNO:"},
        {NIGHTNO, "NIGHTNO", 25, "NIGHTNO:"},
        {EMAIL, "EMAIL", 50, "EMAIL:"},
        {WEBSITE, "WEBSITE", 60, "WEBSITE:"},
        {GRAPHICS, "GRAPHICS", 60, "GRAPHICS:"},
        {GRAP_LINK, "GRAP_LINK", 60, "GRAP_LINK:"},
        {Description, "Description", 0, "Description:"},
        {Keywords, "Keywords", 0, "Keywords:"},
        {URL, "URL", 0, "URL"},
    };
    // An assertion, so that a table shorter than kFieldCount ends the test before the loop reads
    // past its last row.
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kFieldCount));
    for (int i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].pos, i);
        EXPECT_STREQ(FieldName(i), rows[i].name);
        EXPECT_EQ(FieldLimit(i), rows[i].limit);
        EXPECT_STREQ(FieldLabel(i), rows[i].label);
    }
    // Valid positions run from 0 to 20, so 21 and -1 are the nearest ones outside.
    EXPECT_THROW(FieldName(21), std::out_of_range);
    EXPECT_THROW(FieldLimit(-1), std::out_of_range);
}

}  // namespace
}  // namespace porvik
