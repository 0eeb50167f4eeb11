// The parts the two scans of porvik.txt share: a thread's read buffer, the range scanner over the
// filter, the line reader and the pool of threads that scans chunks ahead of the merge.
#pragma once

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "IndexScan.h"
#include "IndexSource.h"
#include "LineFilter.h"

namespace dranovex::scan {

/// Chunks of this many blocks go out to the threads.
inline constexpr std::int64_t kBlocksPerChunk = 16;

/// The threads a scan of `size` bytes uses by default: one per 8 MiB, at most 4, at most the
/// processors this process may run on.
unsigned DefaultThreads(std::int64_t size);

/// The scan of a range that could not be read.
RangeScan FailedScan();

/// Reads the line from `start` up to its CR or the end of the file as it was opened (bytes
/// written on since are not the index that was opened); `afterCr` when a CR is just before it,
/// so that a LF there is the end of that line. False on a read error.
bool ReadLineAt(const IndexSource& index, std::int64_t start, bool afterCr, std::string& line);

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

/// Reads ranges of the index a block at a time into its own buffer and filters them, keeping at
/// most `cap` candidates of a range.
class RangeScanner {
  public:
    RangeScanner(const IndexSource& index, const LinePatterns& patterns, std::int64_t block,
                 const ScanOptions& options, std::size_t cap)
        : index_(index),
          patterns_(patterns),
          block_(block),
          cap_(cap),
          vectors_(!options.vectorized ? Vectors::None
                   : options.widest    ? Vectors::Best
                                       : Vectors::Sse2) {}

    /// The scan of [from, to), its candidates with their text.
    RangeScan Scan(std::int64_t from, std::int64_t to) {
        return Scan(from, to, true, [](RangeScan&) {});
    }

    /// The scan of [from, to); `onBlock(out)` is called after each block, while the views of
    /// the whole candidates still point into the buffer, and may take them out of out.lines.
    /// `copyText`: whole candidates keep a copy of their text in Candidate::text too.
    template <class OnBlock>
    RangeScan Scan(std::int64_t from, std::int64_t to, bool copyText, OnBlock&& onBlock) {
        RangeScan out;
        out.copyText = copyText;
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
            if (!FilterPiece(patterns_, piece, vectors_, cap_, lastLine, out)) return out;
            onBlock(out);
        }
        return out;
    }

  private:
    const IndexSource& index_;
    const LinePatterns& patterns_;
    const std::int64_t block_;
    const std::size_t cap_;
    const Vectors vectors_;
    ReadBuffer buffer_;
};

/// The chunks from `first` on, scanned by worker threads and by the merging thread while it
/// waits, at most threads + 1 chunks ahead of the merge. Chunks go out by one counter; each
/// scanned chunk is published once under the mutex, and nobody spins. A Job gives the
/// Scanner each thread keeps (MakeScanner), the Result of one chunk (Scan) and that of a
/// chunk that could not be scanned (Failed).
template <class Job>
class ChunkPool {
  public:
    using Scanner = typename Job::Scanner;
    using Result = typename Job::Result;

    ChunkPool(const Job& job, std::int64_t first, std::int64_t chunk, std::int64_t count,
              unsigned threads)
        : job_(job),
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
    Result Take(std::int64_t k, Scanner& own) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            Slot& slot = SlotOf(k);
            if (slot.chunk == k) {
                Result r = std::move(slot.result);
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
                Result r = ScanChunk(own, j);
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
        Result result;
    };
    Slot& SlotOf(std::int64_t k) { return slots_[static_cast<std::size_t>(k % window_)]; }

    Result ScanChunk(Scanner& scanner, std::int64_t k) {
        const std::int64_t from = first_ + k * chunk_;
        try {
            return job_.Scan(scanner, from, from + chunk_);
        } catch (const std::bad_alloc&) {
            return Job::Failed();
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
        Scanner scanner = job_.MakeScanner();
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
            Result r = ScanChunk(scanner, k);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                SlotOf(k) = {k, std::move(r)};
            }
            done_.notify_one();
        }
    }

    const Job& job_;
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

}  // namespace dranovex::scan
