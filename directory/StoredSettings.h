// StoredSettings: the table porvik_settings, name -> value, where the database keeps what the
// commands remember between runs (the site's base URL, its theme). The functions run on the
// cursor's connection; the cursor's Setting and SetSetting are the only callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace porvik::settings {

/// False when the database has no porvik_settings; refuses (PorvikError) one that is not a
/// plain table with the columns name and value.
bool CheckTable(sqlite3* db, const std::string& file);
/// The value kept under `name`; none without the table or without that name.
std::optional<std::string> Read(sqlite3* db, const std::string& file, std::string_view name);
/// Keeps `value` under `name`, replacing an earlier one; creates the table when it is missing.
/// Runs inside the caller's write transaction.
void Write(sqlite3* db, const std::string& file, std::string_view name, std::string_view value);

}  // namespace porvik::settings
