// The splash window: its controls at their design places, texts from the string table, then
// the version text and the application title.
#include "windows/frmSplash.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "windows/AppInfo.h"
#include "windows/ResourceTexts.h"

namespace porvik {

namespace {

QFont DesignFont(qreal points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

enum class Sizing { Fixed, ToText };

/// A label of the frame at `x`, `y` pixels, `width` wide at design. A label that sizes to its
/// text keeps its left edge, or its right edge when it is right-aligned.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const char* tag, int x,
                  int y, int width, Sizing sizing, Qt::Alignment align, const QFont& font) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setProperty("AutoSize", sizing == Sizing::ToText);
    label->setAlignment(align | Qt::AlignTop);
    label->setFont(font);
    return Design(label, name, tag, QRect(x, y, width, label->sizeHint().height()));
}

/// Sizes a label to its text as described at MakeLabel.
void SizeToText(QLabel* label) {
    const int right = label->geometry().right();
    label->adjustSize();
    if (label->alignment() & Qt::AlignRight) label->move(right - label->width() + 1, label->y());
}

}  // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setProperty("Tag", QStringLiteral("1049"));
    setFixedSize(497, 314);  // 7455 x 4710 twips
    setAutoFillBackground(true);

    fraMainFrame = Design(new QGroupBox(this), "fraMainFrame", "1050", QRect(10, 4, 477, 306));
    picLogo = Design(new PictureBox(fraMainFrame), "picLogo", nullptr, QRect(34, 57, 121, 159));
    picLogo->setPicture(AppPicture(121, 159));

    // Places and design widths in pixels (twips / 15).
    const Qt::Alignment left = Qt::AlignLeft, right = Qt::AlignRight;
    const Sizing fixed = Sizing::Fixed, toText = Sizing::ToText;
    const QFont small = DesignFont(8.25, false);
    lblLicenseTo = MakeLabel(fraMainFrame, "lblLicenseTo", "LicenseTo", "1058", 18, 20, 457, fixed,
                             right, small);
    lblCompanyProduct = MakeLabel(fraMainFrame, "lblCompanyProduct", "CompanyProduct", "1056", 167,
                                  51, 218, toText, left, DesignFont(18, true));
    lblProductName = MakeLabel(fraMainFrame, "lblProductName", "Product", "1057", 178, 80, 160,
                               toText, left, DesignFont(32.25, true));
    lblPlatform = MakeLabel(fraMainFrame, "lblPlatform", "Platform", "1055", 382, 160, 85, toText,
                            right, DesignFont(15.75, true));
    lblVersion = MakeLabel(fraMainFrame, "lblVersion", "Version", "1054", 408, 184, 59, toText,
                           right, DesignFont(12, true));
    lblCopyright = MakeLabel(fraMainFrame, "lblCopyright", "Copyright", "1051", 314, 208, 161,
                             fixed, left, small);
    lblCompany =
        MakeLabel(fraMainFrame, "lblCompany", "Company", "1052", 314, 222, 161, fixed, left, small);
    lblWarning =
        MakeLabel(fraMainFrame, "lblWarning", "Warning", "1053", 20, 248, 457, fixed, left, small);

    Form_Load();

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void frmSplash::Form_Load() {
    ApplyResourceTexts(this);
    lblVersion->setText(VersionText());
    lblProductName->setText(AppTitle());
    // Labels that size to their text follow their new text and font; the others keep their
    // width and take the height of one line of the new font.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property("AutoSize").toBool())
            SizeToText(label);
        else
            label->resize(label->width(), label->sizeHint().height());
    }
}

}  // namespace porvik
