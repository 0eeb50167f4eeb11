// Tests of the splash and About windows: texts, places, fonts, one About at a time, the end of
// the program with its last window.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "windows/AppInfo.h"
#include "windows/frmAbout.h"
#include "windows/frmSplash.h"

using namespace porvik;

// Builds the real splash and About windows and compares their texts, places and fonts with fixed
// expected values. The first slots read a window that is constructed but not shown; the later ones
// open the dialog through ShowShared and drive it with clicks, keys and timers. That dialog is
// shared between calls, so a slot that opens one also closes it, and a QPointer tells when it has
// been deleted. The slot ending in _data supplies the rows for the slot of the same name.
class tst_SplashAbout : public QObject {
    Q_OBJECT

  private slots:
    void versionTextAndTitle();
    void splashWindow();
    void splashLabelsTakeTheWindowFont();
    void aboutWindow();
    void aboutIsOneAtATimeAndUnloadsOnClose_data();
    void aboutIsOneAtATimeAndUnloadsOnClose();
    void programEndsWhenTheLastWindowCloses();
};

void tst_SplashAbout::versionTextAndTitle() {
    QCOMPARE(VersionText(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(AppTitle(), QStringLiteral("Porvik"));
}

void tst_SplashAbout::splashWindow() {
    frmSplash splash;
    QCOMPARE(splash.windowTitle(), QString());          // 1049 has no entry
    QCOMPARE(splash.fraMainFrame->title(), QString());  // nor has 1050
    QCOMPARE(splash.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(splash.lblProductName->text(), QStringLiteral("Porvik"));
    QCOMPARE(splash.lblLicenseTo->text(), QStringLiteral("LicenseTo"));
    QCOMPARE(splash.lblCompanyProduct->text(), QStringLiteral("CompanyProduct"));
    QCOMPARE(splash.lblPlatform->text(), QStringLiteral("Platform"));
    QCOMPARE(splash.lblCopyright->text(), QStringLiteral("Copyright"));
    QCOMPARE(splash.lblCompany->text(), QStringLiteral("Company"));
    QCOMPARE(splash.lblWarning->text(), QStringLiteral("Warning"));
    QCOMPARE(splash.size(), QSize(497, 314));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    // Design places (twips / 15) inside the frame.
    QCOMPARE(splash.picLogo->geometry(), QRect(34, 57, 121, 159));
    // Label positions count from the frame's corner, not the window's, because the labels are the
    // frame's children.
    QCOMPARE(splash.lblLicenseTo->pos(), QPoint(18, 20));
    QCOMPARE(splash.lblLicenseTo->width(), 457);
    QCOMPARE(splash.lblCopyright->geometry().topLeft(), QPoint(314, 208));
    QCOMPARE(splash.lblWarning->pos(), QPoint(20, 248));
    QVERIFY(splash.lblLicenseTo->alignment() & Qt::AlignRight);
    // Labels that size to their text fit the new text.
    QCOMPARE(splash.lblProductName->pos(), QPoint(178, 80));
    // Holds only if the label was resized after its final text was set; a size left from the
    // design text would differ from the hint.
    QCOMPARE(splash.lblProductName->size(), splash.lblProductName->sizeHint());
    // Right-aligned ones keep their right edge, inside the frame.
    QCOMPARE(splash.lblVersion->size(), splash.lblVersion->sizeHint());
    // QRect::right() is left + width - 1, so a design left of 408 and width of 59 give 466. The
    // platform label below comes to the same edge: 382 + 85 - 1 = 466.
    QCOMPARE(splash.lblVersion->geometry().right(), 408 + 59 - 1);
    QCOMPARE(splash.lblPlatform->geometry().right(), 382 + 85 - 1);
    QVERIFY(splash.fraMainFrame->rect().contains(splash.lblVersion->geometry()));
    QVERIFY(!splash.picLogo->picture().isNull());
}

void tst_SplashAbout::splashLabelsTakeTheWindowFont() {
    frmSplash splash;
    const QFont window = splash.font();
    // findChildren searches the whole tree, so labels inside the frame are covered too.
    for (QLabel* label : splash.findChildren<QLabel*>()) {
        QCOMPARE(label->font().family(), window.family());
        QCOMPARE(label->font().pointSizeF(), window.pointSizeF());
        QCOMPARE(label->font().bold(), window.bold());
    }
}

void tst_SplashAbout::aboutWindow() {
    frmAbout dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Porvik"));
    QCOMPARE(dialog.lblTitle->text(), QStringLiteral("Porvik"));
    QCOMPARE(dialog.lblVersion->text(), QStringLiteral("Version 1.0.0"));
    QCOMPARE(dialog.about->text(), QStringLiteral("App Description"));
    QCOMPARE(dialog.lblDisclaimer->text(), QStringLiteral("Warning: ..."));
    QCOMPARE(dialog.cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.cmdSysInfo->text(), QStringLiteral("&System Info..."));
    QVERIFY(dialog.cmdOK->isDefault());
    QCOMPARE(dialog.size(), QSize(377, 242));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.lblTitle->geometry(), QRect(70, 16, 259, 32));
    QCOMPARE(dialog.cmdSysInfo->geometry(), QRect(284, 205, 83, 23));
    QCOMPARE(dialog.Line1_1->color(), QColor(0x80, 0x80, 0x80));
    QCOMPARE(dialog.Line1_0->geometry(), QRect(16, 163, 347, 2));
    for (QWidget* control : dialog.findChildren<QWidget*>())
        QCOMPARE(control->font().family(), dialog.font().family());
}

void tst_SplashAbout::aboutIsOneAtATimeAndUnloadsOnClose_data() {
    QTest::addColumn<int>("how");  // 0 OK, 1 Esc, 2 the close control
    QTest::newRow("OK") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close") << 2;
}

void tst_SplashAbout::aboutIsOneAtATimeAndUnloadsOnClose() {
    QFETCH(int, how);
    QWidget owner;
    owner.setGeometry(200, 150, 600, 500);
    owner.show();
    // The QPointer turns null when the dialog is deleted, which is how the test sees the unload
    // below.
    QPointer<frmAbout> first = frmAbout::ShowShared(&owner);
    QVERIFY(first && first->isVisible());
    QVERIFY(!first->isModal());
    // Centred on the owner (give or take the window frame).
    QVERIFY((first->geometry().center() - owner.geometry().center()).manhattanLength() <= 4);
    // Marks this instance: if the dialog were merely hidden and shown again, the changed text
    // would still be there in the second one.
    first->lblVersion->setText(QStringLiteral("changed"));
    QCOMPARE(frmAbout::ShowShared(&owner), first.data());  // brought to the front, not a second

    first->activateWindow();
    // The Esc row sends its key to the dialog, so the dialog is made the active window first.
    QVERIFY(QTest::qWaitForWindowActive(first));
    if (how == 0) first->cmdOK->click();
    if (how == 1) QTest::keyClick(first, Qt::Key_Escape);
    if (how == 2) first->close();
    // Deletion may come from a later pass of the event loop, so this keeps processing events until
    // the pointer is null or the wait runs out.
    QTRY_VERIFY(!first);  // unloaded

    QPointer<frmAbout> second = frmAbout::ShowShared(&owner);
    QCOMPARE(second->lblVersion->text(), QStringLiteral("Version 1.0.0"));  // loaded again
    second->close();
    // Waits for the unload so that the next row starts without a shared dialog left over.
    QTRY_VERIFY(!second);
}

void tst_SplashAbout::programEndsWhenTheLastWindowCloses() {
    // The About dialog is a window of its own: closing its owner (the editor) leaves the
    // program running until the dialog is closed as well.
    auto* owner = new QWidget;
    // The close deletes the owner, which is why it is created with new; an object on the stack
    // would be destroyed a second time at the end of the slot.
    owner->setAttribute(Qt::WA_DeleteOnClose);
    owner->show();
    QPointer<frmAbout> about = frmAbout::ShowShared(owner);
    bool openAfterOwnerClosed = false;
    QTimer::singleShot(20, owner, [owner] { owner->close(); });
    // The dialog is the timer's context: if it were deleted together with its owner, this function
    // would not run and the flag would stay false. The captures by reference hold because exec()
    // below runs within this slot.
    QTimer::singleShot(200, about, [&] {
        openAfterOwnerClosed = about && about->isVisible();
        about->close();
    });
    QTimer safety;
    safety.setSingleShot(true);
    // Ends a loop that would otherwise run on for ever; the code 7 makes the comparison with 0
    // fail after five seconds.
    connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    safety.start(5000);
    QCOMPARE(QApplication::exec(), 0);
    // An exit code of 0 is not enough, since the program would also end with 0 if the dialog had
    // gone with its owner.
    QVERIFY(openAfterOwnerClosed);
}

QTEST_MAIN(tst_SplashAbout)
#include "tst_SplashAbout.moc"
