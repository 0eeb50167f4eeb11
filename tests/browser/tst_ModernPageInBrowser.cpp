// A page of the modern theme in a real browser engine, served by scripts/serve as a visitor gets
// it: at a phone's width (390 px) and a desktop's (1280 px) nothing scrolls sideways and no text
// is under 16 px, the values show as the text they are, and the LocalBusiness JSON-LD read from
// the page's DOM equals the listing's fields. Screenshots of both widths for the README.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>

#include "tests/browser/SiteBrowserSupport.h"

using test::Evaluate;
using test::kLoadTimeout;
using test::NotBlank;
using test::RunProgram;

namespace {

/// One listing with every field: markup, quotes and closing tags in values (the check refuses a
/// script element outright), letters outside ASCII and a word longer than a phone is wide.
const char* const kListing = R"SQL(
INSERT INTO porvik (FILENO, NAME, CONTACT, ADDRESS1, ADDRESS2, CITY, STATE, ZIP, DAYNO, FAXNO,
    NIGHTNO, EMAIL, GRAPHICS, GRAP_LINK, Description, Keywords, URL)
VALUES ('000201', 'Zoë''s <b>Pizza</b> & "Pasta"', 'Ann Lee', '12 Main St', 'Suite 4', 'Rome',
    'GA', '30161', '706-555-0101', '706-555-0102', '706-555-0103', 'ann@zoe.example', 'logo.gif',
    'http://zoe.example/', 'Wood-fired ovens </style><!-- a </b> --> and a word
Pneumonoultramicroscopicsilicovolcanoconiosis-and-more-and-more-and-more-without-a-break €5 🍕',
    'pizza pasta', 'http://zoe.example/page.htm');
INSERT INTO porvik (FILENO, NAME, CITY) VALUES ('000202', 'Another Shop', 'Macon');
)SQL";

// The NAME of listing 000201 as stored: the doubled quote in the SQL literal stands for one
// apostrophe. The tags are part of the text, so the heading and the JSON-LD name are both compared
// with this plain string.
const QString kTitle = QStringLiteral("Zo\u00eb's <b>Pizza</b> & \"Pasta\"");

}  // namespace

// Qt Test runs the slots in the order they are declared, and they share one view and one preview
// server. A slot starts on whatever page the one before it left loaded, so a slot that navigates
// away has to return to the page of listing 000201.
class tst_ModernPageInBrowser : public QObject {
    Q_OBJECT

  private:
    // Holds the database and the published site. Being declared before server_, it is destroyed
    // after it, so the folder outlives the process object.
    QTemporaryDir work_;
    QString site_;
    QProcess server_;
    QUrl root_;
    // Owned here: made in initTestCase and deleted in cleanupTestCase.
    QWebEngineView* view_ = nullptr;

    // The spy is set up before the load starts, so the signal cannot be missed. A timeout gives
    // false, and the && then keeps first() away from an empty list; otherwise the result is the
    // success flag that loadFinished carries.
    bool load(const QUrl& url) {
        QSignalSpy finished(view_, &QWebEngineView::loadFinished);
        view_->load(url);
        return finished.wait(kLoadTimeout) && finished.first().first().toBool();
    }
    QVariant js(const QString& script) { return Evaluate(view_->page(), script); }

    /// The page at `width`: no sideways scrolling, every element's text at least 16 px.
    void checkLayout(int width) {
        view_->resize(width, 844);
        // The new size reaches the page asynchronously, so the script is asked again until the
        // page reports the width; measuring earlier could test the old layout.
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.innerWidth")).toInt(), width,
                                  kLoadTimeout);
        // scrollWidth grows past the window when content overflows, as the listing's unbroken long
        // word would make it do at 390 px if it did not wrap.
        QVERIFY2(
            js(QStringLiteral("document.documentElement.scrollWidth <= window.innerWidth"))
                .toBool(),
            qPrintable(QStringLiteral("scrollWidth %1 at %2 px")
                           .arg(js(QStringLiteral("document.documentElement.scrollWidth")).toInt())
                           .arg(width)));
        // Counts the elements below body whose computed size is under 16 px, including those that
        // hold no text, so a single small element fails the check.
        QCOMPARE(js(QStringLiteral("Array.from(document.querySelectorAll('body *')).filter("
                                   "function (e) { return parseFloat(getComputedStyle(e).fontSize)"
                                   " < 16; }).length"))
                     .toInt(),
                 0);
    }
    // The view may not have painted yet, so this polls for up to 5 seconds until a grab is not
    // blank, lets drawing settle for 300 ms, and saves a fresh grab. SCREENSHOT_FOLDER must be a
    // string literal, because it is joined to the slash at compile time.
    void screenshot(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(NotBlank(view_->grab().toImage()), 5000);
        QTest::qWait(300);
        QVERIFY(view_->grab().save(QStringLiteral(SCREENSHOT_FOLDER "/") + name));
    }

  private slots:
    // Each step needs the one before it: table, published site, picture, server, view, first page.
    // If a check fails here, Qt Test runs none of the test slots.
    void initTestCase() {
        QVERIFY(work_.isValid());
        const QString db = work_.filePath(QStringLiteral("porvik.db"));
        site_ = work_.filePath(QStringLiteral("site"));
        QVERIFY(QDir().mkpath(site_ + QStringLiteral("/sites")));
        QCOMPARE(RunProgram(QStringLiteral("bash"), {QStringLiteral(LISTING_TABLE_SCRIPT), db},
                            work_.path(), kListing),
                 0);
        // The base URL differs from the preview server's address on purpose of the check below: it
        // comes back in the JSON-LD image address, while the pages themselves load from root_.
        QCOMPARE(RunProgram(QStringLiteral(PORVIK_PROGRAM),
                            {QStringLiteral("--database"), db, QStringLiteral("publish"),
                             QStringLiteral("--site"), site_, QStringLiteral("--theme"),
                             QStringLiteral("modern"), QStringLiteral("--base-url"),
                             QStringLiteral("https://city.example")},
                            work_.path()),
                 0);
        // The listing's picture: the logo publish drew.
        QVERIFY(QFile::copy(site_ + QStringLiteral("/graphics/dranovex.gif"),
                            site_ + QStringLiteral("/sites/logo.gif")));
        // root_ gets its value only through this call, so no page address can be resolved before
        // it.
        QVERIFY2(test::StartPreview(server_, site_, root_), "scripts/serve did not answer");
        view_ = new QWebEngineView;
        view_->resize(390, 844);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_));
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("sites/000201.htm")))));
    }

    void cleanupTestCase() {
        // The view goes before the server it loads from. If initTestCase stopped early the pointer
        // is still null, and deleting it does nothing.
        delete view_;
        test::StopPreview(server_);
    }

    void valuesShowAsTheirText() {
        QCOMPARE(js(QStringLiteral("document.querySelector('h1').textContent")).toString(),
                 kTitle + QStringLiteral(" - 000201"));
        // An unescaped <b> from the name would show up as an element in main. The JSON-LD block
        // has a type attribute, so the second selector passes over it.
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('main b, script:not([type])')"
                                   ".length"))
                     .toInt(),
                 0);
        // Had the browser parsed the <!-- as a comment, it would be gone from textContent.
        QVERIFY(js(QStringLiteral("document.querySelector('main p').textContent"))
                    .toString()
                    .contains(QStringLiteral("</style><!-- a </b> -->")));
        // Ending on the euro sign and a character beyond 16 bits shows that the long value was not
        // cut and its encoding survived.
        QVERIFY(js(QStringLiteral("document.querySelector('main p').textContent"))
                    .toString()
                    .endsWith(QStringLiteral("\u20ac5 \U0001F355")));
        // naturalWidth is 0 for a picture that did not load, so 208 shows that the copied logo was
        // served and decoded.
        QCOMPARE(js(QStringLiteral("document.querySelector('main img').naturalWidth")).toInt(),
                 208);
        // getAttribute gives the value as written; the form's action property would give it
        // resolved against the preview server's address.
        QCOMPARE(
            js(QStringLiteral("document.querySelector('form').getAttribute('action')")).toString(),
            QStringLiteral("/cgi-bin/dranovexs/words"));
    }

    void jsonLdFromTheDomEqualsTheFields() {
        const QVariantMap data =
            js(QStringLiteral("JSON.parse(document.querySelector("
                              "'script[type=\"application/ld+json\"]').textContent)"))
                .toMap();
        const QVariantMap expected{
            {QStringLiteral("@context"), QStringLiteral("https://schema.org")},
            {QStringLiteral("@type"), QStringLiteral("LocalBusiness")},
            {QStringLiteral("name"), kTitle},
            {QStringLiteral("address"),
             QVariantMap{{QStringLiteral("@type"), QStringLiteral("PostalAddress")},
                         {QStringLiteral("streetAddress"), QStringLiteral("12 Main St, Suite 4")},
                         {QStringLiteral("addressLocality"), QStringLiteral("Rome")},
                         {QStringLiteral("addressRegion"), QStringLiteral("GA")},
                         {QStringLiteral("postalCode"), QStringLiteral("30161")}}},
            {QStringLiteral("telephone"), QStringLiteral("706-555-0101")},
            {QStringLiteral("faxNumber"), QStringLiteral("706-555-0102")},
            {QStringLiteral("email"), QStringLiteral("ann@zoe.example")},
            {QStringLiteral("url"), QStringLiteral("http://zoe.example/page.htm")},
            {QStringLiteral("image"), QStringLiteral("https://city.example/sites/logo.gif")},
            // CleanText made the line break a blank.
            {QStringLiteral("description"),
             QStringLiteral("Wood-fired ovens </style><!-- a </b> --> and a word "
                            "Pneumonoultramicroscopicsilicovolcanoconiosis-and-more-and-more-and-"
                            "more-without-a-break \u20ac5 \U0001F355")},
        };
        // The maps must match exactly, nested address included, so an extra key fails as well as a
        // missing one; the night number, for example, must not appear.
        QCOMPARE(data, expected);
    }

    void phoneWidthNeedsNoSidewaysScrolling() {
        checkLayout(390);
        screenshot(QStringLiteral("modern-390.png"));
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("sites/newsites.htm")))));
        checkLayout(390);
        // One link for each of the two listings, 000201 and 000202.
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('main li a').length")).toInt(), 2);
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("dranovex/index.htm")))));
        checkLayout(390);
        QCOMPARE(js(QStringLiteral("document.querySelector('img').naturalWidth")).toInt(), 208);
        // Back to the listing's page, which desktopWidthNeedsNoSidewaysScrolling measures without
        // loading anything itself.
        QVERIFY(load(root_.resolved(QUrl(QStringLiteral("sites/000201.htm")))));
    }

    void desktopWidthNeedsNoSidewaysScrolling() {
        checkLayout(1280);
        screenshot(QStringLiteral("modern-1280.png"));
    }
};

int main(int argc, char** argv) {
    return test::RunBrowserTest<tst_ModernPageInBrowser>(argc, argv, true);
}

#include "tst_ModernPageInBrowser.moc"
