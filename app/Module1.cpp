// Module1: the start-up: lends the command line the login check, set-password and the
// hand-over to the desktop module for the windows.
#include "app/Module1.h"

#include <dlfcn.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/Desktop.h"
#include "cli/CommandLineMain.h"
#include "files/ShownText.h"
#include "login/LoginPassword.h"

namespace porvik {

namespace {

/// True when the environment names a display for the windows, or a Qt platform of its own
/// (which may need none, as offscreen); whether it can be reached, the module finds out.
bool DisplayNamed() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

/// Loads the desktop module found relative to the executable's real path (never through a search
/// path or the current folder) and runs it.
int RunWindows(int argc, char** argv, const std::filesystem::path& database) {
    if (!DisplayNamed()) {
        std::cerr << kNoDisplayMessage << "\n";
        return kNoDisplayExitCode;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::cerr << "porvik: cannot find the program's own folder: " << ec.message() << "\n";
        return 1;
    }
    // Beside the program in the build folder; in the library folder when installed.
    const std::filesystem::path folder = self.parent_path();
    std::filesystem::path module = folder / kDesktopModuleFile;
    if (!std::filesystem::exists(module, ec))
        module = (folder / PORVIK_MODULE_FROM_BINDIR / kDesktopModuleFile).lexically_normal();
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::cerr << "porvik: cannot load the windows (" << dlerror() << ")\n";
        return 1;
    }
    auto entry = reinterpret_cast<DesktopEntry>(dlsym(handle, kDesktopEntryName));
    if (!entry) {
        std::cerr << "porvik: " << module.string() << " has no entry " << kDesktopEntryName << "\n";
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
            std::cerr << "porvik: " << ShownKeepingLines(e.what()) << "\n";
            return false;
        }
    };
    hooks.setPassword = [] { return SetPasswordCommand(std::cin, std::cerr); };
    hooks.openWindows = RunWindows;
    return RunCommandLine(argc, argv, hooks);
}

}  // namespace porvik
