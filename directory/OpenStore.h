// OpenStore: the store a database name selects: a PostgreSQL server for a connection URI
// (postgresql:// or postgres://), the SQLite file for anything else.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "directory/ListingStore.h"

namespace porvik {

namespace pg {
/// Asked for a password when the server wants one that ~/.pgpass, PGPASSFILE or the service
/// file did not give; std::nullopt gives up. Only the window asks; the answer is held in
/// memory only, never written out.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& database)>;
}  // namespace pg

/// True when `database` names a server (a libpq connection URI).
bool IsServerDatabase(const std::string& database);

/// Opens the store `database` names. A missing file is created with the empty table, as the
/// file cursor does; on a server the tables are created when missing only with `create`, and
/// otherwise refused, naming what to run.
/// `prompt` asks for a server's password when libpq's own ways give none.
std::unique_ptr<ListingStore> OpenStore(const std::string& database, bool create = true,
                                        const pg::PasswordPrompt& prompt = {});

}  // namespace porvik
