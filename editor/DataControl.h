// DataControl: the editor window's navigation bar: first, previous, next and last around a caption.
#pragma once

#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QWidget>

namespace porvik {

/// A bar of four buttons (first, previous, next, last) around a caption. It only asks for
/// moves; the window that owns it carries them out on the cursor and sets the caption.
class DataControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

  public:
    explicit DataControl(QWidget* parent = nullptr);

    QString caption() const { return caption_->text(); }
    void setCaption(const QString& text);

    QToolButton* firstButton() const { return first_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* lastButton() const { return last_; }

  signals:
    void moveFirstRequested();
    void movePreviousRequested();
    void moveNextRequested();
    void moveLastRequested();

  private:
    QToolButton* first_;
    QToolButton* previous_;
    QLabel* caption_;
    QToolButton* next_;
    QToolButton* last_;
};

}  // namespace porvik
