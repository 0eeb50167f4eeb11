// PgSchema: the tables of a server database (porvik, porvik_deleted, porvik_history) and the
// trigger that keeps row_version, changed_at, changed_by and the history and tells listeners.
#pragma once

#include <string>

#include "directory/PgConnection.h"

namespace porvik::pg {

/// The channel of the trigger's notifications; the payload is "insert ID", "update ID" or
/// "delete ID".
inline constexpr const char* kChannel = "porvik_changed";

/// True when the database holds the table porvik with its columns (refused, naming the missing
/// ones, when it holds one of another shape).
bool HasTables(Connection& c);
/// Creates whatever of the tables, the trigger function and the triggers is missing, in one
/// transaction (concurrent programs wait for each other).
void CreateTables(Connection& c);

}  // namespace porvik::pg
