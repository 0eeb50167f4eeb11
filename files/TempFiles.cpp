// TempFiles: temporary names beside a target, and the clean-up after a run that was killed.
#include "files/TempFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace porvik {

namespace {

constexpr std::size_t kNameKept = 100;  ///< a longer file name is cut and hashed
constexpr std::size_t kNameCut = 80;
constexpr std::string_view kTempMark = ".tmp-";
/// How long a reading of a folder's temporary names is used again (a bulk write of many pages
/// into one folder reads it once in a while, not once per page).
constexpr std::chrono::seconds kScanLifetime{2};

/// The part of every temporary name of `target` before the process id.
std::string TempPrefixFor(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    std::string prefix = ".";
    if (name.size() <= kNameKept) {
        prefix += name;
    } else {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        static constexpr char kHex[] = "0123456789abcdef";
        prefix += name.substr(0, kNameCut);
        prefix += '~';
        for (int shift = 60; shift >= 0; shift -= 4) prefix += kHex[(hash >> shift) & 0xF];
    }
    prefix += kTempMark;
    return prefix;
}

/// Reads a run of decimal digits at the start of `text`; false when there is none.
bool TakeNumber(std::string_view& text, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

/// The process id of a name "PID-N-A" (the part after the prefix), or 0 when it is not of that
/// form.
pid_t OwnerOf(std::string_view rest) {
    long long pid = 0, counter = 0, attempt = 0;
    if (rest.empty() || rest.front() < '0' || rest.front() > '9') return 0;
    if (!TakeNumber(rest, pid) || !rest.starts_with('-')) return 0;
    rest.remove_prefix(1);
    if (!TakeNumber(rest, counter) || !rest.starts_with('-')) return 0;
    rest.remove_prefix(1);
    if (!TakeNumber(rest, attempt) || !rest.empty()) return 0;
    if (pid <= 0 || pid > 0x7FFFFFFF) return 0;
    return static_cast<pid_t>(pid);
}

/// True when the writer of the temporary file `name` in `folderFd` is gone: no process of that
/// id runs here, and no process anywhere (another process-id space sharing the folder) holds
/// the lock a writer takes on its file.
bool WriterIsGone(int folderFd, const std::string& name, pid_t pid) {
    if (pid == getpid()) return false;
    if (::kill(pid, 0) == 0 || errno == EPERM) return false;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool gone =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return gone;
}

/// The names in a folder that look like temporary names of any target, as last read.
struct FolderScan {
    std::chrono::steady_clock::time_point readAt;
    std::vector<std::string> names;
};

std::mutex scansMutex;
std::map<std::string, FolderScan> scans;

/// Reads the temporary-looking names of the folder open as `folderFd`.
std::vector<std::string> ReadTempNames(int folderFd) {
    std::vector<std::string> names;
    const int fd = ::dup(folderFd);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with('.') && name.find(kTempMark) != std::string_view::npos)
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

std::string TempNameFor(const std::filesystem::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    return TempPrefixFor(target) + std::to_string(getpid()) + "-" + std::to_string(counter++) +
           "-" + std::to_string(attempt);
}

int CreateTempFileFor(const std::filesystem::path& target, mode_t mode,
                      std::filesystem::path& temp) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    for (unsigned attempt = 0;; ++attempt) {
        std::filesystem::path name = folder / TempNameFor(target, attempt);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST || attempt >= 100) return -1;
    }
}

void RemoveLeftTempFiles(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    const std::string prefix = TempPrefixFor(target);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(scansMutex);
    FolderScan& scan = scans[folder.string()];
    if (scan.readAt == std::chrono::steady_clock::time_point{} ||
        now - scan.readAt > kScanLifetime) {
        scan.names = ReadTempNames(folderFd);
        scan.readAt = now;
    }
    std::erase_if(scan.names, [&](const std::string& name) {
        if (!name.starts_with(prefix)) return false;
        const pid_t pid = OwnerOf(std::string_view(name).substr(prefix.size()));
        if (pid == 0 || !WriterIsGone(folderFd, name, pid)) return false;
        return ::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT;
    });
    ::close(folderFd);
}

}  // namespace porvik
