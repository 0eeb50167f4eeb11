// The boundary between the porvik executable and its windows. The executable holds the command
// line, the batch commands and set-password; the windows (Qt Widgets and the browser component)
// live in the module porvik-desktop.so next to it, loaded only when a window is wanted, so the
// batch commands start small and never map the browser component.
#pragma once

namespace porvik {

/// File name of the desktop module: beside the executable in the build folder, in
/// PORVIK_MODULE_FROM_BINDIR (relative to the executable's folder) when installed.
inline constexpr const char* kDesktopModuleFile = "porvik-desktop.so";
/// Name of the module's entry point, of type DesktopEntry.
inline constexpr const char* kDesktopEntryName = "porvik_desktop_main";

/// What porvik says when there is no display for the windows, and the exit code that goes with it.
inline constexpr const char* kNoDisplayMessage =
    "porvik: no display to open the windows on; the batch commands run without one: porvik --help";
inline constexpr int kNoDisplayExitCode = 2;

/// Runs the desktop program (login, splash, editor, event loop) on the database at `database`
/// (empty: the default database); returns the exit code.
using DesktopEntry = int (*)(int argc, char** argv, const char* database);

}  // namespace porvik
