// MenuPage: the page of File > Write Page (the second template) and its newsites.htm entry.
#pragma once

#include "directory/Listing.h"
#include "files/OutputFile.h"

namespace porvik {

/// The menu's page of `listing`: one line of four pieces and CR LF.
void PutMenuPage(const Listing& listing, OutputFile& file);
/// The menu's newsites.htm entry: the page's name link, "</ul>", CR LF.
void PutMenuNewSitesEntry(const Listing& listing, OutputFile& file);

}  // namespace porvik
