// DatabaseBackup: the online backup of the directory database into a temporary file beside the
// target, then renamed into place (without replacing anything unless asked to).
#include "tools/DatabaseBackup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "directory/DirectoryCursor.h"
#include "directory/OpenStore.h"
#include "files/PorvikError.h"
#include "files/TempFiles.h"

namespace porvik {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void FileError(const std::string& message, const fs::path& file) {
    throw PorvikError(PorvikError::Kind::File, message, file.string());
}

[[noreturn]] void DataError(const std::string& message, const fs::path& file) {
    throw PorvikError(PorvikError::Kind::Data, message, file.string());
}

std::string Quoted(const fs::path& file) {
    std::string quoted = "\"";
    quoted += file.string();
    quoted += '"';
    return quoted;
}

[[noreturn]] void Busy(const fs::path& source) {
    DataError("The database " + Quoted(source) +
                  " stayed busy (another program is writing it); nothing was backed up. Try "
                  "again.",
              source);
}

/// One open connection, closed on every way out.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
    std::string Error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

/// The temporary copy, open and locked while it lives (so that the clean-up of another run
/// leaves it alone): removed (with any journal SQLite left) unless it was renamed into place.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    bool kept = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (kept || path.empty()) return;
        ::unlink(path.c_str());
        ::unlink((path + "-journal").c_str());
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
    }
};

/// The single number `sql` gives, or -1 with the step's result code in `rc`.
std::int64_t Number(sqlite3* db, const char* sql, int& rc) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::int64_t value = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
}

/// The target must be a new file name (or an old file with `force`), never the database.
void CheckTarget(const fs::path& source, const fs::path& target, bool force) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status))
        FileError("The backup target " + Quoted(target) + " is a folder.", target);
    if (fs::exists(status)) {
        if (!source.empty() && fs::equivalent(source, target, ec))
            FileError("The backup target " + Quoted(target) + " is the database itself.", target);
        // --force replaces an old copy, never a device such as /dev/null, a pipe or a socket.
        if (!fs::is_regular_file(status))
            FileError("The backup target " + Quoted(target) +
                          " is not a file (but a device, a pipe or a socket); nothing replaces "
                          "it.",
                      target);
        if (!force)
            FileError(
                "The backup target " + Quoted(target) + " already exists; --force replaces it.",
                target);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        FileError("The folder " + Quoted(folder) + " of the backup target does not exist.", folder);
}

/// Puts the finished copy in place: rename over an old file with `force`, else a rename that
/// fails when the name was taken meanwhile.
void MoveIntoPlace(const std::string& from, const fs::path& target, bool force) {
    const std::string to = target.string();
    int rc = 0;
    if (force) {
        rc = std::rename(from.c_str(), to.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without that rename: a hard link is just as exclusive.
            rc = ::link(from.c_str(), to.c_str());
            if (rc == 0) ::unlink(from.c_str());
        }
    }
    if (rc == 0) return;
    if (errno == EEXIST)
        FileError("The backup target " + Quoted(target) + " already exists; --force replaces it.",
                  target);
    FileError("The backup " + Quoted(target) + " cannot be written: " + std::strerror(errno) + ".",
              target);
}

/// Makes the rename itself durable.
void SyncFolder(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

/// What a killed backup of `target` left goes first; then a fresh name beside it, the owner's
/// alone, in `temp`.
void StartTemporaryFile(const fs::path& target, TemporaryFile& temp) {
    RemoveLeftTempFiles(target);
    fs::path name;
    temp.fd = CreateTempFileFor(target, 0600, name);
    if (temp.fd < 0) {
        const int error = errno;
        FileError(
            "The backup " + Quoted(target) + " cannot be written: " + std::strerror(error) + ".",
            target);
    }
    temp.path = name.string();
}

/// The whole copy in `temp` made durable and put in place of `target`.
void FinishTemporaryFile(TemporaryFile& temp, const fs::path& target, bool force) {
    if (::fsync(temp.fd) != 0)
        FileError(
            "The backup " + Quoted(target) + " cannot be written: " + std::strerror(errno) + ".",
            target);
    MoveIntoPlace(temp.path, target, force);
    temp.kept = true;
    SyncFolder(target);
}

/// pg_dump's words when it fails: the last line of what it wrote to its standard error.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const auto at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

/// A server database: pg_dump in its custom format into the temporary file, then as a file.
std::int64_t BackupServer(const std::string& uri, const fs::path& target,
                          const BackupOptions& options) {
    CheckTarget(fs::path(), target, options.force);
    const std::int64_t listings = DirectoryCursor(OpenStore(uri, false)).RecordCount();
    TemporaryFile temp;
    StartTemporaryFile(target, temp);  // a dump is as private as can be

    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        FileError("pg_dump cannot be started: " + std::string(std::strerror(errno)) + ".", target);
    const std::string file = "--file=" + temp.path;
    const std::string db = "--dbname=" + uri;
    const pid_t child = ::fork();
    if (child == 0) {
        // No shell: the words go to pg_dump as they are. It never asks for a password.
        ::dup2(errors[1], STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        const char* argv[] = {"pg_dump",    "--format=custom", "--no-password",
                              file.c_str(), db.c_str(),        nullptr};
        ::execvp("pg_dump", const_cast<char**>(argv));
        ::_exit(127);
    }
    ::close(errors[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        if (said.size() < 65536) said.append(buffer, static_cast<size_t>(n));
    }
    ::close(errors[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        FileError("pg_dump cannot be started.", target);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        DataError(WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "pg_dump is not installed; nothing was backed up."
                      : "pg_dump failed: " + LastLine(said) + "; nothing was backed up.",
                  target);
    FinishTemporaryFile(temp, target, options.force);
    return listings;
}

}  // namespace

std::int64_t BackupDatabase(const fs::path& source, const fs::path& target,
                            const BackupOptions& options) {
    if (IsServerDatabase(source.string())) return BackupServer(source.string(), target, options);
    struct stat sourceStat {};
    if (::stat(source.c_str(), &sourceStat) != 0)
        DataError("The database " + Quoted(source) + " does not exist.", source);
    CheckTarget(source, target, options.force);

    // Opened writable (never written) so that a journal left by a crashed writer is rolled back
    // rather than refusing the read; SQLite falls back to reading a file it may not write.
    Connection from;
    if (sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        DataError("The database " + Quoted(source) + " cannot be opened: " + from.Error() + ".",
                  source);
    sqlite3_busy_timeout(from.db, static_cast<int>(options.busyTimeout.count()));
    int rc = SQLITE_OK;
    const std::int64_t tables = Number(
        from.db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'porvik'", rc);
    if (rc == SQLITE_BUSY) Busy(source);
    if (rc == SQLITE_NOTADB)
        DataError("The database file " + Quoted(source) + " is not an SQLite database.", source);
    if (rc != SQLITE_ROW)
        DataError("The database " + Quoted(source) + " cannot be read: " + from.Error() + ".",
                  source);
    if (tables != 1)
        DataError(
            "The database file " + Quoted(source) + " has no table porvik; nothing to back up.",
            source);

    TemporaryFile temp;
    StartTemporaryFile(target, temp);
    // The copy is no more open to others than the database is.
    ::fchmod(temp.fd, sourceStat.st_mode & 0666);

    Connection to;
    if (sqlite3_open_v2(temp.path.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        FileError("The backup " + Quoted(target) + " cannot be written: " + to.Error() + ".",
                  target);
    // Nobody else sees the copy before the rename, and a failure deletes it: no journal beside it
    // for a killed run to leave.
    if (sqlite3_exec(to.db, "PRAGMA journal_mode = OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
        FileError("The backup " + Quoted(target) + " cannot be written: " + to.Error() + ".",
                  target);
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup)
        FileError("The backup " + Quoted(target) + " cannot be written: " + to.Error() + ".",
                  target);
    // All pages in one step: one read lock over the whole copy, so it is consistent.
    rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) Busy(source);
    if (rc != SQLITE_DONE)
        FileError("The backup " + Quoted(target) + " failed: " + sqlite3_errstr(rc) + ".", target);

    const std::int64_t listings = Number(to.db, "SELECT count(*) FROM porvik", rc);
    if (rc != SQLITE_ROW)
        FileError("The backup " + Quoted(target) + " cannot be read back: " + to.Error() + ".",
                  target);
    if (sqlite3_close(to.db) != SQLITE_OK)
        FileError("The backup " + Quoted(target) + " cannot be finished: " + to.Error() + ".",
                  target);
    to.db = nullptr;
    FinishTemporaryFile(temp, target, options.force);
    return listings;
}

}  // namespace porvik
