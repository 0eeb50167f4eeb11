// DirectoryCursor over SQLite: the table's row ids in memory, the current row read on demand
// with one prepared statement (or from blocks read ahead inside a walk's read transaction),
// writes in one transaction each.
#include "directory/DirectoryCursor.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "directory/CursorImpl.h"
#include "directory/DeletedListings.h"
#include "files/PorvikError.h"

namespace porvik {

namespace fs = std::filesystem;

using cursor_impl::ColumnList;
using cursor_impl::kBlockRows;
using cursor_impl::kEmptyTable;
using cursor_impl::kGone;
using cursor_impl::kNoCurrent;
using cursor_impl::Refuse;
using cursor_impl::Statement;

namespace {

constexpr int kBusyTimeoutMs = 5000;

/// Home folder from $HOME; the password database when HOME is unset or empty.
fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    Refuse("The home folder is not known (HOME is not set).");
}

}  // namespace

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

template <class Body>
void DirectoryCursor::Impl::InTransaction(Body&& body) {
    SuspendWalk(1);
    Exec(begin);
    try {
        body();
        Exec(commit);
    } catch (...) {
        RollBack();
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

std::int64_t DirectoryCursor::Delete() {
    Impl& d = *impl_;
    if (!d.OnListing()) Refuse(kNoCurrent);
    d.NotifyBefore(*this);
    d.DropPending();
    if (!d.OnListing()) Refuse(kNoCurrent);
    const Bookmark id = d.rows[static_cast<size_t>(d.index)];
    std::int64_t entry = 0;
    d.InTransaction([&] {
        // Kept first, in the same transaction: the listing is never gone without a way back.
        deleted::CreateTable(d.db, d.path.string());
        if (!deleted::Keep(d.db, id)) Refuse(kGone, d.deleteRow.sql());
        entry = sqlite3_last_insert_rowid(d.db);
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
    return entry;
}

std::vector<DeletedListing> DirectoryCursor::DeletedListings() const {
    return deleted::ReadAll(impl_->db, impl_->path.string());
}

std::vector<DirectoryCursor::Bookmark> DirectoryCursor::RestoreDeleted(
    const std::vector<std::int64_t>& entries) {
    Impl& d = *impl_;
    if (entries.empty()) return {};
    d.NotifyBefore(*this);
    d.DropPending();
    std::vector<Bookmark> back;
    d.InTransaction([&] {
        if (!deleted::CheckTable(d.db, d.path.string()))
            Refuse("No deleted listings are kept in " + d.path.string() + ".", d.path.string());
        for (const std::int64_t entry : entries) back.push_back(deleted::Restore(d.db, entry));
    });
    for (const Bookmark id : back) {  // row ids grow: each goes last
        const auto at = std::lower_bound(d.rows.begin(), d.rows.end(), id);
        if (at == d.rows.end() || *at != id) d.rows.insert(at, id);
    }
    d.Place(std::lower_bound(d.rows.begin(), d.rows.end(), back.back()) - d.rows.begin());
    d.NotifyAfter(*this);
    return back;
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

}  // namespace porvik
