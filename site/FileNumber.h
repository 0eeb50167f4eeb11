// FileNumber: which file numbers can name a listing's page file in the sites folder.
#pragma once

#include <string>
#include <string_view>

#include "files/ShownText.h"

namespace porvik {

/// Why `fileno` cannot name a page file sites/FILENO.htm, as the message shown for it; the
/// empty text when it can. Refused are "." and "..", and a number holding "/", "\", NUL or any
/// other control character (below the blank, and DEL): such a number would name a file
/// elsewhere, or split the page's newsites.htm line. The message shows a control character
/// visibly, as ShownWithControls does.
std::string FileNumberRefusal(std::string_view fileno);

}  // namespace porvik
