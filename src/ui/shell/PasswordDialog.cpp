/*
 * Runs the device password dialog as one coroutine. It opens a masked input dialog, adjusts the
 * new dialog's barrier for focus and screen readers while it is open, and awaits the answer. Under
 * a busy overlay it then unlocks the port, repeats a read command and, for INFO, registers the
 * port and opens the device again. The screen and the state are held as QPointer and checked after
 * each await. Every path clears Data::showErrorDialog before it returns or the unlock starts.
 */
#include "PasswordDialog.h"

#include "kit/AppLocalizations.h"
#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "kit/Dialogs.h"
#include "kit/Navigator.h"
#include "model/Log.h"
#include "model/Parsers.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace morvel {

namespace {

// Passed to AppDialogs::input as the field's maximum length, next to the filter that admits only
// ASCII letters and digits.
constexpr int kPasswordMaxLength = 7;

bool shown(const QPointer<QWidget>& screen) { return Navigator::isStillShown(screen); }

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The dialog cannot be dismissed by a click outside it, and such a click leaves the focus in the
// password field: the barrier of the newest dialog over the screen's window takes the focus by
// Tab only, never by a click.
void keepFocusOnOutsideClicks(QWidget* screen) {
    const QList<QWidget*> barriers = screen->window()->findChildren<QWidget*>(QStringLiteral("appDialogBarrier"));
    // With Tab focus only, a mouse press on the barrier takes no focus, so the password field
    // keeps it.
    if (!barriers.isEmpty()) barriers.last()->setFocusPolicy(Qt::TabFocus);
}

// The card shows no port: a screen reader is told which port the password unlocks, by the dialog
// and by its field.
void namePort(QWidget* screen, const QString& text) {
    const QList<QWidget*> barriers = screen->window()->findChildren<QWidget*>(QStringLiteral("appDialogBarrier"));
    // No dialog barrier under the window: nothing is named.
    if (barriers.isEmpty()) return;
    barriers.last()->setAccessibleDescription(text);
    if (auto* field = barriers.last()->findChild<QWidget*>(QStringLiteral("appDialogInput")))
        field->setAccessibleName(text);
}

}  // namespace

bool isRepeatableAfterUnlock(Command command) {
    switch (command) {
    case Command::INFO:
    case Command::SettREAD:
    case Command::SensREAD:
    case Command::SensDATA:
        return true;
    default:
        return false;
    }
}

QCoro::Task<> showAlertDialog(Data& data, QObject* screenObject, QString portName, Command command) {
    QPointer<QWidget> screen = qobject_cast<QWidget*>(screenObject);
    QPointer<Data> state = &data;
    // A screen already gone gets no dialog; the flag is cleared so that a later lock can open one.
    if (!shown(screen)) {
        Data::showErrorDialog = false;
        co_return;
    }
    const AppLocalizations& t = AppLocalizations::current();
    InputDialogOptions options;
    options.barrierDismissible = false;
    options.obscureText = true;
    options.keyboardType = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    const QString cantBeEmpty = t.cantBeEmpty();
    // Only emptiness is rejected here; the character filter and the length limit keep the rest out
    // while typing.
    options.validator = [cantBeEmpty](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return cantBeEmpty;
        return std::nullopt;
    };
    const QList<InputFilter> filters{allowOnly(QStringLiteral("[a-zA-Z0-9]"))};
    const QString title = t.errorTitle() + QStringLiteral(": ") + t.deviceLockedEnterPassword();
    // The dialog is started here but awaited only after the next two calls, so its barrier and
    // field already exist when they are looked up.
    QCoro::Task<std::optional<QString>> asked =
        AppDialogs::input(screen, t.cancelButton(), t.okButton(), t.passwordVerificationTitle(), dialogIcon::lock,
                          filters, kPasswordMaxLength, title, options);
    keepFocusOnOutsideClicks(screen);
    namePort(screen, t.portPasswordField(portName));
    const std::optional<QString> password = co_await std::move(asked);
    // nullopt is a cancel; the screen or the state may also have gone while the dialog was open.
    if (!password || !shown(screen) || !state) {
        Data::showErrorDialog = false;
        co_return;
    }

    // A local, so the overlay stays until the coroutine leaves by any path, the exception
    // included.
    OverlayGuard overlay(screen, AppLocalizations::current().passwordVerificationTitle());
    // From here a device that is still locked gets a new dialog.
    Data::showErrorDialog = false;
    try {
        SerialRoad& port = data.session().serialRoad();
        (void)co_await port.unlockPort(*password, portName);
        // A command that is not a read stops after the unlock; it is logged, not sent.
        if (!isRepeatableAfterUnlock(command)) {
            log(QStringLiteral("[showAlertDialog] %1 on %2 is not repeated after the unlock")
                    .arg(commandTextForm(command), portName));
            co_return;
        }
        const QStringList lines = co_await port.sendToPort(command, portName);
        // The state can go during the send; nothing more is done with it then.
        if (!state) co_return;
        if (command == Command::INFO) {
            const std::optional<QString> statusLine = co_await port.registerPort(portName, lines);
            // No status line means the port was not registered, and no device is added.
            if (statusLine && state) {
                const TrackerStatuses statuses = statusFromString(*statusLine);
                data.addCOM(statuses.imei, statuses.hwVer, statuses, {});
                const TrackerDataPtr selected = data.selectedTracker;
                // The management screen is opened again only for the device already selected
                // there, matched by IMEI, on a COM source, while the screen is shown.
                if (selected && selected->imei == statuses.imei && selected->isCom() && shown(screen))
                    co_await data.tapDevice(screen, selected);
            }
        }
    } catch (const std::exception& e) {
        // Any failure of the unlock or the repeat is logged, and shown as a one-second toast only
        // when the screen is still there.
        log(QStringLiteral("[showAlertDialog] ERROR: ") + errorText(e));
        if (shown(screen)) showToast(screen, errorText(e), ToastType::error, std::chrono::milliseconds(1000));
    }
}

}  // namespace morvel
