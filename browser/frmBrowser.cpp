// frmBrowser: the small web browser window over the embedded page component.
#include "browser/frmBrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "browser/BrowserPages.h"
#include "browser/PageGuard.h"
#include "windows/ResourceTexts.h"

namespace porvik {

namespace {

/// The one shared window, cleared as soon as it closes.
QPointer<frmBrowser>& SharedWindow() {
    // Being local to the function, the pointer is constructed on the first call. A QPointer also
    // turns null when its object is destroyed, so it never dangles even when the window goes away
    // without a close event.
    static QPointer<frmBrowser> window;
    return window;
}

/// One toolbar button: its key, the string number of its tip and its picture.
struct ButtonDesign {
    const char* key;
    const char* tip;
    QStyle::StandardPixmap picture;
};

// The order here is the button order on the toolbar and also the index into imlIcons, which has
// the same six places; a button added here needs a larger imlIcons and a branch in
// tbToolBar_ButtonClick.
constexpr std::array<ButtonDesign, 6> kButtons = {{
    {"Back", "1079", QStyle::SP_ArrowBack},
    {"Forward", "1080", QStyle::SP_ArrowForward},
    {"Stop", "1081", QStyle::SP_BrowserStop},
    {"Refresh", "1082", QStyle::SP_BrowserReload},
    {"Home", "1083", QStyle::SP_DirHomeIcon},
    {"Search", "1084", QStyle::SP_FileDialogContentsView},
}};

// Design of the window and its controls, in twips.
constexpr int kWindowLeft = 3060, kWindowTop = 3345, kWindowWidth = 6540, kWindowHeight = 5130;
constexpr int kToolBarHeight = 420;
constexpr int kAddressStripHeight = 675;
// The label ends at 60 + 255 = 315 twips inside the strip; Form_Load puts the address box 15 twips
// below that, at 330.
constexpr TwipsRect kLabelDesign{45, 60, 3075, 255};
constexpr int kAddressBoxLeft = 45, kAddressBoxTop = 300, kAddressBoxWidth = 3795;
constexpr TwipsRect kPageDesign{0, 1320, 6000, 3720};

}  // namespace

frmBrowser::frmBrowser(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("frmBrowser"));
    // Closing deletes the object, so a window must be created with new, as ShowShared does, and
    // not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window (out of the task bar) is left out of the toolkit's last-window rule by
    // default; the program ends only when none of its windows is open, this one included.
    setAttribute(Qt::WA_QuitOnClose);
    setWindowTitle(QString());

    tbToolBar = new QToolBar(this);
    tbToolBar->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar->setMovable(false);
    tbToolBar->setFloatable(false);
    tbToolBar->setIconSize(QSize(16, 16));
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const ButtonDesign& design = kButtons[i];
        imlIcons[i] = style()->standardIcon(design.picture);
        QAction* button = tbToolBar->addAction(imlIcons[i], QString::fromLatin1(design.key));
        button->setObjectName(QString::fromLatin1(design.key));
        // The key travels with the action as its data; the single connection below reads it back
        // to tell the buttons apart.
        button->setData(QString::fromLatin1(design.key));
        button->setToolTip(QString::fromLatin1(design.tip));
    }
    connect(tbToolBar, &QToolBar::actionTriggered, this,
            [this](QAction* button) { tbToolBar_ButtonClick(button->data().toString()); });

    timTimer = new QTimer(this);
    timTimer->setObjectName(QStringLiteral("timTimer"));
    // Only the interval is set here. The timer starts with a toolbar command or an address, and
    // its own tick stops it once nothing is loading.
    timTimer->setInterval(5);
    connect(timTimer, &QTimer::timeout, this, &frmBrowser::timTimer_Timer);

    picAddress = new QWidget(this);
    picAddress->setObjectName(QStringLiteral("picAddress"));

    lblAddress = new QLabel(QStringLiteral("&Address:"), picAddress);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    lblAddress->setProperty("Tag", QStringLiteral("1085"));

    cboAddress = new QComboBox(picAddress);
    cboAddress->setObjectName(QStringLiteral("cboAddress"));
    cboAddress->setEditable(true);
    cboAddress->setInsertPolicy(QComboBox::NoInsert);
    cboAddress->setEditText(QStringLiteral("Combo1"));
    // In an editable combo box the keys normally go to the inner line edit, so both objects are
    // watched and Enter is caught whichever receives it.
    cboAddress->installEventFilter(this);
    cboAddress->lineEdit()->installEventFilter(this);
    lblAddress->setBuddy(cboAddress);

    brwWebBrowser = new QWebEngineView(this);
    brwWebBrowser->setObjectName(QStringLiteral("brwWebBrowser"));
    // The pages shown hold listings from imported files: no script runs, no local page reads
    // other files or reaches the network.
    LockDownPage(brwWebBrowser);
    // requested_ hands over to loading_ here, so isBusy() stays true without a gap from the
    // request to the end of the load.
    connect(brwWebBrowser, &QWebEngineView::loadStarted, this, [this] {
        requested_ = false;
        loading_ = true;
    });
    // The success flag is ignored: a failed load ends the busy state and refreshes the title too.
    connect(brwWebBrowser, &QWebEngineView::loadFinished, this, [this](bool) {
        requested_ = false;
        loading_ = false;
        brwWebBrowser_DownloadComplete();
    });

    tbToolBarTwips_ = {0, 0, kWindowWidth, kToolBarHeight};
    picAddressTwips_ = {0, kToolBarHeight, kWindowWidth, kAddressStripHeight};
    lblAddressTwips_ = kLabelDesign;
    cboAddressTwips_ = {kAddressBoxLeft, kAddressBoxTop, kAddressBoxWidth,
                        TwipsFromPixels(cboAddress->sizeHint().height())};
    brwWebBrowserTwips_ = kPageDesign;
    // twips() finds each rectangle by comparing control pointers, so this loop must come after
    // both the controls and their rectangles are set.
    for (QWidget* control :
         {static_cast<QWidget*>(tbToolBar), picAddress, static_cast<QWidget*>(lblAddress),
          static_cast<QWidget*>(cboAddress), static_cast<QWidget*>(brwWebBrowser)})
        Place(control, twips(control));

    move(PixelsFromTwips(kWindowLeft), PixelsFromTwips(kWindowTop));
    resize(PixelsFromTwips(kWindowWidth), PixelsFromTwips(kWindowHeight));

    // The page component goes before the application does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
}

// The comparison matters because deletion comes later than closing. If window A is closed and
// ShowShared has already made B, A's destructor must leave the pointer to B alone.
frmBrowser::~frmBrowser() {
    if (SharedWindow() == this) SharedWindow() = nullptr;
}

frmBrowser* frmBrowser::ShowShared() {
    QPointer<frmBrowser>& window = SharedWindow();
    if (!window) {
        // The pointer is set before Form_Load, so Shared() already finds the window while it
        // loads.
        window = new frmBrowser;
        window->Form_Load();
    } else {
        // Clears the minimized bit alone, so a maximized window stays maximized. Form_Load is not
        // run again, which keeps the page and the typed address.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    window->raise();
    window->activateWindow();
    return window;
}

frmBrowser* frmBrowser::Shared() {
    return SharedWindow();
}

TwipsRect frmBrowser::twips(const QWidget* control) const {
    if (control == tbToolBar) return tbToolBarTwips_;
    if (control == picAddress) return picAddressTwips_;
    if (control == lblAddress) return lblAddressTwips_;
    if (control == cboAddress) return cboAddressTwips_;
    if (control == brwWebBrowser) return brwWebBrowserTwips_;
    return {};
}

void frmBrowser::Place(QWidget* control, const TwipsRect& rect) {
    control->setGeometry(PixelsFromTwips(rect.left), PixelsFromTwips(rect.top),
                         PixelsFromTwips(rect.width), PixelsFromTwips(rect.height));
}

void frmBrowser::Form_Load() {
    ApplyResourceTexts(this);
    show();
    tbToolBar->update();
    Form_Resize();
    // Replaces the design position 45, 300 with 50, 330. Form_Resize changes only the width of
    // this rectangle, so the new position survives later resizes.
    cboAddressTwips_.left = 50;
    cboAddressTwips_.top = lblAddressTwips_.top + lblAddressTwips_.height + 15;
    Place(cboAddress, cboAddressTwips_);
}

void frmBrowser::Form_Resize() {
    const int innerWidth = TwipsFromPixels(width());
    const int innerHeight = TwipsFromPixels(height());

    // The toolbar and the address strip are docked at the top: they span the inner width.
    tbToolBarTwips_.width = innerWidth;
    // The strip hangs from the toolbar's bottom edge: 0 + 420 = 420, and its own bottom, 420 + 675
    // = 1095, goes to ResizeBrowser below.
    picAddressTwips_.top = tbToolBarTwips_.top + tbToolBarTwips_.height;
    picAddressTwips_.width = innerWidth;
    Place(tbToolBar, tbToolBarTwips_);
    Place(picAddress, picAddressTwips_);

    // The current sizes go in with the inner size, and the results are stored as the input of the
    // next resize.
    const BrowserSizes sizes = ResizeBrowser(
        {cboAddressTwips_.width, brwWebBrowserTwips_.width, brwWebBrowserTwips_.height}, innerWidth,
        innerHeight, picAddressTwips_.top + picAddressTwips_.height);
    cboAddressTwips_.width = sizes.cboAddressWidth;
    brwWebBrowserTwips_.width = sizes.browserWidth;
    brwWebBrowserTwips_.height = sizes.browserHeight;
    Place(cboAddress, cboAddressTwips_);
    Place(brwWebBrowser, brwWebBrowserTwips_);
}

// A command that starts no load, such as Back with no history, ends here on the first tick: not
// busy, so the timer stops and the title shows the page's name again.
void frmBrowser::timTimer_Timer() {
    if (isBusy()) {
        setWindowTitle(QStringLiteral("Working..."));
        return;
    }
    timTimer->stop();
    ShowLocationName();
}

// The timer may still be running at this point; its next tick finds the component idle and stops
// it.
void frmBrowser::brwWebBrowser_DownloadComplete() {
    ShowLocationName();
}

void frmBrowser::ShowLocationName() {
    setWindowTitle(brwWebBrowser->title());
}

void frmBrowser::cboAddress_KeyPress(int keyAscii) {
    if (keyAscii == 13) cboAddress_Click();
}

void frmBrowser::cboAddress_Click() {
    // If the text gives no valid address, Navigate returns without a request and the next tick
    // stops the timer again.
    timTimer->start();
    // Relative names are taken from the working folder when such a file exists.
    Navigate(QUrl::fromUserInput(cboAddress->currentText(), QDir::currentPath()));
}

void frmBrowser::SetHomeBase(const QUrl& home, const QUrl& base) {
    static const QString kName = QStringLiteral("porvik-home-base");
    QWebEngineScriptCollection& scripts = brwWebBrowser->page()->scripts();
    // Scripts stay in the page's collection, so the earlier one is removed by name; otherwise each
    // press of Home would add another, possibly for an older working folder.
    for (const QWebEngineScript& old : scripts.find(kName)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(kName);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    // Switching JavaScript off applies to the page's own main world; a script in the application
    // world still runs, and the page's world cannot see its variables.
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    // The script runs on every page loaded from now on, not just the home page, which is why it is
    // given `home` as well as `base`.
    script.setSourceCode(HomeBaseScript(home, base));
    scripts.insert(script);
}

void frmBrowser::Navigate(const QUrl& url) {
    if (!url.isValid()) return;  // nothing the component could open: ignored
    // Set before load(), because loadStarted clears it; set afterwards, it could stay true and
    // leave the window busy.
    requested_ = true;
    brwWebBrowser->load(url);
}

void frmBrowser::tbToolBar_ButtonClick(const QString& key) {
    timTimer->start();
    if (key == QLatin1String("Back")) {
        brwWebBrowser->back();
    } else if (key == QLatin1String("Forward")) {
        brwWebBrowser->forward();
    } else if (key == QLatin1String("Stop")) {
        // Undoes the start above. requested_ is dropped by hand because a navigation stopped
        // before it began may never report a start; loading_ is left to loadFinished.
        timTimer->stop();
        requested_ = false;
        brwWebBrowser->stop();
        ShowLocationName();
    } else if (key == QLatin1String("Refresh")) {
        brwWebBrowser->reload();
    } else if (key == QLatin1String("Home")) {
        // The folder is read once, so the home address and its base come from the same one. The
        // script must be in place before Navigate loads the page.
        const QString folder = QDir::currentPath();
        const QUrl home = BrowserHomeUrl(folder);
        SetHomeBase(home, BrowserHomeBase(folder));
        Navigate(home);
    } else if (key == QLatin1String("Search")) {
        Navigate(BrowserSearchUrl(ServeAddressFile()));
    }
}

void frmBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

// The base class runs first because it settles whether the close is accepted. WA_DeleteOnClose
// deletes the window only later, so without clearing the pointer here ShowShared could bring back
// a window about to vanish.
void frmBrowser::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing unloads the window: the next ShowShared makes a new one at once.
    if (event->isAccepted() && SharedWindow() == this) SharedWindow() = nullptr;
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == cboAddress || watched == cboAddress->lineEdit())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return and the keypad's Enter have separate key codes; the text test also catches other
        // combinations that produce a carriage return. All arrive as character code 13.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->text() == QLatin1String("\r")) {
            cboAddress_KeyPress(13);
            return true;  // handled: the box adds nothing to its list
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace porvik
