// The scan of porvik.txt for the search: ranges read block by block and filtered, handed over
// in file order.
//
// Reading guide.
// - Lines. A line ends at a CR or at a CR LF; the LF of a CR LF belongs to no line, a lone LF
//   stays inside its line. A line is numbered by the CR bytes before it: each range counts its
//   own CRs, and the merge adds up the counts of the ranges before.
// - Three stages. The filter (LineFilter) finds, in one block, the lines that hold the query or
//   "ENDFILE:" (the candidates) and counts the CRs on the way. The range scan (RangeScanner)
//   reads a range block by block into its thread's own buffer and filters it, until the range
//   ends or kLineCap candidates are in. The ordered merge (Merger) takes the ranges in file
//   order, numbers their candidates, reads whole the few that cross a block (ReadLineAt), hands
//   each to the search, and finishes on its own thread a range the cap stopped.
// - Threads. The first kInlineBlocks blocks are scanned on the request's thread alone, so that
//   a search that ends there starts none. The rest goes out in chunks of kBlocksPerChunk blocks
//   to a ChunkPool of at most kMaxThreads threads, the request's own included, and only when
//   the index holds kBytesPerThread (8 MiB) for each of them (DefaultThreads; a second thread
//   from 16 MiB on): on less a thread's start costs more than it saves. The pool scans at most
//   threads + 1 chunks ahead of the merge, so memory stays flat however large the index.
// - Invariants. Each line is handed over at most once, in file order, with the count of the
//   lines before it; a line that crosses ranges goes with the first range that finds it. Only the
//   bytes of the size taken at the open are read; a read that comes short is a failed scan, never
//   a shorter index. A range stopped by the cap holds the end of the search (see kLineCap), so for
//   the search the merge never has to finish one; only a handler that goes on makes it.
// - Shared. The read buffer, the range scanner, the line reader and the pool live in
//   ScanParts.h; the word search (WordScan.cpp) runs them with no line cap and its own merge.
#include "IndexScan.h"

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "ScanParts.h"
#include "searchform.h"

namespace dranovex {

namespace scan {
namespace {

/// Lines one range hands over before it stops and leaves the rest to the merge: more than any
/// search takes, since every line handed over either ends it or is a match.
constexpr std::size_t kLineCap = 64;
// A range may first hand over a line that the range before already handed over; the search ends
// at its 50th match at the latest, so those 50 must still fit after it.
static_assert(kLineCap >= SEARCH_MAXIMUM + 1,
              "a range stopped by the line cap must hold the end of the search");
constexpr std::int64_t kInlineBlocks = 4;
constexpr unsigned kMaxThreads = 4;
/// Starting a thread pays off only over a few chunks of its own.
constexpr std::int64_t kBytesPerThread = 8 * 1024 * 1024;
constexpr std::size_t kLineRead = 4096;

}  // namespace

unsigned DefaultThreads(std::int64_t size) {
    unsigned cpus = 1;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    const auto bySize =
        static_cast<unsigned>(std::min<std::int64_t>(kMaxThreads, size / kBytesPerThread));
    return std::max(1u, std::min({kMaxThreads, cpus, bySize}));
}

RangeScan FailedScan() {
    RangeScan failed;
    failed.failed = true;
    return failed;
}

bool ReadLineAt(const IndexSource& index, std::int64_t start, bool afterCr, std::string& line) {
    line.clear();
    char chunk[kLineRead];
    const std::int64_t size = index.Size();
    for (std::int64_t at = start;;) {
        if (at >= size) return true;
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kLineRead, size - at));
        const std::ptrdiff_t got = index.ReadAt(chunk, want, at);
        if (got < 0) return false;
        if (got == 0) return true;
        const char* begin = chunk;
        if (at == start && afterCr && *begin == '\n') ++begin;
        const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(chunk + got - begin));
        if (cr) {
            line.append(begin, static_cast<std::size_t>(static_cast<const char*>(cr) - begin));
            return true;
        }
        line.append(begin, static_cast<std::size_t>(chunk + got - begin));
        at += got;
    }
}

}  // namespace scan

namespace {

using namespace scan;

/// The search's chunks for the pool: ranges of at most kLineCap candidates with their text.
struct SearchJob {
    using Scanner = RangeScanner;
    using Result = RangeScan;
    const IndexSource& index;
    const LinePatterns& patterns;
    const ScanOptions& options;
    Scanner MakeScanner() const {
        return Scanner(index, patterns, static_cast<std::int64_t>(options.blockSize), options,
                       kLineCap);
    }
    Result Scan(Scanner& scanner, std::int64_t from, std::int64_t to) const {
        return scanner.Scan(from, to);
    }
    static Result Failed() { return FailedScan(); }
};

/// Hands the lines of the scanned ranges over in file order, with their line numbers.
class Merger {
  public:
    Merger(const IndexSource& index, const LineHandler& onLine) : index_(index), onLine_(onLine) {}

    /// Takes the scan of the range that ends at `end`; true when the scan has ended (see
    /// end()). A range stopped by the line cap is finished with `own`.
    bool Take(RangeScan r, std::int64_t end, RangeScanner& own) {
        for (;;) {
            if (r.failed) return Ended(ScanEnd::ReadFailed, std::max(crBase_, linesDone_));
            for (const Candidate& c : r.lines) {
                const std::int64_t linesBefore = crBase_ + c.crBefore;
                if (linesBefore < linesDone_) continue;  // a line across ranges, handed over
                if (!c.whole) {
                    const std::int64_t lastCr = c.lastCr >= 0 ? c.lastCr : lastCr_;
                    if (!ReadLineAt(index_, lastCr + 1, lastCr >= 0, line_))
                        return Ended(ScanEnd::ReadFailed, linesBefore);
                }
                linesDone_ = linesBefore + 1;
                if (!onLine_(c.whole ? c.text : line_, linesBefore))
                    return Ended(ScanEnd::Stopped, linesBefore);
            }
            crBase_ += r.crCount;
            if (r.lastCr >= 0) lastCr_ = r.lastCr;
            if (r.coveredTo >= end) return false;
            r = own.Scan(r.coveredTo, end);
        }
    }

    /// After the last range: the lines of the file, the last one counted without a line end.
    void Finish() {
        const std::int64_t size = index_.Size();
        std::int64_t lines = crBase_;
        if (size > 0) {
            char tail[2] = {0, 0};
            const std::int64_t take = std::min<std::int64_t>(2, size);
            if (index_.ReadAt(tail, static_cast<std::size_t>(take), size - take) != take) {
                Ended(ScanEnd::ReadFailed, std::max(crBase_, linesDone_));
                return;
            }
            const char last = tail[take - 1];
            if (!(last == '\r' || (last == '\n' && take == 2 && tail[0] == '\r'))) ++lines;
        }
        Ended(ScanEnd::EndOfFile, lines);
    }

    const ScanEnd& end() const { return end_; }

  private:
    bool Ended(ScanEnd::Kind kind, std::int64_t lines) {
        end_ = {kind, lines};
        return true;
    }

    const IndexSource& index_;
    const LineHandler& onLine_;
    std::int64_t crBase_ = 0;     // CR bytes before the current range
    std::int64_t lastCr_ = -1;    // offset of the last of them
    std::int64_t linesDone_ = 0;  // lines up to and including the last one handed over
    std::string line_;
    ScanEnd end_;
};

}  // namespace

ScanEnd ScanIndex(const IndexSource& index, std::string_view upperQuery, const ScanOptions& options,
                  const LineHandler& onLine) {
    const std::int64_t size = index.Size();
    ScanOptions o = options;
    o.blockSize = std::max<std::size_t>(o.blockSize, 1);
    const auto block = static_cast<std::int64_t>(o.blockSize);
    const LinePatterns patterns(upperQuery);
    Merger merger(index, onLine);
    RangeScanner own(index, patterns, block, o, kLineCap);

    // The start alone: a search that ends there starts no thread.
    const std::int64_t first = std::min(size, kInlineBlocks * block);
    if (merger.Take(own.Scan(0, first), first, own)) return merger.end();

    const std::int64_t chunk = kBlocksPerChunk * block;
    const std::int64_t count = (size - first + chunk - 1) / chunk;
    const unsigned threads = static_cast<unsigned>(
        std::min<std::int64_t>(o.threads ? o.threads : DefaultThreads(size), count));
    const SearchJob job{index, patterns, o};
    std::unique_ptr<ChunkPool<SearchJob>> pool;
    if (threads > 1)
        pool = std::make_unique<ChunkPool<SearchJob>>(job, first, chunk, count, threads);
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t from = first + k * chunk;
        const std::int64_t end = std::min(size, from + chunk);
        RangeScan r = pool ? pool->Take(k, own) : own.Scan(from, end);
        if (merger.Take(std::move(r), end, own)) return merger.end();
    }
    merger.Finish();
    return merger.end();
}

}  // namespace dranovex
