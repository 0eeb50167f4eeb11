// Test support for the record tools: a table of listings in a fresh database, and shorthands
// for the fields the searches and wizards look at.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "tests/support/RecordingOperator.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {

/// No value in the field (the database's NULL).
inline const FieldValue kNull = std::nullopt;

/// Records, at each message, whether another program could write to the table just then.
class WriteProbingOperator : public RecordingOperator {
  public:
    explicit WriteProbingOperator(std::filesystem::path database)
        : database_(std::move(database)) {}
    void ShowMessage(const std::string& text) override {
        RecordingOperator::ShowMessage(text);
        sqlite3* db = nullptr;
        sqlite3_open(database_.c_str(), &db);  // no busy timeout: a held read refuses at once
        writable.push_back(sqlite3_exec(db, "UPDATE porvik SET CITY = 'x'", nullptr, nullptr,
                                        nullptr) == SQLITE_OK);
        sqlite3_close(db);
    }
    std::vector<bool> writable;

  private:
    std::filesystem::path database_;
};

/// A database holding the given listings, the cursor over it and a scripted operator.
class ToolsTest : public testing::Test {
  protected:
    std::filesystem::path Database() const { return folder_ / "porvik.db"; }

    /// Writes `listings` to a fresh database and opens the cursor (on the first listing).
    DirectoryCursor& Open(const std::vector<Listing>& listings) {
        AddListings(Database(), listings);
        cursor_ = std::make_unique<DirectoryCursor>(Database());
        return *cursor_;
    }
    /// Listings that differ only in one field, one listing per value.
    DirectoryCursor& OpenWith(int field, const std::vector<FieldValue>& values) {
        std::vector<Listing> listings(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) listings[i][field] = values[i];
        return Open(listings);
    }
    /// Makes the listing at 0-based `pos` current.
    void StandOn(std::int64_t pos) {
        cursor_->MoveFirst();
        cursor_->Move(pos);
    }
    /// Field `field` of every listing, in the table's order, read through a fresh cursor.
    std::vector<FieldValue> Column(int field) const {
        DirectoryCursor reader(Database());
        std::vector<FieldValue> values;
        for (std::int64_t i = 0, n = reader.RecordCount(); i < n; ++i) {
            values.push_back(reader.Fields(field));
            reader.MoveNext();
        }
        return values;
    }

    TempFolder folder_;
    std::unique_ptr<DirectoryCursor> cursor_;
    RecordingOperator op_;
};

}  // namespace porvik::test
