// ListingHistory: the recorded changes of one listing as lines to read, newest first.
#pragma once

#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// The history of the current listing: for each change, newest first, a line with when (UTC),
/// who (the database role and the program's name for itself) and what, then one indented line
/// per changed field with its old and new value. On a store that keeps no history: one line
/// saying so. Values are shown with their control characters written out.
std::vector<std::string> ListingHistoryLines(DirectoryCursor& cursor);

}  // namespace porvik
