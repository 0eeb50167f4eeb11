// The word search's scan: the filter finds the lines that hold the rarest word (or "ENDFILE:")
// anywhere, threads check each of them against every word in its visible text, and the merge
// counts them in file order and keeps one page of them.
//
// Visible text: the title (after "T:" up to the first "U:"), the details (after the first "D:"
// up to the first "G:") and the keywords (after the first "K:" to the end of the line), each
// with every run from "<" to the next ">" as one blank. A word holds no blank, so it occurs in
// that text only where it occurs in the raw line: the filter over the raw line misses no match.
#include "WordScan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "CodePage.h"
#include "LineFilter.h"
#include "ScanParts.h"

namespace dranovex {

namespace {

constexpr std::string_view kEndWord = "ENDFILE";

/// True when `word` occurs at `at` of `text`, byte by byte folded.
bool FoldedAt(const char* at, const std::string& word) {
    for (std::size_t k = 0; k < word.size(); ++k)
        if (kFold[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(word[k]))
            return false;
    return true;
}

/// True when position `a` of the section [from, to) lies in a run from "<" to the next ">".
bool InMarkup(std::string_view line, std::size_t from, std::size_t to, std::size_t a) {
    const char* d = line.data();
    const void* open = ::memrchr(d + from, '<', a + 1 - from);
    if (!open) return false;
    const char* l = static_cast<const char*>(open);
    // A ">" between the "<" and `a` closed the run before it.
    if (std::memchr(l, '>', static_cast<std::size_t>(d + a - l))) return false;
    // No ">" after it in the section: the "<" opens no run and is text.
    return std::memchr(d + a, '>', to - a) != nullptr;
}

/// Calls `f(i)` for each position i of `text` that holds `c`, in order, until f returns false.
template <class F>
void ForEachByte(std::string_view text, char c, F&& f) {
    std::size_t i = 0;
#if defined(__x86_64__)
    // 64 bytes at a time, then 16: most lines hold a handful of colons, so one pass with a bit
    // per byte beats a call to memchr for each.
    const __m128i want = _mm_set1_epi8(c);
    const auto maskAt = [&](std::size_t at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        return std::uint64_t{
            static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, want)))};
    };
    const auto each = [&](std::size_t at, std::uint64_t mask) {
        for (; mask; mask &= mask - 1)
            if (!f(at + static_cast<std::size_t>(__builtin_ctzll(mask)))) return false;
        return true;
    };
    for (; i + 64 <= text.size(); i += 64) {
        const std::uint64_t mask =
            maskAt(i) | maskAt(i + 16) << 16 | maskAt(i + 32) << 32 | maskAt(i + 48) << 48;
        if (!each(i, mask)) return;
    }
    for (; i + 16 <= text.size(); i += 16)
        if (!each(i, maskAt(i))) return;
#endif
    for (; i < text.size(); ++i)
        if (text[i] == c && !f(i)) return;
}

}  // namespace

bool LineCheck::InVisible(std::string_view line, std::size_t from, std::size_t to,
                          const std::string& word) {
    if (to < from || to - from < word.size()) return false;
    if (word.find_first_of("<>") == std::string::npos) {
        // The first occurrence outside markup, in the raw bytes.
        const auto first = static_cast<unsigned char>(word[0]);
        for (std::size_t a = from; a + word.size() <= to; ++a) {
            if (kFold[static_cast<unsigned char>(line[a])] != first) continue;
            if (FoldedAt(line.data() + a, word) && !InMarkup(line, from, to, a)) return true;
        }
        return false;
    }
    // A word with "<" or ">": the section's visible text written out.
    visible_.clear();
    for (std::size_t i = from; i < to; ++i) {
        if (line[i] == '<') {
            const void* close = std::memchr(line.data() + i + 1, '>', to - i - 1);
            if (close) {
                visible_ += ' ';
                i = static_cast<std::size_t>(static_cast<const char*>(close) - line.data());
                continue;
            }
        }
        visible_ += FoldChar(line[i]);
    }
    return visible_.find(word) != std::string::npos;
}

LineKind LineCheck::Classify(std::string_view line) {
    // The markers and "ENDFILE:" from the colons of the line, the first of each.
    std::int64_t u = -1, d = -1, g = -1, k = -1;
    const char* text = line.data();
    bool end = false;
    ForEachByte(line, ':', [&](std::size_t c) {
        if (c == 0) return true;
        const char before = text[c - 1];
        const auto at = static_cast<std::int64_t>(c - 1);
        if (u < 0 && UpperChar(before) == 'U') u = at;
        if (d < 0 && before == 'D') d = at;
        if (g < 0 && before == 'G') g = at;
        if (k < 0 && before == 'K') k = at;
        if (c >= kEndWord.size() && UpperChar(before) == 'E') {
            end = true;
            for (std::size_t i = 0; i < kEndWord.size() && end; ++i)
                end = UpperChar(text[c - kEndWord.size() + i]) == kEndWord[i];
        }
        return !end;
    });
    if (end) return LineKind::End;
    // A line whose sections cannot be cut cannot be shown: it matches nothing.
    if (u < 2 || d < u + 2 || g < d + 2 || k < g + 2) return LineKind::None;
    const auto T0 = std::size_t{2}, T1 = static_cast<std::size_t>(u);
    const auto D0 = static_cast<std::size_t>(d + 2), D1 = static_cast<std::size_t>(g);
    const auto K0 = static_cast<std::size_t>(k + 2), K1 = line.size();
    bool allInTitle = true;
    for (const std::string& word : words_) {
        if (InVisible(line, T0, T1, word)) continue;
        if (!InVisible(line, D0, D1, word) && !InVisible(line, K0, K1, word)) return LineKind::None;
        allInTitle = false;
    }
    return allInTitle ? LineKind::Title : LineKind::Other;
}

namespace {

using namespace scan;

/// A line of a range that the merge has to look at: a match, the end, or a candidate whose
/// line starts before the range (the merge reads it whole).
struct WordLine {
    std::int64_t crBefore;
    std::int64_t lastCr;  // the CR before the line, -1: before the range (or none)
    LineKind kind;
    bool unresolved;
};

/// The scan of one range for the word search.
struct WordRange {
    std::vector<WordLine> lines;
    std::int64_t crCount = 0;
    std::int64_t lastCr = -1;
    bool failed = false;
};

/// A thread's tools: its range scanner, its line check and a line to read into.
struct WordScanner {
    WordScanner(const IndexSource& index, const LinePatterns& patterns, const ScanOptions& options,
                const std::vector<std::string>& words)
        : ranges(index, patterns, static_cast<std::int64_t>(options.blockSize), options,
                 static_cast<std::size_t>(-1)),
          check(words) {}
    RangeScanner ranges;
    LineCheck check;
    std::string line;
};

/// The word search's chunks for the pool.
struct WordJob {
    using Scanner = WordScanner;
    using Result = WordRange;
    const IndexSource& index;
    const LinePatterns& patterns;
    const ScanOptions& options;
    const std::vector<std::string>& words;

    Scanner MakeScanner() const { return Scanner(index, patterns, options, words); }

    Result Scan(Scanner& s, std::int64_t from, std::int64_t to) const {
        WordRange out;
        const RangeScan r = s.ranges.Scan(from, to, false, [&](RangeScan& block) {
            for (const Candidate& c : block.lines) {
                WordLine w{c.crBefore, c.lastCr, LineKind::None, false};
                if (c.whole) {
                    w.kind = s.check.Classify(c.view);
                } else if (c.lastCr >= 0) {
                    // Starts in this range, ends past the block: read whole here.
                    if (!ReadLineAt(index, c.lastCr + 1, true, s.line)) out.failed = true;
                    w.kind = s.check.Classify(s.line);
                } else {
                    w.unresolved = true;
                }
                if (w.unresolved || w.kind != LineKind::None) out.lines.push_back(w);
            }
            block.lines.clear();
        });
        if (r.failed) out.failed = true;
        out.crCount = r.crCount;
        out.lastCr = r.lastCr;
        return out;
    }

    static Result Failed() {
        WordRange failed;
        failed.failed = true;
        return failed;
    }
};

/// Counts the ranges' lines in file order and keeps where the shown ones start.
class WordMerger {
  public:
    WordMerger(const IndexSource& index, LineCheck& check, std::int64_t first, std::int64_t count)
        : index_(index), check_(check), first_(first), last_(first + count - 1) {}

    /// Takes the next range; true when the scan has ended (an "ENDFILE:" line or a failure).
    bool Take(const WordRange& r, WordScanResult& result) {
        if (r.failed) return Failed(result);
        for (const WordLine& w : r.lines) {
            const std::int64_t linesBefore = crBase_ + w.crBefore;
            if (linesBefore < linesDone_) continue;  // a line across ranges, counted
            std::int64_t lastCr = w.lastCr;
            LineKind kind = w.kind;
            if (w.unresolved) {
                lastCr = lastCr_;
                if (!ReadLineAt(index_, lastCr + 1, lastCr >= 0, line_)) return Failed(result);
                kind = check_.Classify(line_);
            }
            linesDone_ = linesBefore + 1;
            switch (kind) {
                case LineKind::End:
                    result.searched = linesBefore;
                    ended_ = true;
                    return true;
                case LineKind::Title:
                    ++result.titleMatches;
                    if (result.titleMatches >= first_ && result.titleMatches <= last_)
                        titles_.push_back(lastCr);
                    // The other matches that the title matches have pushed off the page.
                    while (static_cast<std::int64_t>(others_.size()) >
                           std::max<std::int64_t>(0, last_ - result.titleMatches))
                        others_.pop_back();
                    break;
                case LineKind::Other:
                    ++result.otherMatches;
                    if (result.otherMatches <= last_ - result.titleMatches)
                        others_.push_back(lastCr);
                    break;
                case LineKind::None:
                    break;
            }
        }
        crBase_ += r.crCount;
        if (r.lastCr >= 0) lastCr_ = r.lastCr;
        return false;
    }

    /// After the last range: the lines of the file, then the shown lines read back.
    void Finish(WordScanResult& result) {
        if (!ended_ && !result.failed) {
            const std::int64_t size = index_.Size();
            std::int64_t lines = crBase_;
            if (size > 0) {
                char tail[2] = {0, 0};
                const std::int64_t take = std::min<std::int64_t>(2, size);
                if (index_.ReadAt(tail, static_cast<std::size_t>(take), size - take) != take) {
                    Failed(result);
                    return;
                }
                const char last = tail[take - 1];
                if (!(last == '\r' || (last == '\n' && take == 2 && tail[0] == '\r'))) ++lines;
            }
            result.searched = lines;
        }
        std::vector<std::int64_t> shown = titles_;
        // Other match j stands at titleMatches + j.
        const std::int64_t skip = std::max<std::int64_t>(0, first_ - 1 - result.titleMatches);
        for (std::size_t j = static_cast<std::size_t>(skip); j < others_.size(); ++j)
            shown.push_back(others_[j]);
        for (std::int64_t lastCr : shown) {
            if (!ReadLineAt(index_, lastCr + 1, lastCr >= 0, line_)) {
                result.failed = true;
                return;
            }
            result.shown.push_back(line_);
        }
    }

  private:
    bool Failed(WordScanResult& result) {
        result.failed = true;
        result.searched = std::max(crBase_, linesDone_);
        return true;
    }

    const IndexSource& index_;
    LineCheck& check_;
    const std::int64_t first_, last_;
    std::int64_t crBase_ = 0, lastCr_ = -1, linesDone_ = 0;
    bool ended_ = false;
    std::vector<std::int64_t> titles_;  // the CR before each title match shown
    std::vector<std::int64_t> others_;  // the same for other matches 1 to last_ - titleMatches
    std::string line_;
};

}  // namespace

WordScanResult ScanWords(const IndexSource& index, const std::vector<std::string>& foldedWords,
                         std::int64_t first, std::int64_t count, const ScanOptions& options) {
    WordScanResult result;
    ScanOptions o = options;
    o.blockSize = std::max<std::size_t>(o.blockSize, 1);
    const LinePatterns patterns = LinePatterns::ForWord(foldedWords[RarestWord(foldedWords)]);
    const WordJob job{index, patterns, o, foldedWords};
    WordScanner own = job.MakeScanner();
    WordMerger merger(index, own.check, first, count);

    const std::int64_t size = index.Size();
    const std::int64_t chunk = kBlocksPerChunk * static_cast<std::int64_t>(o.blockSize);
    const std::int64_t chunks = (size + chunk - 1) / chunk;
    const auto threads = static_cast<unsigned>(
        std::min<std::int64_t>(o.threads ? o.threads : DefaultThreads(size), chunks));
    std::unique_ptr<ChunkPool<WordJob>> pool;
    if (threads > 1) pool = std::make_unique<ChunkPool<WordJob>>(job, 0, chunk, chunks, threads);
    bool ended = false;
    for (std::int64_t k = 0; k < chunks && !ended; ++k) {
        const WordRange r = pool ? pool->Take(k, own) : job.Scan(own, k * chunk, (k + 1) * chunk);
        ended = merger.Take(r, result);
    }
    pool.reset();
    merger.Finish(result);
    return result;
}

}  // namespace dranovex
