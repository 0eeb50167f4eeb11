// Tests of the listing's field table and the value tests IsPresent and LeadingNumber.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "directory/Listing.h"

namespace porvik {
namespace {

TEST(IsPresent, OnlyTextOfAtLeastOneCharacter) {
    EXPECT_FALSE(IsPresent(std::nullopt));
    EXPECT_FALSE(IsPresent(std::string()));
    EXPECT_TRUE(IsPresent(std::string(" ")));
    EXPECT_TRUE(IsPresent(std::string("0")));
}

struct NumberCase {
    const char* text;
    double value;
};

class LeadingNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(LeadingNumberTest, ReadsTheNumberTheTextBeginsWith) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingNumberTest,
    ::testing::Values(
        // digits, letters, nothing
        NumberCase{"12abc", 12}, NumberCase{"abc", 0}, NumberCase{"", 0}, NumberCase{"a12", 0},
        // blanks, tabs and line feeds: skipped in front and inside the number
        NumberCase{" 7", 7}, NumberCase{"1 2", 12}, NumberCase{"\t\n 42", 42},
        NumberCase{"1\t2\n3", 123}, NumberCase{"\r5", 0},
        // sign
        NumberCase{"-3", -3}, NumberCase{"+4", 4}, NumberCase{"- 3", -3}, NumberCase{"--3", 0},
        NumberCase{"-", 0}, NumberCase{"+-1", 0},
        // decimal point
        NumberCase{"2.5", 2.5}, NumberCase{".5", 0.5}, NumberCase{"1.2.3", 1.2}, NumberCase{".", 0},
        NumberCase{"5.", 5}, NumberCase{"-.25x", -0.25},
        // exponent (E or D, either case)
        NumberCase{"1e3", 1000}, NumberCase{"1E3", 1000}, NumberCase{"2d2", 200},
        NumberCase{"1e-3", 0.001}, NumberCase{"1e+2", 100}, NumberCase{"1e", 1},
        NumberCase{"1e+", 1}, NumberCase{"1 e 3", 1000}, NumberCase{"1.5e1x", 15},
        NumberCase{"1ee3", 1}, NumberCase{"e3", 0},
        // hexadecimal and octal
        NumberCase{"&HFF", 255}, NumberCase{"&hff", 255}, NumberCase{"&O17", 15},
        NumberCase{"&o17", 15}, NumberCase{"&H", 0}, NumberCase{"&O", 0}, NumberCase{"&", 0},
        NumberCase{"&17", 0}, NumberCase{"&O18", 1}, NumberCase{"&HFG", 15},
        NumberCase{" &H 1 0", 16}, NumberCase{"&HFFFF", 65535}, NumberCase{"-&H10", 0},
        // realistic file numbers and telephone numbers
        NumberCase{"000123", 123}, NumberCase{"555-1234", 555}, NumberCase{"(555) 1234", 0},
        NumberCase{"12,5", 12}));

TEST(LeadingNumber, NeverNegativeZeroAndOverflowIsInfinite) {
    EXPECT_FALSE(std::signbit(LeadingNumber("-0")));
    EXPECT_FALSE(std::signbit(LeadingNumber("-x")));
    EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
    EXPECT_LT(LeadingNumber("-1e999"), 0);
    EXPECT_EQ(LeadingNumber("1e-999"), 0);
    EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
    EXPECT_DOUBLE_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0);
}

TEST(FieldTable, NamesLimitsAndLabelsByPosition) {
    struct Row {
        int pos;
        const char* name;
        int limit;
        const char* label;
    };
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
    ASSERT_EQ(std::size(rows), static_cast<size_t>(kFieldCount));
    for (int i = 0; i < kFieldCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].pos, i);
        EXPECT_STREQ(FieldName(i), rows[i].name);
        EXPECT_EQ(FieldLimit(i), rows[i].limit);
        EXPECT_STREQ(FieldLabel(i), rows[i].label);
    }
    EXPECT_THROW(FieldName(21), std::out_of_range);
    EXPECT_THROW(FieldLimit(-1), std::out_of_range);
}

}  // namespace
}  // namespace porvik
