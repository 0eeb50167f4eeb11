// Entry point of the desktop module: the Qt application, the start-up routine and the event loop.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/Desktop.h"
#include "app/EditorWindow.h"
#include "app/StartUp.h"
#include "windows/AppInfo.h"

namespace {

/// One message Qt gave while it connected to the display, held back with its origin.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

void ReplayHeldMessages() {
    for (const HeldMessage& m : heldMessages) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                         m.category.constData());
        previousHandler(m.type, context, m.text);
    }
    heldMessages.clear();
}

/// While the application connects to its display: a display that cannot be reached ends the
/// program with the one line of kNoDisplayMessage instead of Qt's abort and its details; any
/// other message is held and given on once the connection stands.
void ConnectingMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "%s\n", porvik::kNoDisplayMessage);
        std::fflush(stderr);
        std::_Exit(porvik::kNoDisplayExitCode);
    }
    heldMessages.push_back(
        {type, context.file, context.function, context.category, context.line, text});
    if (type == QtFatalMsg) ReplayHeldMessages();  // Qt ends the program after this call
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int porvik_desktop_main(int argc, char** argv,
                                                                          const char* database) {
    using namespace porvik;
    static_assert(std::is_same_v<decltype(&porvik_desktop_main), DesktopEntry>);

    // The browser component refuses to run as root with its sandbox on. Users are not root, so
    // only then is it turned off, and never against an explicit setting.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // wanted by the browser window
    // The browser component describes its graphics set-up at start; users need not see it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    int qtArgc = argc;
    previousHandler = qInstallMessageHandler(ConnectingMessage);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(previousHandler);
    ReplayHeldMessages();
    QApplication::setWindowIcon(QIcon(AppPicture(64, 64)));

    const std::filesystem::path databasePath(database ? database : "");
    QPointer<QWidget> editor = Main([&] { return OpenEditorWindow(databasePath); });
    if (!editor) return 0;  // the login was cancelled: nothing else was opened
    // The program ends when no window is open any more, or at once by the editor's Exit.
    const int code = QApplication::exec();
    delete editor.data();
    return code;
}
