// Operator: the few things a command asks of the person running it. The editor window
// implements it with dialogs, the batch commands with the terminal, the tests with a script.
#pragma once

#include <string>

namespace porvik {

class Operator {
  public:
    virtual ~Operator() = default;

    /// Input box with `prompt`, an empty edit line, OK and Cancel; Cancel gives "".
    virtual std::string AskText(const std::string& prompt) = 0;
    /// Message box with one OK button and the title "Porvik".
    virtual void ShowMessage(const std::string& text) = 0;
    /// Sets the caption (title) of the editor window; used for the index writer's progress.
    virtual void SetCaption(const std::string& caption) = 0;
};

}  // namespace porvik
