// The editor window as the start-up opens it: frmPorvik with its About and Browser commands
// connected to frmAbout and frmBrowser.
#pragma once

#include <QWidget>
#include <filesystem>

namespace porvik {

/// Makes frmPorvik over `database` (the default database when empty); its About command shows the
/// one frmAbout centred on it and its Browser command the one frmBrowser, both without waiting.
QWidget* OpenEditorWindow(const std::filesystem::path& database);

}  // namespace porvik
