// The SQLite file's inner parts, shared by its store, the deleted listings, the settings and the
// appender: the prepared statement, the checks and making of the table porvik, and the shape
// check of a side table made on first write.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "directory/CursorImpl.h"

namespace porvik::cursor_impl {

/// How long a connection waits for another program's lock on the file before it gives up:
/// the cursor's and the imports' alike.
inline constexpr int kBusyTimeoutMs = 5000;

/// The statement that makes the table porvik, its 21 columns TEXT, when it is missing.
std::string CreateListingTableSql();
/// Refuses the database file `name` open in `db` unless its table porvik has the 21 columns (in
/// any letter case): not a database, unreadable, no table, or the missing columns named.
void CheckListingTable(sqlite3* db, const std::string& name);
/// Makes the empty table porvik in the database file `name` open in `db`.
void CreateListingTable(sqlite3* db, const std::string& name);

class Statement;

/// The column names (lower case) of the side table `table` of the database file `file`, or no
/// value while the table is not there yet (it is made by its first write). Refuses, with the
/// message `start` + what is wrong + `end`, a `table` that is a view or a virtual table.
std::optional<std::vector<std::string>> SideTableColumns(sqlite3* db, const std::string& file,
                                                         const std::string& table,
                                                         const std::string& start,
                                                         const std::string& end);

/// Owns one prepared statement; reset before every use.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, std::string sql) : db_(db), sql_(std::move(sql)) {
        if (sqlite3_prepare_v2(db_, sql_.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& o) noexcept { *this = std::move(o); }
    Statement& operator=(Statement&& o) noexcept {
        std::swap(db_, o.db_);
        std::swap(stmt_, o.stmt_);
        std::swap(sql_, o.sql_);
        return *this;
    }

    sqlite3_stmt* get() const { return stmt_; }
    const std::string& sql() const { return sql_; }

    /// Resets the statement (every use binds all its parameters anew). A reset statement holds
    /// no lock on the file, so other programs can write between two moves.
    void Reset() { sqlite3_reset(stmt_); }
    void Bind(int index, std::int64_t v) { Check(sqlite3_bind_int64(stmt_, index, v)); }
    void Bind(int index, const FieldValue& v) {
        if (!v)
            Check(sqlite3_bind_null(stmt_, index));
        else
            Check(sqlite3_bind_text(stmt_, index, v->data(), static_cast<int>(v->size()),
                                    SQLITE_TRANSIENT));
    }
    /// One step: true for a row, false when done; throws on an error.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        const std::string message = Message();
        sqlite3_reset(stmt_);  // gives up any lock the failed step held
        Refuse(message, sql_);
    }
    /// Column `i` of the row into `out` (NULL stays no value); reuses the string's storage.
    void ColumnInto(int i, FieldValue& out) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        if (!text && sqlite3_column_type(stmt_, i) == SQLITE_NULL) {
            out.reset();
            return;
        }
        if (!out) out.emplace();
        if (text)
            out->assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
        else
            out->clear();  // a zero-length blob
    }

    /// Column `i` of the row as text (NULL reads as empty).
    std::string Text(int i) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i)))
                    : std::string();
    }

    [[noreturn]] void Fail() const { Refuse(Message(), sql_); }

    /// The readable sentence for the connection's last error.
    std::string Message() const {
        // SQLite calls a file deleted or renamed while open "readonly"; the operator is told
        // what happened, since changes made now would go nowhere.
        if (sqlite3_extended_errcode(db_) == SQLITE_READONLY_DBMOVED)
            return "The database failed: its file was deleted or moved while it was open, so "
                   "nothing can be saved to it.";
        std::string message = "The database failed: ";
        message += sqlite3_errmsg(db_);
        message += '.';
        return message;
    }

  private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) Fail();
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

}  // namespace porvik::cursor_impl
