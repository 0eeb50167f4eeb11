// Shared by the tests in a real browser engine: running porvik, the preview server
// (scripts/serve) on a free port, a script's value in a page, a grab that shows something, and
// for the browser window's tests writing a file, opening the window, waiting for its page and
// clicking its toolbar, and the tests' main().
#pragma once

#include <unistd.h>

#include <memory>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

#include "browser/frmBrowser.h"

namespace test {

inline constexpr int kLoadTimeout = 20000;

/// Runs `program` with `arguments` in `folder` to its end; its exit code, -1 when it crashed.
inline int RunProgram(const QString& program, const QStringList& arguments, const QString& folder,
                      const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted()) return -1;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

/// The value of `script` in `page`, waiting for it up to the load timeout. The answer lives
/// beside the callback, so that one arriving after the wait gave up writes nowhere stale.
inline QVariant Evaluate(QWebEnginePage* page, const QString& script) {
    struct Answer {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!answer->done && waited.elapsed() < kLoadTimeout) QTest::qWait(10);
    return answer->value;
}

/// More than one colour among a sample of the picture's pixels (a grab too early is blank).
inline bool NotBlank(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first) return true;
        }
    }
    return false;
}

#if defined(SERVE_SCRIPT) && defined(DRANOVEXS_PROGRAM)  // the tests of the served site
/// Starts scripts/serve on a free port serving `site` through `server`; true when it answers,
/// with `root` its address. SERVE_SCRIPT and DRANOVEXS_PROGRAM name the script and the program.
inline bool StartPreview(QProcess& server, const QString& site, QUrl& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRANOVEXS"), QStringLiteral(DRANOVEXS_PROGRAM));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::SeparateChannels);
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;  // a port nothing listens on just now
        if (!probe.listen(QHostAddress::LocalHost)) return false;
        const quint16 port = probe.serverPort();
        probe.close();
        // setpriv: the preview stops (and takes its server along) if the test dies.
        server.start(
            QStringLiteral("setpriv"),
            {QStringLiteral("--pdeathsig"), QStringLiteral("TERM"), QStringLiteral("bash"),
             QStringLiteral(SERVE_SCRIPT), QStringLiteral("--port"), QString::number(port), site});
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (server.state() != QProcess::NotRunning && !out.contains("Serving ") &&
               waited.elapsed() < 30000) {
            server.waitForReadyRead(100);
            out += server.readAllStandardOutput();
        }
        if (out.contains("Serving ")) {
            root = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
            return true;
        }
        server.waitForFinished(5000);
        qWarning("scripts/serve did not start (exit %d): %s", server.exitCode(),
                 server.readAllStandardError().constData());
        if (server.exitCode() != 3) return false;  // 3: the port was taken meanwhile
    }
    return false;
}

/// Stops a preview started by StartPreview; the script stops its server and removes its files.
inline void StopPreview(QProcess& server) {
    if (server.state() == QProcess::NotRunning) return;
    server.terminate();
    if (!server.waitForFinished(10000)) server.kill();
}
#endif

/// Writes `bytes` to `path` (replacing it).
inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

/// The shared browser window, loaded and shown (nullptr when it never appears).
inline porvik::frmBrowser* OpenBrowser() {
    porvik::frmBrowser* window = porvik::frmBrowser::ShowShared();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

/// Waits until the window's title shows `title` and its timer has stopped.
inline void WaitForPage(porvik::frmBrowser* window, const QString& title) {
    QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), title, kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!window->timTimer->isActive(), kLoadTimeout);
}

/// Clicks the toolbar button with `key` as the operator does.
inline void Click(porvik::frmBrowser* window, const QString& key) {
    for (QAction* button : window->tbToolBar->actions()) {
        if (button->data().toString() == key) {
            QTest::mouseClick(window->tbToolBar->widgetForAction(button), Qt::LeftButton);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no toolbar button ") + key));
}

/// What the main() of every test in a real browser engine does: the page component refuses to
/// run as root with its sandbox on (users are not root), and the test gets a private runtime
/// folder (scripts/serve writes the form's address there) and, with `privateSettings`, a
/// settings folder of its own (no login password for the batch commands).
template <class Test>
int RunBrowserTest(int argc, char** argv, bool privateSettings) {
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir runtime;
    if (!runtime.isValid()) return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    if (privateSettings)
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")));
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace test
