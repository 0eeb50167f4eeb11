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
#include "IndexScan.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "LineFilter.h"
#include "searchform.h"

namespace dranovex {

namespace {

/// Lines one range hands over before it stops and leaves the rest to the merge: more than any
/// search takes, since every line handed over either ends it or is a match.
constexpr std::size_t kLineCap = 64;
// A range may first hand over a line that the range before already handed over; the search ends
// at its 50th match at the latest, so those 50 must still fit after it.
static_assert(kLineCap >= SEARCH_MAXIMUM + 1,
              "a range stopped by the line cap must hold the end of the search");
constexpr std::int64_t kBlocksPerChunk = 16;
constexpr std::int64_t kInlineBlocks = 4;
constexpr unsigned kMaxThreads = 4;
/// Starting a thread pays off only over a few chunks of its own.
constexpr std::int64_t kBytesPerThread = 8 * 1024 * 1024;
constexpr std::size_t kLineRead = 4096;

/// The threads a scan of `size` bytes uses by default.
unsigned DefaultThreads(std::int64_t size) {
    unsigned cpus = 1;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&set));
    const auto bySize =
        static_cast<unsigned>(std::min<std::int64_t>(kMaxThreads, size / kBytesPerThread));
    return std::max(1u, std::min({kMaxThreads, cpus, bySize}));
}

/// The scan of a range that could not be read.
RangeScan FailedScan() {
    RangeScan failed;
    failed.failed = true;
    return failed;
}

/// A thread's read buffer with its pages all in place from the start: a program that lives for
/// a millisecond would otherwise stop at each page the first read touches.
class ReadBuffer {
  public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() {
        if (data_) ::munmap(data_, size_);
    }
    bool Reserve(std::size_t size) {
        if (size <= size_) return true;
        if (data_) ::munmap(data_, size_);
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        size_ = data_ ? size : 0;
        return data_ != nullptr;
    }
    char* Data() const { return data_; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

/// Reads ranges of the index a block at a time into its own buffer and filters them.
class RangeScanner {
  public:
    RangeScanner(const IndexSource& index, const LinePatterns& patterns, std::int64_t block,
                 const ScanOptions& options)
        : index_(index),
          patterns_(patterns),
          block_(block),
          vectors_(!options.vectorized ? Vectors::None
                   : options.widest    ? Vectors::Best
                                       : Vectors::Sse2) {}

    RangeScan Scan(std::int64_t from, std::int64_t to) {
        RangeScan out;
        const std::int64_t size = index_.Size();
        to = std::min(to, size);
        out.coveredTo = to;
        std::int64_t lastLine = -1;
        for (std::int64_t pos = from; pos < to; pos += block_) {
            const std::int64_t end = std::min(to, pos + block_);
            // One byte before the block tells whether a LF there ends a line; Longest() - 1
            // bytes after it let an occurrence that starts inside run past its end.
            const std::int64_t look = pos > 0 ? 1 : 0;
            const std::int64_t readEnd = std::min(size, end + patterns_.Longest() - 1);
            const auto need = static_cast<std::size_t>(readEnd - pos + look);
            // Room for every block of the scan from the first on.
            if (!buffer_.Reserve(
                    std::max(need, static_cast<std::size_t>(block_ + patterns_.Longest())))) {
                return FailedScan();
            }
            // A read that comes short of the size taken at the open: the file shrank.
            if (index_.ReadAt(buffer_.Data(), need, pos - look) !=
                static_cast<std::ptrdiff_t>(need)) {
                return FailedScan();
            }
            const Piece piece{buffer_.Data() + look,
                              pos,
                              end - pos,
                              readEnd - pos,
                              look && buffer_.Data()[0] == '\r',
                              readEnd == size,
                              from};
            if (!FilterPiece(patterns_, piece, vectors_, kLineCap, lastLine, out)) return out;
        }
        return out;
    }

  private:
    const IndexSource& index_;
    const LinePatterns& patterns_;
    const std::int64_t block_;
    const Vectors vectors_;
    ReadBuffer buffer_;
};

/// Reads the line from `start` up to its CR or the end of the file as it was opened (bytes
/// written on since are not the index that was opened); `afterCr` when a CR is just before it,
/// so that a LF there is the end of that line. False on a read error.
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

/// The chunks after the start, scanned by worker threads and by the merging thread while it
/// waits, at most threads + 1 chunks ahead of the merge. Chunks go out by one counter; each
/// scanned chunk is published once under the mutex, and nobody spins.
class ChunkPool {
  public:
    ChunkPool(const IndexSource& index, const LinePatterns& patterns, const ScanOptions& options,
              std::int64_t first, std::int64_t chunk, std::int64_t count, unsigned threads)
        : index_(index),
          patterns_(patterns),
          options_(options),
          first_(first),
          chunk_(chunk),
          count_(count),
          window_(threads + 1),
          slots_(static_cast<std::size_t>(window_)) {
        haveCpus_ = ::sched_getaffinity(0, sizeof cpus_, &cpus_) == 0;
        taken_.push_back(::sched_getcpu());
        for (unsigned t = 1; t < threads; ++t) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // fewer threads still do the whole scan
            }
        }
    }
    ~ChunkPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        ahead_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    /// The scan of chunk k, the next in file order; scans other chunks with `own` meanwhile.
    RangeScan Take(std::int64_t k, RangeScanner& own) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot& slot = SlotOf(k);
            if (slot.chunk == k) {
                RangeScan r = std::move(slot.result);
                slot.chunk = -1;
                merged_ = k + 1;
                const bool wake = waiting_ > 0;
                lock.unlock();
                if (wake) ahead_.notify_all();
                return r;
            }
            std::int64_t j = next_.load();
            while (j < std::min(count_, k + window_) && !next_.compare_exchange_weak(j, j + 1)) {
            }
            if (j < std::min(count_, k + window_)) {
                lock.unlock();
                RangeScan r = ScanChunk(own, j);
                lock.lock();
                SlotOf(j) = {j, std::move(r)};
                continue;
            }
            done_.wait(lock);
        }
    }

  private:
    struct Slot {
        std::int64_t chunk = -1;
        RangeScan result;
    };
    Slot& SlotOf(std::int64_t k) { return slots_[static_cast<std::size_t>(k % window_)]; }

    RangeScan ScanChunk(RangeScanner& scanner, std::int64_t k) {
        const std::int64_t from = first_ + k * chunk_;
        try {
            return scanner.Scan(from, from + chunk_);
        } catch (const std::bad_alloc&) {
            return FailedScan();
        }
    }

    /// Moves the calling worker to a processor no other thread of the scan runs on, then lets
    /// it go anywhere again: a new thread starts on its creator's processor, and the system
    /// may leave it there, sharing one processor, for the whole of a short scan.
    void SpreadOut() {
        if (!haveCpus_) return;
        cpu_set_t free = cpus_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int cpu : taken_)
                if (cpu >= 0 && CPU_COUNT(&free) > 1) CPU_CLR(static_cast<std::size_t>(cpu), &free);
        }
        if (::sched_setaffinity(0, sizeof free, &free) != 0) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken_.push_back(::sched_getcpu());
        }
        ::sched_setaffinity(0, sizeof cpus_, &cpus_);
    }

    void Work() {
        SpreadOut();
        RangeScanner scanner(index_, patterns_, static_cast<std::int64_t>(options_.blockSize),
                             options_);
        for (;;) {
            const std::int64_t k = next_.fetch_add(1);
            if (k >= count_) return;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++waiting_;
                ahead_.wait(lock, [&] { return stop_ || k < merged_ + window_; });
                --waiting_;
                if (stop_) return;
            }
            RangeScan r = ScanChunk(scanner, k);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                SlotOf(k) = {k, std::move(r)};
            }
            done_.notify_one();
        }
    }

    const IndexSource& index_;
    const LinePatterns& patterns_;
    const ScanOptions& options_;
    const std::int64_t first_, chunk_, count_, window_;
    std::atomic<std::int64_t> next_{0};
    std::mutex mutex_;
    std::condition_variable done_;   // a chunk was published: the merge may go on
    std::condition_variable ahead_;  // the merge moved: workers may scan further
    std::vector<Slot> slots_;
    std::int64_t merged_ = 0;
    int waiting_ = 0;
    bool stop_ = false;
    cpu_set_t cpus_;  // the processors this process may run on
    bool haveCpus_ = false;
    std::vector<int> taken_;  // the processors the scan's threads started on
    std::vector<std::thread> workers_;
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
    RangeScanner own(index, patterns, block, o);

    // The start alone: a search that ends there starts no thread.
    const std::int64_t first = std::min(size, kInlineBlocks * block);
    if (merger.Take(own.Scan(0, first), first, own)) return merger.end();

    const std::int64_t chunk = kBlocksPerChunk * block;
    const std::int64_t count = (size - first + chunk - 1) / chunk;
    const unsigned threads = static_cast<unsigned>(
        std::min<std::int64_t>(o.threads ? o.threads : DefaultThreads(size), count));
    std::unique_ptr<ChunkPool> pool;
    if (threads > 1)
        pool = std::make_unique<ChunkPool>(index, patterns, o, first, chunk, count, threads);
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
