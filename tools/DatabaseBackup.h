// DatabaseBackup: a consistent copy of the directory database through SQLite's online backup,
// safe while other programs (the editor window) have the file open.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace porvik {

struct BackupOptions {
    bool force = false;  ///< an existing target is replaced (never the database itself)
    /// How long the copy waits for another program that is writing the database.
    std::chrono::milliseconds busyTimeout{5000};
};

/// Copies the database `source` (an SQLite file holding the table porvik) to `target`. The copy
/// is made from one read of the whole file, so it shows the database as it was between two
/// writes of other programs. It is written to a temporary file beside `target` and renamed into
/// place: `target` is either untouched or the whole copy. An existing `target` is refused unless
/// `force`; a `target` that is the database itself, or a folder, always. `source` is never
/// changed. Returns the number of listings copied; throws PorvikError (File or Data).
/// A server database (`source` a connection URI) is dumped by pg_dump in its custom format
/// (pg_restore reads it) under the same rules; the file is private (0600).
std::int64_t BackupDatabase(const std::filesystem::path& source,
                            const std::filesystem::path& target, const BackupOptions& options = {});

}  // namespace porvik
