// SearchIndex: porvik.txt, the search index that the search service scans, one IndexLine per
// listing.
#pragma once

#include <string>

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The text rules' output into an index line: every field value has its line breaks turned into
/// blanks and its marker colons defused (OutputFile::IndexValue).
class IndexText {
  public:
    explicit IndexText(OutputFile& file) : file_(file) {}
    void Literal(std::string_view text) { file_.Literal(text); }
    void Value(std::string_view text) { file_.IndexValue(text); }
    void CleanedValue(std::string_view text) { file_.CleanedIndexValue(text); }

  private:
    OutputFile& file_;
};

/// The IndexLine of `listing`: "T:" title, "U:" page address, "D:" details, "G:" picture,
/// "K:" keywords and "</ul><p><hr><p>", then CR LF.
void PutIndexLine(const Listing& listing, OutputFile& file);

}  // namespace porvik
