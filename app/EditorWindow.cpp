// Opens the editor window and connects its About and Browser commands.
#include "app/EditorWindow.h"

#include "browser/frmBrowser.h"
#include "directory/DirectoryCursor.h"
#include "editor/frmPorvik.h"
#include "windows/frmAbout.h"

namespace porvik {

QWidget* OpenEditorWindow(const std::filesystem::path& database) {
    auto* editor =
        new frmPorvik(database.empty() ? DirectoryCursor::DefaultDatabasePath() : database);
    QObject::connect(editor, &frmPorvik::aboutRequested, editor,
                     [editor] { frmAbout::ShowShared(editor); });
    QObject::connect(editor, &frmPorvik::browserRequested, editor,
                     [] { frmBrowser::ShowShared(); });
    return editor;
}

}  // namespace porvik
