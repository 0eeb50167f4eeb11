// The search index as the search reads it: a file of bytes read at given offsets.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dranovex {

/// The bytes of porvik.txt; ReadAt may be called from several threads at once.
class IndexSource {
  public:
    virtual ~IndexSource() = default;
    /// Opens the index; false when it is missing or cannot be read (Problem() tells why).
    virtual bool Open() = 0;
    /// The size in bytes, known once open.
    virtual std::int64_t Size() const = 0;
    /// Up to `size` bytes from `offset`; fewer only at the end; negative on a read error.
    virtual std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const = 0;
    virtual void Close() {}
    /// The index as the error log names it.
    virtual std::string Name() const = 0;
    /// Why the last Open or a read failed; empty when nothing did.
    virtual std::string Problem() const = 0;
};

/// A regular file on disk, read with positioned reads.
class FileIndexSource : public IndexSource {
  public:
    explicit FileIndexSource(std::string path) : path_(std::move(path)) {}
    ~FileIndexSource() override { Close(); }
    bool Open() override;
    std::int64_t Size() const override { return size_; }
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    void Close() override;
    /// The path, made absolute with the working folder.
    std::string Name() const override;
    std::string Problem() const override;

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t size_ = 0;
    int openError_ = 0;  // errno of the failed open, -1 for a file that is not a regular one
    mutable std::atomic<int> readError_{0};
};

/// Index bytes held in memory (tests and the fuzz target); `present` false acts as a missing file.
class MemoryIndexSource : public IndexSource {
  public:
    explicit MemoryIndexSource(std::string bytes, bool present = true)
        : bytes_(std::move(bytes)), present_(present) {}
    bool Open() override { return present_; }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    std::string Name() const override { return "porvik.txt"; }
    std::string Problem() const override { return present_ ? "" : "No such file or directory"; }

  private:
    std::string bytes_;
    bool present_;
};

}  // namespace dranovex
