// The start-up routine of Module1: login dialog, splash window, then the editor window.
#pragma once

#include <QWidget>
#include <functional>

namespace porvik {

/// The steps of the start-up, in their order.
enum class StartUpStep {
    Login,   ///< the login dialog is about to be shown modally
    Splash,  ///< the splash window is shown and fully drawn
    Editor,  ///< the editor window is shown
};

/// Told of each step with the step's window. Each step is also logged as an info message of the
/// category "porvik.startup" ("start-up: login", "start-up: splash", "start-up: editor"), off
/// unless enabled, e.g. QT_LOGGING_RULES="porvik.startup.info=true".
using StartUpObserver = std::function<void(StartUpStep, QWidget*)>;

/// Module1's entry routine: shows frmLogin modally; when its OK is False returns nullptr before
/// any other window exists. Otherwise unloads it, shows frmSplash, makes it repaint fully and
/// unloads it, then shows the window `makeEditor` makes and returns it. The caller runs the
/// event loop and owns the editor window.
QWidget* Main(const std::function<QWidget*()>& makeEditor, const StartUpObserver& observe = {});

}  // namespace porvik
