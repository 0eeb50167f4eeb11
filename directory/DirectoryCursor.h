// DirectoryCursor: the one record cursor over the SQLite table `porvik`. Every command reads and
// changes listings only through it, addressing fields by position.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/DeletedListings.h"
#include "directory/Listing.h"

namespace porvik {

class DirectoryCursor;
class ListingStore;

/// A field that both the pending change and another program changed, to different values.
struct FieldConflict {
    int pos = 0;
    FieldValue theirs;  ///< what the database holds now
    FieldValue yours;   ///< the pending value
    bool operator==(const FieldConflict&) const = default;
};

/// Why the last Update of a change was refused (Kind::Conflict): the listing is gone, or the
/// fields both sides changed. Empty (`gone` false, no fields) when there is none.
struct UpdateConflict {
    bool gone = false;
    std::vector<FieldConflict> fields;
    bool Any() const { return gone || !fields.empty(); }
};

/// Told about the cursor's moves. The editor window uses it for its Validate event (save the
/// boxes before the current listing is left) and its Reposition event (show the new listing).
/// The cursor calls no observer while an observer callback is running, so a callback may itself
/// save through the cursor (Edit/SetField/Update) without recursion; a move made inside a
/// callback is not notified either.
/// Notified: MoveFirst, MoveLast, MoveNext, MovePrevious, Move, AddNew, Delete, SetBookmark and
/// Refresh (BeforeMove, then the operation, then AfterMove). Not notified: Edit, SetField, Update,
/// CancelUpdate, and operations refused before they start (empty table, no current listing,
/// unknown bookmark).
class CursorObserver {
  public:
    virtual ~CursorObserver() = default;
    /// Before any move, Refresh, AddNew, Delete or SetBookmark. A listing still being added or
    /// changed when the callback returns is dropped by the operation (as by CancelUpdate).
    virtual void BeforeMove(DirectoryCursor&) {}
    /// After the current listing changed (or there is none any more).
    virtual void AfterMove(DirectoryCursor&) {}
};

/// The cursor. Order is the table's row order (rowid); listings added through the cursor go last.
/// All refusals and database failures throw PorvikError (Kind::Data); a refused operation writes
/// nothing. The row ids are held in memory; a move reads its listing once, when a field is first
/// read, so a listing another program changed shows its new values and one it deleted gives a
/// Data error ("The listing no longer exists; ...") while moves go on. Listings another program
/// added appear after Refresh. Use one cursor from one thread.
/// A whole-table walk opens a WalkScope: inside it the listings are read ahead in blocks from
/// one snapshot of the table, which is much faster than reading each listing on its own.
class DirectoryCursor {
  public:
    /// Read scope of a walk over many listings (RAII; scopes may nest, the outermost counts).
    /// While it is open the cursor holds one read transaction, so the walk sees one consistent
    /// state of the table, and reads the listings ahead in blocks in row order. The moves,
    /// their observer events and the errors stay as outside (a listing another program deleted
    /// before the walk read it still gives the "no longer exists" error when read). A write
    /// through the cursor (Update, Delete) first ends the read transaction and drops the blocks
    /// read ahead; the walk goes on from a fresh state of the table. Refresh does the same. The
    /// scope's end always ends the transaction; other programs can write again from then on.
    /// While the scope is open other programs wait to write, so keep dialogs out of it. The
    /// scope must not outlive its cursor.
    class WalkScope {
      public:
        explicit WalkScope(DirectoryCursor& cursor);
        ~WalkScope();
        WalkScope(const WalkScope&) = delete;
        WalkScope& operator=(const WalkScope&) = delete;

      private:
        DirectoryCursor& cursor_;
    };

    /// Row id of a listing: a bookmark stays valid while the listing exists.
    using Bookmark = std::int64_t;
    enum class EditMode { None, Adding, Editing };

    /// `$XDG_DATA_HOME/porvik/porvik.db`, or `~/.local/share/porvik/porvik.db` when unset.
    static std::filesystem::path DefaultDatabasePath();

    /// Opens the database shared (SQLite locking, busy timeout). A missing file and its folder
    /// are created with the empty table; so is an existing file of 0 bytes (nothing to lose). A
    /// file that is not an SQLite database or has no usable `porvik` table (missing, or lacking
    /// one of the 21 columns) is refused with an error naming it, and is never changed. Columns
    /// are found by name, so a table with its columns in another order or with more columns serves.
    /// The first listing becomes current (none on an empty table).
    explicit DirectoryCursor(std::filesystem::path database);
    /// The cursor over an open store (the file's or the server's).
    explicit DirectoryCursor(std::unique_ptr<ListingStore> store);
    ~DirectoryCursor();
    DirectoryCursor(const DirectoryCursor&) = delete;
    DirectoryCursor& operator=(const DirectoryCursor&) = delete;

    /// The database file; empty for a server database.
    const std::filesystem::path& DatabasePath() const;
    /// The database as the operator named it: the file, or the server's URI.
    const std::string& DatabaseName() const;
    /// The store below the cursor (for what only some stores do: history, presence).
    ListingStore& Store() const;

    /// Field i of the current listing, or of the listing being added or changed.
    /// Throws when there is no current listing.
    const FieldValue& Fields(int pos) const;
    /// The whole current listing (same rules as Fields).
    const Listing& Current() const;
    /// Writes field i of the listing being added or changed; throws outside AddNew/Edit.
    void SetField(int pos, FieldValue value);

    void MoveFirst();     ///< throws on an empty table
    void MoveLast();      ///< throws on an empty table
    void MoveNext();      ///< past the last listing: no current listing, not an error
    void MovePrevious();  ///< before the first listing: no current listing, not an error
    /// n >= 0 forward from the current listing; beyond the end: none, not an error. Past the end
    /// it stays there; after Delete it counts from the deleted listing's place (Move(1) reaches
    /// the listing that followed it). A negative n moves back; before the first: none.
    void Move(std::int64_t n);

    std::int64_t RecordCount() const;  ///< exact at all times; a new listing counts once written
    std::int64_t AbsolutePosition() const;  ///< 0-based; -1 with no current listing or while adding
    bool HasCurrent() const;                ///< there is a current listing (not adding)
    bool IsLast() const;                    ///< the current listing is the last one
    EditMode GetEditMode() const;

    void AddNew();  ///< starts a new listing with no value in any field
    /// Starts changing the current listing (its fields are read now); throws with none or while a
    /// new listing is being added. While already changing it, keeps the pending changes.
    void Edit();
    /// Writes the listing being added or changed, in one transaction. After a new listing is
    /// written, the listing current before AddNew is current again (none if there was none);
    /// the new one stands last and is LastModified.
    /// A change is written only over the listing as Edit read it. When another program changed
    /// it meanwhile, the fields only this cursor changed are written over theirs and the fields
    /// only they changed are kept; when both changed one field to different values, or they
    /// deleted the listing, nothing is written and Update throws Kind::Conflict: Conflict()
    /// says what, and the change stays pending for KeepMine, TakeTheirs, SaveAsNew (deleted)
    /// or CancelUpdate. Update again without one of them checks again.
    void Update();
    void CancelUpdate();  ///< drops the listing being added or the pending changes
    /// The conflict of the last refused Update of the pending change; none otherwise.
    const UpdateConflict& Conflict() const;
    /// After a conflict of fields: writes the pending values over theirs (other fields as they
    /// are now). May throw a new conflict when the listing changed once more.
    void KeepMine();
    /// After a conflict of fields: takes their values of the conflicting fields and writes the
    /// rest of the pending change.
    void TakeTheirs();
    /// After the listing being changed was deleted meanwhile: writes the pending values as a
    /// new listing at the end (LastModified), as AddNew and Update would, without moving.
    void SaveAsNew();
    /// Removes the current listing; there is no current listing until the next move, and
    /// MoveNext then reaches the listing that followed it. Throws with no current listing (also
    /// while a new listing is being added) and when another program already deleted it.
    /// In the same transaction the listing (its fields, row id and the time) is kept in the
    /// table porvik_deleted, which the first Delete creates; returns its entry there. A
    /// porvik_deleted of the wrong shape refuses the Delete (see deleted::CheckTable).
    std::int64_t Delete();
    /// The listings Delete kept, newest first; none when nothing was ever deleted.
    std::vector<DeletedListing> DeletedListings() const;
    /// Brings back the kept listings `entries`, in one transaction: each is appended at the end
    /// of the table, in the order given, and leaves porvik_deleted. An entry that is not kept
    /// (any more) refuses them all and changes nothing. The last one brought back becomes
    /// current (a move: the observer is told). Returns their bookmarks.
    std::vector<Bookmark> RestoreDeleted(const std::vector<std::int64_t>& entries);

    /// The setting `name` the database keeps (table porvik_settings), or none when it was never
    /// written. Reading never creates the table.
    std::optional<std::string> Setting(std::string_view name) const;
    /// Keeps `value` under `name`, in its own transaction (inside a walk it ends the walk's read
    /// transaction, as Update does); the first setting written creates porvik_settings. A
    /// porvik_settings of the wrong shape refuses both (see settings::CheckTable).
    void SetSetting(std::string_view name, std::string_view value);

    Bookmark LastModified() const;  ///< throws when nothing was added or changed yet
    Bookmark GetBookmark() const;   ///< throws with no current listing
    void SetBookmark(Bookmark mark);

    /// Closes and reopens the table: the row list is read anew, the first listing becomes current.
    void Refresh();
    /// Reads the current listing anew (another program changed it), as a move to the same
    /// listing: the observer is told. Does nothing while a listing is added or changed.
    void Reread();
    /// True when `mark` is one of the cursor's listings (one another program added is not,
    /// until Refresh).
    bool HasBookmark(Bookmark mark) const;

    /// At most one observer (the editor window); nullptr removes it.
    void SetObserver(CursorObserver* observer);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace porvik
