// ChildReader: fork, a pipe of length-prefixed frames, and the parent's watch over the child.
#include "tools/ChildReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "files/PorvikError.h"

namespace porvik {

namespace {

// Tags of the frames the reader itself sends; the work's own tags are letters.
constexpr char kDone = 1;
// Its payload is one byte for the error's kind, then the message and the file concerned, each
// written with PutText.
constexpr char kError = 2;
constexpr char kOutOfMemory = 3;
// A frame tagged 'x' with the payload "ab" takes 5 + 2 = 7 bytes on the pipe.
constexpr std::size_t kHead = 5;  ///< tag, then the payload's length (4 bytes)
constexpr std::size_t kReadSize = 1 << 16;

// Writes the length in the machine's own byte order; both ends are the same program after a fork,
// so they agree. The length must fit 32 bits.
void PutLength(std::string& out, std::size_t length) {
    const auto n = static_cast<std::uint32_t>(length);
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
}

std::uint32_t TakeLength(std::string_view& in) {
    std::uint32_t n = 0;
    if (in.size() < sizeof n)
        throw PorvikError(PorvikError::Kind::Data, "A reader's message is cut short.");
    // Copied byte by byte because the number may start at an address not aligned for a 32-bit
    // read.
    std::memcpy(&n, in.data(), sizeof n);
    in.remove_prefix(sizeof n);
    return n;
}

/// Lets the child grow by `extra` bytes over what it has mapped already (the parent's own
/// address space, a large one in the window, comes with the fork).
void LimitMemory(std::uint64_t extra) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator maps memory its own way, far beyond what a reader uses.
    (void)extra;
    return;
#endif
    // The first number in this file is the process's total mapped size in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    const bool read = statm && std::fscanf(statm, "%llu", &pages) == 1;
    if (statm) std::fclose(statm);
    // Without a known size the child runs unlimited, rather than under a limit it may already
    // exceed.
    if (!read) return;
    const auto size =
        static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(size + extra);
    // A tighter limit already in force is kept. Otherwise, with 50,000 pages of 4096 bytes mapped
    // and 1 GiB extra, the new one is 204,800,000 + 1,073,741,824 = 1,278,541,824 bytes.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_AS, &limit);
}

// The child's whole life: it never returns into the parent's code, and every path ends in _exit or
// a signal. The outcome travels as a last frame: done, error or out of memory.
[[noreturn]] void RunChild(const std::function<void(ChildSink&)>& work, int fd,
                           std::uint64_t memoryLimit) {
    // The reader's complaints about a damaged file are not the user's to read; its own
    // errors come back as frames. (The sanitizer build keeps them: its reports go there.)
#ifndef PORVIK_CHILD_KEEPS_STDERR
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
#endif
    ::signal(SIGPIPE, SIG_DFL);
    // Has to come before the work, whose allocations beyond the limit then fail and surface as
    // bad_alloc.
    LimitMemory(memoryLimit);
    ChildSink sink(fd);
    try {
        work(sink);
        sink.Send(kDone, {});
    } catch (const PorvikError& e) {
        std::string payload(1, static_cast<char>(e.kind()));
        PutText(payload, e.what());
        PutText(payload, e.where());
        sink.Send(kError, payload);
    } catch (const std::bad_alloc&) {
        sink.Send(kOutOfMemory, {});
    } catch (...) {
        // No frame is sent for an unknown exception; the parent finds the pipe ended and reports
        // exit status 3.
        _exit(3);
    }
    _exit(0);  // never the parent's exit handlers, nor its stdio buffers
}

}  // namespace

// Sends tag, length and payload, looping because a write to a pipe may take just part of the
// bytes. When the pipe is full the write blocks, so a slow parent holds the child back.
void ChildSink::Send(char tag, std::string_view payload) {
    std::string frame(1, tag);
    PutLength(frame, payload.size());
    frame.append(payload);
    std::string_view rest = frame;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(1);  // the parent stopped listening
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PutText(std::string& out, std::string_view text) {
    PutLength(out, text.size());
    out.append(text);
}

// A leading byte tells Null from text: Null takes 1 byte, an empty text 1 + 4 = 5, and "ab" 1 + 4
// + 2 = 7.
void PutValue(std::string& out, const FieldValue& value) {
    out += value ? '\1' : '\0';
    if (value) PutText(out, *value);
}

std::string TakeText(std::string_view& in) {
    const std::uint32_t n = TakeLength(in);
    // Checked first because substr() would quietly return a shorter text.
    if (in.size() < n)
        throw PorvikError(PorvikError::Kind::Data, "A reader's message is cut short.");
    std::string text(in.substr(0, n));
    in.remove_prefix(n);
    return text;
}

FieldValue TakeValue(std::string_view& in) {
    if (in.empty()) throw PorvikError(PorvikError::Kind::Data, "A reader's message is cut short.");
    const bool present = in.front() != '\0';
    in.remove_prefix(1);
    if (!present) return std::nullopt;
    return TakeText(in);
}

ChildReader::ChildReader(const std::function<void(ChildSink&)>& work, std::string subject,
                         std::string file, std::chrono::milliseconds silence,
                         std::uint64_t memoryLimit)
    : subject_(std::move(subject)), file_(std::move(file)), silence_(silence) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw PorvikError(PorvikError::Kind::File,
                          subject_ + " cannot be read: " + std::strerror(errno) + ".", file_);
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        // Saved at once, since the two closes may change errno.
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw PorvikError(PorvikError::Kind::File,
                          subject_ + " cannot be read: " + std::strerror(error) + ".", file_);
    }
    if (pid_ == 0) {
        // A reader caught in a loop does not outlive a parent that was killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the death signal was requested, in which case none would
        // come; a changed parent id reveals that.
        if (::getppid() != parent) _exit(1);
        ::close(fds[0]);
        RunChild(work, fds[1], memoryLimit);
    }
    ::close(fds[1]);
    // The parent has closed its own copy of the write end. If it kept one, read() would never
    // report the end of the pipe after the child exits.
    fd_ = fds[0];
}

ChildReader::~ChildReader() {
    // The id is positive only while the child has not been waited for. Killing comes first, as a
    // child blocked on a full pipe would otherwise never end.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Reap();
    }
    if (fd_ >= 0) ::close(fd_);
}

int ChildReader::Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared because the system may give the id to another process once the child is reaped; a
    // later kill must not hit that one.
    pid_ = -1;
    return status;
}

void ChildReader::Stopped(const std::string& why) {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Reap();
    }
    throw PorvikError(
        PorvikError::Kind::File,
        subject_ + " cannot be read (damaged, or not what its name says): " + why + ".", file_);
}

bool ChildReader::Fill() {
    // Consumed bytes are removed only when more are needed, so several frames from one read are
    // taken without moving the buffer each time.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    pollfd watch{fd_, POLLIN, 0};
    for (;;) {
        // The silence is measured afresh for each wait, so long work is fine as long as something
        // arrives in time.
        const int ready = ::poll(&watch, 1, static_cast<int>(silence_.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0)
            Stopped("its reader sent nothing for " + std::to_string(silence_.count()) + " ms");
        break;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadSize);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + had, kReadSize);
    } while (n < 0 && errno == EINTR);
    // Cuts the buffer back to what really arrived; at the end of the pipe or on a failed read it
    // returns to its old size.
    buffer_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
    return n > 0;
}

// Returns the work's own frames and turns the reader's three into a result: done gives false, and
// the other two throw. A frame may arrive in pieces, so it reads until one is complete.
bool ChildReader::Next(ChildFrame& frame) {
    if (done_) return false;
    for (;;) {
        // The view is taken anew on each pass because Fill() moves and may reallocate the buffer.
        std::string_view have = std::string_view(buffer_).substr(start_);
        if (have.size() >= kHead) {
            std::string_view length = have.substr(1);
            const std::uint32_t n = TakeLength(length);
            // With 12 bytes at hand and a length of 10, 15 are needed, so the loop reads on.
            if (have.size() >= kHead + n) {
                frame.tag = have.front();
                frame.payload.assign(have.substr(kHead, n));
                start_ += kHead + n;
                break;
            }
        }
        // The pipe ended before a done frame, so the child died or left early; its wait status
        // tells which.
        if (!Fill()) {
            const int status = Reap();
            if (WIFSIGNALED(status))
                Stopped(std::string("its reader ended with ") + strsignal(WTERMSIG(status)));
            Stopped("its reader ended without finishing (exit status " +
                    std::to_string(WEXITSTATUS(status)) + ")");
        }
    }
    if (frame.tag == kDone) {
        // Remembered so that later calls return false without touching the closed-down child.
        done_ = true;
        Reap();
        return false;
    }
    if (frame.tag == kOutOfMemory) Stopped("reading it took more than the memory allowed for it");
    if (frame.tag == kError) {
        std::string_view in = frame.payload;
        const auto kind = static_cast<PorvikError::Kind>(in.empty() ? 0 : in.front());
        in.remove_prefix(in.empty() ? 0 : 1);
        std::string message = TakeText(in);
        std::string where = TakeText(in);
        // The child exits right after its error frame, so this wait is short and the destructor
        // has nothing left to kill.
        Reap();
        throw PorvikError(kind, std::move(message), std::move(where));
    }
    return true;
}

}  // namespace porvik
