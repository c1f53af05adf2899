#include "ShellBridge.h"

#include "AppLocalizations.h"
#include "Log.h"
#include "PasswordDialog.h"

namespace morvel {

DataLocaleSource::DataLocaleSource(Data& d, QObject* parent) : LocaleSource(parent), data(d) {
    connect(&data, &Data::changed, this, &LocaleSource::localeChanged);
}

ShellDataUi::ShellDataUi(QWidget* a, Data* data) : anchor(a), presenter(a) {
    if (data) {
        QPointer<Data> state = data;
        alertDialog = [state](QObject* screen, const QString& port, Command command) {
            if (!state) {
                Data::showErrorDialog = false;
                return;
            }
            ::morvel::showAlertDialog(*state, screen, port, command);
        };
    }
}

QString ShellDataUi::text(const QString& messageKey) {
    const QString t = AppLocalizations::current().textByName(messageKey);
    return t.isEmpty() ? messageKey : t;
}

bool ShellDataUi::isShown(QObject* screen) const {
    auto* w = qobject_cast<QWidget*>(screen);
    if (!w) return screen != nullptr;
    return w->isVisible();
}

void ShellDataUi::showAlertDialog(QObject* screen, const QString& portName, Command command) {
    if (alertDialog) {
        alertDialog(screen, portName, command);
        return;
    }
    Data::showErrorDialog = false;
    log(QStringLiteral("[ShellDataUi] no password dialog for port ") + portName);
}

void ShellDataUi::openManagementScreen(QObject* screen) {
    if (managementScreen) managementScreen(screen);
}

void ShellDataUi::showLoading(const QString& messageKey) {
    loadingShown = true;
    presenter.showOverlay(messageKey.isEmpty() ? QString() : text(messageKey));
}

void ShellDataUi::hideLoading() {
    loadingShown = false;
    presenter.hideOverlay();
}

void ShellDataUi::changeLoadingText(const QString& messageKey) {
    if (loadingShown) presenter.showOverlay(text(messageKey));
}

void ShellDataUi::showToast(const QString& messageKey, StateToast type, int durationMs) {
    ToastType t = ToastType::info;
    switch (type) {
    case StateToast::success:
        t = ToastType::success;
        break;
    case StateToast::warning:
        t = ToastType::warning;
        break;
    case StateToast::error:
        t = ToastType::error;
        break;
    case StateToast::info:
        t = ToastType::info;
        break;
    }
    presenter.showToast(text(messageKey), t, std::chrono::milliseconds(durationMs));
}

}  // namespace morvel
