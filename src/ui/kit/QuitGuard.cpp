/*
 * Decides whether the window may close while device writes run. allowClose allows it when nothing
 * is busy or the user chose to quit anyway; otherwise it starts one question, unless one is open
 * or a wait is already set. Quitting sets quitAnyway so the repeated close passes; any other
 * answer waits for allEnded and then closes. A session end goes through the same path.
 */
#include "QuitGuard.h"

#include "AppLocalizations.h"
#include "AppTheme.h"
#include "DeviceWrites.h"
#include "Dialogs.h"

#include "model/Log.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

namespace morvel {

QuitGuard::QuitGuard(QWidget* window) : QObject(window), window(window) {
#if QT_CONFIG(sessionmanager)
    // The desktop session ending (a logout, a shutdown) is a close like any other: while a write
    // runs, the session is asked to wait and the user is asked.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        if (quitAnyway || !DeviceWrites::instance().busy()) return;
        if (manager.allowsInteraction()) {
            // The end of the session is stopped and the interaction released at once; the question
            // is shown by the coroutine, not inside this handler.
            manager.cancel();
            manager.release();
        }
        (void)allowClose();
    });
#endif
}

bool QuitGuard::allowClose() {
    if (quitAnyway || !DeviceWrites::instance().busy()) return true;
    // The flags keep repeated close attempts from opening a second question or restarting the
    // wait.
    if (!asking && !waiting) (void)ask();
    return false;
}

QCoro::Task<> QuitGuard::ask() {
    asking = true;
    // Guarded because the window may be deleted while the question is open.
    const QPointer<QWidget> anchor = window;
    const AppLocalizations& t = AppLocalizations::current();
    DeviceWrites& writes = DeviceWrites::instance();
    const QString title = t.quitDuringWriteTitle();
    const QString message = t.quitDuringWriteMessage(writes.currentName(), writes.currentDevice());
    const QString waitLabel = t.quitWaitButton(), quitLabel = t.quitAnywayButton();
    log(QStringLiteral("[quit] asked during a write: ") + writes.currentName() + QStringLiteral(", ") +
        writes.currentDevice());
    auto builder = [anchor, title, message, waitLabel, quitLabel]() -> QWidget* {
        std::optional<QColor> tone;
        if (AppTheme::current().statusColors) tone = AppTheme::current().statusColors->warning;
        QWidget* row = AppDialogs::actionRow(waitLabel, quitLabel, AppDialogs::cancelDialog(anchor),
                                             AppDialogs::confirmDialog(anchor));
        row->setObjectName(QStringLiteral("quitQuestionButtons"));
        // Waiting loses nothing: it is what Enter and Escape choose.
        if (auto* wait = row->findChild<QPushButton*>(QStringLiteral("appDialogFirstButton"))) {
            wait->setProperty(kFirstFocus, true);
            wait->setDefault(true);
        }
        auto* dialog = new AppDialog(title, message, dialogIcon::errorOutline, tone, nullptr, {row});
        dialog->setObjectName(QStringLiteral("quitQuestion"));
        return dialog;
    };
    const DialogResult answer = co_await AppDialogs::present(anchor, builder, std::nullopt, false, Layer::questions);
    asking = false;
    // The window went away while the question was open, so there is nothing left to close.
    if (!anchor) co_return;
    // Only a boolean true quits; a cancel, no answer or any other value waits for the writes
    // instead.
    if (answer && answer->typeId() == QMetaType::Bool && answer->toBool()) {
        log(QStringLiteral("[quit] quit during a write: ") + DeviceWrites::instance().currentName());
        // Set before close so that allowClose returns true for this close.
        quitAnyway = true;
        anchor->close();
        co_return;
    }
    closeWhenWritesEnd();
}

void QuitGuard::closeWhenWritesEnd() {
    waiting = true;
    const auto closeNow = [this] {
        // Disconnected so a later allEnded cannot close the window again.
        disconnect(endWatch);
        waiting = false;
        if (window) window->close();
    };
    // The writes may have ended while the question was open; then the window closes now.
    if (!DeviceWrites::instance().busy()) {
        closeNow();
        return;
    }
    // After the mark that ended has gone: the close is not run inside the flow's last step.
    endWatch = connect(
        &DeviceWrites::instance(), &DeviceWrites::allEnded, this,
        [this, closeNow] { QTimer::singleShot(0, this, closeNow); }, Qt::QueuedConnection);
}

}  // namespace morvel
