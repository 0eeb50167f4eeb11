// ListingPage: the page of the "Write Page" button and its newsites.htm line, and the steps
// that both page writers share (naming the page file, writing it, then the newsites entry).
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The text rules' output into a page: field values as stored, only the code page applies.
class PageText {
  public:
    explicit PageText(OutputFile& file) : file_(file) {}
    void Literal(std::string_view text) { file_.Literal(text); }
    void Value(std::string_view text) { file_.UnescapedValue(text); }
    void CleanedValue(std::string_view text) { file_.CleanedValue(text); }

  private:
    OutputFile& file_;
};

/// The text rules' output into a newsites.htm entry: as PageText, but CR and LF in a value
/// become blanks, so that an entry stays one line.
class EntryText {
  public:
    explicit EntryText(OutputFile& file) : file_(file) {}
    void Literal(std::string_view text) { file_.Literal(text); }
    void Value(std::string_view text) { file_.LineValue(text); }
    void CleanedValue(std::string_view text) { file_.CleanedValue(text); }

  private:
    OutputFile& file_;
};

/// The page of a listing, "sites/" + FILENO + ".htm" inside `folder`. A file number that
/// FileNumberRefusal refuses is refused with PorvikError (Kind::Usage) giving its message.
std::filesystem::path PageFilePath(const std::filesystem::path& folder, std::string_view fileno);

/// Writes the page file with `page` and puts it in place, then appends the line written by
/// `entry` to newsites.htm. When the page cannot be written nothing is appended; when the append
/// fails the page stays written. Failures throw PorvikError naming the file.
void PublishPage(const std::filesystem::path& folder, std::string_view fileno,
                 const std::function<void(OutputFile&)>& page,
                 const std::function<void(OutputFile&)>& entry);

/// Piece 3 of both page templates: `metaStart` (the keywords meta up to its opening QUOTE),
/// CleanText(Keywords) when present, then the closing QUOTE, " > ", the end of the head and the
/// body tag.
void PutKeywordsAndBodyStart(const Listing& listing, std::string_view metaStart, PageText& out);

/// The button's page of `listing`: one line of four pieces and CR LF.
void PutListingPage(const Listing& listing, OutputFile& file);
/// The button's newsites.htm line: a link to FILENO.htm with the title, "<br>", CR LF.
void PutListingNewSitesEntry(const Listing& listing, OutputFile& file);

}  // namespace porvik
