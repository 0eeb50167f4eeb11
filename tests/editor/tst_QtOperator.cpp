// Tests of the editor window's Operator: captions and progress in the title, and where the
// window gets to draw it during a long command.
#include <QMetaObject>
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

    void withoutItsWindowNothingHappens() {
        auto* window = new QWidget;
        QtOperator op(window);
        delete window;
        op.SetCaption("SearchPorvik");
        op.ReportProgress(1, 0);
    }
};

QTEST_MAIN(TestQtOperator)
#include "tst_QtOperator.moc"
