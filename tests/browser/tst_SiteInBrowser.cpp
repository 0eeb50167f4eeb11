// The published site end to end in a real browser engine: porvik publishes a small directory,
// scripts/serve previews it with the search program, and a web view follows a link of
// newsites.htm, sends the search form, reads the results and pages through them; email.txt must
// be refused. Hostile listings, written by the pages' own writers, run no script on any page or
// in the results, neither in a plain web view nor in the program's own Browser window.
#include <unistd.h>

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/frmBrowser.h"
#include "tests/browser/SiteBrowserSupport.h"

using test::Evaluate;
using test::kLoadTimeout;
using test::NotBlank;
using test::RunProgram;

namespace {

/// Three listings, put into the table porvik that tests/support/listing_table.sh makes; "pizza"
/// is in the first two only (names, keywords), never in the third, and "café" only in the third.
const char* const kListings = R"SQL(
INSERT INTO porvik (FILENO, NAME, CONTACT, ADDRESS1, CITY, STATE, ZIP, DAYNO, EMAIL, Description,
    Keywords, URL)
VALUES ('000101', 'Blue Pizza Shop', 'Ann Lee', '12 Main St', 'Athens', 'GA', '30601',
    '706-555-0101', 'ann@bluepizza.example', 'Pizza by the slice.', 'pizza slice',
    'http://bluepizza.example/');
INSERT INTO porvik (FILENO, NAME, CITY, EMAIL, Description, Keywords)
VALUES ('000102', 'Red Oven Pizzeria', 'Macon', 'info@redoven.example', 'Wood-fired ovens.',
    'pizza oven');
INSERT INTO porvik (FILENO, NAME, CITY, EMAIL, Description, Keywords)
VALUES ('000103', 'Green Hardware', 'Rome', 'tools@green.example', 'Nails, paint, a café.',
    'hardware tools');
)SQL";

/// A loopback listener that counts the connections reaching it: a hostile script's report.
class CountingListener : public QObject {
  public:
    CountingListener() {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->disconnectFromHost();
            }
        });
    }
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }
    int connections = 0;

  private:
    QTcpServer server_;
};

/// Listings whose fields run script in the shapes a browser takes: each script marks the page
/// (window.porvikRan) and asks the listener at `port`. All hold the keyword "zzhostile" and none
/// "pizza"; the check refuses every one of them.
QByteArray HostileListings(quint16 port) {
    const QString run = QStringLiteral("window.porvikRan=1;fetch(`http://127.0.0.1:%1/%2`)");
    const auto payload = [&](const char* tag) { return run.arg(port).arg(QLatin1String(tag)); };
    const QList<std::pair<const char*, QString>> shapes = {
        {"NAME", QStringLiteral("<script>%1</script>Hostile one").arg(payload("name"))},
        {"ADDRESS1", QStringLiteral("<img src=x onerror=%1>").arg(payload("address"))},
        {"ZIP", QStringLiteral("<svg/onload=%1>").arg(payload("zip"))},
        {"Description",
         QStringLiteral("<iframe srcdoc=\"<script>%1</script>\"></iframe>").arg(payload("frame"))},
        {"URL", QStringLiteral("javascript:%1").arg(payload("url"))},
        {"ADDRESS2", QStringLiteral("<body onload=%1>").arg(payload("body"))},
        {"CITY", QStringLiteral("<a href=javascript:%1>open</a>").arg(payload("link"))},
    };
    QByteArray sql;
    int number = 0;
    for (const auto& [field, value] : shapes) {
        QString quoted = value;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        sql += QStringLiteral(
                   "INSERT INTO porvik (FILENO, NAME, Keywords, %1) VALUES ('h%2', "
                   "'Hostile %2', 'zzhostile', '%3');\n")
                   .arg(QLatin1String(field))
                   .arg(++number)
                   .arg(quoted)
                   .toUtf8();
    }
    // The NAME shape replaces the plain name of its listing.
    return sql.replace("NAME, Keywords, NAME)", "Description, Keywords, NAME)");
}
constexpr int kHostileCount = 7;

}  // namespace

class tst_SiteInBrowser : public QObject {
    Q_OBJECT

  private:
    CountingListener listener_;
    QTemporaryDir work_;
    QString site_;
    QProcess server_;
    QUrl root_;
    QWebEngineView* view_ = nullptr;

    /// Starts scripts/serve on a free port; true when it answers.
    bool startServer() { return test::StartPreview(server_, site_, root_); }

    /// Loads `url` and waits for the load to end; whether it succeeded.
    bool load(const QUrl& url) {
        QSignalSpy finished(view_, &QWebEngineView::loadFinished);
        view_->load(url);
        return finished.wait(kLoadTimeout) && finished.first().first().toBool();
    }
    /// Runs `script` (which starts a navigation) and waits for the new page.
    bool navigateBy(const QString& script) {
        QSignalSpy finished(view_, &QWebEngineView::loadFinished);
        view_->page()->runJavaScript(script);
        return finished.wait(kLoadTimeout) && finished.first().first().toBool();
    }
    /// Sends `words` through the plain search form; true when the results page loaded.
    bool searchFor(const QString& words) {
        if (!load(root_.resolved(QUrl(QStringLiteral("dranovex/index.htm"))))) return false;
        QString quoted = words;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return navigateBy(QStringLiteral("document.querySelector('input[name=q]').value = '%1';"
                                         " document.querySelector('input[type=submit]').click()")
                              .arg(quoted));
    }
    /// The result titles of the page shown, in order.
    QStringList shownTitles() {
        return Evaluate(view_->page(),
                        QStringLiteral("Array.from(document.querySelectorAll('b > a'))"
                                       ".map(function (a) { return a.textContent; })"))
            .toStringList();
    }
    /// The HTTP status of a GET of `path` from the page's own server.
    int statusOf(const QString& path) {
        return Evaluate(
                   view_->page(),
                   QStringLiteral("(function () { var r = new XMLHttpRequest();"
                                  " r.open('GET', '%1', false); r.send(); return r.status; })()")
                       .arg(path))
            .toInt();
    }

  private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        const QString db = work_.filePath(QStringLiteral("porvik.db"));
        site_ = work_.filePath(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(site_));
        QVERIFY(listener_.listen());
        QCOMPARE(RunProgram(QStringLiteral("bash"), {QStringLiteral(LISTING_TABLE_SCRIPT), db},
                            work_.path(), kListings + HostileListings(listener_.port())),
                 0);
        const QStringList database = {QStringLiteral("--database"), db};
        const QStringList publish =
            database + QStringList{QStringLiteral("publish"), QStringLiteral("--site"), site_};
        // The check refuses the hostile listings: nothing is written without --keep-going,
        // and with it they are left out of the pages (the index keeps them).
        QCOMPARE(RunProgram(QStringLiteral(PORVIK_PROGRAM), publish, work_.path()), 1);
        QVERIFY(QDir(site_).isEmpty());
        QCOMPARE(RunProgram(QStringLiteral(PORVIK_PROGRAM),
                            publish + QStringList{QStringLiteral("--keep-going")}, work_.path()),
                 0);
        QVERIFY(!QFile::exists(site_ + QStringLiteral("/sites/h1.htm")));
        // The mailing list lies in the site folder too, as when the operator exports it there.
        QCOMPARE(RunProgram(QStringLiteral(PORVIK_PROGRAM),
                            database + QStringList{QStringLiteral("export-email")}, site_),
                 0);
        QVERIFY(QFile::exists(site_ + QStringLiteral("/email.txt")));
        // 60 more lines in the index, as the index writer writes them, for pages of results.
        QFile index(site_ + QStringLiteral("/porvik.txt"));
        QVERIFY(index.open(QIODevice::Append));
        for (int i = 1; i <= 60; ++i)
            index.write(QStringLiteral("T:Filler Shop - %1U:../nosite.htmD:Row %2<br>G:K:filler"
                                       "</ul><p><hr><p>\r\n")
                            .arg(200000 + i)
                            .arg(i)
                            .toLatin1());
        index.close();
        QVERIFY2(startServer(), "scripts/serve did not answer");
        view_ = new QWebEngineView;
        view_->resize(900, 700);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_));
    }

    void cleanupTestCase() {
        delete view_;
        test::StopPreview(server_);
    }

    void rootLeadsToNewSitesAndItsFirstLinkOpensThatPage() {
        QVERIFY(load(root_));
        QCOMPARE(view_->url(), root_.resolved(QUrl(QStringLiteral("sites/newsites.htm"))));
        QCOMPARE(Evaluate(view_->page(), QStringLiteral("document.links.length")).toInt(), 3);
        QVERIFY(navigateBy(QStringLiteral("document.links[0].click()")));
        QCOMPARE(view_->url(), root_.resolved(QUrl(QStringLiteral("sites/000101.htm"))));
        QCOMPARE(view_->title(), QStringLiteral("Blue Pizza Shop - 000101"));
        QVERIFY(Evaluate(view_->page(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("12 Main St")));
    }

    void searchFormFindsExactlyTheTwoListings() {
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("dranovex/index.htm")))));
        QCOMPARE(Evaluate(view_->page(),
                          QStringLiteral("document.querySelector('input[name=q]').focus();"
                                         " document.activeElement.name"))
                     .toString(),
                 QStringLiteral("q"));
        view_->activateWindow();
        QTest::keyClicks(view_->focusProxy(), QStringLiteral("pizza"));
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(view_->page(), QStringLiteral("document.querySelector('input[name=q]').value"))
                .toString(),
            QStringLiteral("pizza"), kLoadTimeout);
        const QImage form = view_->grab().toImage();
        QVERIFY(navigateBy(QStringLiteral("document.querySelector('input[type=submit]').click()")));
        QCOMPARE(view_->url().path(), QStringLiteral("/cgi-bin/dranovexs/words"));
        QCOMPARE(QUrlQuery(view_->url()).queryItemValue(QStringLiteral("q")),
                 QStringLiteral("pizza"));
        QCOMPARE(view_->title(), QStringLiteral("DRANOVEX Search Results"));
        // One name link in bold per result; the search service shows the titles in capitals.
        const QStringList titles =
            Evaluate(view_->page(),
                     QStringLiteral("Array.from(document.querySelectorAll('b > a'))"
                                    ".map(function (a) { return a.textContent; }).sort()"))
                .toStringList();
        QCOMPARE(titles, (QStringList{QStringLiteral("BLUE PIZZA SHOP - 000101"),
                                      QStringLiteral("RED OVEN PIZZERIA - 000102")}));

        // The picture for the README: the first grabs after a load can be blank or still show
        // the page before.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage shown = view_->grab().toImage();
                return NotBlank(shown) && shown != form;
            }(),
            5000);
        QTest::qWait(200);
        QVERIFY(view_->grab().save(QStringLiteral(SCREENSHOT_FILE)));
    }

    void utf8SearchFindsTheAccentedListing() {
        // The plain form sends UTF-8; the index holds the é as its Windows-1252 byte.
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("dranovex/index.htm")))));
        QVERIFY(navigateBy(
            QStringLiteral("document.querySelector('input[name=q]').value = 'Caf\\u00e9';"
                           " document.querySelector('input[type=submit]').click()")));
        QVERIFY2(view_->url().toEncoded().contains("q=Caf%C3%A9"), view_->url().toEncoded());
        const QStringList titles =
            Evaluate(view_->page(), QStringLiteral("Array.from(document.querySelectorAll('b > a'))"
                                                   ".map(function (a) { return a.textContent; })"))
                .toStringList();
        QCOMPARE(titles, QStringList{QStringLiteral("GREEN HARDWARE - 000103")});
        QVERIFY(Evaluate(view_->page(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("Nails, paint, a caf\u00e9.")));
    }

    void wordSearchFindsEveryWordWithOrWithoutAccents() {
        // The same listing whatever the letter case and accents of the visitor's word.
        for (const QString& word :
             {QStringLiteral("caf\u00e9"), QStringLiteral("CAFE"), QStringLiteral("cafe")}) {
            QVERIFY(searchFor(word));
            QCOMPARE(view_->url().path(), QStringLiteral("/cgi-bin/dranovexs/words"));
            QCOMPARE(shownTitles(), QStringList{QStringLiteral("GREEN HARDWARE - 000103")});
        }
        // Both words, each anywhere: the listing says "Blue Pizza Shop" and "Athens".
        QVERIFY(searchFor(QStringLiteral("pizza athens")));
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("BLUE PIZZA SHOP - 000101")});
        QVERIFY(Evaluate(view_->page(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("Searched %1 listings: 1 matched, 1 to 1 shown.")
                                  .arg(3 + kHostileCount + 60)));
        // The form on the results page holds the words again.
        QCOMPARE(
            Evaluate(view_->page(), QStringLiteral("document.querySelector('input[name=q]').value"))
                .toString(),
            QStringLiteral("pizza athens"));
    }

    void nextAndPreviousPageThroughTheResults() {
        QVERIFY(searchFor(QStringLiteral("filler")));
        QStringList titles = shownTitles();
        QCOMPARE(titles.size(), 50);
        QCOMPARE(titles.first(), QStringLiteral("FILLER SHOP - 200001"));
        QVERIFY(
            navigateBy(QStringLiteral("Array.from(document.links).filter(function (a) {"
                                      " return a.textContent == 'Next 50'; })[0].click()")));
        QCOMPARE(QUrlQuery(view_->url()).queryItemValue(QStringLiteral("start")),
                 QStringLiteral("51"));
        titles = shownTitles();
        QCOMPARE(titles.size(), 10);
        QCOMPARE(titles.first(), QStringLiteral("FILLER SHOP - 200051"));
        QCOMPARE(titles.last(), QStringLiteral("FILLER SHOP - 200060"));
        QVERIFY(Evaluate(view_->page(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("60 matched, 51 to 60 shown.")));
        QVERIFY(
            navigateBy(QStringLiteral("Array.from(document.links).filter(function (a) {"
                                      " return a.textContent == 'Previous 50'; })[0].click()")));
        titles = shownTitles();
        QCOMPARE(titles.size(), 50);
        QCOMPARE(titles.first(), QStringLiteral("FILLER SHOP - 200001"));
    }

    void mailingListIsRefused() {
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("sites/newsites.htm")))));
        QCOMPARE(statusOf(QStringLiteral("/sites/000102.htm")), 200);
        QCOMPARE(statusOf(QStringLiteral("/email.txt")), 403);
    }

    /// Whether a script of the loaded page ran (the test's own scripts are not the page's).
    bool pageScriptRan() {
        return Evaluate(view_->page(), QStringLiteral("typeof window.porvikRan")).toString() !=
               QLatin1String("undefined");
    }

    void hostileListingsRunNoScriptOnAnyPageOrInTheResults() {
        // The seed's own Write Page writes what is stored: the hostile pages and their lines
        // of newsites.htm exist as a listing that slipped past the check would make them.
        const QString db = work_.filePath(QStringLiteral("porvik.db"));
        for (int position = 4; position < 4 + kHostileCount; ++position) {
            QCOMPARE(RunProgram(QStringLiteral(PORVIK_PROGRAM),
                                {QStringLiteral("--database"), db, QStringLiteral("write-page"),
                                 QString::number(position)},
                                site_),
                     0);
        }
        // Without the policy the same page's markup does run (the shapes are working attacks).
        QFile page(site_ + QStringLiteral("/sites/h2.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        {
            QWebEngineView plain;
            plain.setHtml(QString::fromLatin1(page.readAll()), QUrl(QStringLiteral("http://x/")));
            QTRY_VERIFY_WITH_TIMEOUT(listener_.connections > 0, kLoadTimeout);
        }
        QTest::qWait(500);
        listener_.connections = 0;

        QList<QUrl> pages = {root_,
                             root_.resolved(QUrl(QStringLiteral("cgi-bin/dranovexs?q=zzhostile")))};
        for (int number = 1; number <= kHostileCount; ++number)
            pages << root_.resolved(QUrl(QStringLiteral("sites/h%1.htm").arg(number)));
        pages << root_.resolved(QUrl(QStringLiteral("cgi-bin/dranovexs/words?q=zzhostile")));
        for (const QUrl& url : pages) {
            QVERIFY2(load(url), qPrintable(url.toString()));
            QTest::qWait(300);
            QVERIFY2(!pageScriptRan(), qPrintable(url.toString()));
            // A link to a script address runs nothing when followed either.
            Evaluate(view_->page(),
                     QStringLiteral("Array.from(document.links).filter(function (a) {"
                                    " return a.protocol === 'javascript:'; })"
                                    ".forEach(function (a) { a.click(); }); 0"));
            QTest::qWait(300);
            QVERIFY2(!pageScriptRan(), qPrintable(url.toString()));
        }
        QVERIFY(Evaluate(view_->page(), QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("open")));
        // The results hold every hostile listing: they were searched, not left out.
        QVERIFY(load(pages[1]));
        QCOMPARE(
            Evaluate(view_->page(), QStringLiteral("document.querySelectorAll('b > a').length"))
                .toInt(),
            kHostileCount);

        // The program's own Browser window, over the same served pages.
        porvik::frmBrowser* window = porvik::frmBrowser::ShowShared();
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        for (const QUrl& url : pages) {
            QSignalSpy finished(window->brwWebBrowser, &QWebEngineView::loadFinished);
            window->cboAddress->lineEdit()->setText(url.toString());
            QTest::keyClick(window->cboAddress, Qt::Key_Return);
            QVERIFY2(finished.wait(kLoadTimeout), qPrintable(url.toString()));
            QTest::qWait(300);
        }
        window->close();
        QTest::qWait(500);
        QCOMPARE(listener_.connections, 0);
    }
};

int main(int argc, char** argv) {
    return test::RunBrowserTest<tst_SiteInBrowser>(argc, argv, true);
}

#include "tst_SiteInBrowser.moc"
