// BatchCommands: the run of a batch command (the login, the database its row needs, its
// handler), the handlers of the page and recovery commands, and the terminal's operator.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>

#include "cli/CommandLine.h"
#include "cli/CommandTable.h"
#include "directory/Operator.h"

namespace porvik {

/// True when `command` is a batch command (a row of the table that the start-up does not run).
bool IsBatchCommand(const std::string& command);

/// Runs a batch command; messages go to `err`, what a command lists to `out`. `login` is asked
/// first and ends the run with a refusal when it returns false. Returns the process exit code
/// (0 on success).
int RunBatchCommand(const CommandLine& line, std::ostream& err,
                    const std::function<bool()>& login = {}, std::ostream& out = std::cout);

// The handlers of the table's rows that print, write pages and keep listings safe.
int RunWriteIndex(CommandRun& run);
int RunWritePage(CommandRun& run);
int RunWriteMenuPage(CommandRun& run);
int RunExportEmail(CommandRun& run);
/// backup [--force] TARGET: the database file copied, never opened through a cursor.
int RunBackup(CommandRun& run);
/// delete POS: the listing kept in porvik_deleted, then removed.
int RunDelete(CommandRun& run);
/// restore-deleted [--list | N...]: without N the kept listings are listed on `out`.
int RunRestoreDeleted(CommandRun& run);
/// copy-to DESTINATION [--append]: the listings and the deleted ones copied into another
/// database.
int RunCopyTo(CommandRun& run);
/// history POS: the recorded changes of the listing on `out`, newest first.
int RunHistory(CommandRun& run);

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
