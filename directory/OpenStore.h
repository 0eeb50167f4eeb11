// OpenStore: the store a database name selects: a PostgreSQL server for a connection URI
// (postgresql:// or postgres://), the SQLite file for anything else.
#pragma once

#include <memory>
#include <string>

#include "directory/ListingStore.h"

namespace porvik {

/// True when `database` names a server (a libpq connection URI).
bool IsServerDatabase(const std::string& database);

/// Opens the store `database` names. A missing file is created with the empty table, as the
/// file cursor does; on a server the tables are created when missing only with `create`, and
/// otherwise refused, naming what to run.
std::unique_ptr<ListingStore> OpenStore(const std::string& database, bool create = true);

}  // namespace porvik
