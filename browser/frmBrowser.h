// frmBrowser: the small web browser window: toolbar, address box, busy indicator in the title.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>
#include <QWidget>
#include <array>

#include "browser/BrowserLayout.h"

namespace porvik {

/// A control's place in the window in twips: left and top inside its container, width, height.
struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

/// The browser window. It opens with no page loaded, an empty title, the timer off and
/// "Combo1" in the address box. While the page component is busy the timer keeps the title at
/// "Working..."; when it is done the title becomes the page's name and the timer stops.
/// Positions and sizes are kept in twips and shown at 15 twips per pixel.
class frmBrowser : public QWidget {
    Q_OBJECT

  public:
    /// Builds the window with its design values; Form_Load shows it.
    explicit frmBrowser(QWidget* parent = nullptr);
    ~frmBrowser() override;

    /// The one shared window: made and loaded when there is none (closing the window unloads
    /// it), shown without waiting and brought to the front.
    static frmBrowser* ShowShared();
    /// The shared window while it is open, else nullptr.
    static frmBrowser* Shared();

    /// Whether the page component is loading (from a navigation asked for until it is done).
    bool isBusy() const { return requested_ || loading_; }
    /// The place of one of the window's controls in twips (tbToolBar, picAddress, lblAddress,
    /// cboAddress, brwWebBrowser); an empty rectangle for anything else.
    TwipsRect twips(const QWidget* control) const;

    QToolBar* tbToolBar = nullptr;            ///< Back, Forward, Stop, Refresh, Home, Search
    QTimer* timTimer = nullptr;               ///< polls the busy state every 5 ms while enabled
    QWidget* picAddress = nullptr;            ///< the address strip below the toolbar
    QLabel* lblAddress = nullptr;             ///< "&Address:" (tag "1085")
    QComboBox* cboAddress = nullptr;          ///< the address to go to; its list stays empty
    QWebEngineView* brwWebBrowser = nullptr;  ///< shows the page
    std::array<QIcon, 6> imlIcons;            ///< the toolbar pictures, in button order

  public slots:
    /// Resource texts, show, redraw the toolbar, lay out, then the address box to left 50 just
    /// below the label.
    void Form_Load();
    /// Address box and page area follow the inner size; a size that would come out negative
    /// is not applied.
    void Form_Resize();
    /// "Working..." while busy; otherwise stops the timer and shows the page's name.
    void timTimer_Timer();
    /// The page's name in the title.
    void brwWebBrowser_DownloadComplete();
    /// Enter (character code 13) runs cboAddress_Click; other keys edit the text as usual.
    void cboAddress_KeyPress(int keyAscii);
    /// Enables the timer and goes to the text of the address box; a failure is ignored.
    void cboAddress_Click();
    /// Enables the timer, then runs the button's command by its key; unknown keys do nothing.
    void tbToolBar_ButtonClick(const QString& key);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    /// Sets the control's geometry from its twips.
    static void Place(QWidget* control, const TwipsRect& rect);
    /// Makes the page at `home` read its relative links against `base` whenever it loads.
    void SetHomeBase(const QUrl& home, const QUrl& base);
    /// Asks the page component for `url`; the component counts as busy from here on.
    void Navigate(const QUrl& url);
    /// The title from the page component's name of the current location.
    void ShowLocationName();

    TwipsRect tbToolBarTwips_;
    TwipsRect picAddressTwips_;
    TwipsRect lblAddressTwips_;
    TwipsRect cboAddressTwips_;
    TwipsRect brwWebBrowserTwips_;
    bool requested_ = false;  ///< a navigation was asked for and has not started yet
    bool loading_ = false;    ///< between the component's load start and load end
};

}  // namespace porvik
