// DirectoryCursor's inner parts, shared by the cursor, its read-ahead of row blocks and its
// schema checks: the prepared statement and the cursor's state.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "directory/DirectoryCursor.h"
#include "files/PorvikError.h"

namespace porvik {

namespace cursor_impl {

/// Most listings one read-ahead block of a walk holds. After a write the blocks start again at
/// one listing and double, so a walk that writes most listings reads little it throws away.
inline constexpr std::int64_t kBlockRows = 256;

[[noreturn]] inline void Refuse(const std::string& message, const std::string& where = {}) {
    throw PorvikError(PorvikError::Kind::Data, message, where);
}

inline const char* const kNoCurrent = "No current listing.";
inline const char* const kEmptyTable = "The table is empty.";
inline const char* const kGone = "The listing no longer exists; another program deleted it.";

/// The 21 column names, quoted, each followed by `suffix`, joined by ", ".
std::string ColumnList(const char* suffix = "");
/// The statement that makes the table porvik, its 21 columns TEXT, when it is missing.
std::string CreateListingTableSql();
/// `text` in lower case (ASCII letters only): SQLite column names ignore letter case.
std::string Lower(std::string text);
/// Refuses the database file `name` open in `db` unless its table porvik has the 21 columns (in
/// any letter case): not a database, unreadable, no table, or the missing columns named.
void CheckListingTable(sqlite3* db, const std::string& name);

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

    [[noreturn]] void Fail() const { Refuse(Message(), sql_); }

    /// The readable sentence for the connection's last error.
    std::string Message() const {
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

}  // namespace cursor_impl

struct DirectoryCursor::Impl {
    std::filesystem::path path;
    sqlite3* db = nullptr;
    cursor_impl::Statement selectRow, insertRow, updateRow, deleteRow, begin, commit, rollback;
    cursor_impl::Statement selectBlock, beginRead;

    /// Row ids of the listings in the cursor's order (ascending rowid).
    std::vector<Bookmark> rows;
    /// Position in `rows`: -1 before the first listing, rows.size() past the end. After Delete
    /// it is the position of the listing that followed the deleted one, and `deleted` is set.
    std::int64_t index = -1;
    bool deleted = false;

    EditMode mode = EditMode::None;
    Listing pending;               ///< the listing being added or changed
    std::int64_t savedIndex = -1;  ///< where AddNew left from
    bool savedDeleted = false;

    /// The current row as last read; `cachedRow` 0 when nothing is cached.
    Listing cached;
    Bookmark cachedRow = 0;
    bool cachedGone = false;

    Bookmark lastModified = 0;
    bool hasLastModified = false;

    CursorObserver* observer = nullptr;
    bool notifying = false;

    /// Open WalkScopes; while above 0 the listings are read ahead in blocks.
    int walkDepth = 0;
    /// The walk's read transaction is open (it begins with the first block).
    bool readOpen = false;
    /// Listings read ahead: `blockUsed` rows of ascending row id, `blockIds[k]` that of
    /// `block[k]`. The block tells about every row id from `blockFrom` to `blockTo`: one in that
    /// range that it lacks is not in the table. Storage is kept for the next block.
    std::vector<Listing> block;
    std::vector<Bookmark> blockIds;
    std::size_t blockUsed = 0;
    Bookmark aheadRow = 0;  ///< row id of block[aheadAt], the one last looked up; 0: none
    std::size_t aheadAt = 0;
    Bookmark blockFrom = 1, blockTo = 0;
    std::int64_t blockSize = cursor_impl::kBlockRows;  ///< rows the next block asks for

    ~Impl() {
        // Statements go before the connection.
        selectBlock = {};
        beginRead = {};
        selectRow = {};
        insertRow = {};
        updateRow = {};
        deleteRow = {};
        begin = {};
        commit = {};
        rollback = {};
        sqlite3_close_v2(db);
    }

    std::int64_t Count() const { return static_cast<std::int64_t>(rows.size()); }
    bool OnListing() const {
        return mode != EditMode::Adding && !deleted && index >= 0 && index < Count();
    }

    void Open();
    void CheckTable();
    void CreateTable();
    void LoadRows();

    const Listing& Read();
    const Listing* ReadAhead(Bookmark id);
    void FillBlock(Bookmark from);
    void DropBlock() {
        aheadRow = 0;
        blockUsed = 0;
        blockFrom = 1;
        blockTo = 0;
    }
    void EndRead() noexcept;
    /// Rolls back the open transaction, if there is one (a failed write or commit).
    void RollBack() noexcept {
        if (sqlite3_get_autocommit(db)) return;
        rollback.Reset();
        sqlite3_step(rollback.get());
        rollback.Reset();
    }
    /// Before a write or Refresh inside a walk: ends the read transaction (a write then takes
    /// its own, and other programs get their turn) and drops what was read ahead.
    void SuspendWalk(std::int64_t nextBlockSize) {
        if (walkDepth == 0) return;
        EndRead();
        DropBlock();
        blockSize = nextBlockSize;
    }
    void Exec(cursor_impl::Statement& s) {
        s.Reset();
        s.Step();
    }
    template <class Body>
    void InTransaction(Body&& body);

    void Notify(void (CursorObserver::*event)(DirectoryCursor&), DirectoryCursor& self);
    void NotifyBefore(DirectoryCursor& self) { Notify(&CursorObserver::BeforeMove, self); }
    void NotifyAfter(DirectoryCursor& self) { Notify(&CursorObserver::AfterMove, self); }
    void DropPending();
    void Place(std::int64_t newIndex);
};

}  // namespace porvik
