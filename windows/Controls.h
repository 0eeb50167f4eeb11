// Small controls of the windows that the toolkit lacks as such: a picture box and a line.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace porvik {

/// Gives a control of a window its object name, its tag (the number of its text, read by
/// ApplyResourceTexts) and its design place in pixels; returns the control.
template <class Control>
Control* Design(Control* control, const char* name, const char* tag, QRect place) {
    control->setObjectName(QString::fromLatin1(name));
    if (tag) control->setProperty("Tag", QString::fromLatin1(tag));
    control->setGeometry(place);
    return control;
}

/// Shows a picture at its top left corner.
class PictureBox : public QWidget {
    Q_OBJECT

  public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap picture_;
};

/// A horizontal line from (x1, y) to (x2, y), `width` pixels thick, in one colour.
class LineControl : public QWidget {
    Q_OBJECT

  public:
    LineControl(QWidget* parent, int x1, int x2, int y, int width, QColor color);
    QColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

}  // namespace porvik
