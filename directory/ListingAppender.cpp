// ListingAppender over SQLite: one write transaction on an existing file, or a new file built
// beside the target and renamed into place.
#include "directory/ListingAppender.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "directory/OpenStore.h"
#include "directory/PgAppender.h"
#include "directory/SqliteParts.h"
#include "files/PorvikError.h"
#include "files/TempFiles.h"

namespace porvik {

namespace fs = std::filesystem;

using cursor_impl::CheckListingTable;
using cursor_impl::ColumnList;
using cursor_impl::kBusyTimeoutMs;
using cursor_impl::Refuse;

namespace {

/// The folders of `folder` that do not exist yet, outermost first.
std::vector<fs::path> MissingFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

}  // namespace

struct ListingAppender::Impl {
    fs::path target;
    fs::path temp;    ///< the new file being built; empty for an existing one
    int tempFd = -1;  ///< open on `temp` and locked while it is built, so no clean-up takes it
    std::vector<fs::path> madeFolders;  ///< folders created for a new file, outermost first
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool open = false;  ///< the transaction is open
    bool committed = false;
    std::int64_t existing = 0;
    std::int64_t appended = 0;
    std::int64_t firstRow = 0;
    /// The row id the next listing takes when it must differ from SQLite's own choice (see
    /// deleted::NextRowId); looked up again after a deleted listing is added.
    std::optional<std::int64_t> nextRow;
    bool lookUpNextRow = true;

    ~Impl() {
        sqlite3_finalize(insert);
        if (open && temp.empty()) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        // Closed only after SQLite's own descriptor: closing any descriptor of a file drops the
        // process's POSIX locks on it.
        if (tempFd >= 0) ::close(tempFd);
        if (!committed) RemoveNewFile();
    }

    void RemoveNewFile() noexcept {
        std::error_code ec;
        if (!temp.empty()) {
            fs::remove(temp, ec);
            fs::remove(fs::path(temp.string() + "-journal"), ec);
        }
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ec);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        Refuse("The database " + target.string() + " " + what + ": " + sqlite3_errmsg(db) + ".",
               target.string());
    }

    void Exec(const char* sql, const char* what) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
    }

    void OpenExisting();
    void CreateNew();
    void CheckTable();
    void Prepare();
};

void ListingAppender::Impl::OpenExisting() {
    const std::string name = target.string();
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::string message = "The database file " + name + " cannot be opened: ";
        message += db ? sqlite3_errmsg(db) : "out of memory";
        Refuse(message + ".", name);
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The write lock first, so the count and the appended rows belong to one state of the table.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (sqlite3_errcode(db) == SQLITE_NOTADB)
            Refuse("The database file " + name + " is not an SQLite database.", name);
        Fail("cannot be written");
    }
    open = true;
    std::error_code ec;
    if (fs::file_size(target, ec) == 0 && !ec) {
        // A file of 0 bytes is a new database, as for the cursor; the table is part of the
        // transaction, so a failed import leaves the file empty.
        Exec(cursor_impl::CreateListingTableSql().c_str(), "cannot be written");
    }
    CheckTable();
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM porvik", -1, &count, nullptr) != SQLITE_OK ||
        sqlite3_step(count) != SQLITE_ROW) {
        sqlite3_finalize(count);
        Fail("cannot be read");
    }
    existing = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
}

void ListingAppender::Impl::CreateNew() {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    madeFolders = MissingFolders(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        Refuse("The folder " + folder.string() + " cannot be created: " + ec.message() + ".",
               folder.string());
    // What a killed import of this target left goes first; then a name of our own beside the
    // target, so the rename stays in one file system.
    RemoveLeftTempFiles(target);
    tempFd = CreateTempFileFor(target, 0666, temp);
    if (tempFd < 0) {
        const std::string reason = std::generic_category().message(errno);
        Refuse("The database file " + target.string() + " cannot be created: " + reason + ".",
               target.string());
    }
    const std::string name = temp.string();
    if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        Fail("cannot be created");
    sqlite3_extended_result_codes(db, 0);
    // Nobody else sees this file before the rename, and a failure deletes it: no journal needed.
    Exec("PRAGMA journal_mode = OFF", "cannot be created");
    Exec("PRAGMA synchronous = OFF", "cannot be created");
    Exec("BEGIN", "cannot be created");
    open = true;
    Exec(cursor_impl::CreateListingTableSql().c_str(), "cannot be created");
}

void ListingAppender::Impl::CheckTable() {
    CheckListingTable(db, target.string());
}

void ListingAppender::Impl::Prepare() {
    std::string params;
    for (int i = 0; i < kFieldCount; ++i) params += i ? ", ?" : "?";
    const std::string sql =
        "INSERT INTO porvik (rowid, " + ColumnList() + ") VALUES (?, " + params + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK)
        Fail("cannot be written");
}

ListingAppender::ListingAppender(fs::path database) {
    if (IsServerDatabase(database.string())) {
        server_ = OpenPgAppender(database.string());
        return;
    }
    impl_ = std::make_unique<Impl>();
    impl_->target = std::move(database);
    std::error_code ec;
    const bool exists = fs::exists(impl_->target, ec);
    if (ec)
        Refuse("The database file " + impl_->target.string() +
                   " cannot be reached: " + ec.message() + ".",
               impl_->target.string());
    if (exists)
        impl_->OpenExisting();
    else
        impl_->CreateNew();
    impl_->Prepare();
}

ListingAppender::~ListingAppender() = default;

std::int64_t ListingAppender::ExistingCount() const {
    return server_ ? server_->ExistingCount() : impl_->existing;
}

std::int64_t ListingAppender::AppendedCount() const {
    return server_ ? server_->AppendedCount() : impl_->appended;
}

std::int64_t ListingAppender::FirstRowId() const {
    return server_ ? server_->FirstRowId() : impl_->firstRow;
}

void ListingAppender::Append(const Listing& listing) {
    if (server_) return server_->Append(listing);
    Impl& m = *impl_;
    if (!m.open) Refuse("The import is already finished.");
    sqlite3_stmt* s = m.insert;
    if (m.lookUpNextRow) {
        m.nextRow = deleted::NextRowId(m.db);
        m.lookUpNextRow = false;
    }
    if ((m.nextRow ? sqlite3_bind_int64(s, 1, *m.nextRow) : sqlite3_bind_null(s, 1)) != SQLITE_OK)
        m.Fail("refused a listing");
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldValue& v = listing[i];
        const int rc =
            v ? sqlite3_bind_text(s, i + 2, v->data(), static_cast<int>(v->size()), SQLITE_STATIC)
              : sqlite3_bind_null(s, i + 2);
        if (rc != SQLITE_OK) m.Fail("refused a listing");
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) m.Fail("refused a listing");
    m.nextRow.reset();  // this listing is the last now: SQLite's own choice is above it
    if (m.appended++ == 0) m.firstRow = sqlite3_last_insert_rowid(m.db);
}

void ListingAppender::AppendDeleted(const DeletedListing& kept) {
    if (server_) return server_->AppendDeleted(kept);
    Impl& m = *impl_;
    if (!m.open) Refuse("The import is already finished.");
    deleted::CreateTable(m.db, m.target.string());
    std::string params;
    for (int i = 0; i < kFieldCount; ++i) params += ", ?";
    cursor_impl::Statement keep(m.db, "INSERT INTO porvik_deleted (deleted_at, listing_rowid, " +
                                          ColumnList() + ") VALUES (?, ?" + params + ")");
    keep.Bind(1, FieldValue(kept.deletedAt));
    keep.Bind(2, kept.listingRow);
    for (int i = 0; i < kFieldCount; ++i) keep.Bind(3 + i, kept.listing[i]);
    keep.Step();
    m.lookUpNextRow = true;
}

void ListingAppender::Commit() {
    if (server_) return server_->Commit();
    Impl& m = *impl_;
    if (!m.open) return;
    sqlite3_finalize(m.insert);
    m.insert = nullptr;
    if (sqlite3_exec(m.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        m.Fail("cannot be written");
    m.open = false;
    if (m.temp.empty()) {
        m.committed = true;
        return;
    }
    // The new file is complete: on disk first, then under its name.
    if (sqlite3_close_v2(m.db) != SQLITE_OK) m.Fail("cannot be written");
    m.db = nullptr;
    const bool synced = ::fsync(m.tempFd) == 0;
    // link() refuses to replace a file another program created meanwhile; rename() serves
    // where the file system has no hard links.
    int error = synced ? 0 : errno;
    if (synced && ::link(m.temp.c_str(), m.target.c_str()) != 0) {
        error = errno;
        if (error != EEXIST && ::rename(m.temp.c_str(), m.target.c_str()) == 0) error = 0;
    }
    if (error) {
        const std::string reason = error == EEXIST ? "another program created it meanwhile"
                                                   : std::generic_category().message(error);
        Refuse("The database file " + m.target.string() + " cannot be created: " + reason + ".",
               m.target.string());
    }
    std::error_code ec;
    fs::remove(m.temp, ec);  // the link's other name (gone already after a rename)
    m.committed = true;
}

}  // namespace porvik
