// The search routine of dranovexs: the search text, the scan of porvik.txt, the result blocks,
// the endings and the results page around them.
#include "searchform.h"

#include <new>

#include "CodePage.h"

namespace dranovex {

namespace {

// Compared with the upper-cased line, so it ends the search in any letter case and wherever it
// stands in the line.
constexpr std::string_view kEndMarker = "ENDFILE:";

/// 1-based position of the first `what` in `text`, 0 when there is none.
std::int64_t Position(std::string_view text, std::string_view what) {
    std::size_t p = text.find(what);
    // The 0 for a missing marker matters to CutSections, where it makes a section length negative
    // and so becomes failure 5.
    return p == std::string_view::npos ? 0 : static_cast<std::int64_t>(p) + 1;
}

/// `length` characters of `text` from 1-based `start` (fewer at the end); a negative length is
/// failure 5.
std::string Mid(std::string_view text, std::int64_t start, std::int64_t length) {
    if (length < 0 || start < 1) throw CgiFailure(kInvalidArgument);
    // Checked before substr, which throws std::out_of_range for a start beyond the end.
    if (start > static_cast<std::int64_t>(text.size())) return {};
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

/// A count as the endings show it: the sign's place (a blank for these counts), then digits.
std::string SignPlace(std::int64_t n) {
    // std::to_string writes the minus itself, so only the blank is added here: 7 becomes " 7", and
    // the ending reads "Searched  7 records" with two blanks.
    std::string shown = n < 0 ? "" : " ";
    shown += std::to_string(n);
    return shown;
}

void SendCounts(CgiRequest& request, std::int64_t searched, std::int64_t found,
                std::string_view dots) {
    SendText(request, "Search Completed.<br>");
    std::string counts = "Searched " + SignPlace(searched) + " records. Found " + SignPlace(found) +
                         " matches" + std::string(dots) + "<br>";
    SendText(request, counts);
}

void SendBlock(CgiRequest& request, const IndexSections& s) {
    if (!s.picture.empty()) SendText(request, s.picture);
    SendText(request,
             "<b><a href=\"" + s.address + "\" TARGET=\"_top \">" + s.title + "</b></a><br>");
    SendText(request, "<ul>" + s.description + "</ul><br><p>");
}

}  // namespace

// Each section runs from just after its two-character marker to the next marker; the title starts
// at character 3. For "T:JoeU:a.htmD:FoodG:K:" the markers stand at u=6, d=13, g=19 and k=21,
// giving title "JOE", address "a.htm" (13-6-2 = 5 characters), description "Food" and an empty
// picture. Since u is found in the upper-cased copy but used on the line itself, UpperCase must
// keep every character's position.
IndexSections CutSections(std::string_view line) {
    const std::string upper = UpperCase(line);
    const std::int64_t u = Position(upper, "U:");
    const std::int64_t d = Position(line, "D:");
    const std::int64_t g = Position(line, "G:");
    const std::int64_t k = Position(line, "K:");
    IndexSections s;
    s.title = Mid(upper, 3, u - 3);
    s.address = Mid(line, u + 2, d - u - 2);
    s.description = Mid(line, d + 2, g - d - 2);
    s.picture = Mid(line, g + 2, k - g - 2);
    return s;
}

// The cut comes before the decoding, so an encoded "%3D" is never taken for the separator; "q=a=b"
// gives "a=b".
std::string searchform::SearchText(std::string_view fields) {
    std::size_t eq = fields.find('=');
    std::string_view text = eq == std::string_view::npos ? fields : fields.substr(eq + 1);
    return UrlDecode(text);
}

std::string searchform::SearchText(const CgiRequest& request) {
    const bool fromBody = IsPost(request) && !request.PostBody.empty();
    return FromUtf8Form(SearchText(fromBody ? request.PostBody : request.QUERY_STRING));
}

void searchform::searchfile(CgiRequest& request, IndexSource& index, const ScanOptions& options) {
    enum class Ending { A, B, Maximum } ending = Ending::B;
    std::int64_t searched = 0;
    std::int64_t found = 0;
    bool open = false;
    try {
        request.QUERY_STRING = SearchText(request);
        const std::string query = UpperCase(request.QUERY_STRING);
        if (!index.Open()) {
            LogLine(request, "cannot open " + index.Name() + ": " + index.Problem());
            throw CgiFailure(kFileNotFound);
        }
        open = true;
        ScanEnd end =
            ScanIndex(index, query, options, [&](std::string_view line, std::int64_t linesBefore) {
                const std::string upper = UpperCase(line);
                if (upper.find(kEndMarker) != std::string::npos) {
                    searched = linesBefore;
                    ending = Ending::A;
                    return false;
                }
                searched = linesBefore + 1;
                bool match = query.empty() ? !line.empty() : upper.find(query) != std::string::npos;
                if (!match) return true;
                ++found;
                SendBlock(request, CutSections(line));
                if (found >= SEARCH_MAXIMUM) {
                    ending = Ending::Maximum;
                    return false;
                }
                return true;
            });
        if (end.kind == ScanEnd::ReadFailed) {
            const std::string problem = index.Problem();
            LogLine(request, "cannot read " + index.Name() + ": " +
                                 (problem.empty() ? "it changed while it was read" : problem));
        }
        if (end.kind != ScanEnd::Stopped) {
            // The read past the last line (or a failed read) ends the search.
            searched = end.linesBefore;
            ending = Ending::B;
        }
    } catch (const CgiFailure&) {
        ending = Ending::B;
    } catch (const std::bad_alloc&) {
        ending = Ending::B;
    }
    switch (ending) {
        case Ending::Maximum:
            SendText(request, "<p>Maximum of 50 responses delivered.<br>");
            return;
        case Ending::A:
            index.Close();
            SendCounts(request, searched, found, "...");
            return;
        case Ending::B:
            SendCounts(request, searched, found, ".");
            if (open) index.Close();
            return;
    }
}

void SendResultBlock(CgiRequest& request, std::string_view line) {
    SendBlock(request, CutSections(line));
}

void SendPageHead(CgiRequest& request) {
    const std::string site = SiteAddress(request);
    SendText(request, "<HTML><HEAD>\r\n");
    SendText(request, "<HTML><HEAD><TITLE>DRANOVEX Search Results</TITLE></HEAD>");
    SendText(request, "<body bgcolor=\"ffffff\"><center><a href=\"" + site +
                          "/dranovex/index.htm\"><img border=0 src=\"" + site +
                          "/graphics/dranovex.gif\"></a></center><br>");
}

void SendResultsPage(CgiRequest& request, IndexSource& index, const ScanOptions& options) {
    SendPageHead(request);
    searchform::searchfile(request, index, options);
    SendText(request, "</BODY></HTML>");
}

}  // namespace dranovex
