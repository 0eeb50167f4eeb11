// Tests of the editor window as the start-up opens it: the real frmPorvik over a fresh database,
// with its About command showing the one About dialog centred on it.
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/EditorWindow.h"
#include "editor/frmPorvik.h"
#include "windows/frmAbout.h"

using namespace porvik;

class tst_EditorWindow : public QObject {
    Q_OBJECT

  private slots:
    void aboutCommandShowsOneAboutDialog();
};

void tst_EditorWindow::aboutCommandShowsOneAboutDialog() {
    QTemporaryDir folder;
    std::unique_ptr<QWidget> window(
        OpenEditorWindow(std::filesystem::path(folder.path().toStdString()) / "porvik.db"));
    auto* editor = qobject_cast<frmPorvik*>(window.get());
    QVERIFY(editor);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));

    emit editor->aboutRequested();
    emit editor->aboutRequested();
    QList<frmAbout*> abouts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<frmAbout*>(w); a && a->isVisible()) abouts << a;
    QCOMPARE(abouts.size(), 1);
    QPointer<frmAbout> about = abouts.first();
    QVERIFY(!about->isModal());
    QVERIFY((about->geometry().center() - editor->geometry().center()).manhattanLength() <= 4);
    about->close();
    QTRY_VERIFY(!about);
}

QTEST_MAIN(tst_EditorWindow)
#include "tst_EditorWindow.moc"
