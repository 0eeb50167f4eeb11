// The filter of the index scan: in one piece of the index, the lines that hold the query or
// "ENDFILE:" in any letter case, with the line ends counted on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dranovex {

/// A line that holds one of the sought texts (every non-empty line for an empty query).
struct Candidate {
    std::int64_t crBefore;  ///< CR bytes between the start of the scanned range and the line
    std::int64_t lastCr;    ///< offset of the CR before the line, -1 when it lies before the range
    bool whole = false;     ///< `view` (and `text`, when copied) is the whole line
    std::string text;
    std::string_view view;  ///< whole lines: the line in the piece's bytes, valid while they are
};

/// What the scan of one range [start, end) of the index found.
struct RangeScan {
    std::vector<Candidate> lines;  ///< at most one per line, in file order
    std::int64_t crCount = 0;      ///< CR bytes in [start, coveredTo)
    std::int64_t lastCr = -1;      ///< offset of the last of them, -1 when none
    std::int64_t coveredTo = 0;    ///< scanned up to here: end, or where the line cap stopped it
    bool failed = false;           ///< a read of the index failed or came short
    bool copyText = true;          ///< whole candidates keep a copy of their line in `text`
};

/// The texts a scan looks for, each with the two of its bytes the filter probes: the two that
/// are rarest in listing text, so that few positions pass the probes and need a full compare.
class LinePatterns {
  public:
    struct Pattern {
        std::string text;                     // folded by `fold`
        const unsigned char* fold = nullptr;  // kUpperCase or kFold: how index bytes compare
        std::int64_t offset[2] = {0, 0};      // the probed positions in the text
        unsigned char mask[2][2] = {{0, 0}, {0, 0}};   // per probe, two ways (byte | mask) == value
        unsigned char value[2][2] = {{0, 0}, {0, 0}};  // holds for every byte that folds to it
    };
    /// The search's texts: "ENDFILE:" and the upper-cased query, both compared in upper case.
    explicit LinePatterns(std::string_view upperQuery);
    /// The word search's texts: "ENDFILE:" in upper case and one word folded (kFold); a word
    /// with a CR, which no line holds, leaves "ENDFILE:" alone.
    static LinePatterns ForWord(std::string_view foldedWord);
    /// An empty query: every non-empty line is a candidate.
    bool EveryLine() const { return everyLine_; }
    /// The longest sought text: an occurrence starting in a piece runs up to Longest() - 1 past it.
    std::int64_t Longest() const { return longest_; }
    const std::vector<Pattern>& Patterns() const { return patterns_; }
    /// The probes of the last text that need their second way (a folded letter that accented
    /// bytes fold to as well): bit 0 the first probe, bit 1 the second.
    int LastWays() const { return lastWays_; }
    /// A text before the last needs a second way.
    bool EarlierWays() const { return earlierWays_; }

  private:
    LinePatterns() = default;
    void Add(std::string_view text, const unsigned char* fold);

    std::vector<Pattern> patterns_;
    bool everyLine_ = false;
    int lastWays_ = 0;
    bool earlierWays_ = false;
    std::int64_t longest_ = 1;
};

/// The index of the word whose probes are the rarest in listing text: the one the word search
/// filters on. `foldedWords` is not empty.
std::size_t RarestWord(const std::vector<std::string>& foldedWords);

/// Bytes of the index as the filter sees them.
struct Piece {
    const char* data;     ///< occurrences starting at data[0, size) are looked at
    std::int64_t offset;  ///< file offset of data[0]
    std::int64_t size;
    std::int64_t avail;       ///< bytes readable from data on (an occurrence may run past size)
    bool prevCr;              ///< the byte before data[0] is a CR
    bool atEnd;               ///< the file ends at data + avail
    std::int64_t rangeStart;  ///< file offset where the scanned range starts
};

/// The filter's instructions: byte by byte, 16-byte vectors, or the widest the processor has.
enum class Vectors { None, Sse2, Best };

/// Adds the candidates of `piece` to `out` and its CR bytes to out.crCount and out.lastCr.
/// `lastLine` is the CR count of the line of the last candidate (-1 at a range's start), kept
/// from piece to piece. Once `out` holds `cap` lines, stops before the next one: sets
/// out.coveredTo there and returns false.
bool FilterPiece(const LinePatterns& patterns, const Piece& piece, Vectors vectorized,
                 std::size_t cap, std::int64_t& lastLine, RangeScan& out);

}  // namespace dranovex
