// The porvik command line as a whole: usage errors, --help, the batch commands behind the login
// check, set-password, and the hand-over to the windows, each reached through a hook of the
// start-up.
#pragma once

#include <filesystem>
#include <functional>

namespace porvik {

/// What the start-up lends the command line; the command line itself knows nothing of Qt or the
/// windows.
struct StartUpHooks {
    /// Asked before every batch command; false ends the run with exit 1 (its message already
    /// shown).
    std::function<bool()> login;
    /// `set-password`; returns the exit code.
    std::function<int()> setPassword;
    /// No command: opens the windows on `database` (empty: the default); returns the exit code.
    std::function<int(int argc, char** argv, const std::filesystem::path& database)> openWindows;
};

/// The whole program behind main(); messages go to standard error, --help to standard output.
/// Exit codes: 0 success, 1 refusal or failure, 2 usage error.
int RunCommandLine(int argc, char** argv, const StartUpHooks& hooks);

}  // namespace porvik
