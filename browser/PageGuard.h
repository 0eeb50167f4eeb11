// PageGuard: what the browser window's page may do: run no script, and from a local page
// reach nothing on the network.
#pragma once

class QWebEngineView;

namespace porvik {

/// Locks `view`'s page down: JavaScript off (the published site needs none, and a listing may
/// hold a script), so no page reads a file or sends anything; local pages kept from remote
/// addresses; no plugins, no windows opened by a page.
void LockDownPage(QWebEngineView* view);

}  // namespace porvik
