// The search index read from a file on disk or from memory.
#include "IndexSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace dranovex {

// Serves index bytes by absolute offset, from a regular file through pread or from a string, so
// reads share no file position and can run side by side. Open comes first: it drops an earlier
// descriptor and old errors, and fills fd_ and size_ only once fstat has accepted the file. Reads
// then give a byte count, 0 past the end or -1, and Problem puts the stored error into words.
bool FileIndexSource::Open() {
    Close();
    openError_ = 0;
    readError_ = 0;
    // Non-blocking, so that a named pipe in the index's place cannot hold the request.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        openError_ = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        openError_ = -1;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

std::ptrdiff_t FileIndexSource::ReadAt(char* buffer, std::size_t size, std::int64_t offset) const {
    if (fd_ < 0) return -1;
    std::size_t got = 0;
    // pread may return less than asked, so the loop runs until the buffer is full or the file
    // ends.
    while (got < size) {
        ssize_t n = ::pread(fd_, buffer + got, size - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            readError_ = errno;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

void FileIndexSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string FileIndexSource::Name() const {
    if (!path_.empty() && path_.front() == '/') return path_;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) return path_;
    std::string name(folder);
    if (name.back() != '/') name += '/';
    return name + path_;
}

std::string FileIndexSource::Problem() const {
    // Tested first, as -1 is no errno value that strerror could explain.
    if (openError_ == -1) return "not a regular file";
    if (openError_ != 0) return std::strerror(openError_);
    if (const int e = readError_.load()) return std::strerror(e);
    return {};
}

std::ptrdiff_t MemoryIndexSource::ReadAt(char* buffer, std::size_t size,
                                         std::int64_t offset) const {
    if (!present_ || offset < 0) return -1;
    if (offset >= Size()) return 0;
    // Near the end the copy shrinks: size 100 at offset 950 of 1000 bytes copies 50.
    std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
}

}  // namespace dranovex
