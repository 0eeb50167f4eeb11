// DirectoryCursor over SQLite: the table's row ids in memory, the current row read on demand
// with one prepared statement (or from blocks read ahead inside a walk's read transaction),
// writes in one transaction each.
#include "directory/DirectoryCursor.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "directory/PorvikError.h"

namespace porvik {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;

/// Most listings one read-ahead block of a walk holds. After a write the blocks start again at
/// one listing and double, so a walk that writes most listings reads little it throws away.
constexpr std::int64_t kBlockRows = 256;

[[noreturn]] void Refuse(const std::string& message, const std::string& where = {}) {
    throw PorvikError(PorvikError::Kind::Data, message, where);
}

const char* const kNoCurrent = "No current listing.";
const char* const kEmptyTable = "The table is empty.";
const char* const kGone = "The listing no longer exists; another program deleted it.";

/// The 21 column names, quoted, each followed by `suffix`, joined by ", ".
std::string ColumnList(const char* suffix = "") {
    std::string s;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i) s += ", ";
        s += '"';
        s += FieldName(i);
        s += '"';
        s += suffix;
    }
    return s;
}

/// `text` in lower case (ASCII letters only): SQLite column names ignore letter case.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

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

/// Home folder from $HOME; the password database when HOME is unset or empty.
fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    Refuse("The home folder is not known (HOME is not set).");
}

}  // namespace

struct DirectoryCursor::Impl {
    fs::path path;
    sqlite3* db = nullptr;
    Statement selectRow, insertRow, updateRow, deleteRow, begin, commit, rollback;
    Statement selectBlock, beginRead;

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
    std::size_t blockHint = 0;  ///< where the next lookup looks first (walks go forward)
    Bookmark aheadRow = 0;      ///< row id of block[aheadAt], the one last looked up; 0: none
    std::size_t aheadAt = 0;
    Bookmark blockFrom = 1, blockTo = 0;
    std::int64_t blockSize = kBlockRows;  ///< rows the next block asks for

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

    [[noreturn]] void FailDb(const std::string& what, const std::string& where) const {
        Refuse(what + ": " + sqlite3_errmsg(db) + ".", where);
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
    /// Before a write or Refresh inside a walk: ends the read transaction (a write then takes
    /// its own, and other programs get their turn) and drops what was read ahead.
    void SuspendWalk(std::int64_t nextBlockSize) {
        if (walkDepth == 0) return;
        EndRead();
        DropBlock();
        blockSize = nextBlockSize;
    }
    void Exec(Statement& s) {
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

void DirectoryCursor::Impl::Open() {
    const std::string name = path.string();
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // A missing file, or one of 0 bytes (what a tool that "touches" the name leaves behind),
    // is a new database: it gets the empty table. Every other file must already hold it.
    const bool fresh = !exists || (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0);
    if (!exists && path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            Refuse("The folder " + path.parent_path().string() +
                       " cannot be created: " + ec.message() + ".",
                   path.parent_path().string());
    }
    // One cursor is used from one thread, so SQLite's own mutexes are not needed.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (exists ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = "The database file " + name + " cannot be opened: ";
        message += db ? sqlite3_errmsg(db) : "out of memory";
        message += '.';
        Refuse(message, name);
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    if (fresh) {
        // A 0-byte file may still be a database another program just created: look first.
        sqlite3_stmt* probe = nullptr;
        const char* sql = "SELECT count(*) FROM sqlite_master";
        bool empty = true;
        if (sqlite3_prepare_v2(db, sql, -1, &probe, nullptr) == SQLITE_OK &&
            sqlite3_step(probe) == SQLITE_ROW)
            empty = sqlite3_column_int64(probe, 0) == 0;
        sqlite3_finalize(probe);
        if (empty) CreateTable();
    }
    CheckTable();

    const std::string cols = ColumnList();
    std::string params;
    for (int i = 0; i < kFieldCount; ++i) params += i ? ", ?" : "?";
    const std::string sets = ColumnList(" = ?");
    selectRow = Statement(db, "SELECT " + cols + " FROM porvik WHERE rowid = ?");
    insertRow = Statement(db, "INSERT INTO porvik (" + cols + ") VALUES (" + params + ")");
    updateRow = Statement(db, "UPDATE porvik SET " + sets + " WHERE rowid = ?");
    deleteRow = Statement(db, "DELETE FROM porvik WHERE rowid = ?");
    selectBlock = Statement(
        db, "SELECT rowid, " + cols + " FROM porvik WHERE rowid >= ? ORDER BY rowid LIMIT ?");
    begin = Statement(db, "BEGIN IMMEDIATE");
    beginRead = Statement(db, "BEGIN");
    commit = Statement(db, "COMMIT");
    rollback = Statement(db, "ROLLBACK");
    LoadRows();
}

void DirectoryCursor::Impl::CheckTable() {
    const std::string name = path.string();
    // Reading the schema is the first read of the file: a file that is no database fails here.
    sqlite3_stmt* stmt = nullptr;
    const char* sql = "SELECT name FROM pragma_table_info('porvik')";
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::vector<std::string> columns;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            columns.push_back(Lower(text ? text : ""));
        }
    }
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_NOTADB)
        Refuse("The database file " + name + " is not an SQLite database.", name);
    if (rc != SQLITE_DONE)
        Refuse("The database file " + name + " cannot be read: " + error + ".", name);
    if (columns.empty()) Refuse("The database file " + name + " has no table porvik.", name);

    std::string missing;
    for (int i = 0; i < kFieldCount; ++i) {
        if (std::find(columns.begin(), columns.end(), Lower(FieldName(i))) == columns.end()) {
            if (!missing.empty()) missing += ", ";
            missing += FieldName(i);
        }
    }
    if (!missing.empty())
        Refuse("The database file " + name +
                   " has no usable table porvik (missing columns: " + missing + ").",
               name);
}

void DirectoryCursor::Impl::CreateTable() {
    const std::string sql = "CREATE TABLE IF NOT EXISTS porvik (" + ColumnList(" TEXT") + ")";
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = "The table porvik cannot be created in " + path.string() + ": " +
                              (err ? err : sqlite3_errmsg(db)) + ".";
        sqlite3_free(err);
        Refuse(message, sql);
    }
}

void DirectoryCursor::Impl::LoadRows() {
    Statement s(db, "SELECT rowid FROM porvik ORDER BY rowid");
    std::vector<Bookmark> ids;
    while (s.Step()) ids.push_back(sqlite3_column_int64(s.get(), 0));
    rows = std::move(ids);
    cachedRow = 0;
}

const Listing& DirectoryCursor::Impl::Read() {
    const Bookmark id = rows[static_cast<size_t>(index)];
    if (cachedRow != id && walkDepth > 0) {
        if (const Listing* listing = ReadAhead(id)) return *listing;
        Refuse(kGone, selectBlock.sql());
    }
    if (cachedRow != id) {
        Statement& s = selectRow;
        s.Reset();
        s.Bind(1, id);
        cachedRow = 0;
        if (s.Step()) {
            for (int i = 0; i < kFieldCount; ++i) s.ColumnInto(i, cached[i]);
            cachedGone = false;
        } else {
            cachedGone = true;
        }
        s.Reset();
        cachedRow = id;
    }
    if (cachedGone) Refuse(kGone, selectRow.sql());
    return cached;
}

const Listing* DirectoryCursor::Impl::ReadAhead(Bookmark id) {
    if (id == aheadRow) return &block[aheadAt];  // the fields of one listing are read in turn
    if (id < blockFrom || id > blockTo) FillBlock(id);
    std::size_t k = blockHint;
    if (k >= blockUsed || blockIds[k] != id) {
        const auto end = blockIds.begin() + static_cast<std::ptrdiff_t>(blockUsed);
        const auto it = std::lower_bound(blockIds.begin(), end, id);
        if (it == end || *it != id) return nullptr;  // not in the table
        k = static_cast<std::size_t>(it - blockIds.begin());
    }
    blockHint = k + 1;
    aheadRow = id;
    aheadAt = k;
    return &block[k];
}

void DirectoryCursor::Impl::FillBlock(Bookmark from) {
    DropBlock();
    if (!readOpen && sqlite3_get_autocommit(db)) {
        Exec(beginRead);  // deferred: the snapshot starts with the first row read
        readOpen = true;
    }
    const auto size = static_cast<std::size_t>(blockSize);
    if (block.size() < size) {
        block.resize(size);
        blockIds.resize(size);
    }
    Statement& s = selectBlock;
    s.Reset();
    s.Bind(1, from);
    s.Bind(2, blockSize);
    std::size_t n = 0;
    while (n < size && s.Step()) {
        blockIds[n] = sqlite3_column_int64(s.get(), 0);
        for (int i = 0; i < kFieldCount; ++i) s.ColumnInto(i + 1, block[n][i]);
        ++n;
    }
    s.Reset();
    blockUsed = n;
    blockHint = 0;
    blockFrom = from;
    // A short block reached the end of the table: it covers every row id after `from`.
    blockTo = n == size ? blockIds[n - 1] : std::numeric_limits<Bookmark>::max();
    blockSize = std::min(blockSize * 2, kBlockRows);
}

void DirectoryCursor::Impl::EndRead() noexcept {
    if (!readOpen) return;
    readOpen = false;
    if (sqlite3_get_autocommit(db)) return;
    commit.Reset();
    const int rc = sqlite3_step(commit.get());
    commit.Reset();
    if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db)) {
        rollback.Reset();
        sqlite3_step(rollback.get());
        rollback.Reset();
    }
}

template <class Body>
void DirectoryCursor::Impl::InTransaction(Body&& body) {
    SuspendWalk(1);
    Exec(begin);
    try {
        body();
        Exec(commit);
    } catch (...) {
        if (!sqlite3_get_autocommit(db)) {
            rollback.Reset();
            sqlite3_step(rollback.get());
            rollback.Reset();
        }
        throw;
    }
}

void DirectoryCursor::Impl::Notify(void (CursorObserver::*event)(DirectoryCursor&),
                                   DirectoryCursor& self) {
    if (!observer || notifying) return;
    notifying = true;  // a callback that uses the cursor is not told about it again
    try {
        (observer->*event)(self);
    } catch (...) {
        notifying = false;
        throw;
    }
    notifying = false;
}

void DirectoryCursor::Impl::DropPending() {
    if (mode == EditMode::Adding) {
        index = savedIndex;
        deleted = savedDeleted;
    }
    mode = EditMode::None;
}

void DirectoryCursor::Impl::Place(std::int64_t newIndex) {
    index = std::clamp<std::int64_t>(newIndex, -1, Count());
    deleted = false;
    cachedRow = 0;  // every move reads its listing anew: another program may have changed it
}

// --- the cursor ---

fs::path DirectoryCursor::DefaultDatabasePath() {
    fs::path base;
    // Only an absolute XDG_DATA_HOME counts; a relative one is ignored, as the convention says.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else
        base = HomeFolder() / ".local" / "share";
    return base / "porvik" / "porvik.db";
}

DirectoryCursor::DirectoryCursor(fs::path database) : impl_(std::make_unique<Impl>()) {
    impl_->path = std::move(database);
    impl_->Open();
    impl_->index = impl_->rows.empty() ? -1 : 0;
}

DirectoryCursor::~DirectoryCursor() = default;

const fs::path& DirectoryCursor::DatabasePath() const {
    return impl_->path;
}

const FieldValue& DirectoryCursor::Fields(int pos) const {
    if (pos < 0 || pos >= kFieldCount)
        Refuse("Field position " + std::to_string(pos) + " is out of range (0 to 20).");
    return Current()[pos];
}

const Listing& DirectoryCursor::Current() const {
    if (impl_->mode != EditMode::None) return impl_->pending;
    if (!impl_->OnListing()) Refuse(kNoCurrent);
    return impl_->Read();
}

void DirectoryCursor::SetField(int pos, FieldValue value) {
    if (pos < 0 || pos >= kFieldCount)
        Refuse("Field position " + std::to_string(pos) + " is out of range (0 to 20).");
    if (impl_->mode == EditMode::None)
        Refuse("No listing is being added or changed (AddNew or Edit first).");
    impl_->pending[pos] = std::move(value);
}

void DirectoryCursor::MoveFirst() {
    if (impl_->rows.empty()) Refuse(kEmptyTable);
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    if (impl_->rows.empty()) Refuse(kEmptyTable);
    impl_->Place(0);
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::MoveLast() {
    if (impl_->rows.empty()) Refuse(kEmptyTable);
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    if (impl_->rows.empty()) Refuse(kEmptyTable);
    impl_->Place(impl_->Count() - 1);
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::MoveNext() {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    if (impl_->deleted)
        impl_->Place(impl_->index);  // the listing that followed the deleted one
    else
        impl_->Place(impl_->index + 1);
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::MovePrevious() {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    impl_->Place(impl_->index - 1);
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::Move(std::int64_t n) {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    if (impl_->deleted) {
        // Counted from the place of the deleted listing: Move(1) reaches the one after it.
        if (n != 0) impl_->Place(impl_->index - 1 + n);
    } else if (n > 0 && impl_->index >= impl_->Count()) {
        // Already past the end: stays there.
    } else {
        impl_->Place(impl_->index + n);
    }
    impl_->NotifyAfter(*this);
}

std::int64_t DirectoryCursor::RecordCount() const {
    return impl_->Count();
}

std::int64_t DirectoryCursor::AbsolutePosition() const {
    return impl_->OnListing() ? impl_->index : -1;
}

bool DirectoryCursor::HasCurrent() const {
    return impl_->OnListing();
}

bool DirectoryCursor::IsLast() const {
    return impl_->OnListing() && impl_->index == impl_->Count() - 1;
}

DirectoryCursor::EditMode DirectoryCursor::GetEditMode() const {
    return impl_->mode;
}

void DirectoryCursor::AddNew() {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    impl_->savedIndex = impl_->index;
    impl_->savedDeleted = impl_->deleted;
    impl_->pending = Listing{};
    impl_->mode = EditMode::Adding;
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::Edit() {
    if (impl_->mode == EditMode::Adding)
        Refuse("A new listing is being added; Update or CancelUpdate it first.");
    if (impl_->mode == EditMode::Editing) return;  // already changing it: keep the changes
    if (!impl_->OnListing()) Refuse(kNoCurrent);
    impl_->pending = impl_->Read();
    impl_->mode = EditMode::Editing;
}

void DirectoryCursor::Update() {
    Impl& d = *impl_;
    if (d.mode == EditMode::None) Refuse("No listing is being added or changed.");
    if (d.mode == EditMode::Adding) {
        Bookmark id = 0;
        const bool pastEnd = d.savedIndex >= d.Count();  // stays past the end, before the new one
        d.InTransaction([&] {
            d.insertRow.Reset();
            for (int i = 0; i < kFieldCount; ++i) d.insertRow.Bind(i + 1, d.pending[i]);
            d.insertRow.Step();
            id = sqlite3_last_insert_rowid(d.db);
        });
        d.insertRow.Reset();
        // Row ids grow, so the new one goes last. Should SQLite reuse the id of a row that
        // another program deleted meanwhile, the stale entry gives way to the new listing.
        const auto stale = std::lower_bound(d.rows.begin(), d.rows.end(), id);
        if (stale != d.rows.end() && *stale == id) {
            const auto at = stale - d.rows.begin();
            d.rows.erase(stale);
            if (d.savedIndex > at) --d.savedIndex;
        }
        d.rows.insert(std::upper_bound(d.rows.begin(), d.rows.end(), id), id);
        if (pastEnd) d.savedIndex = d.Count();
        if (d.cachedRow == id) d.cachedRow = 0;
        d.lastModified = id;
        d.hasLastModified = true;
        d.DropPending();
        return;
    }
    const Bookmark id = d.rows[static_cast<size_t>(d.index)];
    d.InTransaction([&] {
        d.updateRow.Reset();
        for (int i = 0; i < kFieldCount; ++i) d.updateRow.Bind(i + 1, d.pending[i]);
        d.updateRow.Bind(kFieldCount + 1, id);
        d.updateRow.Step();
        // No row changed: another program deleted the listing. The changes stay pending so
        // that the caller can cancel them (or copy them into a new listing).
        if (sqlite3_changes(d.db) == 0) Refuse(kGone, d.updateRow.sql());
    });
    d.updateRow.Reset();
    d.cached = d.pending;
    d.cachedRow = id;
    d.cachedGone = false;
    d.lastModified = id;
    d.hasLastModified = true;
    d.mode = EditMode::None;
}

void DirectoryCursor::CancelUpdate() {
    impl_->DropPending();
}

void DirectoryCursor::Delete() {
    Impl& d = *impl_;
    if (!d.OnListing()) Refuse(kNoCurrent);
    d.NotifyBefore(*this);
    d.DropPending();
    if (!d.OnListing()) Refuse(kNoCurrent);
    const Bookmark id = d.rows[static_cast<size_t>(d.index)];
    d.InTransaction([&] {
        d.deleteRow.Reset();
        d.deleteRow.Bind(1, id);
        d.deleteRow.Step();
        if (sqlite3_changes(d.db) == 0) Refuse(kGone, d.deleteRow.sql());
    });
    d.deleteRow.Reset();
    d.rows.erase(d.rows.begin() + d.index);
    d.deleted = true;
    d.cachedRow = 0;
    d.NotifyAfter(*this);
}

DirectoryCursor::Bookmark DirectoryCursor::LastModified() const {
    if (!impl_->hasLastModified) Refuse("No listing was added or changed yet.");
    return impl_->lastModified;
}

DirectoryCursor::Bookmark DirectoryCursor::GetBookmark() const {
    if (!impl_->OnListing()) Refuse(kNoCurrent);
    return impl_->rows[static_cast<size_t>(impl_->index)];
}

void DirectoryCursor::SetBookmark(Bookmark mark) {
    Impl& d = *impl_;
    const auto find = [&d, mark]() -> std::int64_t {
        const auto it = std::lower_bound(d.rows.begin(), d.rows.end(), mark);
        return it != d.rows.end() && *it == mark ? it - d.rows.begin() : -1;
    };
    if (find() < 0) Refuse("The bookmark " + std::to_string(mark) + " names no listing.");
    d.NotifyBefore(*this);
    d.DropPending();
    const std::int64_t at = find();  // the observer may have added a listing meanwhile
    if (at < 0) Refuse("The bookmark " + std::to_string(mark) + " names no listing.");
    d.Place(at);
    d.NotifyAfter(*this);
}

void DirectoryCursor::Refresh() {
    Impl& d = *impl_;
    d.NotifyBefore(*this);
    d.DropPending();
    d.SuspendWalk(kBlockRows);  // the row list and the listings are read anew
    d.LoadRows();
    d.Place(d.rows.empty() ? -1 : 0);
    d.NotifyAfter(*this);
}

void DirectoryCursor::SetObserver(CursorObserver* observer) {
    impl_->observer = observer;
}

DirectoryCursor::WalkScope::WalkScope(DirectoryCursor& cursor) : cursor_(cursor) {
    Impl& d = *cursor_.impl_;
    if (d.walkDepth++ > 0) return;
    d.DropBlock();
    d.blockSize = kBlockRows;
    d.cachedRow = 0;  // the walk reads every listing from its own snapshot
}

DirectoryCursor::WalkScope::~WalkScope() {
    Impl& d = *cursor_.impl_;
    if (--d.walkDepth > 0) return;
    d.EndRead();
    d.DropBlock();
    d.cachedRow = 0;  // outside the walk the next read is fresh again
}

}  // namespace porvik
