// WriteBack: asks the system to start writing a replaced file's data to the disk while the rest
// of the file is still being built, so the final rename does not wait for all of it.
#pragma once

#include <sys/types.h>

namespace porvik {

/// The file system flushes a file that replaces another before the rename completes (so a crash
/// cannot leave an empty index); started every few MiB, that writing overlaps with building the
/// rest of the file instead of all coming at the end.
class WriteBack {
  public:
    static constexpr off_t kEvery = 4 * 1024 * 1024;

    explicit WriteBack(off_t every = kEvery) : every_(every) {}

    /// After the first `total` bytes of the file `fd` were handed to the system: once `every`
    /// bytes or more are not yet asked for, asks for them (sync_file_range, write only, no
    /// wait) and returns true. Only a hint: a failure changes nothing about the file's content
    /// and is not reported.
    bool Wrote(int fd, off_t total);

  private:
    off_t every_;
    off_t asked_ = 0;  ///< bytes the system was asked to start writing back so far
};

}  // namespace porvik
