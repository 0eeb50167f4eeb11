// Module1: the start-up: lends the command line the login check, set-password and the
// hand-over to the desktop module for the windows.
#include "shell/Module1.h"

#include <dlfcn.h>

#include <exception>
#include <filesystem>
#include <iostream>

#include "cli/CommandLineMain.h"
#include "shell/Desktop.h"
#include "shell/LoginPassword.h"

namespace porvik {

namespace {

/// Loads the desktop module from the executable's own folder (never from a search path) and
/// runs it.
int RunWindows(int argc, char** argv, const std::filesystem::path& database) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "porvik: cannot find the program's own folder: " << ec.message() << "\n";
        return 1;
    }
    const std::filesystem::path module = self.parent_path() / kDesktopModuleFile;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "porvik: cannot load the windows (" << dlerror() << ")\n";
        return 1;
    }
    auto entry = reinterpret_cast<DesktopEntry>(dlsym(handle, kDesktopEntryName));
    if (!entry) {
        std::cerr << "porvik: " << module.string() << " has no entry " << kDesktopEntryName
                  << "\n";
        return 1;
    }
    // The module stays loaded until the process ends: Qt's exit handlers live in it.
    return entry(argc, argv, database.c_str());
}

}  // namespace

int Module1Main(int argc, char** argv) {
    StartUpHooks hooks;
    hooks.login = [] {
        try {
            return BatchLogin(std::cin, std::cerr);
        } catch (const std::exception& e) {
            std::cerr << "porvik: " << e.what() << "\n";
            return false;
        }
    };
    hooks.setPassword = [] { return SetPasswordCommand(std::cin, std::cerr); };
    hooks.openWindows = RunWindows;
    return RunCommandLine(argc, argv, hooks);
}

}  // namespace porvik
