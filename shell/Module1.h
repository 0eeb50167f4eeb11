// Module1: the desktop program's start-up. Batch commands run without a window; with no command
// the operator logs in and the editor window opens.
#pragma once

namespace porvik {

/// The whole program behind main(); returns the exit code.
int Module1Main(int argc, char** argv);

}  // namespace porvik
