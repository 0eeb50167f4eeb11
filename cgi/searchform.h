// The search routine and the results page of dranovexs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "IndexScan.h"
#include "IndexSource.h"
#include "StdCGI_Framework.h"

namespace dranovex {

/// The most result blocks one search writes.
inline constexpr std::int64_t SEARCH_MAXIMUM = 50;

/// The sections of one matching index line.
struct IndexSections {
    std::string title;  ///< in capitals
    std::string address;
    std::string description;
    std::string picture;
};

/// Cuts a line into its sections at the first "U:" of the upper-cased line and the first "D:",
/// "G:" and "K:" of the line as read. Throws CgiFailure 5 when a section's length would be
/// negative (a marker missing or out of order).
IndexSections CutSections(std::string_view line);

/// The search page object; it has no controls and is never shown.
class searchform {
  public:
    /// Takes the search text (SearchText), stores it in QUERY_STRING, scans the index and
    /// writes the result blocks and one of the endings. Handles its own failures; an index that
    /// cannot be opened or read is reported in the error log.
    static void searchfile(CgiRequest& request, IndexSource& index, const ScanOptions& options);

    /// The decoded search text of `fields`: everything after the first "=".
    static std::string SearchText(std::string_view fields);

    /// The search text of a request: from the body of a POST that has one, else from the query
    /// string; a text sent in UTF-8 in the code page of the index (FromUtf8Form).
    static std::string SearchText(const CgiRequest& request);
};

/// Writes the result block of one index line: the picture, the name link and the details.
/// Throws CgiFailure 5 when the line's sections cannot be cut.
void SendResultBlock(CgiRequest& request, std::string_view line);

/// Writes the head of the results page: the document's start and the banner.
void SendPageHead(CgiRequest& request);

/// Writes the page head, the search's results and the page foot.
void SendResultsPage(CgiRequest& request, IndexSource& index, const ScanOptions& options);

}  // namespace dranovex
