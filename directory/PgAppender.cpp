// PgAppender: COPY ... FROM STDIN inside one transaction; the rows go in text format, sent in
// chunks, and the server's refusal of any of them rolls the whole import back.
#include "directory/PgAppender.h"

#include "directory/CursorImpl.h"
#include "directory/PgConnection.h"
#include "directory/PgSchema.h"
#include "files/PorvikError.h"

namespace porvik {

namespace {

// The limit is tested after a whole row is added, so a chunk can exceed it by up to one row.
constexpr std::size_t kChunkBytes = 256 * 1024;

/// A value in COPY's text format: \N for no value; backslash, tab and line ends escaped.
void AppendCopyValue(std::string& out, const FieldValue& v) {
    // No value and an empty string stay distinct: the first becomes \N, the second adds nothing
    // between its tabs. A value that is literally \N goes out as \\N, so it is not taken for no
    // value.
    if (!v) {
        out += "\\N";
        return;
    }
    for (const char c : *v) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

class Appender final : public PgAppender {
  public:
    explicit Appender(const std::string& uri) : c_(uri) {
        if (!pg::HasTables(c_)) pg::CreateTables(c_);
        c_.Exec("BEGIN");
        // If a later step of the constructor throws, the destructor does not run; c_ then closes
        // the connection, which ends the transaction.
        open_ = true;
        existing_ = c_.Exec("SELECT count(*) FROM porvik").Int(0, 0);
        const std::string copy = "COPY porvik (" + cursor_impl::ColumnList() + ") FROM STDIN";
        // Sent directly because Exec takes PGRES_COPY_IN for a failure.
        pg::Result r(PQexec(c_.get(), copy.c_str()));
        if (!r.get() || PQresultStatus(r.get()) != PGRES_COPY_IN) c_.Fail(copy);
        copying_ = true;
    }
    ~Appender() override {
        if (copying_) {
            // The message makes the server fail the COPY; its results must be read to the end
            // before the connection accepts ROLLBACK.
            PQputCopyEnd(c_.get(), "the import was stopped");
            while (PGresult* r = PQgetResult(c_.get())) PQclear(r);
        }
        if (open_) c_.TryExec("ROLLBACK");
    }

    std::int64_t ExistingCount() const override { return existing_; }
    std::int64_t AppendedCount() const override { return appended_; }
    std::int64_t FirstRowId() const override { return firstRow_; }

    // Only queues the row: one the server refuses may not show until EndCopy, and AppendedCount
    // counts it already.
    void Append(const Listing& listing) override {
        if (!copying_) cursor_impl::Refuse("No more listings can be added to the import now.");
        for (int i = 0; i < kFieldCount; ++i) {
            if (i) buffer_ += '\t';
            AppendCopyValue(buffer_, listing[i]);
        }
        buffer_ += '\n';
        ++appended_;
        if (buffer_.size() >= kChunkBytes) Send();
    }

    void AppendDeleted(const DeletedListing& kept) override {
        if (!open_) cursor_impl::Refuse("The import is already finished.");
        // INSERT cannot run during a COPY, so the first deleted listing closes the import to
        // further Append calls.
        EndCopy();
        std::vector<pg::Param> p = {kept.deletedAt, std::to_string(kept.listingRow)};
        for (int i = 0; i < kFieldCount; ++i) p.push_back(kept.listing[i]);
        std::string params;
        // $1 and $2 are taken, so field 0 is $3.
        for (int i = 0; i < kFieldCount; ++i) params += ", $" + std::to_string(i + 3);
        c_.Exec("INSERT INTO porvik_deleted (deleted_at, listing_rowid, " +
                    cursor_impl::ColumnList() + ") VALUES ($1, $2" + params + ")",
                p);
    }

    void Commit() override {
        if (!open_) return;
        EndCopy();
        // The first of the rows this transaction wrote (others may have added rows meanwhile).
        pg::Result first = c_.Exec(
            "SELECT coalesce(min(id), 0) FROM porvik WHERE xmin = pg_current_xact_id()::xid");
        // Read before COMMIT, while the transaction's id is still the current one; 0 when it added
        // no listings.
        firstRow_ = first.Int(0, 0);
        c_.Exec("COMMIT");
        open_ = false;
    }

  private:
    /// Ends the COPY of the listings; the server's refusal of any of them ends the import.
    void EndCopy() {
        if (!copying_) return;
        Send();
        // Cleared after Send, so a failed Send leaves the destructor to stop the COPY, but before
        // PQputCopyEnd, so the COPY is not ended twice.
        copying_ = false;
        if (PQputCopyEnd(c_.get(), nullptr) != 1) c_.Fail("COPY porvik");
        pg::Result end(PQgetResult(c_.get()));
        const bool ok = end.get() && PQresultStatus(end.get()) == PGRES_COMMAND_OK;
        const std::string reason = end.get() ? PQresultErrorMessage(end.get()) : "";
        while (PGresult* r = PQgetResult(c_.get())) PQclear(r);
        // Refused only after the results are drained, leaving the connection ready for the
        // destructor's ROLLBACK.
        if (!ok)
            cursor_impl::Refuse("The database server refused the listings: " + reason,
                                "COPY porvik");
    }

    void Send() {
        if (buffer_.empty()) return;
        if (PQputCopyData(c_.get(), buffer_.data(), static_cast<int>(buffer_.size())) != 1)
            c_.Fail("COPY porvik");
        buffer_.clear();
    }

    pg::Connection c_;
    // Stays true when Commit fails on the way, so the destructor still tries to roll back.
    bool open_ = false;
    bool copying_ = false;
    std::int64_t existing_ = 0;
    std::int64_t appended_ = 0;
    std::int64_t firstRow_ = 0;
    std::string buffer_;
};

}  // namespace

std::unique_ptr<PgAppender> OpenPgAppender(const std::string& uri) {
    return std::make_unique<Appender>(uri);
}

}  // namespace porvik
