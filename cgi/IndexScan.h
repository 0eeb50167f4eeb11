// The scan of porvik.txt: finds the lines that can end or match a search, in file order, with
// the count of lines before each, reading the file in blocks over a few threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "IndexSource.h"

namespace dranovex {

/// How the scan reads the index.
struct ScanOptions {
    std::size_t blockSize = 64 * 1024;  ///< bytes per block, each read by one thread
    unsigned threads = 0;               ///< 0: min(8, hardware threads); none for a small index
    bool vectorized = true;             ///< use the SIMD filter where the processor has one
};

/// A position in a block where a line holds one of the sought texts.
struct Candidate {
    std::int64_t pos;       ///< offset of the occurrence in the file
    std::int64_t crBefore;  ///< CR bytes between the block's start and pos
    std::int64_t lastCr;    ///< offset of the last CR before pos in the block, -1 when none
};

/// What one block (or the rest of one) holds.
struct BlockScan {
    std::vector<Candidate> candidates;  ///< at most one per line, in file order
    std::int64_t crCount = 0;           ///< CR bytes in [start, coveredTo)
    std::int64_t lastCr = -1;           ///< offset of the last of them, -1 when none
    std::int64_t coveredTo = 0;         ///< the block is scanned up to here
    bool failed = false;                ///< a read of the index failed
};

/// Scans ranges of the index for lines that may contain the upper-cased query (every non-empty
/// line when it is empty) or "ENDFILE:" in any letter case. Each scanner has its own buffer.
class BlockScanner {
  public:
    /// With `mapWindows` the scanner looks at the file through a mapped window of a few blocks
    /// where the source allows it, instead of copying each block.
    BlockScanner(const IndexSource& index, std::string_view upperQuery, bool vectorized,
                 bool mapWindows = false);
    /// Scans [from, to); stops early, at a position not yet looked at, once `cap` candidates
    /// are found.
    BlockScan Scan(std::int64_t from, std::int64_t to, std::size_t cap);
    /// The bytes the last Scan read, which start at offset HeldAt() of the file; empty after a
    /// failed read. They stay until the next Scan.
    std::string_view Held() const { return {heldData_, held_}; }
    std::int64_t HeldAt() const { return heldAt_; }
    /// True when the file shrank under the mapped window since it was mapped: what it holds
    /// is no longer the file.
    bool Lost() const { return window_.Mapped() && window_.Lost(); }

  private:
    struct Pattern {
        std::string text;        // upper case
        unsigned char first[2];  // the bytes that fold to text.front()
        unsigned char last[2];   // the bytes that fold to text.back()
    };
    bool Matches(const Pattern& p, const char* at, std::int64_t room) const;
    BlockScan ScanRange(std::int64_t from, std::int64_t to, std::size_t cap);
    /// The file's bytes [offset, offset + size) in place, or null when the window cannot hold them.
    const char* Window(std::int64_t offset, std::size_t size);
    BlockScan ScanEveryLine(const char* d, std::int64_t n, std::int64_t from, bool prevCr,
                            std::size_t cap);

    const IndexSource& index_;
    std::vector<Pattern> patterns_;
    bool everyLine_ = false;
    bool vectorized_;
    std::size_t longest_ = 0;
    // Not zero-filled: only the bytes a read delivered are looked at.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    const char* heldData_ = nullptr;
    std::size_t held_ = 0;
    std::int64_t heldAt_ = 0;
    bool mapWindows_ = false;
    MappedWindow window_;
};

/// How a scan ended.
struct ScanEnd {
    enum Kind { Stopped, EndOfFile, ReadFailed } kind = EndOfFile;
    std::int64_t linesBefore = 0;  ///< EndOfFile: lines in the file; ReadFailed: lines read
};

/// Called for each line that may end or match the search, in file order, with the number of
/// lines before it; returns false to stop the scan.
using LineHandler = std::function<bool(std::string_view line, std::int64_t linesBefore)>;

/// Scans the open index and hands every candidate line to `onLine`.
ScanEnd ScanIndex(const IndexSource& index, std::string_view upperQuery, const ScanOptions& options,
                  const LineHandler& onLine);

}  // namespace dranovex
