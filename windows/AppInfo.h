// The program's application title, version text and picture, shown by the splash and About
// windows and used as the title of their messages.
#pragma once

#include <QPixmap>
#include <QString>

namespace porvik {

/// "Porvik".
QString AppTitle();
/// "Version " and the program's major, minor and patch numbers: "Version 1.0.0".
QString VersionText();
/// The program's picture (a directory page under a magnifier), `width` x `height` pixels.
QPixmap AppPicture(int width, int height);

}  // namespace porvik
