// DataControl: the editor window's navigation bar: first, previous, next and last around a caption.
#include "editor/DataControl.h"

#include <QHBoxLayout>

namespace porvik {

namespace {

/// One arrow button of the bar; the bar takes no keyboard focus, as the keyboard order of the
/// window runs through the boxes and buttons only.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* text, const char* tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromLatin1(tip));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(false);
    b->setFixedSize(18, 23);
    return b;
}

}  // namespace

DataControl::DataControl(QWidget* parent) : QWidget(parent) {
    first_ = MakeButton(this, "Data1_First", "|\u25C0", "First listing");
    previous_ = MakeButton(this, "Data1_Previous", "\u25C0", "Previous listing");
    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("Data1_Caption"));
    caption_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    caption_->setFrameShape(QFrame::Panel);
    caption_->setFrameShadow(QFrame::Sunken);
    caption_->setIndent(3);
    next_ = MakeButton(this, "Data1_Next", "\u25B6", "Next listing");
    last_ = MakeButton(this, "Data1_Last", "\u25B6|", "Last listing");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(first_);
    row->addWidget(previous_);
    row->addWidget(caption_, 1);
    row->addWidget(next_);
    row->addWidget(last_);

    connect(first_, &QToolButton::clicked, this, &DataControl::moveFirstRequested);
    connect(previous_, &QToolButton::clicked, this, &DataControl::movePreviousRequested);
    connect(next_, &QToolButton::clicked, this, &DataControl::moveNextRequested);
    connect(last_, &QToolButton::clicked, this, &DataControl::moveLastRequested);
}

void DataControl::setCaption(const QString& text) {
    caption_->setText(text);
    setAccessibleName(text);
}

}  // namespace porvik
