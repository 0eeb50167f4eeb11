// QtOperator: the Operator of the editor window: dialogs, and the title for captions and progress.
#include "editor/QtOperator.h"
#include "files/ShownText.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <utility>

namespace porvik {

namespace {
/// Shortest time between two forced redraws of the title during a walk.
constexpr qint64 kTitleRedrawMs = 30;
}  // namespace

QtOperator::QtOperator(QWidget* window, std::function<void()> beforeDialog)
    : window_(window), beforeDialog_(std::move(beforeDialog)) {}

const QString& QtOperator::DialogTitle() {
    static const QString title = QStringLiteral("Porvik");
    return title;
}

std::string QtOperator::AskText(const std::string& prompt) {
    if (beforeDialog_) beforeDialog_();
    QInputDialog dialog(window_);
    dialog.setWindowTitle(DialogTitle());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(QString::fromStdString(ShownKeepingLines(prompt)));
    dialog.setTextValue(QString());
    dialog.setTextEchoMode(QLineEdit::Normal);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().toStdString();
}

void QtOperator::ShowMessage(const std::string& text) {
    EndProgress();  // a message tells what the passes came to
    if (beforeDialog_) beforeDialog_();
    // Messages carry names and values from files: their control characters are shown.
    QMessageBox box(QMessageBox::NoIcon, DialogTitle(),
                    QString::fromStdString(ShownKeepingLines(text)), QMessageBox::Ok, window_);
    box.exec();
}

void QtOperator::SetCaption(const std::string& caption) {
    progressShown_ = false;
    if (window_) window_->setWindowTitle(QString::fromStdString(caption));
}

void QtOperator::EndProgress() {
    if (progressShown_ && window_) window_->setWindowTitle(titleBeforeProgress_);
    progressShown_ = false;
}

void QtOperator::ReportProgress(std::int64_t pass, std::int64_t) {
    if (!window_) return;
    if (!progressShown_) titleBeforeProgress_ = window_->windowTitle();
    ProgressCaption(progress_, pass);
    window_->setWindowTitle(QString::fromStdString(progress_));
    progressShown_ = true;
    if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kTitleRedrawMs) {
        // Hand the new title to the window system; keyboard and mouse stay queued, so no other
        // command can start while the walk runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        sinceShown_.start();
    }
}

}  // namespace porvik
