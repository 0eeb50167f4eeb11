// CommandLine: porvik's command line read and checked against the command table, and the
// --help text written from it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace porvik {

/// What the command line asked for.
struct CommandLine {
    std::filesystem::path database;     ///< --database FILE, else the default database path
    bool databaseGiven = false;         ///< --database FILE was on the line
    std::string command;                ///< "" (open the window), "write-index", "write-page", ...
    std::vector<std::string> operands;  ///< the words after the command that are no options
    /// The command's own options as given, in their order: the name ("--site") and its value
    /// ("" for a flag), one pair each time the option is given.
    std::vector<std::pair<std::string, std::string>> options;
    bool help = false;     ///< -h, --help
    bool version = false;  ///< --version
    std::string error;     ///< a usage error; empty when the line is well formed

    /// True when the option `name` was given.
    bool Has(std::string_view name) const;
    /// The value of the option `name` as last given; `fallback` when it was not.
    std::string Value(std::string_view name, std::string fallback = {}) const;
    /// Every value of the option `name`, in the order given.
    std::vector<std::string> Values(std::string_view name) const;
};

/// Reads `porvik [--database FILE] [COMMAND [OPTIONS] [OPERANDS]]`, `--help`, `-h` and
/// `--version` (anywhere; `--` ends the options). A command's options follow its name, each
/// with its value as the next word or after `=`; the operands and options must be those of its
/// row in the command table. The first usage error goes to `error`; with --help or --version
/// only a word that cannot be read at all is one.
CommandLine ParseCommandLine(int argc, char** argv);

/// The text of --help.
std::string UsageText();

/// The second line of a usage error, after its message.
inline constexpr std::string_view kHelpPointer =
    "Run \"porvik --help\" for the commands and their options.\n";

}  // namespace porvik
