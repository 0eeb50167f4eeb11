// PgStore: the listing store on a server. Reads outside a walk are single statements; a walk
// reads one REPEATABLE READ READ ONLY snapshot through a server-side cursor fetched in blocks;
// every write is one transaction, and Update writes only over the row_version it read.
#include "directory/PgStore.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include "directory/CursorImpl.h"
#include "directory/PgSchema.h"
#include "files/PorvikError.h"

namespace porvik {

using cursor_impl::ColumnList;
using cursor_impl::Refuse;
using pg::Param;
using pg::Result;

namespace {

/// "$first, $first+1, ..." for the 21 fields.
std::string Placeholders(int first) {
    std::string s;
    for (int i = 0; i < kFieldCount; ++i) s += (i ? ", $" : "$") + std::to_string(first + i);
    return s;
}

std::vector<Param> FieldParams(const Listing& l) {
    std::vector<Param> p;
    p.reserve(kFieldCount + 2);
    for (int i = 0; i < kFieldCount; ++i) p.push_back(l[i]);
    return p;
}

/// The UTC time as the file keeps it in porvik_deleted: "2026-12-24T15:04:05.123Z".
const char* const kUtcNow =
    "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

class PgStore final : public ListingStore {
  public:
    PgStore(const std::string& uri, bool create, pg::PasswordPrompt prompt)
        : c_(uri, std::move(prompt)) {
        if (!pg::HasTables(c_)) {
            if (!create)
                Refuse("The server database " + uri +
                           " has no table porvik yet. Open it once in the window (porvik "
                           "--database URI), or fill it with import-csv, import-mdb or copy-to.",
                       uri);
            pg::CreateTables(c_);
        }
        const std::string cols = ColumnList();
        std::string sets;
        for (int i = 0; i < kFieldCount; ++i)
            sets +=
                (i ? ", \"" : "\"") + std::string(FieldName(i)) + "\" = $" + std::to_string(i + 1);
        selectRow_ = "SELECT row_version, " + cols + " FROM porvik WHERE id = $1";
        insertRow_ = "INSERT INTO porvik (" + cols + ") VALUES (" + Placeholders(1) +
                     ") RETURNING id, row_version";
        updateRow_ = "UPDATE porvik SET " + sets + " WHERE id = $22 AND row_version = $23 " +
                     "RETURNING row_version";
        walkQuery_ = "SELECT id, row_version, " + cols + " FROM porvik WHERE id >= ";
        aheadQuery_ = walkQuery_ + "$1 ORDER BY id LIMIT " + std::to_string(kAheadRows);
        deleteRow_ =
            "WITH gone AS (DELETE FROM porvik WHERE id = $1 RETURNING *) "
            "INSERT INTO porvik_deleted (deleted_at, listing_rowid, " +
            cols + ") SELECT " + kUtcNow + ", id, " + cols + " FROM gone RETURNING entry";
        restoreRow_ =
            "WITH back AS (DELETE FROM porvik_deleted WHERE entry = $1 RETURNING *) "
            "INSERT INTO porvik (" +
            cols + ") SELECT " + cols + " FROM back RETURNING id";
        readDeleted_ = "SELECT entry, listing_rowid, deleted_at, " + cols +
                       " FROM porvik_deleted ORDER BY entry DESC";
    }
    ~PgStore() override { EndSnapshot(); }

    const std::string& Name() const override { return c_.Uri(); }
    const std::filesystem::path& File() const override {
        static const std::filesystem::path none;
        return none;
    }
    bool IsServer() const override { return true; }

    std::vector<RowId> RowIds() override {
        Result r = c_.Exec("SELECT id FROM porvik ORDER BY id");
        std::vector<RowId> ids(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) ids[static_cast<size_t>(i)] = r.Int(i, 0);
        return ids;
    }

    bool ReadRow(RowId id, StoredRow& out) override {
        // While the changes are listened to (the window), a move is served from a small block
        // read ahead, which any announced change drops; otherwise each read asks the server.
        if (side_ && !snapshot_) {
            Drain();
            if (!(id >= aheadFrom_ && id <= aheadTo_)) FillAhead(id);
            const auto it = std::lower_bound(aheadIds_.begin(), aheadIds_.end(), id);
            if (it == aheadIds_.end() || *it != id) return false;
            out = aheadRows_[static_cast<size_t>(it - aheadIds_.begin())];
            return true;
        }
        Result r = c_.ExecPrepared("porvik_row", selectRow_, {std::to_string(id)});
        if (r.Rows() == 0) return false;
        ReadInto(r, 0, 0, out);
        return true;
    }

    std::size_t ReadBlock(RowId from, std::size_t max, std::vector<RowId>& ids,
                          std::vector<StoredRow>& rows) override {
        if (snapshot_ && generation_ != c_.Generation()) snapshot_ = false;  // went away
        if (!snapshot_) {
            c_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
            snapshot_ = true;
            generation_ = c_.Generation();
            cursorOpen_ = false;
        }
        if (cursorOpen_ && from < cursorNext_) {  // back: read from there anew
            c_.Exec("CLOSE porvik_walk");
            cursorOpen_ = false;
        }
        if (!cursorOpen_) {
            // The number is the cursor's own row id, not outside input.
            c_.Exec("DECLARE porvik_walk NO SCROLL CURSOR FOR " + walkQuery_ +
                    std::to_string(from) + " ORDER BY id");
            cursorOpen_ = true;
            cursorDone_ = false;
            cursorNext_ = from;
        }
        std::size_t n = 0;
        while (n < max && !cursorDone_) {
            const std::size_t want = max - n;
            Result r = c_.Exec("FETCH FORWARD " + std::to_string(want) + " FROM porvik_walk");
            if (static_cast<std::size_t>(r.Rows()) < want) cursorDone_ = true;
            for (int i = 0; i < r.Rows(); ++i) {
                const RowId id = r.Int(i, 0);
                cursorNext_ = id + 1;
                if (id < from) continue;  // skipped forward past them
                ids[n] = id;
                ReadInto(r, i, 1, rows[n]);
                ++n;
            }
        }
        return n;
    }

    void EndSnapshot() noexcept override {
        if (!snapshot_) return;
        snapshot_ = false;
        cursorOpen_ = false;
        if (generation_ == c_.Generation()) c_.TryExec("COMMIT");
    }

    RowId Insert(const Listing& listing, std::int64_t& version) override {
        EndSnapshot();
        DropAhead();
        Result r = c_.ExecPrepared("porvik_insert", insertRow_, FieldParams(listing));
        version = r.Int(0, 1);
        return r.Int(0, 0);
    }

    UpdateOutcome UpdateIfUnchanged(RowId id, const StoredRow& asRead, const Listing& values,
                                    StoredRow& now) override {
        EndSnapshot();
        DropAhead();
        std::vector<Param> p = FieldParams(values);
        p.emplace_back(std::to_string(id));
        p.emplace_back(std::to_string(asRead.version));
        // One statement: written only when the row still has the version that was read.
        Result r = c_.ExecPrepared("porvik_update", updateRow_, p);
        if (r.Rows() == 1) {
            now.listing = values;
            now.version = r.Int(0, 0);
            return UpdateOutcome::Written;
        }
        return ReadRow(id, now) ? UpdateOutcome::Changed : UpdateOutcome::Gone;
    }

    std::int64_t Delete(RowId id) override {
        EndSnapshot();
        DropAhead();
        Result r = c_.Exec(deleteRow_, {std::to_string(id)});
        if (r.Rows() == 0) Refuse(cursor_impl::kGone, deleteRow_);
        return r.Int(0, 0);
    }

    std::vector<DeletedListing> DeletedListings() override {
        Result r = c_.Exec(readDeleted_);
        std::vector<DeletedListing> kept(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) {
            DeletedListing& d = kept[static_cast<size_t>(i)];
            d.entry = r.Int(i, 0);
            d.listingRow = r.Int(i, 1);
            d.deletedAt = r.Text(i, 2);
            for (int f = 0; f < kFieldCount; ++f) r.Into(i, 3 + f, d.listing[f]);
        }
        return kept;
    }

    std::vector<RowId> RestoreDeleted(const std::vector<std::int64_t>& entries) override {
        EndSnapshot();
        DropAhead();
        std::vector<RowId> back;
        c_.Exec("BEGIN");
        try {
            for (const std::int64_t entry : entries) {
                Result r = c_.Exec(restoreRow_, {std::to_string(entry)});
                if (r.Rows() != 1)
                    Refuse(
                        "The deleted listing is no longer kept; another program brought it "
                        "back.",
                        "porvik_deleted");
                back.push_back(r.Int(0, 0));
            }
            c_.Exec("COMMIT");
        } catch (...) {
            c_.TryExec("ROLLBACK");
            throw;
        }
        return back;
    }

    std::vector<HistoryEntry> History(RowId id) override {
        std::string fields;
        for (const char* side : {"old_values", "new_values"})
            for (int i = 0; i < kFieldCount; ++i)
                fields += std::string(", ") + side + "->>'" + FieldName(i) + "'";
        Result r = c_.Exec(
            "SELECT to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), role, "
            "coalesce(application, ''), what" +
                fields + " FROM porvik_history WHERE listing_id = $1 ORDER BY entry DESC",
            {std::to_string(id)});
        std::vector<HistoryEntry> entries(static_cast<size_t>(r.Rows()));
        for (int row = 0; row < r.Rows(); ++row) {
            HistoryEntry& e = entries[static_cast<size_t>(row)];
            e.when = r.Text(row, 0);
            e.role = r.Text(row, 1);
            e.application = r.Text(row, 2);
            e.what = r.Text(row, 3);
            for (int i = 0; i < kFieldCount; ++i) {
                r.Into(row, 4 + i, e.before[i]);
                r.Into(row, 4 + kFieldCount + i, e.after[i]);
            }
        }
        return entries;
    }

    std::optional<std::string> Setting(const std::string& name) override {
        if (c_.Exec("SELECT to_regclass('porvik_settings') IS NOT NULL").Text(0, 0) != "t")
            return std::nullopt;  // never written: reading makes nothing
        Result r = c_.Exec("SELECT value FROM porvik_settings WHERE name = $1", {name});
        if (r.Rows() == 0) return std::nullopt;
        return r.Text(0, 0);
    }

    void SetSetting(const std::string& name, const std::string& value) override {
        EndSnapshot();
        c_.Exec("BEGIN");
        try {
            c_.Exec(
                "CREATE TABLE IF NOT EXISTS porvik_settings (name text PRIMARY KEY, value text "
                "NOT NULL)");
            c_.Exec(
                "INSERT INTO porvik_settings (name, value) VALUES ($1, $2) ON CONFLICT (name) "
                "DO UPDATE SET value = EXCLUDED.value",
                {name, value});
            c_.Exec("COMMIT");
        } catch (...) {
            c_.TryExec("ROLLBACK");
            throw;
        }
    }

    void StartEditing(RowId id) override {
        pg::Connection& side = Side();
        if (editing_ == id) return;
        if (editing_) side.Exec("SELECT pg_advisory_unlock_all()");
        // Shared: several may change one listing at once; each is seen by the others.
        side.Exec("SELECT pg_advisory_lock_shared($1, $2::int)",
                  {std::to_string(kPresenceKey), std::to_string(id)});
        editing_ = id;
    }

    void StopEditing() override {
        if (!side_ || !editing_) return;
        side_->TryExec("SELECT pg_advisory_unlock_all()");
        editing_ = 0;
    }

    std::vector<ListingEditor> Editors(RowId id) override {
        AwayRefused();
        const int own = side_ ? PQbackendPID(side_->get()) : 0;
        Result r = c_.ExecPrepared(
            "porvik_editors",
            "SELECT a.application_name, coalesce(to_char(a.state_change AT TIME ZONE 'UTC', "
            "'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), '') FROM pg_locks l JOIN pg_stat_activity a "
            "ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted AND l.objsubid = 2 "
            "AND l.classid::bigint = $1 AND l.objid::bigint = $2 AND l.pid <> $3 AND "
            "l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
            "ORDER BY a.state_change",
            {std::to_string(kPresenceKey), std::to_string(id), std::to_string(own)});
        std::vector<ListingEditor> editors(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i)
            editors[static_cast<size_t>(i)] = {r.Text(i, 0), r.Text(i, 1)};
        return editors;
    }

    int ChangeSocket() override { return PQsocket(Side().get()); }

    std::vector<StoreChange> TakeChanges() override {
        Side();
        Drain();
        return std::exchange(announced_, {});
    }

  private:
    /// Rows of a block read ahead outside a walk.
    static constexpr int kAheadRows = 32;

    /// Collects what the server announced; any change drops the block read ahead. Our own
    /// changes are announced too; the window compares them with what it shows.
    void Drain() {
        if (!side_) return;
        if (!PQconsumeInput(side_->get())) {  // gone: nothing is served from the block now
            DropAhead();
            side_.reset();
            return;
        }
        while (PGnotify* n = PQnotifies(side_->get())) {
            const std::string payload = n->extra ? n->extra : "";
            const auto blank = payload.find(' ');
            if (blank != std::string::npos)
                announced_.push_back({payload.substr(0, blank),
                                      std::strtoll(payload.c_str() + blank + 1, nullptr, 10)});
            PQfreemem(n);
            DropAhead();
        }
    }
    void DropAhead() {
        aheadFrom_ = 1;
        aheadTo_ = 0;
        aheadIds_.clear();
    }
    void FillAhead(RowId from) {
        DropAhead();
        Result r = c_.ExecPrepared("porvik_ahead", aheadQuery_, {std::to_string(from)});
        aheadIds_.resize(static_cast<size_t>(r.Rows()));
        aheadRows_.resize(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) {
            aheadIds_[static_cast<size_t>(i)] = r.Int(i, 0);
            ReadInto(r, i, 1, aheadRows_[static_cast<size_t>(i)]);
        }
        aheadFrom_ = from;
        // A short block reached the end: it tells about every row id after `from`.
        aheadTo_ = r.Rows() == kAheadRows ? aheadIds_.back() : std::numeric_limits<RowId>::max();
    }

    /// Refuses, without connecting again, while the main connection is away.
    void AwayRefused() const {
        if (PQstatus(c_.get()) != CONNECTION_OK)
            Refuse(
                "The database server " + c_.Uri() + " went away; the next command connects again.",
                c_.Uri());
    }

    /// The first key of the presence locks (the second is the row id): "porvik" in short.
    static constexpr std::int64_t kPresenceKey = 0x50524b;

    static void ReadInto(const Result& r, int row, int first, StoredRow& out) {
        out.version = r.Int(row, first);
        for (int i = 0; i < kFieldCount; ++i) r.Into(row, first + 1 + i, out.listing[i]);
    }

    /// The connection that listens for changes and holds the presence lock: mostly idle, so
    /// the server's time of its last statement is when the editing began. Made when first
    /// needed; made again when it went away.
    pg::Connection& Side() {
        if (!side_ || !side_->StillThere()) {
            // Connecting may wait; that is left to the operator's next command, never done
            // by the window's watching while the server is away.
            AwayRefused();
            side_.reset();
            side_ = std::make_unique<pg::Connection>(c_.Uri(), c_.Prompt());
            side_->Exec(std::string("LISTEN ") + pg::kChannel);
            editing_ = 0;
        }
        return *side_;
    }

    pg::Connection c_;
    std::unique_ptr<pg::Connection> side_;
    RowId editing_ = 0;                   ///< the row whose presence lock the side connection holds
    std::vector<StoreChange> announced_;  ///< announced, not yet taken
    std::string aheadQuery_;
    std::vector<RowId> aheadIds_;
    std::vector<StoredRow> aheadRows_;
    RowId aheadFrom_ = 1, aheadTo_ = 0;  ///< the ids the block tells about
    std::string selectRow_, insertRow_, updateRow_, walkQuery_, deleteRow_, restoreRow_,
        readDeleted_;
    bool snapshot_ = false;  ///< the walk's read-only transaction is open
    std::uint64_t generation_ = 0;
    bool cursorOpen_ = false;  ///< porvik_walk is declared in it
    bool cursorDone_ = false;  ///< porvik_walk gave its last row
    RowId cursorNext_ = 0;     ///< the row id porvik_walk gives next is at least this
};

}  // namespace

std::unique_ptr<ListingStore> OpenPgStore(const std::string& uri, bool create,
                                          pg::PasswordPrompt prompt) {
    return std::make_unique<PgStore>(uri, create, std::move(prompt));
}

}  // namespace porvik
