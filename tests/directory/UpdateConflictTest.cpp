// A change saved while another program changed or deleted the same listing, on every store:
// fields changed on one side merge, one field changed on both sides is a conflict that writes
// nothing until it is resolved, and a deleted listing can be saved anew or dropped.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "files/PorvikError.h"
#include "tests/support/StoreCases.h"

namespace porvik::test {
namespace {

using Changes = std::vector<std::pair<int, FieldValue>>;

// Leaves CITY and ZIP without a value. The merge cases rely on this to tell empty text written by
// one side from no value at all.
Listing Base() {
    return MakeListing({{FILENO, "1"}, {NAME, "Alpha"}, {CONTACT, "Ann"}});
}
Listing Other() {
    return MakeListing({{FILENO, "2"}, {NAME, "Beta"}});
}
// Takes the listing by value, so the caller's copy is untouched. Changes apply in order, and a
// field given twice keeps the last value.
Listing With(Listing l, const Changes& changes) {
    for (const auto& [pos, value] : changes) l[pos] = value;
    return l;
}

// Both cursors start on Base, the first listing. They are separate connections, so what one saves
// reaches the other through the database alone.
class UpdateConflict : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to stop by
        // itself before it uses db.
        if (IsSkipped()) return;
        db->Add({Base(), Other()});
        mine = db->Open();
        theirs = db->Open();
    }
    /// The window's order: this cursor shows the listing, the other program saves `others`,
    /// then this cursor saves `changes` over what it showed.
    void BothChange(const Changes& others, const Changes& changes) {
        // The read has to come before the other save, because the merge is judged against what
        // this cursor showed. A failed ASSERT leaves only this helper; no Update runs then, and
        // ConflictOf reports that as a missing conflict.
        ASSERT_EQ(mine->Current(), Base());
        Save(*theirs, others);
        mine->Edit();
        for (const auto& [pos, value] : changes) mine->SetField(pos, value);
        mine->Update();
    }
    static void Save(DirectoryCursor& c, const Changes& changes) {
        c.Edit();
        for (const auto& [pos, value] : changes) c.SetField(pos, value);
        c.Update();
    }
    /// The conflict the Update of `action` throws; fails when it throws none.
    std::string ConflictOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const PorvikError& e) {
            // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this
            // one returns the message.
            EXPECT_EQ(e.kind(), PorvikError::Kind::Conflict) << e.what();
            return e.what();
        }
        ADD_FAILURE() << "no conflict";
        return {};
    }

    std::unique_ptr<DirectoryCursor> mine, theirs;
};

// Either `conflicts` or `merged` counts, never both. With conflicts listed, the test ignores
// `merged`, and those rows leave it empty.
struct MergeCase {
    const char* name;
    Changes others;
    Changes changes;
    std::vector<FieldConflict> conflicts;  ///< none: the merge is written
    Listing merged;
};

// A FieldConflict reads position, their value, my value. In SameFieldDifferentValues both sides
// changed CONTACT, so {CONTACT, "Bob", "Cid"} is listed; CITY and NAME were each changed on one
// side and are not. The names become part of the test names, so they may hold only letters, digits
// and underscores.
const MergeCase kMergeCases[] = {
    {"DisjointFieldsMerge",
     {{CONTACT, "Bob"}},
     {{NAME, "Alpha Pizza"}},
     {},
     With(Base(), {{CONTACT, "Bob"}, {NAME, "Alpha Pizza"}})},
    {"SameValueOnBothSides",
     {{CONTACT, "Bob"}},
     {{CONTACT, "Bob"}},
     {},
     With(Base(), {{CONTACT, "Bob"}})},
    {"SameFieldDifferentValues",
     {{CONTACT, "Bob"}, {CITY, "Oslo"}},
     {{CONTACT, "Cid"}, {NAME, "Mine"}},
     {{CONTACT, "Bob", "Cid"}},
     {}},
    {"EmptyTextIsNotNoValue", {{CITY, ""}}, {{CITY, "Lima"}}, {{CITY, "", "Lima"}}, {}},
    {"TheirEmptyTextIsKept",
     {{CITY, ""}},
     {{NAME, "Mine"}},
     {},
     With(Base(), {{CITY, ""}, {NAME, "Mine"}})},
    {"TheyClearedTheField",
     {{CONTACT, std::nullopt}},
     {{CONTACT, "Dan"}},
     {{CONTACT, std::nullopt, "Dan"}},
     {}},
    {"BothClearedTheField",
     {{CONTACT, std::nullopt}},
     {{CONTACT, std::nullopt}, {ZIP, "0150"}},
     {},
     With(Base(), {{CONTACT, std::nullopt}, {ZIP, "0150"}})},
};

}  // namespace

// One table of cases, each on each store.
class UpdateMerge : public ::testing::TestWithParam<std::tuple<StoreKind, int>> {};

TEST_P(UpdateMerge, WritesTheMergeOrRefusesTheConflict) {
    const auto [kind, at] = GetParam();
    const MergeCase& m = kMergeCases[at];
    // This suite does not derive from StoreTest, so it checks for the server itself, before a
    // database is made.
    if (kind == StoreKind::Server && TestServerSocket().empty())
        GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST) was started";
    SCOPED_TRACE(m.name);
    FreshDatabase db(kind);
    db.Add({Base(), Other()});
    auto mine = db.Open();
    auto theirs = db.Open();
    ASSERT_EQ(mine->Current(), Base());  // shown, then changed elsewhere
    theirs->Edit();
    for (const auto& [pos, value] : m.others) theirs->SetField(pos, value);
    theirs->Update();
    // What the table must still hold if the Update is refused: their save alone, with none of this
    // cursor's fields.
    const Listing stored = With(Base(), m.others);

    mine->Edit();
    for (const auto& [pos, value] : m.changes) mine->SetField(pos, value);
    if (m.conflicts.empty()) {
        mine->Update();
        EXPECT_EQ(mine->GetEditMode(), DirectoryCursor::EditMode::None);
        EXPECT_EQ(mine->Current(), m.merged);
        EXPECT_EQ(db.All(), (std::vector<Listing>{m.merged, Other()}));
        return;
    }
    try {
        mine->Update();
        // Records the failure without leaving the test, so the checks below still run and show
        // what was written.
        ADD_FAILURE() << "the conflict was written";
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Conflict);
        EXPECT_NE(std::string(e.what()).find(FieldName(m.conflicts[0].pos)), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(mine->Conflict().gone);
    EXPECT_EQ(mine->Conflict().fields, m.conflicts);
    EXPECT_EQ(db.All(), (std::vector<Listing>{stored, Other()}));        // nothing written
    EXPECT_EQ(mine->GetEditMode(), DirectoryCursor::EditMode::Editing);  // still pending
    // The pending edit lies over the values first shown, not over theirs. In
    // SameFieldDifferentValues that is CONTACT "Cid" and NAME "Mine", with CITY still without a
    // value although "Oslo" is stored.
    EXPECT_EQ(mine->Current(), With(Base(), m.changes));
}

// Two stores times seven cases give 14 tests. The range ends at the size of the table, so a new
// row is run without a change here.
INSTANTIATE_TEST_SUITE_P(Stores, UpdateMerge,
                         ::testing::Combine(::testing::Values(StoreKind::File, StoreKind::Server),
                                            ::testing::Range(0, int(std::size(kMergeCases)))),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == StoreKind::File
                                                    ? "File_"
                                                    : "Server_") +
                                    kMergeCases[std::get<1>(info.param)].name;
                         });

// --- resolving a conflict ---

TEST_P(UpdateConflict, KeepMineWritesMineAndKeepsTheirOtherFields) {
    EXPECT_NE(
        ConflictOf([&] {
            BothChange({{CONTACT, "Bob"}, {CITY, "Oslo"}}, {{CONTACT, "Cid"}, {NAME, "Mine"}});
        }).find("CONTACT"),
        std::string::npos);
    // Settles only the field in conflict: CONTACT becomes "Cid" over "Bob". CITY "Oslo" stays,
    // since this side never changed it.
    mine->KeepMine();
    const Listing saved = With(Base(), {{CONTACT, "Cid"}, {NAME, "Mine"}, {CITY, "Oslo"}});
    EXPECT_EQ(mine->GetEditMode(), DirectoryCursor::EditMode::None);
    EXPECT_FALSE(mine->Conflict().Any());
    EXPECT_EQ(mine->Current(), saved);
    EXPECT_EQ(db->All(), (std::vector<Listing>{saved, Other()}));
}

TEST_P(UpdateConflict, TakeTheirsDropsMineOfThoseFieldsAndSavesTheRest) {
    ConflictOf([&] {
        BothChange({{CONTACT, "Bob"}, {CITY, "Oslo"}}, {{CONTACT, "Cid"}, {NAME, "Mine"}});
    });
    // The reverse choice for CONTACT, which becomes "Bob". NAME "Mine" was not in conflict, so it
    // is still saved by the same call.
    mine->TakeTheirs();
    const Listing saved = With(Base(), {{CONTACT, "Bob"}, {NAME, "Mine"}, {CITY, "Oslo"}});
    EXPECT_EQ(mine->Current(), saved);
    EXPECT_EQ(db->All(), (std::vector<Listing>{saved, Other()}));
}

TEST_P(UpdateConflict, CancelKeepsEditingAndTheNextUpdateAsksAgain) {
    ConflictOf([&] { BothChange({{CONTACT, "Bob"}}, {{CONTACT, "Cid"}}); });
    // Cancel: nothing is done; the operator edits on and presses Update once more.
    mine->SetField(NAME, "Typed after");
    // The refused edit is still pending, so Update compares again and finds the same clash. NAME
    // joins the edit but not the conflict, as only this side changed it.
    ConflictOf([&] { mine->Update(); });
    EXPECT_EQ(mine->Conflict().fields, (std::vector<FieldConflict>{{CONTACT, "Bob", "Cid"}}));
    EXPECT_EQ(db->All(), (std::vector<Listing>{With(Base(), {{CONTACT, "Bob"}}), Other()}));
    mine->CancelUpdate();  // and discarded at last: nothing of it stays
    EXPECT_FALSE(mine->Conflict().Any());
    EXPECT_EQ(db->All(), (std::vector<Listing>{With(Base(), {{CONTACT, "Bob"}}), Other()}));
}

TEST_P(UpdateConflict, ChangedOnceMoreWhileTheDialogWasOpenIsAConflictAgain) {
    ConflictOf([&] { BothChange({{CONTACT, "Bob"}}, {{CONTACT, "Cid"}}); });
    Save(*theirs, {{CONTACT, "Eve"}, {CITY, "Rome"}});
    // KeepMine answers for the value the conflict reported, "Bob". The table now holds "Eve",
    // which nobody was asked about, so overwriting it must be refused. The second call has "Eve"
    // as the reported value and goes through, with CITY "Rome" merged in.
    ConflictOf([&] { mine->KeepMine(); });
    EXPECT_EQ(mine->Conflict().fields, (std::vector<FieldConflict>{{CONTACT, "Eve", "Cid"}}));
    mine->KeepMine();
    EXPECT_EQ(db->All().at(0), With(Base(), {{CONTACT, "Cid"}, {CITY, "Rome"}}));
}

TEST_P(UpdateConflict, ResolutionsWithoutAConflictAreRefused) {
    mine->Edit();
    mine->SetField(NAME, "Mine");
    for (auto action :
         {&DirectoryCursor::KeepMine, &DirectoryCursor::TakeTheirs, &DirectoryCursor::SaveAsNew}) {
        try {
            ((*mine).*action)();
            ADD_FAILURE() << "a resolution ran without a conflict";
        } catch (const PorvikError& e) {
            // Kind::Data rather than Conflict, so a caller can tell a misplaced call from a clash
            // that needs an answer.
            EXPECT_EQ(e.kind(), PorvikError::Kind::Data);
        }
    }
    EXPECT_EQ(db->All().at(0), Base());
}

// --- deleted meanwhile ---

TEST_P(UpdateConflict, DeletedMeanwhileCanBeSavedAsANewListing) {
    ASSERT_EQ(mine->Current(), Base());
    theirs->Delete();
    mine->Edit();
    mine->SetField(CONTACT, "Cid");
    EXPECT_EQ(ConflictOf([&] { mine->Update(); }),
              "The listing no longer exists; another program deleted it.");
    EXPECT_TRUE(mine->Conflict().gone);
    EXPECT_EQ(db->All(), (std::vector<Listing>{Other()}));
    // Writes the whole listing as shown plus the edit, not just the changed field: FILENO "1" and
    // NAME "Alpha" come back with CONTACT "Cid". It goes last, after Beta.
    mine->SaveAsNew();
    const Listing saved = With(Base(), {{CONTACT, "Cid"}});
    EXPECT_EQ(db->All(), (std::vector<Listing>{Other(), saved}));
    // Saving anew is followed by an explicit move through LastModified. Positions count from 0:
    // the gone listing, Beta, then the new one at 2.
    mine->SetBookmark(mine->LastModified());
    EXPECT_EQ(mine->Current(), saved);
    EXPECT_EQ(mine->AbsolutePosition(), 2);  // the gone one is still listed until Refresh
}

TEST_P(UpdateConflict, DeletedMeanwhileDiscardedWritesNothing) {
    ASSERT_EQ(mine->Current(), Base());
    theirs->Delete();
    mine->Edit();
    mine->SetField(CONTACT, "Cid");
    ConflictOf([&] { mine->Update(); });
    mine->CancelUpdate();
    EXPECT_EQ(db->All(), (std::vector<Listing>{Other()}));
    // The deleted copy has CONTACT "Ann"; the discarded "Cid" never reached it.
    EXPECT_EQ(theirs->DeletedListings().at(0).listing, Base());  // kept as it was deleted
}

TEST_P(UpdateConflict, LastListingDeletedAndAnotherAddedMeanwhileIsDeletedNotMerged) {
    // The file gives the next listing the row id of a deleted last one unless told otherwise.
    mine->MoveLast();
    ASSERT_EQ(mine->Current(), Other());
    theirs->MoveLast();
    theirs->Delete();
    const Listing gamma = MakeListing({{FILENO, "3"}, {NAME, "Gamma"}});
    theirs->AddNew();
    // Sets every field, those without a value too, so the stored listing can be compared with
    // gamma as a whole.
    for (int i = 0; i < kFieldCount; ++i) theirs->SetField(i, gamma[i]);
    theirs->Update();

    mine->Edit();
    mine->SetField(CITY, "Rome");
    // Were the listing found by row id alone, a reused id would lead to Gamma, and CITY "Rome"
    // would be merged into the wrong listing.
    EXPECT_EQ(ConflictOf([&] { mine->Update(); }),
              "The listing no longer exists; another program deleted it.");
    EXPECT_TRUE(mine->Conflict().gone);
    EXPECT_EQ(db->All(), (std::vector<Listing>{Base(), gamma}));  // Gamma untouched
    mine->SaveAsNew();
    EXPECT_EQ(db->All(), (std::vector<Listing>{Base(), gamma, With(Other(), {{CITY, "Rome"}})}));
}

PORVIK_ON_EVERY_STORE(UpdateConflict);

}  // namespace porvik::test
