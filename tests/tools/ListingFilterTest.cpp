// Tests of ListingFilter: which listings a filter text finds (the seven searched fields only,
// case and accents ignored, never across two fields), the count and the limit, and reading the
// table without moving the cursor.
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/tools/ToolsFixture.h"
#include "tools/ListingFilter.h"

namespace porvik::test {
namespace {

ListingFilter Fixture() {
    ListingFilter f;
    f.Add(11, MakeListing({{FILENO, "000101"}, {NAME, "Caf\xC3\xA9 Olympia"}, {CITY, "Athens"}}));
    f.Add(12, MakeListing({{FILENO, "000102"},
                           {NAME, "Pizza Roma"},
                           {CONTACT, "Zo\xC3\xAB"},
                           {DAYNO, "404-555-0101"}}));
    f.Add(13, MakeListing({{NAME, "Smith"},
                           {ADDRESS1, "Cafe Street"},
                           {EMAIL, "desk@roma.example"},
                           {Keywords, "pizza, pasta"}}));
    f.Add(14, MakeListing({{NAME, "Ab"}, {CONTACT, "cd"}, {Description, "olympia cafe"}}));
    return f;
}

std::vector<DirectoryCursor::Bookmark> Found(const ListingFilter& f, std::string_view text) {
    std::vector<DirectoryCursor::Bookmark> marks;
    for (std::size_t row : f.Find(text, 500).rows) marks.push_back(f.row(row).bookmark);
    return marks;
}

TEST(ListingFilterTest, FindsInTheSearchedFieldsIgnoringCaseAndAccents) {
    const ListingFilter f = Fixture();
    const std::pair<const char*, std::vector<DirectoryCursor::Bookmark>> cases[] = {
        {"", {11, 12, 13, 14}},
        {"cafe", {11}},         // ADDRESS1 and Description are not searched
        {"CAF\xC3\x89", {11}},  // É as e
        {"zoe", {12}},          // CONTACT, ë as e
        {"pizza", {12, 13}},    // NAME, Keywords
        {"ROMA", {12, 13}},     // NAME, EMAIL
        {"555-01", {12}},       // DAYNO
        {"00010", {11, 12}},    // FILENO
        {"athens", {11}},       // CITY
        {"bc", {}},             // "Ab" then "cd": no match across two fields
        {"nowhere", {}},
    };
    for (const auto& [text, marks] : cases) EXPECT_EQ(Found(f, text), marks) << text;
}

TEST(ListingFilterTest, CountsEveryMatchButKeepsTheFirstUpToTheLimit) {
    ListingFilter f;
    for (int i = 0; i < 1200; ++i)
        f.Add(i + 1, MakeListing({{NAME, i % 2 ? "odd shop" : "even shop"}}));
    const ListingFilter::Matches odd = f.Find("ODD", 500);
    EXPECT_EQ(odd.count, 600u);
    ASSERT_EQ(odd.rows.size(), 500u);
    EXPECT_EQ(odd.rows.front(), 1u);
    EXPECT_EQ(odd.rows.back(), 999u);
    EXPECT_EQ(f.Find("", 500).count, 1200u);
    EXPECT_EQ(f.Find("shop", 3).rows, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(ListingFilterTest, ReadsTheTableWithoutMovingTheCursor) {
    TempFolder dir;
    AddListings(dir / "p.db", {MakeListing({{FILENO, "1"}, {NAME, "first"}}),
                               MakeListing({{FILENO, "2"}, {NAME, "second"}, {CITY, "Oslo"}})});
    DirectoryCursor cursor(dir / "p.db");
    cursor.MoveFirst();
    cursor.Edit();
    cursor.SetField(NAME, std::string("typed"));
    const ListingFilter f = ListingFilter::Read(cursor);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f.row(1).shown, (std::array<std::string, 4>{"2", "second", "Oslo", ""}));
    EXPECT_EQ(cursor.AbsolutePosition(), 0);
    EXPECT_EQ(cursor.GetEditMode(), DirectoryCursor::EditMode::Editing);
    EXPECT_EQ(Found(f, "first"), std::vector<DirectoryCursor::Bookmark>{f.row(0).bookmark});
    cursor.SetBookmark(f.row(1).bookmark);  // the row's bookmark is the cursor's
    EXPECT_EQ(cursor.AbsolutePosition(), 1);
}

}  // namespace
}  // namespace porvik::test
