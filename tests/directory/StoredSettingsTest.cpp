// Tests of the settings the database keeps: none and no table until the first write, kept across
// opens and replaced, one transaction of their own inside a walk, a table of the wrong shape
// refused.
#include "tests/directory/CursorTestSupport.h"

namespace porvik {
namespace {

using test::CursorTest;
using test::DataError;
using test::OtherProgram;

class SettingsTest : public CursorTest {
  protected:
    std::vector<std::string> Tables() {
        return OtherProgram(db).Column(
            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    }
};

TEST_F(SettingsTest, ReadingCreatesNothingAndTheFirstWriteMakesTheTable) {
    Fill(2);
    {
        DirectoryCursor c(db);
        EXPECT_EQ(c.Setting("site.base-url"), std::nullopt);
    }
    EXPECT_EQ(Tables(), (std::vector<std::string>{"porvik"}));
    {
        DirectoryCursor c(db);
        c.SetSetting("site.base-url", "https://example.org");
        c.SetSetting("site.theme", "modern");
        c.SetSetting("site.base-url", "https://example.net/city");  // replaces the first
        EXPECT_EQ(c.Setting("site.theme"), "modern");
        EXPECT_EQ(c.Setting("no.such"), std::nullopt);
    }
    EXPECT_EQ(Tables(), (std::vector<std::string>{"porvik", "porvik_settings"}));
    DirectoryCursor again(db);
    EXPECT_EQ(again.Setting("site.base-url"), "https://example.net/city");
    EXPECT_EQ(again.RecordCount(), 2);  // the listings are untouched
    EXPECT_EQ(OtherProgram(db).Column("SELECT count(*) FROM porvik_settings"),
              (std::vector<std::string>{"2"}));
}

TEST_F(SettingsTest, AValueIsKeptAsGivenWhateverItHolds) {
    DirectoryCursor c(db);
    const std::string odd = "it's; DROP TABLE porvik; --\n\xC3\xA9";
    c.SetSetting("x'y", odd);
    EXPECT_EQ(c.Setting("x'y"), odd);
    EXPECT_EQ(c.Setting("x"), std::nullopt);
    c.SetSetting("empty", "");
    EXPECT_EQ(c.Setting("empty"), "");
}

TEST_F(SettingsTest, AWriteInsideAWalkEndsItsReadAndTheWalkGoesOn) {
    Fill(3);
    DirectoryCursor c(db);
    DirectoryCursor::WalkScope walk(c);
    c.MoveFirst();
    c.MoveNext();
    c.SetSetting("site.theme", "modern");
    // Another program can write now: the walk holds no read transaction any more.
    OtherProgram(db).Exec("UPDATE porvik SET NAME = 'changed' WHERE FILENO = '3'");
    c.MoveNext();
    EXPECT_EQ(Here(c), "changed");
    EXPECT_EQ(c.Setting("site.theme"), "modern");
}

TEST_F(SettingsTest, ATableOfTheWrongShapeIsRefusedAndLeftAlone) {
    const struct {
        const char* create;
        const char* says;
    } cases[] = {
        {"CREATE TABLE porvik_settings (name TEXT)", "lacks the column value"},
        {"CREATE VIEW porvik_settings AS SELECT 1 AS name, 2 AS value", "is not a plain table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        std::filesystem::remove(db);
        Fill(1);
        OtherProgram(db).Exec(c.create);
        DirectoryCursor cursor(db);
        EXPECT_NE(DataError([&] { cursor.Setting("a"); }).find(c.says), std::string::npos);
        EXPECT_NE(DataError([&] { cursor.SetSetting("a", "b"); }).find(c.says), std::string::npos);
        EXPECT_EQ(cursor.RecordCount(), 1);
    }
}

}  // namespace
}  // namespace porvik
