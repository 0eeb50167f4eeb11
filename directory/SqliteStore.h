// SqliteStore: the listing store over an SQLite file, opened shared (SQLite's locking).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "directory/ListingStore.h"

namespace porvik {

/// Opens `file` as DirectoryCursor's file constructor says: a missing file (or one of 0
/// bytes) gets the empty table, any other must hold a usable table porvik.
std::unique_ptr<ListingStore> OpenSqliteStore(const std::filesystem::path& file);

}  // namespace porvik
