// The word search's scan of porvik.txt: every line read, each listing that holds all the words
// counted, title matches first, and the lines of one page of results kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IndexScan.h"
#include "IndexSource.h"

namespace dranovex {

/// What one index line is to the word search.
enum class LineKind : std::uint8_t {
    None,   ///< not a match (a line whose sections cannot be cut included)
    Title,  ///< its title holds every word
    Other,  ///< its visible text holds every word, its title not all of them
    End,    ///< holds "ENDFILE:" in any letter case: the index ends before it
};

/// Tells the kind of a line for a set of folded words. Keeps scratch room, so one per thread.
class LineCheck {
  public:
    explicit LineCheck(const std::vector<std::string>& foldedWords) : words_(foldedWords) {}
    LineKind Classify(std::string_view line);

  private:
    bool InVisible(std::string_view line, std::size_t from, std::size_t to,
                   const std::string& word);
    const std::vector<std::string>& words_;
    std::string visible_;
};

/// What a word scan found.
struct WordScanResult {
    std::int64_t searched = 0;       ///< lines of the index (before an "ENDFILE:" line)
    std::int64_t titleMatches = 0;   ///< listings whose title holds every word
    std::int64_t otherMatches = 0;   ///< the other listings that hold every word
    std::vector<std::string> shown;  ///< the lines of results first to first + count - 1
    bool failed = false;             ///< a read failed: the counts go up to there
};

/// Reads the whole open index and counts the listings that hold every one of `foldedWords`
/// (not empty), keeping the lines of the results numbered `first` to `first + count - 1` (from
/// 1: the title matches in index order, then the others in index order).
WordScanResult ScanWords(const IndexSource& index, const std::vector<std::string>& foldedWords,
                         std::int64_t first, std::int64_t count, const ScanOptions& options);

}  // namespace dranovex
