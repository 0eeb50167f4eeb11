// frmPorvik on a server database with other operators: who else is changing the shown
// listing (in the title), the shown listing refreshed when another saved it, and the listings
// others added counted until Refresh. The engine only reports; the window decides.
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>

#include "directory/ListingStore.h"
#include "editor/frmPorvik.h"

namespace porvik {

namespace {

constexpr int kPresenceMs = 500;

/// "00:52 UTC" of an ISO 8601 UTC time, or "" for none.
QString ClockOf(const std::string& iso) {
    const QDateTime t = QDateTime::fromString(QString::fromStdString(iso), Qt::ISODate);
    return t.isValid() ? t.toUTC().toString(QStringLiteral("HH:mm")) + QStringLiteral(" UTC")
                       : QString();
}

}  // namespace

void frmPorvik::StartWatching() {
    delete changesNotifier_;
    changesNotifier_ = nullptr;
    othersEditing_.clear();
    changedMeanwhile_ = false;
    newListings_ = 0;
    if (!cursor_ || !cursor_->Store().IsServer()) return;
    try {
        const int socket = cursor_->Store().ChangeSocket();
        if (socket >= 0) {
            changesNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
            connect(changesNotifier_, &QSocketNotifier::activated, this, &frmPorvik::TakeChanges);
        }
    } catch (const std::exception&) {
        // Not watched now; the next tick tries again.
    }
    if (!presenceTimer_) {
        presenceTimer_ = new QTimer(this);
        presenceTimer_->setInterval(kPresenceMs);
        connect(presenceTimer_, &QTimer::timeout, this, &frmPorvik::UpdatePresence);
    }
    presenceTimer_->start();
}

void frmPorvik::TakeChanges() {
    if (!cursor_ || binding_->CommandRunning()) return;  // taken after the command
    DirectoryCursor& c = *cursor_;
    std::vector<StoreChange> changes;
    try {
        changes = c.Store().TakeChanges();
    } catch (const std::exception&) {
        return;
    }
    bool shownChanged = false;
    for (const StoreChange& change : changes) {
        if (change.what == "insert") {
            if (!c.HasBookmark(change.id)) ++newListings_;
        } else if (c.HasCurrent() && change.id == c.GetBookmark()) {
            shownChanged = true;
        }
    }
    if (shownChanged) {
        if (binding_->HasTyped())
            changedMeanwhile_ = true;  // Update checks it; the boxes keep what is typed
        else
            c.Reread();  // the observer shows the new values
    }
    ShowTogetherTitle();
}

void frmPorvik::UpdatePresence() {
    if (!cursor_ || binding_->CommandRunning() || !cursor_->Store().IsServer()) return;
    DirectoryCursor& c = *cursor_;
    ListingStore& store = c.Store();
    try {
        // The socket changes when the side connection was made again.
        if (!changesNotifier_ || changesNotifier_->socket() != store.ChangeSocket()) {
            StartWatching();
            return;
        }
        if (binding_->HasTyped() && c.HasCurrent())
            store.StartEditing(c.GetBookmark());
        else
            store.StopEditing();
        if (!binding_->HasTyped()) changedMeanwhile_ = false;
        othersEditing_.clear();
        if (c.HasCurrent()) {
            for (const ListingEditor& e : store.Editors(c.GetBookmark())) {
                if (!othersEditing_.isEmpty()) othersEditing_ += QStringLiteral(", ");
                othersEditing_ += QString::fromStdString(e.who);
                const QString since = ClockOf(e.since);
                if (!since.isEmpty()) othersEditing_ += QStringLiteral(" (since %1)").arg(since);
            }
        }
    } catch (const std::exception&) {
        othersEditing_.clear();  // the server is away: the next command says so
    }
    TakeChanges();
}

void frmPorvik::ShowTogetherTitle() {
    QStringList parts{QStringLiteral("porvik")};
    if (!othersEditing_.isEmpty())
        parts << QStringLiteral("%1 changing this listing").arg(othersEditing_);
    if (changedMeanwhile_)
        parts << QStringLiteral("changed by another operator meanwhile; Update checks it");
    if (newListings_ > 0)
        parts << QStringLiteral("%1 new listing%2: Refresh")
                     .arg(newListings_)
                     .arg(newListings_ == 1 ? QString() : QStringLiteral("s"));
    const QString title = parts.join(QStringLiteral(" - "));
    if (windowTitle() != title) setWindowTitle(title);
}

}  // namespace porvik
