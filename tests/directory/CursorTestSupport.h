// Test support for the cursor's tests: another program on the same file, the error of an
// action, the table's names, the fixture of named listings and an observer that records.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "files/PorvikError.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {

namespace fs = std::filesystem;

/// A second connection to the database, standing for another program.
class OtherProgram {
  public:
    explicit OtherProgram(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~OtherProgram() { sqlite3_close(db_); }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string message = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(sql + ": " + message);
        }
    }
    /// The first column of every row of `sql`; "<null>" for NULL.
    std::vector<std::string> Column(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.push_back(text ? std::string(text, sqlite3_column_bytes(stmt, 0)) : "<null>");
        }
        sqlite3_finalize(stmt);
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
};

/// The message of the PorvikError (Kind::Data) that `action` throws; fails when it throws none.
inline std::string DataError(const std::function<void()>& action) {
    try {
        action();
    } catch (const PorvikError& e) {
        EXPECT_EQ(e.kind(), PorvikError::Kind::Data) << e.what();
        return e.what();
    }
    ADD_FAILURE() << "no PorvikError thrown";
    return {};
}

/// The names of the listings in table order, read through a fresh cursor.
inline std::vector<std::string> NamesInTable(const fs::path& file) {
    DirectoryCursor c(file);
    std::vector<std::string> names;
    for (; c.HasCurrent(); c.MoveNext()) names.push_back(c.Fields(NAME).value_or("<none>"));
    return names;
}

/// A database of listings named A, B, C, ... (FILENO 1, 2, 3, ...).
class CursorTest : public ::testing::Test {
  protected:
    void Fill(int count) {
        std::vector<Listing> listings;
        for (int i = 0; i < count; ++i)
            listings.push_back(MakeListing(
                {{FILENO, std::to_string(i + 1)}, {NAME, std::string(1, char('A' + i))}}));
        AddListings(db, listings);
    }
    /// Name of the current listing, or "-" with none.
    static std::string Here(const DirectoryCursor& c) {
        return c.HasCurrent() ? c.Fields(NAME).value_or("<none>") : "-";
    }

    TempFolder dir;
    fs::path db = dir / "porvik.db";
};

/// Records the notifications with the position at the time.
class Recorder : public CursorObserver {
  public:
    void BeforeMove(DirectoryCursor& c) override {
        log += "before@" + std::to_string(c.AbsolutePosition()) + " ";
        if (onBefore) onBefore(c);
    }
    void AfterMove(DirectoryCursor& c) override {
        log += "after@" + std::to_string(c.AbsolutePosition()) + " ";
    }
    std::string log;
    std::function<void(DirectoryCursor&)> onBefore;
};

}  // namespace porvik::test
