// The batch commands of porvik: the publishing and export commands without a window, run in the
// current working folder.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace porvik {

/// What the command line asked for.
struct CommandLine {
    std::filesystem::path database;  ///< --database FILE, else the default database path
    std::string command;             ///< "" (open the window), "write-index", "write-page", ...
    std::vector<std::string> arguments;
    bool help = false;
    std::string error;  ///< a usage error; empty when the line is well formed
};

CommandLine ParseCommandLine(int argc, char** argv);
/// The usage text printed by --help and after a usage error.
std::string UsageText();
/// True when `command` is one of the engine's batch commands.
bool IsBatchCommand(const std::string& command);

/// Runs a batch command; messages go to `err`. `login` is asked first and ends the run with a
/// refusal when it returns false. Returns the process exit code (0 on success).
int RunBatchCommand(const CommandLine& line, std::ostream& err,
                    const std::function<bool()>& login = {});

}  // namespace porvik
