// Module1: the desktop program's start-up. Batch commands run without a window (after the login
// password when one is configured); `set-password` changes that password; with no command the
// operator logs in and the editor window opens.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>

namespace porvik {

/// Makes the editor window over the database (not yet shown).
using EditorOpener = std::function<QWidget*(const std::filesystem::path& database)>;

/// The whole program behind main(); returns the exit code.
int Module1Main(int argc, char** argv, const EditorOpener& openEditor);

}  // namespace porvik
