// ListingAppender: adds many listings to the end of the directory table in one transaction,
// all or nothing (the imports).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "directory/DeletedListings.h"
#include "directory/Listing.h"

namespace porvik {

/// One transaction that appends listings after those the table already holds. Nothing is
/// visible to others, and nothing of it stays, until Commit(): an appender destroyed without
/// Commit() rolls back, so an existing database file keeps its bytes. A missing database file is
/// built as a temporary file beside it and renamed into place by Commit(); a failed run leaves
/// no file (and no folder it had to create). An existing file must hold a usable table `porvik`
/// (the 21 columns, found by name); it is refused as the cursor refuses it, and never changed.
/// Nothing but the listings is written (and, by AppendDeleted only, porvik_deleted). On a server
/// database
/// (`database` a connection URI) the tables are created when missing, and the listings go in
/// through one COPY.
class ListingAppender {
  public:
    explicit ListingAppender(std::filesystem::path database);
    ~ListingAppender();
    ListingAppender(const ListingAppender&) = delete;
    ListingAppender& operator=(const ListingAppender&) = delete;

    /// Listings the table held before this transaction (0 for a new file).
    std::int64_t ExistingCount() const;
    /// Adds a listing at the end; throws PorvikError (Data) when the database refuses it.
    void Append(const Listing& listing);
    /// Keeps `kept` among the deleted listings of the database (porvik_deleted, made when
    /// missing, in the same transaction), with its time and former row id. After the last
    /// Append.
    void AppendDeleted(const DeletedListing& kept);
    /// Listings appended so far.
    std::int64_t AppendedCount() const;
    /// Row id (bookmark) of the first listing appended; 0 when none was.
    std::int64_t FirstRowId() const;
    /// Makes the listings part of the table (and a new file appear); throws on failure, and
    /// then nothing was written.
    void Commit();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;                ///< on an SQLite file
    std::unique_ptr<class PgAppender> server_;  ///< on a server database
};

}  // namespace porvik
