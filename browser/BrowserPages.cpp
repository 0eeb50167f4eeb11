// BrowserPages: home and search pages of the browser window.
#include "browser/BrowserPages.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace porvik {

namespace {

/// The page shown where no local page is to be had: nothing from the internet is opened.
QUrl BlankPage() {
    return QUrl(QStringLiteral("about:blank"));
}

/// Longest address file read; a real address is one short line.
constexpr qint64 kMaxAddressFileBytes = 4096;

}  // namespace

QUrl BrowserHomeUrl(const QString& workingFolder) {
    const QFileInfo page(QDir(workingFolder).filePath(QStringLiteral("newsites.htm")));
    if (!page.isFile()) return BlankPage();
    return QUrl::fromLocalFile(page.absoluteFilePath());
}

QUrl BrowserHomeBase(const QString& workingFolder) {
    const QString sites = QDir(workingFolder).absoluteFilePath(QStringLiteral("sites"));
    return QUrl::fromLocalFile(sites + QLatin1Char('/'));
}

QString HomeBaseScript(const QUrl& home, const QUrl& base) {
    // Both addresses as JavaScript strings (JSON's quoting), compared with the page's address
    // in its encoded form.
    const auto quoted = [](const QUrl& url) {
        const QByteArray array = QJsonDocument(QJsonArray{url.toString(QUrl::FullyEncoded)})
                                     .toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    return QStringLiteral(
               "(function () {"
               " if (location.href !== %1) return;"
               " var base = document.createElement('base');"
               " base.href = %2;"
               " var head = document.head || document.documentElement;"
               " head.insertBefore(base, head.firstChild);"
               "})();")
        .arg(quoted(home), quoted(base));
}

QString ServeAddressFile() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) folder = QStringLiteral("/tmp");
    return QDir(folder).filePath(QStringLiteral("porvik-serve-%1").arg(geteuid()));
}

QUrl LocalSearchAddress(const QString& line) {
    static const QStringList kPrefixes = {QStringLiteral("http://127.0.0.1:"),
                                          QStringLiteral("http://localhost:")};
    bool prefixed = false;
    for (const QString& prefix : kPrefixes) prefixed = prefixed || line.startsWith(prefix);
    if (!prefixed) return {};
    for (const QChar c : line) {
        if (c.isSpace() || c.unicode() < 0x21 || c.unicode() > 0x7e) return {};
    }
    const QUrl url(line, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return {};
    if (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost"))
        return {};
    if (url.port() < 1) return {};
    return url;
}

QUrl BrowserSearchUrl(const QString& addressFile) {
    QFile file(addressFile);
    // The default folder /tmp is shared: an address left there by another user is not taken.
    if (QFileInfo(file).ownerId() != geteuid() || !file.open(QIODevice::ReadOnly))
        return BlankPage();
    const QByteArray bytes = file.read(kMaxAddressFileBytes);
    const qsizetype end = bytes.indexOf('\n');
    QString line = QString::fromLatin1(end < 0 ? bytes : bytes.first(end));
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QUrl url = LocalSearchAddress(line);
    return url.isEmpty() ? BlankPage() : url;
}

}  // namespace porvik
