// The scan of porvik.txt: blocks read by a few threads, each looking for the lines that hold the
// query or "ENDFILE:", merged in file order so that the search sees a strictly sequential read.
#include "IndexScan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "CodePage.h"

#if defined(__x86_64__)
#include <immintrin.h>
// The C library's header is C that GCC also takes as C++; clang does not.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define DRANOVEX_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace dranovex {

namespace {

constexpr std::string_view kEndMarker = "ENDFILE:";
/// Candidates one block reports before it hands the rest back to the merger.
constexpr std::size_t kCandidateCap = 64;
constexpr std::size_t kLineChunk = 4096;
/// Blocks each scanning thread should have before another thread is started.
constexpr std::int64_t kBlocksPerThread = 8;
/// Bytes of the index per thread before a scan with the default options uses threads.
constexpr std::int64_t kBytesPerThread = 2 * 1024 * 1024;
/// Bytes a scanner without threads maps at once.
constexpr std::int64_t kWindowBytes = 1024 * 1024;
/// Blocks at the start of the index that the request's own thread scans before the pool starts
/// (256 KiB with the default blocks): a search that ends early starts no thread.
constexpr std::int64_t kInlineBlocks = 4;

/// The (at most two) bytes whose upper case is `c`.
void Preimages(unsigned char c, unsigned char out[2]) {
    out[0] = out[1] = c;
    for (int x = 0; x < 256; ++x)
        if (x != c && kUpperCase[x] == c) out[1] = static_cast<unsigned char>(x);
}

#if defined(__x86_64__)

/// What the vector filter compares: for each sought text, its first and last character as a
/// mask and a value, so that (byte | mask) == value holds for both bytes that fold to the
/// character (and perhaps a few more, which the full comparison then turns away).
struct FilterBytes {
    int count = 0;
    unsigned char firstMask[2] = {0, 0}, firstValue[2] = {0, 0};
    unsigned char lastMask[2] = {0, 0}, lastValue[2] = {0, 0};
    std::int64_t lastOffset[2] = {0, 0};
};

void MaskAndValue(const unsigned char pre[2], unsigned char& mask, unsigned char& value) {
    mask = static_cast<unsigned char>(pre[0] ^ pre[1]);
    value = static_cast<unsigned char>(pre[0] | mask);
}

/// Where the vector filter stands: the start of the next chunk, the CR bytes before it
/// and the last of them.
struct ChunkState {
    std::int64_t i = 0;
    std::int64_t cr = 0;
    std::int64_t lastCr = -1;
};

bool HasAvx2() {
#if defined(DRANOVEX_LIBC_CPU_FEATURES)
    // The C library has asked the processor at start-up already; asking again costs a program
    // that lives for a millisecond a few processor identification calls, slow in a virtual
    // machine.
    static const bool has = CPU_FEATURE_ACTIVE(AVX2);
#else
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
#endif
    return has;
}

// The filter over whole chunks of two vectors (64 positions with AVX2, 32 with SSE2), from st.i
// while the chunk starts at or before `stop`: the CR bytes of each chunk without a hit are
// counted and the state moves past it; at the first chunk where a position's first and last
// bytes fit a sought text, the state stays at that chunk and its hit and CR masks are returned
// (hits 0 once `stop` is passed). The loop holds no call, so that its constants stay in
// registers, and its vectors are written out one by one, as arrays of them go through memory.
// Both versions are the same code over the two vector widths.
#define DRANOVEX_FILTER(NAME, TARGET, VEC, W, SET1, LOAD, CMPEQ, OR, AND, MOVEMASK, ANY)           \
    template <int NP>                                                                              \
    TARGET std::uint64_t NAME(const char* d, std::int64_t stop, const FilterBytes& fb,             \
                              ChunkState& st, std::uint64_t& crMask) {                             \
        const VEC vcr = SET1('\r');                                                                \
        const VEC fm0 = SET1(static_cast<char>(fb.firstMask[0]));                                  \
        const VEC fv0 = SET1(static_cast<char>(fb.firstValue[0]));                                 \
        const VEC lm0 = SET1(static_cast<char>(fb.lastMask[0]));                                   \
        const VEC lv0 = SET1(static_cast<char>(fb.lastValue[0]));                                  \
        const VEC fm1 = SET1(static_cast<char>(fb.firstMask[1]));                                  \
        const VEC fv1 = SET1(static_cast<char>(fb.firstValue[1]));                                 \
        const VEC lm1 = SET1(static_cast<char>(fb.lastMask[1]));                                   \
        const VEC lv1 = SET1(static_cast<char>(fb.lastValue[1]));                                  \
        const std::int64_t off0 = fb.lastOffset[0];                                                \
        const std::int64_t off1 = fb.lastOffset[1];                                                \
        auto mask = [](std::uint32_t m) { return static_cast<std::uint64_t>(m); };                 \
        std::int64_t i = st.i, cr = st.cr, lastCr = st.lastCr;                                     \
        for (; i <= stop; i += 2 * W) {                                                            \
            const char* at = d + i;                                                                \
            const VEC xa = LOAD(reinterpret_cast<const VEC*>(at));                                 \
            const VEC xb = LOAD(reinterpret_cast<const VEC*>(at + W));                             \
            VEC ha = AND(CMPEQ(OR(xa, fm0), fv0),                                                  \
                         CMPEQ(OR(LOAD(reinterpret_cast<const VEC*>(at + off0)), lm0), lv0));      \
            VEC hb = AND(CMPEQ(OR(xb, fm0), fv0),                                                  \
                         CMPEQ(OR(LOAD(reinterpret_cast<const VEC*>(at + W + off0)), lm0), lv0));  \
            if constexpr (NP == 2) {                                                               \
                ha = OR(ha,                                                                        \
                        AND(CMPEQ(OR(xa, fm1), fv1),                                               \
                            CMPEQ(OR(LOAD(reinterpret_cast<const VEC*>(at + off1)), lm1), lv1)));  \
                hb = OR(hb, AND(CMPEQ(OR(xb, fm1), fv1),                                           \
                                CMPEQ(OR(LOAD(reinterpret_cast<const VEC*>(at + W + off1)), lm1),  \
                                      lv1)));                                                      \
            }                                                                                      \
            const std::uint64_t crm = mask(static_cast<std::uint32_t>(MOVEMASK(CMPEQ(xa, vcr)))) | \
                                      mask(static_cast<std::uint32_t>(MOVEMASK(CMPEQ(xb, vcr))))   \
                                          << W;                                                    \
            if (ANY(OR(ha, hb))) {                                                                 \
                st = {i, cr, lastCr};                                                              \
                crMask = crm;                                                                      \
                return mask(static_cast<std::uint32_t>(MOVEMASK(ha))) |                            \
                       mask(static_cast<std::uint32_t>(MOVEMASK(hb))) << W;                        \
            }                                                                                      \
            cr += __builtin_popcountll(crm);                                                       \
            const std::int64_t last = i + 63 - __builtin_clzll(crm | 1);                           \
            lastCr = crm ? last : lastCr;                                                          \
        }                                                                                          \
        st = {i, cr, lastCr};                                                                      \
        crMask = 0;                                                                                \
        return 0;                                                                                  \
    }

inline bool AnySse2(__m128i v) {
    return _mm_movemask_epi8(v) != 0;
}

__attribute__((target("avx2"))) inline bool AnyAvx2(__m256i v) {
    return !_mm256_testz_si256(v, v);
}

DRANOVEX_FILTER(NextHitSse2, , __m128i, 16, _mm_set1_epi8, _mm_loadu_si128, _mm_cmpeq_epi8,
                _mm_or_si128, _mm_and_si128, _mm_movemask_epi8, AnySse2)
DRANOVEX_FILTER(NextHitAvx2, __attribute__((target("avx2,popcnt,lzcnt"))), __m256i, 32,
                _mm256_set1_epi8, _mm256_loadu_si256, _mm256_cmpeq_epi8, _mm256_or_si256,
                _mm256_and_si256, _mm256_movemask_epi8, AnyAvx2)

#undef DRANOVEX_FILTER

/// Runs the filter over the whole chunks of [0, n) whose loads stay inside the `avail` bytes
/// read, handing each hit to `consider` with its CR count and last CR. Returns false when
/// `consider` stops the scan; st ends at the first position the filter did not cover.
template <int NP, class Consider>
bool FilterChunks(const char* d, std::int64_t n, std::int64_t avail, std::int64_t reach,
                  const FilterBytes& fb, bool avx2, ChunkState& st, Consider& consider) {
    const std::int64_t chunk = avx2 ? 64 : 32;
    const std::int64_t stop = std::min(n - chunk, avail - reach - (chunk - 1));
    for (;;) {
        std::uint64_t crm = 0;
        std::uint64_t hits =
            avx2 ? NextHitAvx2<NP>(d, stop, fb, st, crm) : NextHitSse2<NP>(d, stop, fb, st, crm);
        if (!hits) return true;
        while (hits) {
            const int j = __builtin_ctzll(hits);
            hits &= hits - 1;
            const std::uint64_t below = crm & ((std::uint64_t{1} << j) - 1);
            const std::int64_t crh = st.cr + __builtin_popcountll(below);
            const std::int64_t lastCrh = below ? st.i + 63 - __builtin_clzll(below) : st.lastCr;
            if (!consider(st.i + j, crh, lastCrh)) return false;
        }
        if (crm) {
            st.cr += __builtin_popcountll(crm);
            st.lastCr = st.i + 63 - __builtin_clzll(crm);
        }
        st.i += chunk;
    }
}

#endif

/// Adds the candidate at h (relative to from, with its CR count and last CR) to the block's
/// report; once `cap` are there, ends the report just before it instead and returns false.
bool Record(BlockScan& out, std::size_t cap, std::int64_t from, std::int64_t h, std::int64_t cr,
            std::int64_t lastCr) {
    const std::int64_t absLastCr = lastCr >= 0 ? from + lastCr : -1;
    if (out.candidates.size() >= cap) {
        out.coveredTo = from + h;
        out.crCount = cr;
        out.lastCr = absLastCr;
        return false;
    }
    out.candidates.push_back({from + h, cr, absLastCr});
    return true;
}

}  // namespace

BlockScanner::BlockScanner(const IndexSource& index, std::string_view upperQuery, bool vectorized,
                           bool mapWindows)
    : index_(index), vectorized_(vectorized), mapWindows_(mapWindows) {
    auto add = [this](std::string_view text) {
        Pattern p;
        p.text = std::string(text);
        Preimages(static_cast<unsigned char>(text.front()), p.first);
        Preimages(static_cast<unsigned char>(text.back()), p.last);
        longest_ = std::max(longest_, text.size());
        patterns_.push_back(std::move(p));
    };
    if (upperQuery.empty()) {
        everyLine_ = true;  // every non-empty line matches, "ENDFILE:" lines included
        longest_ = 1;
        return;
    }
    add(kEndMarker);
    // No line holds a CR, so a query with one can only be ended by "ENDFILE:".
    if (upperQuery.find('\r') == std::string_view::npos) add(upperQuery);
}

bool BlockScanner::Matches(const Pattern& p, const char* at, std::int64_t room) const {
    if (room < static_cast<std::int64_t>(p.text.size())) return false;
    for (std::size_t k = 0; k < p.text.size(); ++k)
        if (kUpperCase[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(p.text[k]))
            return false;
    return true;
}

const char* BlockScanner::Window(std::int64_t offset, std::size_t size) {
    if (!mapWindows_) return nullptr;
    const auto holds = [&] {
        return window_.Mapped() && offset >= window_.Offset() &&
               offset + static_cast<std::int64_t>(size) <=
                   window_.Offset() + static_cast<std::int64_t>(window_.Size());
    };
    if (!holds()) {
        const std::int64_t rest = index_.Size() - offset;
        const std::int64_t length =
            std::min<std::int64_t>(std::max<std::int64_t>(kWindowBytes, size), rest);
        if (length < static_cast<std::int64_t>(size) ||
            !index_.MapWindow(window_, offset, static_cast<std::size_t>(length))) {
            window_.Reset();
            mapWindows_ = false;  // copies from here on
            return nullptr;
        }
    }
    return window_.Data() + (offset - window_.Offset());
}

BlockScan BlockScanner::Scan(std::int64_t from, std::int64_t to, std::size_t cap) {
    BlockScan out = ScanRange(from, to, cap);
    if (Lost()) {
        // The file shrank while it was read: this block's bytes are not the file's.
        out = BlockScan{};
        out.failed = true;
        held_ = 0;
    }
    return out;
}

BlockScan BlockScanner::ScanRange(std::int64_t from, std::int64_t to, std::size_t cap) {
    BlockScan out;
    const std::int64_t size = index_.Size();
    to = std::min(to, size);
    out.coveredTo = to;
    if (from >= to) return out;

    // One byte before the range tells whether a LF there ends a line; longest_ - 1 bytes after
    // it let an occurrence that starts inside run past its end.
    const std::int64_t look = from > 0 ? 1 : 0;
    const std::int64_t readStart = from - look;
    const std::int64_t readEnd =
        std::min<std::int64_t>(to + static_cast<std::int64_t>(longest_) - 1, size);
    const std::size_t need = static_cast<std::size_t>(readEnd - readStart);
    held_ = 0;
    const char* bytes = Window(readStart, need);
    std::ptrdiff_t got = static_cast<std::ptrdiff_t>(need);
    if (!bytes) {
        if (capacity_ < need) {
            buffer_.reset(new char[need]);
            capacity_ = need;
        }
        bytes = buffer_.get();
        got = index_.ReadAt(buffer_.get(), need, readStart);
    }
    if (got < 0) {
        out.failed = true;
        return out;
    }
    heldData_ = bytes;
    held_ = static_cast<std::size_t>(got);
    heldAt_ = readStart;
    const char* d = bytes + look;
    const std::int64_t avail = std::max<std::int64_t>(0, got - look);
    const std::int64_t n = std::min(to - from, avail);
    const bool prevCr = look && got > 0 && bytes[0] == '\r';
    if (everyLine_) return ScanEveryLine(d, n, from, prevCr, cap);

    std::int64_t cr = 0;
    std::int64_t lastCr = -1;    // relative to from
    std::int64_t lastLine = -1;  // cr count of the line that gave the last candidate
    // Returns false once the cap stops the scan at h.
    auto consider = [&](std::int64_t h, std::int64_t crh, std::int64_t lastCrh) {
        if (crh == lastLine) return true;
        // An occurrence that starts at the LF of a CR LF belongs to no line.
        if (d[h] == '\n' && (h > 0 ? d[h - 1] == '\r' : prevCr)) return true;
        bool hit = false;
        for (const Pattern& p : patterns_) hit = hit || Matches(p, d + h, avail - h);
        if (!hit) return true;
        if (!Record(out, cap, from, h, crh, lastCrh)) return false;
        lastLine = crh;
        return true;
    };

    std::int64_t i = 0;
#if defined(__x86_64__)
    if (vectorized_) {
        FilterBytes fb;
        fb.count = static_cast<int>(patterns_.size());
        for (int q = 0; q < fb.count; ++q) {
            const Pattern& p = patterns_[q];
            MaskAndValue(p.first, fb.firstMask[q], fb.firstValue[q]);
            MaskAndValue(p.last, fb.lastMask[q], fb.lastValue[q]);
            fb.lastOffset[q] = static_cast<std::int64_t>(p.text.size()) - 1;
        }
        const std::int64_t reach = static_cast<std::int64_t>(longest_);
        ChunkState st{i, cr, lastCr};
        const bool avx2 = HasAvx2();
        const bool go = fb.count == 2 ? FilterChunks<2>(d, n, avail, reach, fb, avx2, st, consider)
                                      : FilterChunks<1>(d, n, avail, reach, fb, avx2, st, consider);
        i = st.i;
        cr = st.cr;
        lastCr = st.lastCr;
        if (!go) return out;
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == '\r') {
            ++cr;
            lastCr = i;
            continue;
        }
        for (const Pattern& p : patterns_) {
            if (c == p.first[0] || c == p.first[1]) {
                if (!consider(i, cr, lastCr)) return out;
                break;
            }
        }
    }
    out.crCount = cr;
    out.lastCr = lastCr >= 0 ? from + lastCr : -1;
    return out;
}

BlockScan BlockScanner::ScanEveryLine(const char* d, std::int64_t n, std::int64_t from, bool prevCr,
                                      std::size_t cap) {
    BlockScan out;
    out.coveredTo = from + n;
    std::int64_t cr = 0;
    std::int64_t lastCr = -1;
    std::int64_t lastLine = -1;
    std::int64_t i = 0;
    while (i < n) {
        const char c = d[i];
        if (c == '\r') {
            ++cr;
            lastCr = i;
            ++i;
            continue;
        }
        if (c == '\n' && (i > 0 ? d[i - 1] == '\r' : prevCr)) {
            ++i;
            continue;
        }
        if (cr != lastLine) {
            if (!Record(out, cap, from, i, cr, lastCr)) return out;
            lastLine = cr;
        }
        const void* next = std::memchr(d + i, '\r', static_cast<std::size_t>(n - i));
        i = next ? static_cast<const char*>(next) - d : n;
    }
    out.crCount = cr;
    out.lastCr = lastCr >= 0 ? from + lastCr : -1;
    return out;
}

namespace {

/// Takes the line at `start` from `held` (the file's bytes from `heldAt`) when the line and the
/// byte after its CR are all there; false when they are not.
bool HeldLineAt(std::string_view held, std::int64_t heldAt, std::int64_t start, bool afterCr,
                std::string& line, std::int64_t& next) {
    if (start < heldAt || start >= heldAt + static_cast<std::int64_t>(held.size())) return false;
    const char* base = held.data();
    const char* begin = base + (start - heldAt);
    const char* end = base + held.size();
    if (afterCr && *begin == '\n') ++begin;  // the LF of the CR LF before the line
    const void* found = std::memchr(begin, '\r', static_cast<std::size_t>(end - begin));
    if (!found) return false;
    const char* cr = static_cast<const char*>(found);
    if (cr + 1 >= end) return false;  // whether a LF follows is not known here
    line.assign(begin, cr);
    next = heldAt + (cr - base) + 1 + (cr[1] == '\n' ? 1 : 0);
    return true;
}

/// Reads one line from `start` up to its CR (or the end of the file); `next` is the offset after
/// the line end. False on a read error.
bool ReadLineAt(const IndexSource& index, std::int64_t start, bool afterCr, std::string& line,
                std::int64_t& next) {
    line.clear();
    char chunk[kLineChunk];
    std::int64_t at = start;
    bool first = true;
    for (;;) {
        std::ptrdiff_t got = index.ReadAt(chunk, sizeof chunk, at);
        if (got < 0) return false;
        if (got == 0) {
            next = at;
            return true;
        }
        const char* begin = chunk;
        const char* end = chunk + got;
        if (first && afterCr && *begin == '\n') ++begin;  // the LF of the CR LF before the line
        first = false;
        const void* cr = std::memchr(begin, '\r', static_cast<std::size_t>(end - begin));
        if (cr) {
            const char* c = static_cast<const char*>(cr);
            line.append(begin, c);
            next = at + (c - chunk) + 1;
            // The LF of a CR LF belongs to the line end.
            if (c + 1 < end) {
                if (c[1] == '\n') ++next;
            } else {
                char after;
                std::ptrdiff_t one = index.ReadAt(&after, 1, next);
                if (one < 0) return false;
                if (one == 1 && after == '\n') ++next;
            }
            return true;
        }
        line.append(begin, end);
        at += got;
    }
}

/// The merge of block results into the sequential order of lines.
class Merger {
  public:
    Merger(const IndexSource& index, std::string_view query, const ScanOptions& options,
           const LineHandler& onLine)
        : index_(index), query_(query), options_(options), onLine_(onLine) {}

    /// Takes the result of block [start, end); true when the scan has ended (see end()). `scanner`
    /// is the one that scanned the block while its bytes are still held, else null.
    bool Take(BlockScan r, std::int64_t end, const BlockScanner* scanner) {
        for (;;) {
            if (r.failed) {
                end_ = {ScanEnd::ReadFailed, std::max(crBase_, linesDone_)};
                return true;
            }
            for (const Candidate& c : r.candidates) {
                if (c.pos < pos_) continue;  // inside a line already handed over
                const std::int64_t lastCr = c.lastCr >= 0 ? c.lastCr : lastCr_;
                const std::int64_t linesBefore = crBase_ + c.crBefore;
                std::int64_t next = 0;
                // The line is most often among the bytes the block scan read.
                const bool held = scanner &&
                                  HeldLineAt(scanner->Held(), scanner->HeldAt(), lastCr + 1,
                                             lastCr >= 0, line_, next) &&
                                  !scanner->Lost();
                if (!held && !ReadLineAt(index_, lastCr + 1, lastCr >= 0, line_, next)) {
                    end_ = {ScanEnd::ReadFailed, linesBefore};
                    return true;
                }
                pos_ = next;
                linesDone_ = linesBefore + 1;
                if (!onLine_(line_, linesBefore)) {
                    end_ = {ScanEnd::Stopped, linesBefore};
                    return true;
                }
            }
            crBase_ += r.crCount;
            if (r.lastCr >= 0) lastCr_ = r.lastCr;
            if (r.coveredTo >= end) return false;
            // The block stopped at its cap: the rest of it is scanned here.
            if (!own_) own_ = std::make_unique<BlockScanner>(index_, query_, options_.vectorized);
            r = own_->Scan(r.coveredTo, end, kCandidateCap);
            scanner = own_.get();
        }
    }

    /// After the last block: the end of the file.
    void Finish() {
        const std::int64_t size = index_.Size();
        std::int64_t lines = crBase_;
        if (size > 0) {
            char tail[2] = {0, 0};
            const std::int64_t take = std::min<std::int64_t>(2, size);
            if (index_.ReadAt(tail, static_cast<std::size_t>(take), size - take) != take) {
                end_ = {ScanEnd::ReadFailed, std::max(crBase_, linesDone_)};
                return;
            }
            const char last = tail[take - 1];
            const bool ended = last == '\r' || (last == '\n' && take == 2 && tail[0] == '\r');
            if (!ended) ++lines;  // the last line has no line end
        }
        end_ = {ScanEnd::EndOfFile, lines};
    }

    const ScanEnd& end() const { return end_; }

  private:
    const IndexSource& index_;
    std::string query_;
    const ScanOptions& options_;
    const LineHandler& onLine_;
    std::unique_ptr<BlockScanner> own_;
    std::int64_t crBase_ = 0;     // CR bytes before the current block
    std::int64_t lastCr_ = -1;    // offset of the last of them
    std::int64_t pos_ = 0;        // offset after the last line handed over
    std::int64_t linesDone_ = 0;  // lines up to and including that line
    std::string line_;
    ScanEnd end_;
};

/// Worker threads scanning blocks ahead of the merger, at most two blocks ahead per thread the
/// pool may grow to, so that a search that ends early has read little past its end. Blocks are
/// handed out and handed back through atomics; a thread sleeps only when it has to wait.
class BlockPool {
  public:
    BlockPool(const IndexSource& index, std::string_view query, const ScanOptions& options,
              std::int64_t first, std::int64_t blocks, std::int64_t blockSize, unsigned threads)
        : next_(first),
          taken_(first),
          index_(index),
          query_(query),
          options_(options),
          blocks_(blocks),
          blockSize_(blockSize),
          maxThreads_(threads),
          window_(kWindowPerThread * static_cast<std::int64_t>(threads)),
          slots_(new Slot[static_cast<std::size_t>(window_)]) {
        Grow();
    }
    ~BlockPool() {
        stop_.store(true);
        taken_.store(blocks_ + window_);
        taken_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    bool Running() const { return !workers_.empty(); }

    /// Starts one more thread, up to the pool's size: the merger calls it after each block, so a
    /// search that ends in the first blocks after the inline ones starts few threads.
    void Grow() {
        if (workers_.size() >= maxThreads_ || failedStart_) return;
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (...) {
            failedStart_ = true;  // fewer threads still do the whole scan
        }
    }

    /// The result of block b, waiting for it; blocks are taken in order.
    BlockScan Take(std::int64_t b) {
        Slot& slot = slots_[static_cast<std::size_t>(b % window_)];
        for (std::int64_t v = slot.block.load(std::memory_order_acquire); v != b;
             v = slot.block.load(std::memory_order_acquire))
            slot.block.wait(v);
        BlockScan r = std::move(slot.result);
        taken_.store(b + 1, std::memory_order_release);
        taken_.notify_all();
        return r;
    }

  private:
    static constexpr std::int64_t kWindowPerThread = 2;
    std::atomic<std::int64_t> next_;
    std::atomic<std::int64_t> taken_;
    struct Slot {
        BlockScan result;
        std::atomic<std::int64_t> block{-1};
    };

    void Work() {
        BlockScanner scanner(index_, query_, options_.vectorized);
        for (;;) {
            const std::int64_t b = next_.fetch_add(1);
            if (b >= blocks_ || stop_.load()) return;
            for (std::int64_t t = taken_.load(std::memory_order_acquire); b >= t + window_;
                 t = taken_.load(std::memory_order_acquire))
                taken_.wait(t);
            if (stop_.load()) return;
            BlockScan r;
            try {
                r = scanner.Scan(b * blockSize_, (b + 1) * blockSize_, kCandidateCap);
            } catch (...) {
                r = BlockScan{};
                r.failed = true;
            }
            Slot& slot = slots_[static_cast<std::size_t>(b % window_)];
            slot.result = std::move(r);
            slot.block.store(b, std::memory_order_release);
            slot.block.notify_one();
        }
    }

    const IndexSource& index_;
    std::string query_;
    const ScanOptions& options_;
    const std::int64_t blocks_;
    const std::int64_t blockSize_;
    const std::size_t maxThreads_;
    const std::int64_t window_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<bool> stop_{false};
    bool failedStart_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace

ScanEnd ScanIndex(const IndexSource& index, std::string_view upperQuery, const ScanOptions& options,
                  const LineHandler& onLine) {
    const std::int64_t size = index.Size();
    const std::int64_t blockSize =
        static_cast<std::int64_t>(std::max<std::size_t>(options.blockSize, 1));
    const std::int64_t blocks = (size + blockSize - 1) / blockSize;
    unsigned threads = options.threads;
    if (threads == 0) {
        // Starting threads costs more than one thread's read of a few MiB from the page cache;
        // a small index is read by the request's own thread.
        threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
        threads = static_cast<unsigned>(std::min<std::int64_t>(threads, size / kBytesPerThread));
    }
    // A thread pays for itself only over a few blocks of its own.
    threads = static_cast<unsigned>(std::min<std::int64_t>(threads, blocks / kBlocksPerThread));

    Merger merger(index, upperQuery, options, onLine);
    // Without threads the blocks are looked at in place through a mapped window, which spares
    // the copy of each block; threads copy, so that little of the file is mapped at once.
    BlockScanner inline_(index, upperQuery, options.vectorized, threads <= 1);
    std::unique_ptr<BlockPool> pool;
    for (std::int64_t b = 0; b < blocks; ++b) {
        // The first blocks are scanned here: a search that ends in them starts no thread.
        if (b == kInlineBlocks && threads > 1) {
            pool = std::make_unique<BlockPool>(index, upperQuery, options, b, blocks, blockSize,
                                               threads);
            if (!pool->Running()) pool.reset();
        }
        const std::int64_t end = std::min(size, (b + 1) * blockSize);
        BlockScan r = pool ? pool->Take(b) : inline_.Scan(b * blockSize, end, kCandidateCap);
        if (merger.Take(std::move(r), end, pool ? nullptr : &inline_)) return merger.end();
        if (pool) pool->Grow();
    }
    merger.Finish();
    return merger.end();
}

}  // namespace dranovex
