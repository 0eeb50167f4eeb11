// BrowserPages: the browser window's own home and search pages, both on this machine only.
#pragma once

#include <QString>
#include <QUrl>

namespace porvik {

/// Home: the new-sites page `newsites.htm` of `workingFolder` when that file exists, else
/// about:blank.
QUrl BrowserHomeUrl(const QString& workingFolder);

/// The address against which the home page's relative links are read: the folder `sites/` of
/// `workingFolder`, where the pages that newsites.htm links to are (a file URL ending in "/").
QUrl BrowserHomeBase(const QString& workingFolder);

/// A script for every page the component loads: on the page at `home` only, it puts a base
/// element with the address `base` first in the head, so that the page's relative links open
/// the files beside `base`. The page's own address stays `home`.
QString HomeBaseScript(const QUrl& home, const QUrl& base);

/// The file in which scripts/serve keeps the local search form's address while it runs:
/// `porvik-serve-<uid>` in $XDG_RUNTIME_DIR, or in /tmp when that is unset or empty.
QString ServeAddressFile();

/// The search form's address from one line of text: accepted only when it is a plain
/// http://127.0.0.1:<port>... or http://localhost:<port>... address (no user part); otherwise
/// an empty QUrl.
QUrl LocalSearchAddress(const QString& line);

/// Search: the address in the first line of `addressFile` when the file belongs to this user
/// and holds an address LocalSearchAddress accepts, else about:blank.
QUrl BrowserSearchUrl(const QString& addressFile);

}  // namespace porvik
