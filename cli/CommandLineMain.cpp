// The porvik command line: reads the arguments once and sends them to help, a batch command,
// set-password or the windows.
#include "cli/CommandLineMain.h"

#include <iostream>

#include "cli/BatchCommands.h"
#include "files/ShownText.h"

namespace porvik {

int RunCommandLine(int argc, char** argv, const StartUpHooks& hooks) {
    CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        // The words may come from file names: their control characters are shown, not acted on.
        std::cerr << "porvik: " << ShownWithControls(line.error) << "\n" << kHelpPointer;
        return 2;
    }
    if (line.help) {
        std::cout << UsageText();
        return 0;
    }
    if (line.version) {
        std::cout << "porvik " PORVIK_VERSION "\n";
        return 0;
    }
    if (line.command == "set-password") return hooks.setPassword();
    if (!line.command.empty()) return RunBatchCommand(line, std::cerr, hooks.login);
    return hooks.openWindows(argc, argv, line.database);
}

}  // namespace porvik
