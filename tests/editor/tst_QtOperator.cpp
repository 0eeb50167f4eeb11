// Tests of the editor window's Operator: captions and progress in the title, where the window
// gets to draw it during a long command, and messages that show a file's control characters.
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "editor/QtOperator.h"

using porvik::QtOperator;

class TestQtOperator : public QObject {
    Q_OBJECT

  private slots:
    void progressShowsThePassAndLetsTheTitleBeDrawn() {
        QWidget window;
        QtOperator op(&window);
        bool ran = false;
        QMetaObject::invokeMethod(
            &window, [&] { ran = true; }, Qt::QueuedConnection);
        op.ReportProgress(7, 0);
        QCOMPARE(window.windowTitle(), QStringLiteral("Working on  7"));
        QVERIFY(ran);  // events other than the operator's input were handled
        op.ReportProgress(12, 40);
        QCOMPARE(window.windowTitle(), QStringLiteral("Working on  12"));
    }

    void captionOnlySetsTheTitle() {
        QWidget window;
        QtOperator op(&window);
        bool ran = false;
        QMetaObject::invokeMethod(
            &window, [&] { ran = true; }, Qt::QueuedConnection);
        op.SetCaption("SearchPorvik");
        QCOMPARE(window.windowTitle(), QStringLiteral("SearchPorvik"));
        QVERIFY(!ran);
        QCoreApplication::processEvents();
        QVERIFY(ran);
    }

    // The end of a command puts back the title a progress caption replaced, but never undoes
    // a caption the command set after its passes.
    void endOfProgressPutsBackTheTitleUnlessACaptionFollowed_data() {
        QTest::addColumn<bool>("captionAfterPasses");
        QTest::addColumn<QString>("title");
        QTest::newRow("passes only") << false << "porvik";
        QTest::newRow("caption after") << true << "SearchPorvik";
    }
    void endOfProgressPutsBackTheTitleUnlessACaptionFollowed() {
        QFETCH(bool, captionAfterPasses);
        QFETCH(QString, title);
        QWidget window;
        window.setWindowTitle(QStringLiteral("porvik"));
        QtOperator op(&window);
        op.ReportProgress(1, 2);
        op.ReportProgress(2, 2);
        if (captionAfterPasses) op.SetCaption(porvik::kWalkEndCaption);
        op.EndProgress();
        QCOMPARE(window.windowTitle(), title);
        window.setWindowTitle(QStringLiteral("other"));
        op.EndProgress();  // nothing shown since: the title stays
        QCOMPARE(window.windowTitle(), QStringLiteral("other"));
    }

    void messageShowsControlCharactersVisibly() {
        QWidget window;
        QtOperator op(&window);
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->text();
            box->accept();
        });
        op.ShowMessage("Imported 1\nMapping: NAME <- Co\x1B]0;owned\x07");
        QCOMPARE(shown, QStringLiteral("Imported 1\nMapping: NAME <- Co\\e]0;owned\\x07"));
    }

    void withoutItsWindowNothingHappens() {
        auto* window = new QWidget;
        QtOperator op(window);
        delete window;
        op.SetCaption("SearchPorvik");
        op.ReportProgress(1, 0);
        op.EndProgress();
    }
};

QTEST_MAIN(TestQtOperator)
#include "tst_QtOperator.moc"
