// copy-to and history: listings and deleted listings copied between the stores in every
// direction and back unchanged, the refusals, all or nothing; the history of a listing.
#include <gtest/gtest.h>

#include "files/PorvikError.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/StoreCases.h"
#include "tools/CopyListings.h"
#include "tools/ListingHistory.h"

namespace porvik::test {
namespace {

// Test data the later checks count on: there are three listings, and the last one is named Gamma,
// which the trigger in the all-or-nothing test looks for. The second holds what a copy could
// easily alter: an empty FILENO that must not turn Null, a UTF-8 letter, and a CR LF and a tab
// inside a value.
std::vector<Listing> Sample() {
    Listing odd;
    odd[FILENO] = "";
    odd[NAME] = "Caf\xc3\xa9";
    odd[Description] = "one\r\ntwo\tthree";
    return {MakeListing({{FILENO, "1"}, {NAME, "Alpha"}}), odd,
            MakeListing({{FILENO, "3"}, {NAME, "Gamma"}, {CITY, "Oslo"}})};
}

/// The deleted listings without their entry numbers (which each database counts itself).
std::vector<std::tuple<std::string, std::int64_t, Listing>> Kept(const FreshDatabase& db) {
    // The tuples keep the time of deletion and the row, so comparing two databases also shows
    // whether a copy stamped its own time on the deleted listings.
    std::vector<std::tuple<std::string, std::int64_t, Listing>> kept;
    for (const DeletedListing& d : db.Open()->DeletedListings())
        kept.emplace_back(d.deletedAt, d.listingRow, d.listing);
    return kept;
}

struct Direction {
    const char* name;
    StoreKind from, to;
};

class CopyTo : public ::testing::TestWithParam<Direction> {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. One server side is enough to need the
        // socket, so without a server just FileToFile runs.
        if ((GetParam().from == StoreKind::Server || GetParam().to == StoreKind::Server) &&
            TestServerSocket().empty())
            GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST) was started";
    }
    RecordingOperator op;
};

TEST_P(CopyTo, CopiesListingsAndDeletedOnesThereAndBackUnchanged) {
    // The third database is of the same kind as the first, so the way back ends where the listings
    // came from.
    FreshDatabase source(GetParam().from), middle(GetParam().to), back(GetParam().from);
    source.Add(Sample());
    source.Add({MakeListing({{NAME, "Gone"}})});
    {
        // Gone was added after the three samples, so MoveLast lands on it and the samples stay.
        // The block ends the cursor before the copy opens the source again.
        auto c = source.Open();
        c->MoveLast();
        c->Delete();
    }
    const CopySummary there = CopyListings(*source.Open(), middle.name(), false, op);
    EXPECT_EQ(there.listings, 3);
    EXPECT_EQ(there.deleted, 1);
    // Compared with the literal sample, not with the source, so a fault that changed both alike
    // would still show.
    EXPECT_EQ(middle.All(), Sample());
    EXPECT_EQ(Kept(middle), Kept(source));
    CopyListings(*middle.Open(), back.name(), false, op);
    EXPECT_EQ(back.All(), source.All());
    EXPECT_EQ(Kept(back), Kept(source));
}

TEST_P(CopyTo, RefusesADestinationWithListingsUnlessAppending) {
    FreshDatabase source(GetParam().from), target(GetParam().to);
    source.Add(Sample());
    target.Add({MakeListing({{NAME, "Already there"}})});
    try {
        CopyListings(*source.Open(), target.name(), false, op);
        // Reached when nothing was thrown. It records the failure and lets the test go on to the
        // checks below.
        ADD_FAILURE() << "copied over listings";
    } catch (const PorvikError& e) {
        EXPECT_NE(std::string(e.what()).find("already holds 1 listing;"), std::string::npos)
            << e.what();
    }
    // The refusal must come before anything is written.
    EXPECT_EQ(target.All().size(), 1u);
    const CopySummary s = CopyListings(*source.Open(), target.name(), true, op);
    // The count from before the copy. Appended listings go after those already there, in the order
    // of the source.
    EXPECT_EQ(s.before, 1);
    std::vector<Listing> expected = {MakeListing({{NAME, "Already there"}})};
    for (const Listing& l : Sample()) expected.push_back(l);
    EXPECT_EQ(target.All(), expected);
}

// The direction's name becomes the end of the test's name, so it has to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Directions, CopyTo,
    ::testing::Values(Direction{"FileToServer", StoreKind::File, StoreKind::Server},
                      Direction{"ServerToFile", StoreKind::Server, StoreKind::File},
                      Direction{"FileToFile", StoreKind::File, StoreKind::File},
                      Direction{"ServerToServer", StoreKind::Server, StoreKind::Server}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyToServer, IsAllOrNothing) {
    if (TestServerSocket().empty()) GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST)";
    FreshDatabase source(StoreKind::File), target(StoreKind::Server);
    source.Add(Sample());
    // Opening comes first because the trigger is created on the table porvik, which must exist by
    // then.
    target.Open();  // its tables, then a rule that refuses the last listing
    // RAISE without a level is an exception in PL/pgSQL. Alpha and the second listing pass and
    // Gamma fails, so a copy that committed as it went would leave two listings behind.
    ASSERT_TRUE(ServerSql(target.serverDb(),
                          "CREATE FUNCTION no_gamma() RETURNS trigger LANGUAGE plpgsql AS "
                          "\\$\\$ BEGIN IF NEW.\\\"NAME\\\" = 'Gamma' THEN RAISE 'no Gamma'; END "
                          "IF; RETURN NEW; END \\$\\$; CREATE TRIGGER no_gamma BEFORE INSERT ON "
                          "porvik FOR EACH ROW EXECUTE FUNCTION no_gamma()"));
    RecordingOperator op;
    EXPECT_THROW(CopyListings(*source.Open(), target.name(), false, op), PorvikError);
    EXPECT_TRUE(target.All().empty());
}

TEST(CopyToItself, IsRefused) {
    FreshDatabase db(StoreKind::File);
    db.Add(Sample());
    RecordingOperator op;
    // Appending is asked for, so the refusal cannot be the one for a destination that already
    // holds listings.
    EXPECT_THROW(CopyListings(*db.Open(), db.name(), true, op), PorvikError);
    EXPECT_EQ(db.All(), Sample());
}

// --- history ---

TEST(ListingHistory, ServerListsEachChangeNewestFirst) {
    if (TestServerSocket().empty()) GTEST_SKIP() << "no test server (PORVIK_TEST_PGHOST)";
    FreshDatabase db(StoreKind::Server);
    db.Add({MakeListing({{NAME, "Alpha"}})});
    auto c = db.Open();
    c->Edit();
    c->SetField(NAME, "Alpha\x1b[2J");  // a terminal's control written out, never acting
    c->SetField(CITY, "Oslo");
    // Both fields are stored by one Update, so the history shows one update entry with two field
    // lines under it.
    c->Update();
    const std::vector<std::string> lines = ListingHistoryLines(*c);
    // Five lines: the update with NAME and CITY, then the insert with NAME. It is an ASSERT
    // because the checks below index up to lines[4].
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("  update"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("@"), std::string::npos) << lines[0];  // user@host of porvik
    EXPECT_EQ(lines[1], "    NAME: \"Alpha\" -> \"Alpha\\e[2J\"");
    EXPECT_EQ(lines[2], "    CITY: (no value) -> \"Oslo\"");
    EXPECT_NE(lines[3].find("  insert"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "    NAME: (no value) -> \"Alpha\"");
    // The times are compared as text. Equal ones are allowed, since both changes can fall within
    // the same moment.
    EXPECT_LE(lines[3].substr(0, 20), lines[0].substr(0, 20));  // times, newest first
}

TEST(ListingHistory, AFileKeepsNone) {
    FreshDatabase db(StoreKind::File);
    db.Add({MakeListing({{NAME, "Alpha"}})});
    // A file answers with a line that says so, not with an empty list or an error.
    const std::vector<std::string> lines = ListingHistoryLines(*db.Open());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("keeps no history"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace porvik::test
