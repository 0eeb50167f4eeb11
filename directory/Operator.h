// Operator: the few things a command asks of the person running it. The editor window
// implements it with dialogs, the batch commands with the terminal, the tests with a script.
#pragma once

#include <cstdint>
#include <string>

namespace porvik {

class Operator {
  public:
    virtual ~Operator() = default;

    /// Input box with `prompt`, an empty edit line, OK and Cancel; Cancel gives "".
    virtual std::string AskText(const std::string& prompt) = 0;
    /// Message box with one OK button and the title "Porvik".
    virtual void ShowMessage(const std::string& text) = 0;
    /// Sets the caption (title) of the editor window; the terminal has none.
    virtual void SetCaption(const std::string& caption) = 0;
    /// Progress of a long command: pass `pass` of `total` (total 0 when it is not known in
    /// advance).
    virtual void ReportProgress(std::int64_t pass, std::int64_t total) = 0;
    /// The passes are over (the command ends, or its output follows): the terminal ends its
    /// counter line, the window puts back the title that the progress caption replaced. Whoever
    /// runs the command calls it at its end; a command calls it where its own output follows
    /// its passes.
    virtual void EndProgress() {}
};

/// The caption a whole-table walk of the index writer and the site check leaves in the
/// window's title.
inline constexpr const char* kWalkEndCaption = "SearchPorvik";

/// The progress text of pass `pass`, shown in the window's title and on the terminal:
/// "Working on " and the number with its sign place (a blank for a positive number). Reuses
/// the storage of `caption`.
void ProgressCaption(std::string& caption, std::int64_t pass);

}  // namespace porvik
