// The search index as the search reads it: a file of bytes read at given offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dranovex {

/// A read-only mapping of part of the index, used by the thread that made it (one at a time
/// per thread). Should the file shrink under it, the pages past the new end read as zero bytes
/// instead of stopping the program, and Lost() tells that the window no longer holds the file.
class MappedWindow {
  public:
    MappedWindow() = default;
    MappedWindow(const MappedWindow&) = delete;
    MappedWindow& operator=(const MappedWindow&) = delete;
    ~MappedWindow() { Reset(); }
    /// Maps `size` bytes of `fd` from `offset` (any offset); false when it cannot be mapped.
    bool Map(int fd, std::int64_t offset, std::size_t size);
    void Reset();
    bool Mapped() const { return base_ != nullptr; }
    /// The mapped bytes, which start at file offset Offset().
    const char* Data() const { return data_; }
    std::int64_t Offset() const { return offset_; }
    std::size_t Size() const { return size_; }
    bool Lost() const { return lost_ != 0; }

  private:
    friend struct MappedWindowGuard;
    char* base_ = nullptr;  // page-aligned start of the mapping
    std::size_t length_ = 0;
    const char* data_ = nullptr;
    std::int64_t offset_ = 0;
    std::size_t size_ = 0;
    volatile int lost_ = 0;
};

/// The bytes of porvik.txt; ReadAt may be called from several threads at once.
class IndexSource {
  public:
    virtual ~IndexSource() = default;
    /// Opens the index; false when it is missing or cannot be read.
    virtual bool Open() = 0;
    /// The size in bytes, known once open.
    virtual std::int64_t Size() const = 0;
    /// Up to `size` bytes from `offset`; fewer only at the end; negative on a read error.
    virtual std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const = 0;
    /// Maps `size` bytes from `offset` into `window` in place of a copy; false when this source
    /// has nothing to map (then ReadAt is the way).
    virtual bool MapWindow(MappedWindow& window, std::int64_t offset, std::size_t size) const {
        (void)window, (void)offset, (void)size;
        return false;
    }
    virtual void Close() {}
};

/// A regular file on disk, read with positioned reads.
class FileIndexSource : public IndexSource {
  public:
    explicit FileIndexSource(std::string path) : path_(std::move(path)) {}
    ~FileIndexSource() override { Close(); }
    bool Open() override;
    std::int64_t Size() const override { return size_; }
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    bool MapWindow(MappedWindow& window, std::int64_t offset, std::size_t size) const override {
        return fd_ >= 0 && window.Map(fd_, offset, size);
    }
    void Close() override;

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
};

/// Index bytes held in memory (tests and the fuzz target); `present` false acts as a missing file.
class MemoryIndexSource : public IndexSource {
  public:
    explicit MemoryIndexSource(std::string bytes, bool present = true)
        : bytes_(std::move(bytes)), present_(present) {}
    bool Open() override { return present_; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const override;

  private:
    std::string bytes_;
    bool present_;
};

}  // namespace dranovex
