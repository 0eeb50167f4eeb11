// SupportPages: the files that the pages and the search results link to and that only the site
// can hold: nosite.htm and vmain/nosite.htm (a listing without a page of its own), the search
// page dranovex/index.htm and the logo graphics/dranovex.gif. Publishing writes each one that is
// missing and never replaces one that is there (the operator's own wins).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/OutputFile.h"

namespace porvik {

/// The site's word search, as every search form of the site sends it.
inline constexpr std::string_view kSearchAction = "/cgi-bin/dranovexs/words";

/// The files, by their names inside the site folder, in the order they are written.
inline constexpr std::string_view kSupportFiles[] = {"nosite.htm", "vmain/nosite.htm",
                                                     "dranovex/index.htm", "graphics/dranovex.gif"};

/// The search form (ASCII, the same in every theme): a text field q sent by GET in UTF-8.
void PutSearchForm(OutputFile& file);

/// Writes into `site` every support file that does not exist there (making its folder when
/// missing); returns the names of those written, in the order of kSupportFiles. A name taken by
/// anything else (a folder, a link) counts as there. Failures throw PorvikError naming the file.
std::vector<std::string> WriteSupportFiles(const std::filesystem::path& site);

}  // namespace porvik
