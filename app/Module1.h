// Module1: the desktop program's start-up. Batch commands run without a window (after the login
// password when one is configured); `set-password` changes that password; with no command the
// operator logs in and the editor window opens.
#pragma once

namespace porvik {

/// The whole program behind main(); returns the exit code. The windows are loaded from the
/// desktop module (app/Desktop.h) only when no batch command was given.
int Module1Main(int argc, char** argv);

}  // namespace porvik
