// ShownText: text from a file made safe to show on a terminal or in a dialog, its control
// characters written out visibly instead of acting.
#pragma once

#include <string>
#include <string_view>

namespace porvik {

/// `text` with every control character shown visibly: \0, \t, \n, \r, \e (escape), else \xHH
/// for the other bytes below the blank and DEL, and \u0080 to \u009F for the C1 controls
/// (which some terminals act on too). Every other byte stays as it is.
std::string ShownWithControls(std::string_view text);

/// ShownWithControls for a whole message of several lines: its line feeds stay line feeds.
std::string ShownKeepingLines(std::string_view text);

}  // namespace porvik
