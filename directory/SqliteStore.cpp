// SqliteStore: the listing store over an SQLite file. Reads outside a walk use one prepared
// statement each and hold no lock; a walk's blocks come from one read transaction; every write
// is one BEGIN IMMEDIATE transaction, in which Update compares the 21 values as read.
#include "directory/SqliteStore.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "directory/DeletedListings.h"
#include "directory/SqliteParts.h"
#include "directory/StoredSettings.h"
#include "files/PorvikError.h"

namespace porvik {

namespace fs = std::filesystem;

using cursor_impl::ColumnList;
using cursor_impl::kBusyTimeoutMs;
using cursor_impl::Refuse;
using cursor_impl::Statement;

namespace {

class SqliteStore final : public ListingStore {
  public:
    explicit SqliteStore(const fs::path& file) : path_(file), name_(file.string()) {
        try {
            Open();
        } catch (...) {
            Close();  // a refused file leaves no connection behind
            throw;
        }
    }
    ~SqliteStore() override { Close(); }

    const std::string& Name() const override { return name_; }
    const fs::path& File() const override { return path_; }
    bool IsServer() const override { return false; }

    std::vector<RowId> RowIds() override {
        Statement s(db_, "SELECT rowid FROM porvik ORDER BY rowid");
        std::vector<RowId> ids;
        while (s.Step()) ids.push_back(sqlite3_column_int64(s.get(), 0));
        return ids;
    }

    bool ReadRow(RowId id, StoredRow& out) override {
        Statement& s = selectRow_;
        s.Reset();
        s.Bind(1, id);
        const bool found = s.Step();
        if (found)
            for (int i = 0; i < kFieldCount; ++i) s.ColumnInto(i, out.listing[i]);
        s.Reset();
        out.version = 0;
        return found;
    }

    std::size_t ReadBlock(RowId from, std::size_t max, std::vector<RowId>& ids,
                          std::vector<StoredRow>& rows) override {
        if (!readOpen_ && sqlite3_get_autocommit(db_)) {
            Exec(beginRead_);  // deferred: the snapshot starts with the first row read
            readOpen_ = true;
        }
        Statement& s = selectBlock_;
        s.Reset();
        s.Bind(1, from);
        s.Bind(2, static_cast<std::int64_t>(max));
        std::size_t n = 0;
        while (n < max && s.Step()) {
            ids[n] = sqlite3_column_int64(s.get(), 0);
            for (int i = 0; i < kFieldCount; ++i) s.ColumnInto(i + 1, rows[n].listing[i]);
            rows[n].version = 0;
            ++n;
        }
        s.Reset();
        return n;
    }

    void EndSnapshot() noexcept override {
        if (!readOpen_) return;
        readOpen_ = false;
        if (sqlite3_get_autocommit(db_)) return;
        commit_.Reset();
        const int rc = sqlite3_step(commit_.get());
        commit_.Reset();
        if (rc != SQLITE_DONE) RollBack();
    }

    RowId Insert(const Listing& listing, std::int64_t& version) override {
        RowId id = 0;
        InTransaction([&] {
            insertRow_.Reset();
            const std::optional<RowId> next = deleted::NextRowId(db_);
            if (next)
                insertRow_.Bind(1, *next);
            else
                insertRow_.Bind(1, FieldValue());  // NULL: SQLite's own choice
            for (int i = 0; i < kFieldCount; ++i) insertRow_.Bind(i + 2, listing[i]);
            insertRow_.Step();
            id = sqlite3_last_insert_rowid(db_);
        });
        insertRow_.Reset();
        version = 0;
        return id;
    }

    UpdateOutcome UpdateIfUnchanged(RowId id, const StoredRow& asRead, const Listing& values,
                                    StoredRow& now) override {
        UpdateOutcome outcome = UpdateOutcome::Written;
        InTransaction([&] {
            // Read again inside the write lock: the 21 values must still be those read
            // (std::optional compares a NULL apart from an empty text).
            if (!ReadRow(id, now)) {
                outcome = UpdateOutcome::Gone;
                return;
            }
            if (now.listing != asRead.listing) {
                // The row id of a deleted last listing is given to the next one added by a
                // program that does not avoid it: the listing read, kept by a Delete, is gone,
                // and the row there now is another listing.
                if (deleted::KeptAs(db_, id, asRead.listing)) {
                    outcome = UpdateOutcome::Gone;
                    return;
                }
                outcome = UpdateOutcome::Changed;
                return;
            }
            updateRow_.Reset();
            for (int i = 0; i < kFieldCount; ++i) updateRow_.Bind(i + 1, values[i]);
            updateRow_.Bind(kFieldCount + 1, id);
            updateRow_.Step();
            updateRow_.Reset();
            now.listing = values;
        });
        return outcome;
    }

    std::int64_t Delete(RowId id) override {
        std::int64_t entry = 0;
        InTransaction([&] {
            // Kept first, in the same transaction: the listing is never gone without a way back.
            deleted::CreateTable(db_, name_);
            if (!deleted::Keep(db_, id)) Refuse(cursor_impl::kGone, deleteRow_.sql());
            entry = sqlite3_last_insert_rowid(db_);
            deleteRow_.Reset();
            deleteRow_.Bind(1, id);
            deleteRow_.Step();
            deleteRow_.Reset();
            if (sqlite3_changes(db_) == 0) Refuse(cursor_impl::kGone, deleteRow_.sql());
        });
        return entry;
    }

    std::vector<DeletedListing> DeletedListings() override { return deleted::ReadAll(db_, name_); }

    std::vector<RowId> RestoreDeleted(const std::vector<std::int64_t>& entries) override {
        std::vector<RowId> back;
        InTransaction([&] {
            if (!deleted::CheckTable(db_, name_))
                Refuse("No deleted listings are kept in " + name_ + ".", name_);
            for (const std::int64_t entry : entries) back.push_back(deleted::Restore(db_, entry));
        });
        return back;
    }

    std::optional<std::string> Setting(const std::string& name) override {
        return settings::Read(db_, name_, name);
    }
    void SetSetting(const std::string& name, const std::string& value) override {
        InTransaction([&] { settings::Write(db_, name_, name, value); });
    }

  private:
    void Open();
    void Close() noexcept {
        // Statements go before the connection.
        selectRow_ = {};
        insertRow_ = {};
        updateRow_ = {};
        deleteRow_ = {};
        selectBlock_ = {};
        begin_ = {};
        beginRead_ = {};
        commit_ = {};
        rollback_ = {};
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    void Exec(Statement& s) {
        s.Reset();
        s.Step();
    }
    /// Rolls back the open transaction, if there is one (a failed write or commit).
    void RollBack() noexcept {
        if (sqlite3_get_autocommit(db_)) return;
        rollback_.Reset();
        sqlite3_step(rollback_.get());
        rollback_.Reset();
    }
    template <class Body>
    void InTransaction(Body&& body) {
        EndSnapshot();
        Exec(begin_);
        try {
            body();
            Exec(commit_);
        } catch (...) {
            RollBack();
            throw;
        }
    }

    fs::path path_;
    std::string name_;
    sqlite3* db_ = nullptr;
    Statement selectRow_, insertRow_, updateRow_, deleteRow_, selectBlock_;
    Statement begin_, beginRead_, commit_, rollback_;
    bool readOpen_ = false;  ///< the walk's read transaction is open
};

void SqliteStore::Open() {
    std::error_code ec;
    const bool exists = fs::exists(path_, ec);
    // A missing file, or one of 0 bytes (what a tool that "touches" the name leaves behind),
    // is a new database: it gets the empty table. Every other file must already hold it.
    const bool fresh = !exists || (fs::is_regular_file(path_, ec) && fs::file_size(path_, ec) == 0);
    if (!exists && path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), ec);
        if (ec)
            Refuse("The folder " + path_.parent_path().string() +
                       " cannot be created: " + ec.message() + ".",
                   path_.parent_path().string());
    }
    // One cursor is used from one thread, so SQLite's own mutexes are not needed.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(name_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = "The database file " + name_ + " cannot be opened: ";
        message += db_ ? sqlite3_errmsg(db_) : "out of memory";
        message += '.';
        Refuse(message, name_);
    }
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    if (fresh) {
        // A 0-byte file may still be a database another program just created: look first.
        sqlite3_stmt* probe = nullptr;
        const char* sql = "SELECT count(*) FROM sqlite_master";
        bool empty = true;
        if (sqlite3_prepare_v2(db_, sql, -1, &probe, nullptr) == SQLITE_OK &&
            sqlite3_step(probe) == SQLITE_ROW)
            empty = sqlite3_column_int64(probe, 0) == 0;
        sqlite3_finalize(probe);
        if (empty) cursor_impl::CreateListingTable(db_, name_);
    }
    cursor_impl::CheckListingTable(db_, name_);

    const std::string cols = ColumnList();
    std::string params;
    for (int i = 0; i < kFieldCount; ++i) params += i ? ", ?" : "?";
    const std::string sets = ColumnList(" = ?");
    selectRow_ = Statement(db_, "SELECT " + cols + " FROM porvik WHERE rowid = ?");
    insertRow_ =
        Statement(db_, "INSERT INTO porvik (rowid, " + cols + ") VALUES (?, " + params + ")");
    updateRow_ = Statement(db_, "UPDATE porvik SET " + sets + " WHERE rowid = ?");
    deleteRow_ = Statement(db_, "DELETE FROM porvik WHERE rowid = ?");
    selectBlock_ = Statement(
        db_, "SELECT rowid, " + cols + " FROM porvik WHERE rowid >= ? ORDER BY rowid LIMIT ?");
    begin_ = Statement(db_, "BEGIN IMMEDIATE");
    beginRead_ = Statement(db_, "BEGIN");
    commit_ = Statement(db_, "COMMIT");
    rollback_ = Statement(db_, "ROLLBACK");
}

}  // namespace

std::unique_ptr<ListingStore> OpenSqliteStore(const fs::path& file) {
    return std::make_unique<SqliteStore>(file);
}

}  // namespace porvik
