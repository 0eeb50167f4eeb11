// The command-line tests' reading of a command: `porvik` and the words, through the real parser.
#pragma once

#include <string>
#include <vector>

#include "cli/BatchCommands.h"

namespace porvik::test {

/// `porvik` and `words`, as ParseCommandLine reads them.
inline CommandLine Parse(std::vector<std::string> words) {
    words.insert(words.begin(), "porvik");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
}

}  // namespace porvik::test
