// The batch commands of porvik: the publishing and export commands without a window, run in the
// current working folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "directory/Operator.h"

namespace porvik {

/// What the command line asked for.
struct CommandLine {
    std::filesystem::path database;  ///< --database FILE, else the default database path
    bool databaseGiven = false;      ///< --database FILE was on the line
    std::string command;             ///< "" (open the window), "write-index", "write-page", ...
    std::vector<std::string> arguments;
    std::vector<std::string> options;  ///< the command's own options given ("--force")
    bool help = false;
    bool version = false;  ///< --version
    std::string error;     ///< a usage error; empty when the line is well formed
};

/// Reads `porvik [--database FILE] [COMMAND [OPTIONS] [ARGUMENTS]]`, `--help`, `-h` and
/// `--version`. The commands are the batch commands and `set-password`; each must have exactly
/// its arguments and only its own options (after its name), and POS must be a whole number
/// (whether the table has a listing there is found out when the command runs).
CommandLine ParseCommandLine(int argc, char** argv);
/// The usage text printed by --help and after a usage error.
std::string UsageText();
/// True when `command` is one of the engine's batch commands.
bool IsBatchCommand(const std::string& command);

/// Runs a batch command; messages go to `err`, what a command lists to `out`. `login` is asked
/// first and ends the run with a refusal when it returns false. Returns the process exit code
/// (0 on success).
int RunBatchCommand(const CommandLine& line, std::ostream& err,
                    const std::function<bool()>& login = {}, std::ostream& out = std::cout);

/// The Operator of the batch commands. Messages go to `err`, one per line. Progress becomes one
/// counter line, "Working on  N" rewritten in place ("\r"), when `showProgress` is set
/// (standard error is a terminal); the line is redrawn at most once per `interval` and always
/// for the last pass reported, and ended with a newline by the next message, the end of the
/// command or its passes (EndProgress) or an error. The terminal has no caption.
class BatchOperator : public Operator {
  public:
    explicit BatchOperator(std::ostream& err, bool showProgress = false,
                           std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    /// The batch commands ask nothing; an answer would be the empty text of Cancel.
    std::string AskText(const std::string& prompt) override;
    void ShowMessage(const std::string& text) override;
    void SetCaption(const std::string& caption) override;
    /// The counter shows the pass only: the total is not shown.
    void ReportProgress(std::int64_t pass, std::int64_t total) override;
    /// Ends an open progress line (after the last pass, or before an error is printed).
    void EndProgress() override;

  private:
    void DrawProgress();

    std::ostream& err_;
    bool showProgress_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool pending_ = false;          ///< a pass is reported but not drawn yet
    std::int64_t pendingPass_ = 0;  ///< the newest pass reported
    std::string line_;              ///< storage of the counter text
    bool lineOpen_ = false;
};

}  // namespace porvik
