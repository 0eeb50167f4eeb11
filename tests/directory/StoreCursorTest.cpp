// The cursor's behaviour on every store: values kept exactly, order and bookmarks, writes in a
// walk, the deleted listings, and what another connection added.
#include <gtest/gtest.h>

#include <vector>

#include "directory/TableWalk.h"
#include "files/PorvikError.h"
#include "tests/support/StoreCases.h"

namespace porvik::test {
namespace {

class StoreCursor : public StoreTest {};

/// Listings numbered 1..count in FILENO and NAME "Name i".
std::vector<Listing> Numbered(int count) {
    std::vector<Listing> all;
    for (int i = 1; i <= count; ++i)
        all.push_back(
            MakeListing({{FILENO, std::to_string(i)}, {NAME, "Name " + std::to_string(i)}}));
    return all;
}

TEST_P(StoreCursor, KeepsEveryValueExactly) {
    Listing odd;
    odd[FILENO] = "";                                        // empty text, not no value
    odd[NAME] = "Caf\xc3\xa9 \xc5\x81\xc3\xb3\x64\xc5\xba";  // letters outside ASCII
    odd[Description] = "line one\r\nline two\ttabbed \\ backslash";
    odd[Keywords] = std::string(70000, 'k');  // longer than any box
    odd[URL] = "'; DROP TABLE porvik; --";    // a value, never SQL
    db->Add({odd, Listing{}});
    EXPECT_EQ(db->All(), (std::vector<Listing>{odd, Listing{}}));
    auto c = db->Open();
    c->MoveLast();
    EXPECT_FALSE(c->Fields(FILENO).has_value());  // no value stays no value
}

TEST_P(StoreCursor, OrderBookmarksAndAddedListingsGoLast) {
    db->Add(Numbered(3));
    auto c = db->Open();
    c->MoveNext();
    const auto second = c->GetBookmark();
    c->AddNew();
    c->SetField(NAME, "Added");
    c->Update();
    EXPECT_EQ(c->Fields(NAME), "Name 2");  // back where AddNew left from
    c->MoveLast();
    EXPECT_EQ(c->Fields(NAME), "Added");
    EXPECT_EQ(c->RecordCount(), 4);
    c->SetBookmark(second);
    EXPECT_EQ(c->AbsolutePosition(), 1);
    EXPECT_EQ(c->Fields(NAME), "Name 2");
}

TEST_P(StoreCursor, WalkReadsEveryListingAndMayWriteOnTheWay) {
    const int count = 700;  // several blocks
    db->Add(Numbered(count));
    auto c = db->Open();
    {
        DirectoryCursor::WalkScope walk(*c);
        const std::int64_t n = BeginWholeTableWalk(*c);
        ASSERT_EQ(n, count);
        VisitEachListing(*c, n, [&](std::int64_t pass) {
            ASSERT_EQ(c->Fields(NAME), "Name " + std::to_string(pass));
            if (pass % 100 == 0) {  // a write inside the walk, which then goes on
                c->Edit();
                c->SetField(CITY, "Visited");
                c->Update();
            }
        });
    }
    const std::vector<Listing> all = db->All();
    ASSERT_EQ(all.size(), size_t(count));
    for (int i = 1; i <= count; ++i)
        EXPECT_EQ(all[i - 1][CITY], i % 100 == 0 ? FieldValue("Visited") : std::nullopt) << i;
}

// The settings the database keeps: none until written, a value replaced, kept for the next
// connection, any bytes as given, and a write inside a walk that then goes on.
TEST_P(StoreCursor, SettingsAreKeptAcrossConnectionsAndWritesInAWalk) {
    db->Add(Numbered(300));
    {
        auto c = db->Open();
        EXPECT_EQ(c->Setting("deploy.destination"), std::nullopt);
        DirectoryCursor::WalkScope walk(*c);
        const std::int64_t n = BeginWholeTableWalk(*c);
        VisitEachListing(*c, n, [&](std::int64_t pass) {
            ASSERT_EQ(c->Fields(NAME), "Name " + std::to_string(pass));
            if (pass == 150) c->SetSetting("deploy.destination", "host:/first");
        });
        c->SetSetting("deploy.destination", "user@host:/srv/www");
        c->SetSetting("odd", "it's; DROP TABLE porvik; --\n\xC3\xA9");
    }
    auto again = db->Open();
    EXPECT_EQ(again->Setting("deploy.destination"), "user@host:/srv/www");
    EXPECT_EQ(again->Setting("odd"), "it's; DROP TABLE porvik; --\n\xC3\xA9");
    EXPECT_EQ(again->Setting("deploy"), std::nullopt);
    EXPECT_EQ(again->RecordCount(), 300);
}

TEST_P(StoreCursor, DeletedListingsAreKeptNewestFirstAndComeBack) {
    db->Add(Numbered(3));
    auto c = db->Open();
    c->Delete();    // Name 1
    c->MoveNext();  // Name 2, which followed it
    c->MoveNext();
    c->Delete();  // Name 3
    const std::vector<DeletedListing> kept = c->DeletedListings();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].listing[NAME], "Name 3");
    EXPECT_EQ(kept[1].listing[NAME], "Name 1");
    EXPECT_EQ(kept[0].deletedAt.size(), std::string("2026-12-24T15:04:05.123Z").size());
    EXPECT_GE(kept[0].deletedAt, kept[1].deletedAt);
    c->RestoreDeleted({kept[1].entry});
    EXPECT_EQ(c->Fields(NAME), "Name 1");  // brought back last, and current
    EXPECT_EQ(c->AbsolutePosition(), 1);
    // One already brought back refuses the whole call.
    try {
        c->RestoreDeleted({kept[0].entry, kept[1].entry});
        ADD_FAILURE() << "a listing was brought back twice";
    } catch (const PorvikError&) {
    }
    EXPECT_EQ(c->DeletedListings().size(), 1u);
    std::vector<std::string> names;
    for (const Listing& l : db->All()) names.push_back(*l[NAME]);
    EXPECT_EQ(names, (std::vector<std::string>{"Name 2", "Name 1"}));
}

TEST_P(StoreCursor, AnotherConnectionsListingsAppearAfterRefresh) {
    db->Add(Numbered(2));
    auto mine = db->Open();
    db->Add({MakeListing({{NAME, "Theirs"}})});
    EXPECT_EQ(mine->RecordCount(), 2);
    mine->Refresh();
    EXPECT_EQ(mine->RecordCount(), 3);
    mine->MoveLast();
    EXPECT_EQ(mine->Fields(NAME), "Theirs");
}

PORVIK_ON_EVERY_STORE(StoreCursor);

}  // namespace
}  // namespace porvik::test
