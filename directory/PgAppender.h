// PgAppender: the imports' appender on a server database: one transaction that copies the
// listings in (COPY), all or nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "directory/DeletedListings.h"
#include "directory/Listing.h"

namespace porvik {

class PgAppender {
  public:
    virtual ~PgAppender() = default;
    virtual std::int64_t ExistingCount() const = 0;
    virtual void Append(const Listing& listing) = 0;
    virtual void AppendDeleted(const DeletedListing& kept) = 0;
    virtual std::int64_t AppendedCount() const = 0;
    virtual std::int64_t FirstRowId() const = 0;
    virtual void Commit() = 0;
};

/// Opens the transaction on the server database `uri`; its tables are created when missing
/// (in their own transaction, so they stay even when the import fails).
std::unique_ptr<PgAppender> OpenPgAppender(const std::string& uri);

}  // namespace porvik
