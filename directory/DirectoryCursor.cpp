// DirectoryCursor over a listing store: the table's row ids in memory, the current row read on
// demand (or from blocks read ahead inside a walk's snapshot), a change written only over the
// listing as read, with the fields of both sides merged.
#include "directory/DirectoryCursor.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "directory/CursorImpl.h"
#include "directory/SqliteStore.h"
#include "files/PorvikError.h"

namespace porvik {

namespace fs = std::filesystem;

using cursor_impl::ColumnList;
using cursor_impl::kBlockRows;
using cursor_impl::kEmptyTable;
using cursor_impl::kGone;
using cursor_impl::kNoCurrent;
using cursor_impl::Refuse;

namespace {

/// Home folder from $HOME; the password database when HOME is unset or empty.
fs::path HomeFolder() {
    // An empty HOME counts as unset: taken as it is, it would make the default database path
    // relative to the working folder.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    Refuse("The home folder is not known (HOME is not set).");
}

}  // namespace

// The row ids must come in ascending order, because the bookmark and insert code searches `rows`
// by halving. A cachedRow of 0 means that nothing is cached. The index is left alone, so the
// caller has to place it afterwards, as the constructor and Refresh do.
void DirectoryCursor::Impl::LoadRows() {
    rows = store->RowIds();
    cachedRow = 0;
}

// The index is used unchecked, so callers test OnListing first. Inside a walk the row comes from
// the blocks read ahead, unless WriteChange has just left this very listing in `cached`. The
// reference points into one of these buffers, and a later read may overwrite it.
const StoredRow& DirectoryCursor::Impl::Read() {
    const Bookmark id = rows[static_cast<size_t>(index)];
    if (cachedRow != id && walkDepth > 0) {
        if (const StoredRow* row = ReadAhead(id)) return *row;
        Refuse(kGone, store->Name());
    }
    if (cachedRow != id) {
        // Cleared before the store is asked: should ReadRow throw, `cached` may be half filled and
        // must not pass for any listing.
        cachedRow = 0;
        // That a listing is gone is remembered too, so reading its other fields refuses without
        // asking the store again until the cache is dropped.
        cachedGone = !store->ReadRow(id, cached);
        cachedRow = id;
    }
    if (cachedGone) Refuse(kGone, store->Name());
    return cached;
}

// Compares three versions field by field: as read, pending here, and now in the store. Their whole
// row is kept in `theirs`, from which KeepMine builds the next attempt.
void DirectoryCursor::Impl::RecordConflict(const StoredRow& now, bool gone) {
    conflict = {};
    conflict.gone = gone;
    theirs = now;
    if (gone) return;
    for (int i = 0; i < kFieldCount; ++i) {
        const bool mine = pending[i] != asRead.listing[i];
        const bool others = now.listing[i] != asRead.listing[i];
        // For a field read as A, pending B against a stored C is a conflict. A stored A (only this
        // side changed it) is none, nor is a stored B (both made the same change).
        if (mine && others && pending[i] != now.listing[i])
            conflict.fields.push_back({i, now.listing[i], pending[i]});
    }
}

// Needs mode Editing, with asRead and pending filled. Success ends the edit. Each exception leaves
// the mode and the pending values in place, so the caller can still choose KeepMine, TakeTheirs,
// SaveAsNew or CancelUpdate according to the recorded conflict.
void DirectoryCursor::Impl::WriteChange() {
    const Bookmark id = rows[static_cast<size_t>(index)];
    // Each round writes only over the listing as last seen; when another program changed it,
    // the change is laid over their values and tried again (they may change it once more).
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        SuspendWalk(1);
        StoredRow now;
        switch (store->UpdateIfUnchanged(id, asRead, pending, now)) {
            case ListingStore::UpdateOutcome::Written:
                // The row handed back becomes the cached one, so the next Read of this listing
                // needs no access to the store.
                cached = std::move(now);
                cachedRow = id;
                cachedGone = false;
                lastModified = id;
                hasLastModified = true;
                conflict = {};
                mode = EditMode::None;
                return;
            case ListingStore::UpdateOutcome::Gone:
                RecordConflict(now, true);
                throw PorvikError(PorvikError::Kind::Conflict, kGone, store->Name());
            case ListingStore::UpdateOutcome::Changed:
                RecordConflict(now, false);
                if (!conflict.fields.empty()) {
                    std::string names;
                    for (const FieldConflict& f : conflict.fields)
                        names += (names.empty() ? "" : ", ") + std::string(FieldName(f.pos));
                    throw PorvikError(PorvikError::Kind::Conflict,
                                      "Another program changed this listing meanwhile; both "
                                      "of you changed " +
                                          names + ".",
                                      store->Name());
                }
                // A field still equal to asRead was not touched here and takes their value. Read
                // as (A, B), changed here to (X, B) and by them to (A, C), the listing becomes (X,
                // C).
                for (int i = 0; i < kFieldCount; ++i)
                    if (pending[i] == asRead.listing[i]) pending[i] = now.listing[i];
                // Only after the loop, which compares with the old asRead. The next round then
                // expects their version in the store.
                asRead = std::move(now);
                conflict = {};
                break;
        }
    }
    Refuse("The listing keeps being changed by another program; try Update again.", store->Name());
}

// Events raised while a callback runs are dropped, which keeps an observer that moves the cursor
// from calling itself without end. A callback may still change the rows, the place and the mode,
// so callers check again after NotifyBefore whatever they rely on.
void DirectoryCursor::Impl::Notify(void (CursorObserver::*event)(DirectoryCursor&),
                                   DirectoryCursor& self) {
    if (!observer || notifying) return;
    notifying = true;  // a callback that uses the cursor is not told about it again
    try {
        (observer->*event)(self);
    } catch (...) {
        // Without this reset, one throwing callback would silence the observer for good.
        notifying = false;
        throw;
    }
    notifying = false;
}

// Only an add has a saved place to go back to; an edit works on the listing the index already
// points at. Update also ends a finished add through here.
void DirectoryCursor::Impl::DropPending() {
    if (mode == EditMode::Adding) {
        index = savedIndex;
        deleted = savedDeleted;
    }
    mode = EditMode::None;
    conflict = {};
}

void DirectoryCursor::Impl::Place(std::int64_t newIndex) {
    // -1 is the place before the first listing and Count() the one past the last. Of 3 listings
    // the places run from -1 to 3; in an empty table both ends, -1 and 0, are without a listing.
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

DirectoryCursor::DirectoryCursor(fs::path database) : DirectoryCursor(OpenSqliteStore(database)) {}

DirectoryCursor::DirectoryCursor(std::unique_ptr<ListingStore> store)
    : impl_(std::make_unique<Impl>()) {
    impl_->store = std::move(store);
    impl_->LoadRows();
    // Starts on the first listing, or before the first when the table is empty.
    impl_->index = impl_->rows.empty() ? -1 : 0;
}

DirectoryCursor::~DirectoryCursor() = default;

const fs::path& DirectoryCursor::DatabasePath() const {
    return impl_->store->File();
}

const std::string& DirectoryCursor::DatabaseName() const {
    return impl_->store->Name();
}

ListingStore& DirectoryCursor::Store() const {
    return *impl_->store;
}

// The reference is into the pending listing or the read buffer, so a caller that moves on or
// changes the field must copy the value first.
const FieldValue& DirectoryCursor::Fields(int pos) const {
    if (pos < 0 || pos >= kFieldCount)
        Refuse("Field position " + std::to_string(pos) + " is out of range (0 to 20).");
    return Current()[pos];
}

const Listing& DirectoryCursor::Current() const {
    // The mode is tested first, so that a listing being added can be read even in an empty table
    // or past the end, where there is no current listing.
    if (impl_->mode != EditMode::None) return impl_->pending;
    if (!impl_->OnListing()) Refuse(kNoCurrent);
    return impl_->Read().listing;
}

// Changes only the pending copy; nothing reaches the store before Update.
void DirectoryCursor::SetField(int pos, FieldValue value) {
    if (pos < 0 || pos >= kFieldCount)
        Refuse("Field position " + std::to_string(pos) + " is out of range (0 to 20).");
    if (impl_->mode == EditMode::None)
        Refuse("No listing is being added or changed (AddNew or Edit first).");
    impl_->pending[pos] = std::move(value);
}

// Emptiness is tested twice. The first test refuses before the observer is told and before a
// pending change is dropped; the second is needed because the callback may have deleted the last
// listing. MoveLast does the same.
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
    // Delete erased its entry, so the follower has moved into the same index. With rows 10, 20, 30
    // and 20 deleted at index 1, place 1 now holds 30; adding 1 would skip it.
    if (impl_->deleted)
        impl_->Place(impl_->index);  // the listing that followed the deleted one
    else
        impl_->Place(impl_->index + 1);
    impl_->NotifyAfter(*this);
}

void DirectoryCursor::MovePrevious() {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    // Right after a Delete as well: the listing before the deleted one is still at index - 1.
    impl_->Place(impl_->index - 1);
    impl_->NotifyAfter(*this);
}

// Move(0) on a listing drops a pending change and reads the listing anew, since Place clears the
// cache. After a Delete it moves nothing, and there is still no current listing.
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

// The row list and the index stay as they are until Update. DropPending has to come before the
// place is saved: if another listing was being added, it first puts back the place from before
// that one.
void DirectoryCursor::AddNew() {
    impl_->NotifyBefore(*this);
    impl_->DropPending();
    impl_->savedIndex = impl_->index;
    impl_->savedDeleted = impl_->deleted;
    impl_->pending = Listing{};
    impl_->mode = EditMode::Adding;
    impl_->NotifyAfter(*this);
}

// Starts from the row as Read gives it, which may be cached and older than the store's. That is
// intended: a difference shows up when WriteChange compares asRead with the store. The observer is
// not told, as the cursor does not move.
void DirectoryCursor::Edit() {
    if (impl_->mode == EditMode::Adding)
        Refuse("A new listing is being added; Update or CancelUpdate it first.");
    if (impl_->mode == EditMode::Editing) return;  // already changing it: keep the changes
    if (!impl_->OnListing()) Refuse(kNoCurrent);
    impl_->asRead = impl_->Read();  // what the operator saw: the change is written over it only
    impl_->pending = impl_->asRead.listing;
    impl_->conflict = {};
    impl_->mode = EditMode::Editing;
}

// An insert that throws leaves the mode and the pending listing untouched, so Update can be tried
// again.
void DirectoryCursor::Update() {
    Impl& d = *impl_;
    if (d.mode == EditMode::None) Refuse("No listing is being added or changed.");
    if (d.mode == EditMode::Adding) {
        const bool pastEnd = d.savedIndex >= d.Count();  // stays past the end, before the new one
        d.SuspendWalk(1);
        std::int64_t version = 0;
        const Bookmark id = d.store->Insert(d.pending, version);
        // Row ids grow, so the new one goes last. Should the store reuse the id of a row that
        // another program deleted meanwhile, the stale entry gives way to the new listing.
        const auto stale = std::lower_bound(d.rows.begin(), d.rows.end(), id);
        if (stale != d.rows.end() && *stale == id) {
            const auto at = stale - d.rows.begin();
            d.rows.erase(stale);
            if (d.savedIndex > at) --d.savedIndex;
        }
        d.rows.insert(std::upper_bound(d.rows.begin(), d.rows.end(), id), id);
        // With 3 listings, past the end is 3. After the insert, index 3 would be the new listing,
        // so the saved place becomes 4.
        if (pastEnd) d.savedIndex = d.Count();
        // The cache may still hold the earlier listing of this id, or the note that it is gone.
        if (d.cachedRow == id) d.cachedRow = 0;
        d.lastModified = id;
        d.hasLastModified = true;
        // Goes back to the place where AddNew was called. The new listing does not become current;
        // LastModified gives the bookmark to reach it.
        d.DropPending();
        return;
    }
    d.WriteChange();
}

void DirectoryCursor::CancelUpdate() {
    impl_->DropPending();
}

const UpdateConflict& DirectoryCursor::Conflict() const {
    return impl_->conflict;
}

// Writes the pending values over the version that caused the conflict, not over whatever is stored
// by now. If the listing has been changed once more, WriteChange merges again or reports a new
// conflict.
void DirectoryCursor::KeepMine() {
    Impl& d = *impl_;
    if (d.mode != EditMode::Editing || d.conflict.fields.empty())
        Refuse("No conflicting change is pending.");
    // Laid over their listing: the fields this cursor did not change take their values.
    for (int i = 0; i < kFieldCount; ++i)
        if (d.pending[i] == d.asRead.listing[i]) d.pending[i] = d.theirs.listing[i];
    // Follows the loop, which still needs the old asRead to tell the changed fields. Read as A,
    // with B here and C there, the field stays B and is now written over C.
    d.asRead = d.theirs;
    d.conflict = {};
    d.WriteChange();
}

void DirectoryCursor::TakeTheirs() {
    Impl& d = *impl_;
    if (d.mode != EditMode::Editing || d.conflict.fields.empty())
        Refuse("No conflicting change is pending.");
    // Gives way only in the conflicting fields. If fields 2 and 5 were changed here and 5 by them,
    // 5 takes their value and the change of 2 is still written. The conflict must stay recorded,
    // because KeepMine tests it again.
    for (const FieldConflict& f : d.conflict.fields) d.pending[f.pos] = f.theirs;
    KeepMine();
}

void DirectoryCursor::SaveAsNew() {
    Impl& d = *impl_;
    if (d.mode != EditMode::Editing || !d.conflict.gone)
        Refuse("No change of a deleted listing is pending.");
    // Turns the failed edit into an add with the same pending values, so that Update inserts them.
    // Saving the place lets Update return to it. If the insert throws, the mode is already Adding,
    // and the way to retry is Update, not this method.
    d.mode = EditMode::Adding;
    d.savedIndex = d.index;
    d.savedDeleted = d.deleted;
    d.conflict = {};
    Update();
}

// Tests for a current listing again after the callback and DropPending, as both can change the
// place.
std::int64_t DirectoryCursor::Delete() {
    Impl& d = *impl_;
    if (!d.OnListing()) Refuse(kNoCurrent);
    d.NotifyBefore(*this);
    d.DropPending();
    if (!d.OnListing()) Refuse(kNoCurrent);
    const Bookmark id = d.rows[static_cast<size_t>(d.index)];
    d.SuspendWalk(1);
    const std::int64_t entry = d.store->Delete(id);
    // Only once the store has deleted the listing; if it throws, the row list still agrees with
    // it. The index stays and now points at the follower, while `deleted` marks that there is no
    // current listing until the next move.
    d.rows.erase(d.rows.begin() + d.index);
    d.deleted = true;
    d.cachedRow = 0;
    d.NotifyAfter(*this);
    return entry;
}

std::vector<DeletedListing> DirectoryCursor::DeletedListings() const {
    return impl_->store->DeletedListings();
}

std::vector<DirectoryCursor::Bookmark> DirectoryCursor::RestoreDeleted(
    const std::vector<std::int64_t>& entries) {
    Impl& d = *impl_;
    // Returns before the observer is told and before a pending change is lost. It also keeps the
    // back.back() below from being reached for a request that restores nothing.
    if (entries.empty()) return {};
    d.NotifyBefore(*this);
    d.DropPending();
    d.SuspendWalk(1);
    const std::vector<Bookmark> back = d.store->RestoreDeleted(entries);
    for (const Bookmark id : back) {  // row ids grow: each goes last
        const auto at = std::lower_bound(d.rows.begin(), d.rows.end(), id);
        // An id that is still in the list, left from a row deleted elsewhere, is not entered
        // twice.
        if (at == d.rows.end() || *at != id) d.rows.insert(at, id);
    }
    // The cursor ends on the last listing brought back, wherever it stood before.
    d.Place(std::lower_bound(d.rows.begin(), d.rows.end(), back.back()) - d.rows.begin());
    d.NotifyAfter(*this);
    return back;
}

std::optional<std::string> DirectoryCursor::Setting(std::string_view name) const {
    return impl_->store->Setting(std::string(name));
}

void DirectoryCursor::SetSetting(std::string_view name, std::string_view value) {
    Impl& d = *impl_;
    d.SuspendWalk(1);
    d.store->SetSetting(std::string(name), std::string(value));
}

// Set by an add and by a written change, not by Delete or RestoreDeleted. The listing it names may
// have been deleted since, so HasBookmark is worth asking before SetBookmark.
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
    // An unknown bookmark is refused here, before the observer is told and while a pending change
    // is still intact.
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
    // Goes to the first listing rather than back to the old place. A caller that wants to stay
    // takes GetBookmark beforehand and tests it with HasBookmark, since the listing may be gone
    // from the new list.
    d.Place(d.rows.empty() ? -1 : 0);
    d.NotifyAfter(*this);
}

// Unlike Refresh, keeps the place and the row list and forgets only the cached listing. It does
// nothing while a change is pending, and tests that again because the callback may have begun one.
void DirectoryCursor::Reread() {
    Impl& d = *impl_;
    if (d.mode != EditMode::None) return;
    d.NotifyBefore(*this);
    if (d.mode != EditMode::None) return;
    d.cachedRow = 0;
    d.NotifyAfter(*this);
}

// Asks the row list in memory, not the store: a listing that another program deleted still counts
// until the next Refresh.
bool DirectoryCursor::HasBookmark(Bookmark mark) const {
    return std::binary_search(impl_->rows.begin(), impl_->rows.end(), mark);
}

void DirectoryCursor::SetObserver(CursorObserver* observer) {
    // Only the pointer is stored, so the observer has to outlive its use here or be taken off with
    // null, which Notify skips.
    impl_->observer = observer;
}

}  // namespace porvik
