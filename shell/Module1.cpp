// Module1: start-up of porvik. Until the windows exist, a bare start prints the usage.
#include "shell/Module1.h"

#include <iostream>

#include "tools/BatchCommands.h"

namespace porvik {

int Module1Main(int argc, char** argv) {
    CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        std::cerr << "porvik: " << line.error << "\n\n" << UsageText();
        return 2;
    }
    if (line.help || line.command.empty()) {
        std::cout << UsageText();
        return 0;
    }
    return RunBatchCommand(line, std::cerr);
}

}  // namespace porvik
