// The picture box and line controls of the windows.
#include "windows/Controls.h"

#include <QPainter>

namespace porvik {

// Two widgets that paint themselves from a stored picture or colour.
PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    // Only schedules a repaint; paintEvent draws the new picture later.
    update();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

LineControl::LineControl(QWidget* parent, int x1, int x2, int y, int width, QColor color)
    : QWidget(parent), color_(color) {
    // The widget itself is the line: x1 15 and x2 363 give 348 pixels, thickness as height.
    setGeometry(x1, y, x2 - x1, width);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

}  // namespace porvik
