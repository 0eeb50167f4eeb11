// BrowserLayout: the resize arithmetic of the browser window.
#include "browser/BrowserLayout.h"

namespace porvik {

namespace {

/// `wanted` when it is a size a control can take, else the control's previous size.
int SizeOrPrevious(int wanted, int previous) {
    return wanted < 0 ? previous : wanted;
}

}  // namespace

BrowserSizes ResizeBrowser(const BrowserSizes& previous, int innerWidth, int innerHeight,
                           int addressStripBottom) {
    BrowserSizes sizes;
    sizes.cboAddressWidth = SizeOrPrevious(innerWidth - 100, previous.cboAddressWidth);
    sizes.browserWidth = SizeOrPrevious(innerWidth - 100, previous.browserWidth);
    sizes.browserHeight =
        SizeOrPrevious(innerHeight - addressStripBottom - 100, previous.browserHeight);
    return sizes;
}

}  // namespace porvik
