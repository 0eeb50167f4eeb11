// ChildReader: a reader of files we cannot trust (libmdb on a damaged Access database) run in a
// child process, its results streamed back as frames; a crash, a runaway allocation or a hang
// of the reader becomes an error here instead of taking the program with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "directory/Listing.h"

namespace porvik {

/// One message of the child: a tag chosen by the reader and its bytes.
struct ChildFrame {
    char tag = 0;
    std::string payload;
};

/// The child's end: what the reader sends.
class ChildSink {
  public:
    explicit ChildSink(int fd) : fd_(fd) {}
    /// Sends one frame; the child ends at once when the parent is gone.
    void Send(char tag, std::string_view payload);

  private:
    int fd_;
};

/// Appends `text` to `out` with its length first, for a frame's payload.
void PutText(std::string& out, std::string_view text);
/// Appends a field value (Null kept apart from empty).
void PutValue(std::string& out, const FieldValue& value);
/// Reads back what PutText and PutValue wrote, from the front of `in`; throws PorvikError
/// (Data) on a payload cut short.
std::string TakeText(std::string_view& in);
FieldValue TakeValue(std::string_view& in);

/// Runs `work` in a child process and hands its frames to the caller one by one. The child's
/// standard error is discarded and its memory is limited to what it has plus `memoryLimit`;
/// a PorvikError it throws is thrown again here by Next(), unchanged. A child that dies, runs
/// out of memory, or sends nothing for `silence` ends with a PorvikError (File) that starts
/// with `subject` ("The Access database FILE") and concerns `file`.
class ChildReader {
  public:
    ChildReader(const std::function<void(ChildSink&)>& work, std::string subject, std::string file,
                std::chrono::milliseconds silence = std::chrono::minutes(1),
                std::uint64_t memoryLimit = std::uint64_t{1} << 30);
    /// Stops a child still running (killed) and waits for it.
    ~ChildReader();
    ChildReader(const ChildReader&) = delete;
    ChildReader& operator=(const ChildReader&) = delete;

    /// The next frame into `frame`; false once `work` returned (and the child is done).
    bool Next(ChildFrame& frame);

  private:
    [[noreturn]] void Stopped(const std::string& why);
    bool Fill();  ///< reads more of the pipe; false at its end
    int Reap();   ///< waits for the child; its wait status

    std::string subject_, file_;
    std::chrono::milliseconds silence_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;
    bool done_ = false;
};

}  // namespace porvik
