// The word search of dranovexs (PATH_INFO /words): its fields, its words and its results page,
// with counts and pages of 50.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IndexScan.h"
#include "IndexSource.h"
#include "StdCGI_Framework.h"

namespace dranovex {

/// The most words one search uses; the page says so when there were more.
inline constexpr std::size_t kMostWords = 10;
/// Results on one page.
inline constexpr std::int64_t kWordsPerPage = 50;

/// The word search's fields: the first "q" and the first "start" of the request's fields (the
/// body's before the query string's), decoded.
struct WordFields {
    std::string q;       ///< as sent (UTF-8 from the form)
    std::int64_t start;  ///< from 1
};
WordFields ReadWordFields(const CgiRequest& request);

/// `start` as a number: a whole number from 1 up (digits only), else 1; one over 2^60 is 2^60,
/// which no index reaches.
std::int64_t StartNumber(std::string_view text);

/// The words of a search text as the index holds it, split at blanks and folded (kFold); at
/// most kMostWords, `more` set when there were more.
std::vector<std::string> SplitWords(std::string_view text, bool& more);

/// The text with &, <, >, " and ' written as character references.
std::string HtmlEscape(std::string_view text);

/// The text as a form sends a field's value: letters, digits and -._~ as they are, a blank as
/// "+", every other byte as %HH.
std::string FormEncode(std::string_view text);

/// Writes the word search's page: the head of the results page, the search form, the counts,
/// one page of result blocks, the links to the pages before and after, the foot.
void SendWordsPage(CgiRequest& request, IndexSource& index, const ScanOptions& options);

}  // namespace dranovex
