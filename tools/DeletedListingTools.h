// Deleted listing tools: the list of the listings Delete kept, numbered as the restore-deleted
// command shows them, and bringing chosen ones back by those numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "directory/DirectoryCursor.h"

namespace porvik {

/// One line of the list: the number (1 for the newest), FILENO, NAME and the time of the
/// delete, separated by tabs; a field with no value is empty, and a tab or line break inside a
/// value becomes a blank, so that each listing stays one line.
std::string DeletedListingLine(std::int64_t number, const DeletedListing& kept);

/// Brings back the kept listings numbered `numbers` (whole numbers as typed, a sign allowed;
/// 1 for the newest, as listed), in one transaction. A number given twice counts once. A number
/// outside the list refuses them all (PorvikError, Usage, naming it as typed) before anything
/// changes. They are appended in the order in which they stood in the table before their
/// delete; the last becomes current. Returns them in that order.
std::vector<DeletedListing> RestoreDeletedListings(DirectoryCursor& cursor,
                                                   const std::vector<std::string>& numbers);

}  // namespace porvik
