// The scan of porvik.txt: the lines that can end or match a search, in file order, with the
// count of lines before each. A large index is read in chunks by a few threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "IndexSource.h"

namespace dranovex {

/// How the scan reads the index.
struct ScanOptions {
    /// Bytes per read. The request's own thread reads the first 4 blocks alone; the rest goes
    /// out in chunks of 16 blocks.
    std::size_t blockSize = 256 * 1024;
    /// Threads in all, the request's own included; 0: min(4, the processors this process may
    /// run on, one per 8 MiB of index).
    unsigned threads = 0;
    bool vectorized = true;  ///< use the vector filter where the processor has one
    bool widest = true;      ///< its widest vectors; false: 16 bytes, which every x86-64 has
};

/// How a scan ended.
struct ScanEnd {
    enum Kind { Stopped, EndOfFile, ReadFailed } kind = EndOfFile;
    std::int64_t linesBefore = 0;  ///< EndOfFile: lines in the file; ReadFailed: lines read
};

/// Called for each line that may end or match the search, in file order, with the number of
/// lines before it; returns false to stop the scan.
using LineHandler = std::function<bool(std::string_view line, std::int64_t linesBefore)>;

/// Scans the open index for the lines that hold the upper-cased query (every non-empty line
/// when it is empty) or "ENDFILE:" in any letter case, and hands each to `onLine`.
ScanEnd ScanIndex(const IndexSource& index, std::string_view upperQuery, const ScanOptions& options,
                  const LineHandler& onLine);

}  // namespace dranovex
