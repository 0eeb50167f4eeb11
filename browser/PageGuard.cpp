// PageGuard: the browser window's page settings.
#include "browser/PageGuard.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

namespace porvik {

void LockDownPage(QWebEngineView* view) {
    QWebEngineSettings* settings = view->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Local file access stays on: without it the engine refuses the home page's links to the
    // listing pages beside it; with no script a page can show a file but never read it.
}

}  // namespace porvik
