// LogoPicture: the search service's logo, graphics/dranovex.gif, drawn by the program itself:
// the word DRANOVEX in block letters over a bar, four colours, as a GIF89a file.
#pragma once

#include <string>

namespace porvik {

/// Width and height of the logo in pixels.
inline constexpr int kLogoWidth = 208;
inline constexpr int kLogoHeight = 56;

/// The bytes of the logo's GIF file (the same every time).
const std::string& DranovexLogoGif();

}  // namespace porvik
