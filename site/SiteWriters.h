// The publishing commands of the editor window: the listing page ("Write Page" button), the menu
// page (File > Write Page) and the search index (File > Write Index). All write into `folder`,
// the program's working folder.
#pragma once

#include <filesystem>

#include "directory/DirectoryCursor.h"
#include "directory/Operator.h"

namespace porvik {

/// Writes sites/FILENO.htm (button template) for the current listing and appends its line to
/// newsites.htm. An empty FILENO shows "No File Number", writes nothing and returns false.
/// Failures to write throw PorvikError naming the file. Does not move.
bool WriteListingPage(DirectoryCursor& cursor, Operator& op,
                      const std::filesystem::path& folder = ".");

/// Writes sites/FILENO.htm (menu template) for the current listing and appends its entry to
/// newsites.htm; a missing FILENO gives the page sites/.htm. Failures throw PorvikError as for
/// WriteListingPage. Does not move.
void WriteMenuPage(DirectoryCursor& cursor, Operator& op,
                   const std::filesystem::path& folder = ".");

/// Rewrites porvik.txt, one line per listing, reporting each pass as progress (of the number of
/// listings), then sets the caption kWalkEndCaption. Leaves the cursor on the last listing. When
/// porvik.txt cannot be written the previous file stays whole, the error is thrown and the
/// progress shown stays at the failed pass.
void WriteSearchIndex(DirectoryCursor& cursor, Operator& op,
                      const std::filesystem::path& folder = ".");

}  // namespace porvik
