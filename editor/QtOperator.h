// QtOperator: the Operator of the editor window: dialogs, and the title for captions and progress.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "directory/Operator.h"

namespace porvik {

/// Asks and tells through modal dialogs titled "Porvik" and shows captions in the window's
/// title. `beforeDialog` runs before every dialog so that the window can bring its boxes up to
/// date with the cursor while the operator looks at it.
class QtOperator : public Operator {
  public:
    explicit QtOperator(QWidget* window, std::function<void()> beforeDialog = {});

    /// Input box: the prompt, an empty edit line, OK and Cancel. Cancel gives "".
    std::string AskText(const std::string& prompt) override;
    /// Message box with the text, one OK button, no icon; a progress caption gives way first.
    void ShowMessage(const std::string& text) override;
    /// Sets the window title.
    void SetCaption(const std::string& caption) override;
    /// Sets the title to the pass's progress caption ("Working on  N"; the total is not shown)
    /// and lets it be drawn at most every ~30 ms so a long walk stays fast, without letting the
    /// operator's input through meanwhile.
    void ReportProgress(std::int64_t pass, std::int64_t total) override;
    /// Puts back the title that the first pass replaced, unless a caption was set since.
    void EndProgress() override;

    /// Title of every dialog.
    static const QString& DialogTitle();

  private:
    QPointer<QWidget> window_;
    std::function<void()> beforeDialog_;
    QElapsedTimer sinceShown_;
    std::string progress_;        ///< storage of the progress caption, kept across passes
    bool progressShown_ = false;  ///< the title shows a pass, not a caption
    QString titleBeforeProgress_;
};

}  // namespace porvik
