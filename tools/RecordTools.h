// Record tools started from the editor window's menus: the searches and Go To, the record
// wizards and the e-mail export. Each works on the one cursor and asks through the Operator.
#pragma once

#include <filesystem>
#include <string>

#include "directory/DirectoryCursor.h"
#include "directory/Operator.h"

namespace porvik {

/// Find, Search by e-mail, Find Next and Go To share one search text for the program's run.
class RecordSearch {
  public:
    void Find(DirectoryCursor& cursor, Operator& op);         ///< asks "FIND:", searches NAME
    void SearchEmail(DirectoryCursor& cursor, Operator& op);  ///< asks "FIND:", searches EMAIL
    void FindNext(DirectoryCursor& cursor, Operator& op);     ///< goes on in NAME; "End of File"
    void GoTo(DirectoryCursor& cursor, Operator& op);         ///< asks "GOTO:", 1-based position

    const std::string& SearchText() const { return searchText_; }

  private:
    std::string searchText_;
};

/// Adds a copy of the current listing with FILENO = six-digit form of RecordCount + 1, shows it.
void CopyRecord(DirectoryCursor& cursor);
/// Rewrites DAYNO values that begin with "404" to "(706) " and the rest (menu entry disabled).
void UpdateAreaCodes(DirectoryCursor& cursor);
/// Gives every listing without a usable FILENO the six-digit form of its position (disabled).
void AssignFileNumbers(DirectoryCursor& cursor);

/// Rewrites email.txt with every present EMAIL, one per line. Characters outside the code page
/// become "?"; when any address had to be altered, says how many through `op`.
void ExportEmailList(DirectoryCursor& cursor, Operator& op,
                     const std::filesystem::path& folder = ".");

}  // namespace porvik
