/*
 * Connects the state to the window through two objects. DataLocaleSource turns each Data::changed
 * into localeChanged. ShellDataUi answers the state's DataUi calls through two std::function
 * members filled by its constructor. The members capture a QPointer to the state, so a call after
 * the state is gone does nothing or only clears the dialog flag.
 */
#include "ShellBridge.h"

#include "kit/AppLocalizations.h"
#include "model/Log.h"
#include "PasswordDialog.h"
#include "ShellAccessibility.h"
#include "kit/Navigator.h"
#include "Transitions.h"
#include "management/Management.h"

namespace morvel {

DataLocaleSource::DataLocaleSource(Data& d, QObject* parent) : LocaleSource(parent), data(d) {
    // Every change is forwarded, not only a change of language.
    connect(&data, &Data::changed, this, &LocaleSource::localeChanged);
}

ShellDataUi::ShellDataUi(Data* data) {
    // Called with each bridge; only the first call has effect.
    installShellAccessibility();
    // Without a state both functions stay empty: a locked port only clears the flag and logs, and
    // the management screen never opens.
    if (data) {
        QPointer<Data> state = data;
        alertDialog = [state](QObject* screen, const QString& port, Command command) {
            // A dialog asked after the state has gone clears the flag, so the next lock can ask
            // again.
            if (!state) {
                Data::showErrorDialog = false;
                return;
            }
            ::morvel::showAlertDialog(*state, screen, port, command);
        };
        // The management screen comes in over the screen the device was opened from.
        managementScreen = [state](QObject* screen) {
            auto* widget = qobject_cast<QWidget*>(screen);
            Navigator* nav = widget ? Navigator::of(widget) : nullptr;
            // With no widget, no navigator above it or no state, nothing is pushed.
            if (!state || !nav) return;
            auto* management = new Management(*state);
            nav->push(management);
            fadeIn(management, kManagementPushMs);
        };
    }
}

QString ShellDataUi::text(const QString& messageKey) const {
    const QString t = AppLocalizations::current().textByName(messageKey);
    // An empty catalogue text stands for an unknown key, and the key is shown instead.
    return t.isEmpty() ? messageKey : t;
}

bool ShellDataUi::isShown(QObject* screen) const { return Navigator::isStillShown(screen); }

void ShellDataUi::showAlertDialog(QObject* screen, const QString& portName, Command command) {
    if (alertDialog) {
        alertDialog(screen, portName, command);
        return;
    }
    // With no dialog to open, the flag is cleared as the dialog would have, so later locks are not
    // blocked.
    Data::showErrorDialog = false;
    log(QStringLiteral("[ShellDataUi] no password dialog for port ") + portName);
}

void ShellDataUi::openManagementScreen(QObject* screen) {
    if (managementScreen) managementScreen(screen);
}

}  // namespace morvel
