// Application title, version text from the project version, and the program's picture.
#include "windows/AppInfo.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace porvik {

// Supplies the program's title, version text and picture, the last painted in code rather than
// loaded. The painting goes from back to front, so later shapes cover earlier ones. Places are
// fractions of the requested width and height, while pen widths follow the smaller side.
QString AppTitle() {
    return QStringLiteral("Porvik");
}

QString VersionText() {
    return QStringLiteral("Version %1.%2.%3")
        .arg(PORVIK_VERSION_MAJOR)
        .arg(PORVIK_VERSION_MINOR)
        .arg(PORVIK_VERSION_PATCH);
}

QPixmap AppPicture(int width, int height) {
    QPixmap picture(width, height);
    // A new QPixmap has undefined pixels, so it is cleared first; whatever is not painted stays
    // see-through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // At 32 x 32 one unit is 1 pixel, at 64 x 48 it is 1.5.
    const qreal w = width, h = height, unit = std::min(w, h) / 32.0;

    // The directory: a page with ruled lines of listings.
    QRectF page(w * 0.08, h * 0.06, w * 0.64, h * 0.80);
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x68), unit));
    p.setBrush(QColor(0xfd, 0xfb, 0xf3));
    p.drawRoundedRect(page, unit * 1.5, unit * 1.5);
    p.fillRect(QRectF(page.left(), page.top(), page.width(), page.height() * 0.16),
               QColor(0x2b, 0x5c, 0xa8));
    p.setPen(QPen(QColor(0x8a, 0x9b, 0xb8), unit * 0.8));
    for (int line = 0; line < 6; ++line) {
        // The lines run from 0.28 to 0.83 of the page height, below the band that ends at 0.16.
        const qreal y = page.top() + page.height() * (0.28 + line * 0.11);
        p.drawLine(QPointF(page.left() + unit * 2.5, y),
                   QPointF(page.right() - unit * (line % 2 ? 6 : 2.5), y));
    }

    // The search: a magnifier over the lower right corner.
    const QPointF centre(w * 0.62, h * 0.60);
    const qreal radius = std::min(w, h) * 0.20;
    p.setPen(QPen(QColor(0x5a, 0x3e, 0x1b), unit * 3.2, Qt::SolidLine, Qt::RoundCap));
    // The handle starts about 1.02 radii from the centre (0.72 each way), so the ring drawn next
    // covers its round end.
    p.drawLine(centre + QPointF(radius * 0.72, radius * 0.72), QPointF(w * 0.94, h * 0.94));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), unit * 2.0));
    // The alpha of 0xc8 lets the page's lines show through the glass.
    p.setBrush(QColor(0xbf, 0xe3, 0xf7, 0xc8));
    p.drawEllipse(centre, radius, radius);
    return picture;
}

}  // namespace porvik
