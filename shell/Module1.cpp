// Module1: the command line, the batch commands behind the login password, set-password, and
// the desktop start-up with its event loop.
#include "shell/Module1.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QPointer>
#include <exception>
#include <iostream>

#include "shell/AppInfo.h"
#include "shell/LoginPassword.h"
#include "shell/StartUp.h"
#include "tools/BatchCommands.h"

namespace porvik {

namespace {

int RunWindows(int argc, char** argv, const std::filesystem::path& database,
               const EditorOpener& openEditor) {
    // The browser component refuses to run as root with its sandbox on. Users are not root, so
    // only then is it turned off, and never against an explicit setting.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // wanted by the browser window
    // The browser component describes its graphics set-up at start; users need not see it.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    int qtArgc = argc;
    QApplication app(qtArgc, argv);
    QApplication::setWindowIcon(QIcon(AppPicture(64, 64)));

    QPointer<QWidget> editor = Main([&] { return openEditor(database); });
    if (!editor) return 0;  // the login was cancelled: nothing else was opened
    // The program ends when no window is open any more, or at once by the editor's Exit.
    const int code = QApplication::exec();
    delete editor.data();
    return code;
}

}  // namespace

int Module1Main(int argc, char** argv, const EditorOpener& openEditor) {
    CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::cerr << "porvik: " << line.error << "\n\n" << UsageText();
        return 2;
    }
    if (line.help) {
        std::cout << UsageText();
        return 0;
    }
    if (line.command == "set-password") return SetPasswordCommand(std::cin, std::cerr);
    if (IsBatchCommand(line.command)) {
        auto login = [] {
            try {
                return BatchLogin(std::cin, std::cerr);
            } catch (const std::exception& e) {
                std::cerr << "porvik: " << e.what() << "\n";
                return false;
            }
        };
        return RunBatchCommand(line, std::cerr, login);
    }
    if (!line.command.empty()) {
        std::cerr << "porvik: unknown command " << line.command << "\n\n" << UsageText();
        return 2;
    }
    return RunWindows(argc, argv, line.database, openEditor);
}

}  // namespace porvik
