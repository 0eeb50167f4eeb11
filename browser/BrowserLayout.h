// BrowserLayout: the resize arithmetic of the browser window in twips, and twips <-> pixels.
#pragma once

namespace porvik {

/// The window's positions and sizes are kept in twips; the screen takes 15 twips per pixel.
inline constexpr int kTwipsPerPixel = 15;

/// Pixels for `twips`, rounded to the nearest pixel (halves away from zero).
constexpr int PixelsFromTwips(int twips) {
    return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                      : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}
/// Twips for `pixels`.
constexpr int TwipsFromPixels(int pixels) {
    return pixels * kTwipsPerPixel;
}

/// The three sizes the resize handler sets, in twips.
struct BrowserSizes {
    int cboAddressWidth = 0;
    int browserWidth = 0;
    int browserHeight = 0;
    friend bool operator==(const BrowserSizes&, const BrowserSizes&) = default;
};

/// Sizes after a resize to an inner (client) area of `innerWidth` x `innerHeight` twips, with
/// the address strip ending at `addressStripBottom` (its top plus its height):
/// address box width = inner width - 100, page width = inner width - 100, page height = inner
/// height - address strip bottom - 100. A size that would come out negative keeps its value
/// from `previous`; zero is applied.
BrowserSizes ResizeBrowser(const BrowserSizes& previous, int innerWidth, int innerHeight,
                           int addressStripBottom);

}  // namespace porvik
