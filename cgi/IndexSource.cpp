// The search index read from a file on disk or from memory.
#include "IndexSource.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace dranovex {

/// The SIGBUS handler behind MappedWindow: a read of a mapped page past the end of a file that
/// shrank gets a zero page in its place and marks the window lost; any other SIGBUS goes on
/// to the handler that was there before.
struct MappedWindowGuard {
    static thread_local MappedWindow* active;
    static struct sigaction previous;

    static void OnBus(int signal, siginfo_t* info, void* context) {
        MappedWindow* w = active;
        char* at = static_cast<char*>(info->si_addr);
        if (w && w->base_ && at >= w->base_ && at < w->base_ + w->length_) {
            const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            char* from =
                reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
            ::mmap(from, static_cast<std::size_t>(w->base_ + w->length_ - from), PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            w->lost_ = 1;
            return;
        }
        if (previous.sa_flags & SA_SIGINFO) {
            if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
            previous.sa_handler(signal);
            return;
        }
        // The fault was not in a window: the default action, once the read runs again.
        ::signal(SIGBUS, SIG_DFL);
    }

    static bool Install() {
        static std::once_flag once;
        static bool installed = false;
        std::call_once(once, [] {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_sigaction = OnBus;
            sa.sa_flags = SA_SIGINFO;
            sigemptyset(&sa.sa_mask);
            installed = ::sigaction(SIGBUS, &sa, &previous) == 0;
        });
        return installed;
    }
};

thread_local MappedWindow* MappedWindowGuard::active = nullptr;
struct sigaction MappedWindowGuard::previous;

bool MappedWindow::Map(int fd, std::int64_t offset, std::size_t size) {
    Reset();
    if (size == 0 || offset < 0 || MappedWindowGuard::active || !MappedWindowGuard::Install())
        return false;
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    const std::int64_t start = offset - offset % page;
    const std::size_t length = static_cast<std::size_t>(offset - start) + size;
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                     static_cast<off_t>(start));
    if (p == MAP_FAILED) return false;
    base_ = static_cast<char*>(p);
    length_ = length;
    data_ = base_ + (offset - start);
    offset_ = offset;
    size_ = size;
    lost_ = 0;
    MappedWindowGuard::active = this;
    return true;
}

void MappedWindow::Reset() {
    if (!base_) return;
    ::munmap(base_, length_);
    if (MappedWindowGuard::active == this) MappedWindowGuard::active = nullptr;
    base_ = nullptr;
    data_ = nullptr;
    length_ = size_ = 0;
}

bool FileIndexSource::Open() {
    Close();
    // Non-blocking, so that a named pipe in the index's place cannot hold the request.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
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
    while (got < size) {
        ssize_t n = ::pread(fd_, buffer + got, size - got, static_cast<off_t>(offset) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(got);
}

void FileIndexSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::ptrdiff_t MemoryIndexSource::ReadAt(char* buffer, std::size_t size,
                                         std::int64_t offset) const {
    if (!present_ || offset < 0) return -1;
    if (offset >= Size()) return 0;
    std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<std::ptrdiff_t>(n);
}

}  // namespace dranovex
