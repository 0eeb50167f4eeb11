// Tests of the browser window frmBrowser: its state when opened, Enter in the address box, the
// toolbar commands, the home and search pages and the resize arithmetic.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "browser/BrowserLayout.h"
#include "browser/BrowserPages.h"
#include "browser/frmBrowser.h"
#include "tests/browser/SiteBrowserSupport.h"

using porvik::BrowserSizes;
using porvik::frmBrowser;
using porvik::PixelsFromTwips;
using porvik::TwipsRect;
using test::Click;
using test::kLoadTimeout;
using test::OpenBrowser;
using test::WaitForPage;
using test::WriteFile;

// QTest::addColumn and QFETCH carry table values in a QVariant, so BrowserSizes has to be a known
// metatype before the resize tables use it as a column.
Q_DECLARE_METATYPE(BrowserSizes)

namespace {

const QString kFirstTitle = QStringLiteral("Porvik test page");
const QString kSecondTitle = QStringLiteral("Second test page");

// BROWSER_TEST_DATA has to be a string literal set by the build, because it is joined with "/" at
// compile time. A variable would not build here.
QString DataFile(const QString& name) {
    return QStringLiteral(BROWSER_TEST_DATA "/") + name;
}
QUrl DataPage(const QString& name) {
    return QUrl::fromLocalFile(DataFile(name));
}

/// Replaces the text of the address box by `address` as the operator types it, then Enter.
void TypeAndEnter(frmBrowser* window, const QString& address) {
    // A new window shows the text "Combo1", and typed keys are added to what is there, so the box
    // has to be emptied first.
    window->cboAddress->lineEdit()->clear();
    // Real key events are sent instead of setting the text, so the window's own key handling takes
    // part, including the Enter that starts the navigation.
    QTest::keyClicks(window->cboAddress, address);
    QTest::keyClick(window->cboAddress, Qt::Key_Return);
}

/// A web server on 127.0.0.1 that answers every request with one small page.
class LocalPageServer : public QObject {
  public:
    explicit LocalPageServer(QByteArray page) : page_(std::move(page)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Takes each connection that is waiting. A null pointer from nextPendingConnection
            // ends the loop.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The head of a request may arrive in several pieces, so the bytes are
                    // collected until the empty line that ends it. Answering at the first piece
                    // could send the reply before the request is complete.
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n")) return;
                    request_.clear();
                    // The length is counted in bytes of page_, and the header block must end with
                    // an empty line before the page starts. The same answer goes out whatever path
                    // was asked for.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(page_.size()) +
                                  "\r\nConnection: close\r\n\r\n" + page_);
                    // disconnectFromHost lets the written bytes go out before it closes the
                    // connection. The disconnected signal then frees the socket through
                    // deleteLater, which is needed because the signal comes from the socket
                    // itself.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // No port is given, so the system picks a free one. That is why port() has a useful value only
    // after listen() has succeeded.
    bool listen() { return server_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
    QByteArray page_;
    QByteArray request_;
};

}  // namespace

// Most slots open the shared window with OpenBrowser, drive it through its public controls and
// leave the closing to cleanup(). A slot whose name ends in _data fills the table for the test of
// the same name, which then runs once per row.
class tst_frmBrowser : public QObject {
    Q_OBJECT

  private:
    // The working folder belongs to the whole process and some tests change it, so the folder at
    // the start is kept for cleanup() to restore.
    QString startFolder_;

  private slots:
    void initTestCase() { startFolder_ = QDir::currentPath(); }

    // Runs after each test and each table row, also when a check has failed and returned early, so
    // the next one starts with the old working folder, no serve file and no open window.
    void cleanup() {
        QDir::setCurrent(startFolder_);
        QFile::remove(porvik::ServeAddressFile());
        // The window deletes itself after closing, and not at once. The QPointer turns null when
        // that has happened, and the wait keeps a dying window from reaching into the next test.
        if (QPointer<frmBrowser> window = frmBrowser::Shared()) {
            window->close();
            QTRY_VERIFY(window.isNull());
        }
    }

    // The program ends as soon as none of its windows is open: the Browser counts, though it
    // is a tool window (out of the task bar). Here the event loop of the test is the program's.
    void programEndsOnlyWhenTheBrowserClosesToo() {
        QObject context;  // the timers go with it
        auto* editor = new QWidget;
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->show();
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        bool browserClosedByTheTest = false;
        // The editor closes at 50 ms and the Browser at 400 ms. If the loop ended with the editor,
        // exec() would still return 0, so it is the flag set by the second timer that tells the
        // two cases apart.
        QTimer::singleShot(50, &context, [editor] { editor->close(); });
        QTimer::singleShot(400, &context, [&] {
            browserClosedByTheTest = true;
            frmBrowser::Shared()->close();
        });
        // Keeps the test from hanging: if closing the Browser does not end the loop, it ends here
        // with code 1 and the comparison with 0 fails. In a normal run the timer is dropped
        // together with context.
        QTimer::singleShot(10000, &context, [] { QCoreApplication::exit(1); });
        QApplication::setQuitOnLastWindowClosed(true);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY2(browserClosedByTheTest, "the program ended with the editor's window");
    }

    void opensWithNoPageLoaded() {
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);  // not in the task bar
        QCOMPARE(window->cboAddress->currentText(), QStringLiteral("Combo1"));
        // "Combo1" is only the edit text and not an entry of the list, so the count is 0 although
        // the box shows a text.
        QCOMPARE(window->cboAddress->count(), 0);
        QVERIFY(window->cboAddress->isEditable());
        QCOMPARE(window->cboAddress->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(window->timTimer->interval(), 5);
        // With an interval of 5 ms, a timer that had been started by opening the window would have
        // ticked about twenty times by now.
        QTest::qWait(100);  // nothing starts on its own
        QCOMPARE(window->windowTitle(), QString());
        QVERIFY(!window->timTimer->isActive());
        QVERIFY(!window->isBusy());
        QVERIFY(window->brwWebBrowser->url().isEmpty());

        // The controls go by their names; the texts come from the string table.
        for (const char* name :
             {"tbToolBar", "timTimer", "picAddress", "lblAddress", "cboAddress", "brwWebBrowser"})
            QVERIFY2(window->findChild<QObject*>(QLatin1String(name)), name);
        QCOMPARE(window->lblAddress->text(), QStringLiteral("&Address:"));
        QCOMPARE(window->lblAddress->buddy(), window->cboAddress);
        // The keys are compared with the toolbar's actions by position, so this list fixes the
        // order of the buttons as well as their names. The sizes are compared first so that the
        // loop cannot index past the end.
        const QStringList keys = {"Back", "Forward", "Stop", "Refresh", "Home", "Search"};
        const QList<QAction*> buttons = window->tbToolBar->actions();
        QCOMPARE(buttons.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(buttons[i]->data().toString(), keys[i]);
            QCOMPARE(buttons[i]->objectName(), keys[i]);
            QCOMPARE(buttons[i]->toolTip(), keys[i]);  // tips 1079..1084 of the string table
            QVERIFY(!buttons[i]->icon().isNull());
        }
    }

    void showSharedKeepsOneWindowUntilClosed() {
        // A QPointer is used because the test has to notice when this window is deleted, which a
        // plain pointer could not show.
        QPointer<frmBrowser> first = OpenBrowser();
        QVERIFY(first);
        // The typed text marks this window: if ShowShared made a new one, the box would show
        // "Combo1" again.
        first->cboAddress->setEditText(QStringLiteral("typed"));
        QCOMPARE(frmBrowser::ShowShared(), first.data());  // brought to the front, not made again
        QCOMPARE(first->cboAddress->currentText(), QStringLiteral("typed"));
        first->showMinimized();
        QCOMPARE(frmBrowser::ShowShared(), first.data());
        QVERIFY(!(first->windowState() & Qt::WindowMinimized));

        // Showing again at once after a close (before the old window is gone) loads a new one.
        first->close();
        // Shared() must give null as soon as the window is closed, although the object itself
        // still exists until the event loop deletes it.
        QCOMPARE(frmBrowser::Shared(), nullptr);
        QPointer<frmBrowser> second = frmBrowser::ShowShared();
        // The first window is destroyed while the second is already shared. The checks after this
        // wait make sure that its late destruction does not reset the shared pointer or take the
        // new window along.
        QTRY_VERIFY(first.isNull());
        QVERIFY(second);
        QVERIFY(second->isVisible());
        QCOMPARE(frmBrowser::Shared(), second.data());
        QCOMPARE(second->cboAddress->currentText(), QStringLiteral("Combo1"));
    }

    // Three ways to write the address of the same page: a file URL, a path and a bare name. The
    // last needs the working folder changed to the data folder; the empty folder in the other rows
    // leaves it as it is.
    void enterLoadsTheTypedAddress_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("address");
        QTest::newRow("file address") << QString() << DataPage("page.html").toString();
        QTest::newRow("path") << QString() << DataFile("page.html");
        QTest::newRow("name in the working folder")
            << QStringLiteral(BROWSER_TEST_DATA) << QStringLiteral("page.html");
    }
    void enterLoadsTheTypedAddress() {
        QFETCH(QString, folder);
        QFETCH(QString, address);
        if (!folder.isEmpty()) QVERIFY(QDir::setCurrent(folder));
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        // The spy has to exist before Enter is pressed, or the first title change could be missed.
        QSignalSpy titles(window, &QWidget::windowTitleChanged);

        TypeAndEnter(window, address);
        QVERIFY(window->timTimer->isActive());
        // Busy from the moment the page is asked for, so the first tick already shows it.
        QVERIFY(window->isBusy());
        // The tick is called directly instead of waiting for the timer, so the load has no chance
        // to finish before the title is compared.
        window->timTimer_Timer();
        QCOMPARE(window->windowTitle(), QStringLiteral("Working..."));
        WaitForPage(window, kFirstTitle);
        QCOMPARE(window->brwWebBrowser->url(), DataPage("page.html"));
        // Just the first and the last recorded titles are fixed. What the window shows in between
        // depends on the timing of the load and is not checked.
        QCOMPARE(titles.first().first().toString(), QStringLiteral("Working..."));
        QCOMPARE(titles.last().first().toString(), kFirstTitle);
        // The box keeps what was typed, even where the view's URL differs from it: in the last row
        // it still reads "page.html" while the view has a file URL.
        QCOMPARE(window->cboAddress->currentText(), address);
        QCOMPARE(window->cboAddress->count(), 0);

        // Other keys edit the text as usual and navigate nowhere.
        QTest::keyClicks(window->cboAddress, QStringLiteral("#x"));
        QCOMPARE(window->cboAddress->currentText(), address + QStringLiteral("#x"));
        QTest::qWait(50);
        QVERIFY(!window->timTimer->isActive());
        QCOMPARE(window->brwWebBrowser->url(), DataPage("page.html"));
    }

    void addressesThatCannotBeOpenedSettle_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("missing file") << DataFile("no-such-page.html");
        QTest::newRow("refused connection") << QStringLiteral("http://127.0.0.1:1/");
        QTest::newRow("unknown scheme") << QStringLiteral("nosuchscheme:thing");
        QTest::newRow("mail address") << QStringLiteral("mailto:someone@example.com");
        QTest::newRow("blank text") << QStringLiteral(" ");
    }
    // Each address has to reach the same resting state without help: the timer stops by itself,
    // the window is no longer busy and nothing is added to the list.
    void addressesThatCannotBeOpenedSettle() {
        QFETCH(QString, address);
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        TypeAndEnter(window, address);
        QTRY_VERIFY_WITH_TIMEOUT(!window->timTimer->isActive(), kLoadTimeout);
        QVERIFY(!window->isBusy());
        // Compared with the view's own title and not with a fixed text, since what the view shows
        // after a failed load differs from row to row.
        QCOMPARE(window->windowTitle(), window->brwWebBrowser->title());
        QCOMPARE(window->cboAddress->count(), 0);
    }

    void historyButtonsWalkBackAndForth() {
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        Click(window, QStringLiteral("Back"));  // empty history: ignored
        QTRY_VERIFY(!window->timTimer->isActive());
        QCOMPARE(window->windowTitle(), window->brwWebBrowser->title());
        QVERIFY(window->brwWebBrowser->url().isEmpty());

        TypeAndEnter(window, DataPage("page.html").toString());
        WaitForPage(window, kFirstTitle);
        TypeAndEnter(window, DataPage("page2.html").toString());
        WaitForPage(window, kSecondTitle);

        // The history at this point is page.html, page2.html, with the second one current. Back
        // leads to the first, Forward to the second again, and Refresh and the last Forward stay
        // there.
        const struct {
            const char* key;
            const QString& title;
            const char* page;
        } steps[] = {{"Back", kFirstTitle, "page.html"},
                     {"Forward", kSecondTitle, "page2.html"},
                     {"Refresh", kSecondTitle, "page2.html"},
                     {"Forward", kSecondTitle, "page2.html"}};  // nothing ahead: ignored
        for (const auto& step : steps) {
            Click(window, QLatin1String(step.key));
            // The timer starts on each of these commands, also on the Forward that has nowhere to
            // go. It then has to come to rest with the title of the page that is still shown.
            QVERIFY2(window->timTimer->isActive(), step.key);
            WaitForPage(window, step.title);
            QCOMPARE(window->brwWebBrowser->url(), DataPage(QLatin1String(step.page)));
        }
        QCOMPARE(window->cboAddress->count(), 0);
    }

    void stopLeavesTheTimerOff() {
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);

        // Stop while a page loads: the timer is off at once and stays off.
        TypeAndEnter(window, DataPage("page.html").toString());
        // Clicked straight after Enter, before the test waits for anything, so that the page is
        // still loading.
        Click(window, QStringLiteral("Stop"));
        QVERIFY(!window->timTimer->isActive());
        QCOMPARE(window->windowTitle(), window->brwWebBrowser->title());
        // The view may still report the end of the load after Stop has switched the timer off. The
        // test waits for that and then for 50 ms more, so a late report that restarted the timer
        // would be seen.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isBusy(), kLoadTimeout);
        QTest::qWait(50);
        QVERIFY(!window->timTimer->isActive());
        QCOMPARE(window->windowTitle(), window->brwWebBrowser->title());

        // Stop on a loaded page: the title is the page's name.
        TypeAndEnter(window, DataPage("page.html").toString());
        WaitForPage(window, kFirstTitle);
        Click(window, QStringLiteral("Stop"));
        QVERIFY(!window->timTimer->isActive());
        QCOMPARE(window->windowTitle(), kFirstTitle);
        QTest::qWait(50);
        QCOMPARE(window->windowTitle(), kFirstTitle);
    }

    void homeIsTheNewSitesPageOrBlank_data() {
        QTest::addColumn<bool>("newSites");
        QTest::newRow("newsites.htm in the working folder") << true;
        QTest::newRow("no newsites.htm") << false;
    }
    void homeIsTheNewSitesPageOrBlank() {
        QFETCH(bool, newSites);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString page = folder.filePath(QStringLiteral("newsites.htm"));
        if (newSites) {
            // As the page writers leave it: links relative to sites/, no head of its own.
            QVERIFY(
                WriteFile(page, "<title>New Sites</title><a href=\"103.htm\">Pizza - 103<br>\r\n"));
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sites")));
            QVERIFY(WriteFile(folder.filePath(QStringLiteral("sites/103.htm")),
                              "<html><head><title>Listing 103</title></head></html>\r\n"));
        }
        // The Home button looks in the working folder, so it has to be set before the click.
        // BrowserHomeUrl takes the folder as an argument and is checked on its own first.
        QVERIFY(QDir::setCurrent(folder.path()));
        const QUrl expected =
            newSites ? QUrl::fromLocalFile(page) : QUrl(QStringLiteral("about:blank"));
        QCOMPARE(porvik::BrowserHomeUrl(folder.path()), expected);

        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        Click(window, QStringLiteral("Home"));
        QVERIFY(window->timTimer->isActive());
        // The URL is awaited before the timer and the title, because a blank page has no title of
        // its own by which its arrival could be recognised.
        QTRY_COMPARE_WITH_TIMEOUT(window->brwWebBrowser->url(), expected, kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!window->timTimer->isActive(), kLoadTimeout);
        if (newSites) QTRY_COMPARE(window->windowTitle(), QStringLiteral("New Sites"));
        QTRY_COMPARE(window->windowTitle(), window->brwWebBrowser->title());
        if (!newSites) return;

        // Its links open the pages in sites/, as on the web server.
        const QUrl listing = QUrl::fromLocalFile(folder.filePath(QStringLiteral("sites/103.htm")));
        // Shared with the callback, which may come after a failed wait has left this function.
        const auto link = std::make_shared<QString>();
        // The test's own scripts run apart from the page's, which may run none.
        window->brwWebBrowser->page()->runJavaScript(
            QStringLiteral("document.links[0].href"), QWebEngineScript::ApplicationWorld,
            [link](const QVariant& value) { *link = value.toString(); });
        // The page lies in the folder itself, yet its link "103.htm" must resolve to
        // sites/103.htm. The engine gives the address percent-encoded, so the expected one is
        // written in the same form.
        QTRY_COMPARE_WITH_TIMEOUT(*link, listing.toString(QUrl::FullyEncoded), kLoadTimeout);
        window->brwWebBrowser->page()->runJavaScript(QStringLiteral("document.links[0].click()"),
                                                     QWebEngineScript::ApplicationWorld);
        WaitForPage(window, QStringLiteral("Listing 103"));
        QCOMPARE(window->brwWebBrowser->url(), listing);
        // The base has to end in "/": relative to ".../sites/" the link "103.htm" gives
        // ".../sites/103.htm", while relative to ".../sites" it would give ".../103.htm".
        QCOMPARE(porvik::BrowserHomeBase(folder.path()),
                 QUrl::fromLocalFile(folder.filePath(QStringLiteral("sites")) + "/"));
    }

    void searchOpensTheLocalSearchForm() {
        LocalPageServer server(
            "<html><head><title>Local search form</title></head><body>"
            "<form><input name=q></form></body></html>");
        // Has to come before the address is built, since the port is not known until the server
        // listens.
        QVERIFY(server.listen());
        const QUrl form(QStringLiteral("http://127.0.0.1:%1/search.html").arg(server.port()));
        // The serve file is the link between server and window: Search takes the address to open
        // from its first line.
        QVERIFY(WriteFile(porvik::ServeAddressFile(), form.toString().toLatin1() + "\n"));

        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        Click(window, QStringLiteral("Search"));
        WaitForPage(window, QStringLiteral("Local search form"));
        QCOMPARE(window->brwWebBrowser->url(), form);

        // Once the server is gone, Search opens nothing but a blank page.
        QVERIFY(QFile::remove(porvik::ServeAddressFile()));
        // The test server still listens, so the missing file alone turns Search to the blank page.
        // The address must therefore be looked up at each click and not kept from the first one.
        Click(window, QStringLiteral("Search"));
        QTRY_COMPARE_WITH_TIMEOUT(window->brwWebBrowser->url(), QUrl(QStringLiteral("about:blank")),
                                  kLoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!window->timTimer->isActive(), kLoadTimeout);
    }

    void serveAddressFileFollowsTheRuntimeFolder() {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QString name = QStringLiteral("/porvik-serve-%1").arg(geteuid());
        // Needs XDG_RUNTIME_DIR to be set and not empty when the test starts. For user id 1000 the
        // file is then "porvik-serve-1000" in that folder.
        QCOMPARE(porvik::ServeAddressFile(), QString::fromLocal8Bit(saved) + name);
        // An empty variable counts like a missing one: both lead to /tmp and not to a file in the
        // root folder.
        qputenv("XDG_RUNTIME_DIR", "");
        QCOMPARE(porvik::ServeAddressFile(), QStringLiteral("/tmp") + name);
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(porvik::ServeAddressFile(), QStringLiteral("/tmp") + name);
        // Put back because cleanup() and the later tests find the serve file through this
        // variable.
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    void onlyLocalSearchAddressesAreTaken_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("taken");
        QTest::newRow("127.0.0.1") << "http://127.0.0.1:8088/cgi-bin/search.html" << true;
        QTest::newRow("localhost") << "http://localhost:8088/search.html" << true;
        QTest::newRow("no path") << "http://127.0.0.1:8088" << true;
        QTest::newRow("query and fragment") << "http://127.0.0.1:8088/s?q=a+b#top" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("internet host") << "http://example.com:80/search.html" << false;
        QTest::newRow("https") << "https://127.0.0.1:8088/" << false;
        QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:8088/" << false;
        QTest::newRow("no port") << "http://127.0.0.1/search.html" << false;
        QTest::newRow("empty port") << "http://127.0.0.1:/search.html" << false;
        // Ports end at 65535, so 99999 cannot be one.
        QTest::newRow("port out of range") << "http://127.0.0.1:99999/" << false;
        // What stands before the "@" is user information, so the host here is evil.example
        // although the text begins like a local address.
        QTest::newRow("user part hides the host") << "http://127.0.0.1:80@evil.example/" << false;
        QTest::newRow("look-alike host") << "http://localhost.evil.example:80/" << false;
        QTest::newRow("leading blank") << " http://127.0.0.1:8088/" << false;
        QTest::newRow("blank inside") << "http://127.0.0.1:8088/a b" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void onlyLocalSearchAddressesAreTaken() {
        QFETCH(QString, line);
        QFETCH(bool, taken);
        const QUrl url = porvik::LocalSearchAddress(line);
        QCOMPARE(!url.isEmpty(), taken);
        // An accepted address has to come back exactly as it was written, with nothing added or
        // normalised.
        if (taken) QCOMPARE(url.toString(), line);
    }

    void searchAddressFromTheServeFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QString blank = QStringLiteral("about:blank");
        QTest::newRow("one line") << QByteArray("http://127.0.0.1:8088/s.html\n")
                                  << "http://127.0.0.1:8088/s.html";
        QTest::newRow("CR LF") << QByteArray("http://localhost:8088/s.html\r\n")
                               << "http://localhost:8088/s.html";
        QTest::newRow("no line end")
            << QByteArray("http://127.0.0.1:8088/s.html") << "http://127.0.0.1:8088/s.html";
        // The second address is acceptable in itself, so this row shows that reading stops at the
        // first line end.
        QTest::newRow("first line only")
            << QByteArray("http://127.0.0.1:8088/s.html\nhttp://127.0.0.1:9/x\n")
            << "http://127.0.0.1:8088/s.html";
        QTest::newRow("empty file") << QByteArray() << blank;
        // An empty first line is not skipped: the good address below it is not used and the result
        // is the blank page.
        QTest::newRow("empty first line") << QByteArray("\nhttp://127.0.0.1:8088/\n") << blank;
        QTest::newRow("internet address") << QByteArray("http://example.com/search\n") << blank;
    }
    void searchAddressFromTheServeFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString file = porvik::ServeAddressFile();
        QVERIFY(WriteFile(file, content));
        QCOMPARE(porvik::BrowserSearchUrl(file).toString(), expected);
        // The same call is repeated without the file, because a missing file has to give the blank
        // page just as unusable content does.
        QVERIFY(QFile::remove(file));
        QCOMPARE(porvik::BrowserSearchUrl(file).toString(), QStringLiteral("about:blank"));
    }

    void searchAddressOfAnotherUserIsRefused() {
        if (geteuid() != 0) QSKIP("giving a file to another user needs root");
        const QString file = porvik::ServeAddressFile();
        QVERIFY(WriteFile(file, "http://127.0.0.1:8088/s.html\n"));
        // The content is a line that is accepted when the file belongs to the user running the
        // test, so the blank page can come only from the changed owner.
        QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        QCOMPARE(porvik::BrowserSearchUrl(file).toString(), QStringLiteral("about:blank"));
    }

    // Widths are the inner width less 100, and the page height is the inner height less 1095 and
    // 100: 5130 - 1195 = 3935. A result of 0 is taken, but a negative one leaves the previous
    // value, so width 99 keeps 3795 and 6000. Width and height are decided apart from each other.
    void resizeArithmetic_data() {
        QTest::addColumn<int>("innerWidth");
        QTest::addColumn<int>("innerHeight");
        QTest::addColumn<BrowserSizes>("expected");
        // Previous sizes: the design ones. The address strip ends at 1095 (420 + 675).
        QTest::newRow("design window") << 6540 << 5130 << BrowserSizes{6440, 6440, 3935};
        QTest::newRow("larger") << 12000 << 9000 << BrowserSizes{11900, 11900, 7805};
        QTest::newRow("width exactly 100") << 100 << 5130 << BrowserSizes{0, 0, 3935};
        QTest::newRow("narrower than 100") << 99 << 5130 << BrowserSizes{3795, 6000, 3935};
        QTest::newRow("height exactly strip + 100") << 6540 << 1195 << BrowserSizes{6440, 6440, 0};
        QTest::newRow("lower than the strip") << 6540 << 600 << BrowserSizes{6440, 6440, 3720};
        QTest::newRow("minimised to nothing") << 0 << 0 << BrowserSizes{3795, 6000, 3720};
    }
    void resizeArithmetic() {
        QFETCH(int, innerWidth);
        QFETCH(int, innerHeight);
        QFETCH(BrowserSizes, expected);
        // The three previous sizes all differ, so a result that kept the wrong one would be
        // noticed.
        const BrowserSizes design{3795, 6000, 3720};
        const BrowserSizes sizes = porvik::ResizeBrowser(design, innerWidth, innerHeight, 1095);
        QCOMPARE(sizes.cboAddressWidth, expected.cboAddressWidth);
        QCOMPARE(sizes.browserWidth, expected.browserWidth);
        QCOMPARE(sizes.browserHeight, expected.browserHeight);
    }

    // One pixel is 15 twips and the result is rounded to the nearest pixel, alike on both sides of
    // zero: 7 / 15 = 0.47 gives 0, 8 / 15 = 0.53 gives 1 and -8 gives -1.
    void twipsToPixels() {
        const struct {
            int twips, pixels;
        } cases[] = {{0, 0},     {7, 0},     {8, 1},      {15, 1},     {50, 3}, {330, 22},
                     {1095, 73}, {1320, 88}, {6540, 436}, {5130, 342}, {-7, 0}, {-8, -1}};
        for (const auto& c : cases) QCOMPARE(PixelsFromTwips(c.twips), c.pixels);
        QCOMPARE(porvik::TwipsFromPixels(436), 6540);
    }

    void loadedWindowHasTheDesignLayout() {
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        // The expected sizes are worked out from the window's actual size, so the test does not
        // depend on the window having exactly its design size.
        const int width = porvik::TwipsFromPixels(window->width());
        const int height = porvik::TwipsFromPixels(window->height());
        QCOMPARE(window->twips(window->tbToolBar), (TwipsRect{0, 0, width, 420}));
        QCOMPARE(window->twips(window->picAddress), (TwipsRect{0, 420, width, 675}));
        QCOMPARE(window->twips(window->lblAddress), (TwipsRect{45, 60, 3075, 255}));
        const TwipsRect box = window->twips(window->cboAddress);
        QCOMPARE(box.left, 50);
        QCOMPARE(box.top, 330);
        QCOMPARE(box.width, width - 100);
        // The page's top is at 1320, while its height is reckoned from the end of the address
        // strip at 1095 (420 + 675). Keep the two numbers apart when changing the layout.
        QCOMPARE(window->twips(window->brwWebBrowser),
                 (TwipsRect{0, 1320, width - 100, height - 1095 - 100}));
        // On the screen, at 15 twips per pixel.
        QCOMPARE(window->cboAddress->geometry().topLeft(), QPoint(3, 22));
        QCOMPARE(window->picAddress->geometry(), QRect(0, 28, window->width(), 45));
        QCOMPARE(window->brwWebBrowser->geometry(),
                 QRect(0, 88, PixelsFromTwips(width - 100), PixelsFromTwips(height - 1195)));
    }

    // 600 x 300 pixels are 9000 x 4500 twips, which gives 8900 and 4500 - 1195 = 3305. A width of
    // 6 pixels is 90 twips, less than 100, so 7400 stays; a height of 60 pixels is 900 twips, less
    // than 1195, so 4805 stays.
    void resizingTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<BrowserSizes>("expected");
        // From 500 x 400 pixels (7500 x 6000 twips): box and page 7400 wide, page 4805 high.
        QTest::newRow("larger") << QSize(600, 300) << BrowserSizes{8900, 8900, 3305};
        QTest::newRow("narrower than 100 twips") << QSize(6, 400) << BrowserSizes{7400, 7400, 4805};
        QTest::newRow("lower than the strip") << QSize(500, 60) << BrowserSizes{7400, 7400, 4805};
        QTest::newRow("tiny") << QSize(1, 1) << BrowserSizes{7400, 7400, 4805};
    }
    void resizingTheWindow() {
        QFETCH(QSize, size);
        QFETCH(BrowserSizes, expected);
        frmBrowser* window = OpenBrowser();
        QVERIFY(window);
        // The sizes that are kept are those of the last resize that fitted, so each row first
        // brings the window to the same known size.
        window->resize(500, 400);
        // The window system may apply a new size with a delay. Without this wait the second resize
        // could overtake the first and the kept values would be different.
        QTRY_COMPARE(window->size(), QSize(500, 400));
        QCOMPARE(window->twips(window->cboAddress).width, 7400);
        window->resize(size);
        QTRY_COMPARE(window->size(), size);

        const TwipsRect box = window->twips(window->cboAddress);
        const TwipsRect page = window->twips(window->brwWebBrowser);
        QCOMPARE((BrowserSizes{box.width, page.width, page.height}), expected);
        // The controls on the screen get the rounded pixels while the window keeps the exact
        // twips: 8900 twips are shown as 593 pixels.
        QCOMPARE(window->cboAddress->width(), PixelsFromTwips(expected.cboAddressWidth));
        QCOMPARE(window->brwWebBrowser->size(), QSize(PixelsFromTwips(expected.browserWidth),
                                                      PixelsFromTwips(expected.browserHeight)));
        QCOMPARE(box.left, 50);
        QCOMPARE(page.left, 0);
        QCOMPARE(page.top, 1320);
    }
};

// The test class is declared in a .cpp file, so the moc output included below is what supplies its
// meta-object code. Without that include the program would not link.
int main(int argc, char** argv) {
    return test::RunBrowserTest<tst_frmBrowser>(argc, argv, false);
}

#include "tst_frmBrowser.moc"
