#pragma once
// What the application state asks of the screens. The shell supplies an implementation at
// start-up; without one (tests, early start-up) every request is ignored.

#include "Command.h"

#include <QObject>
#include <QString>

namespace morvel {

enum class StateToast { success, warning, error, info };

class DataUi {
public:
    virtual ~DataUi() = default;
    // Whether the screen is still shown (a screen that went away is never shown again).
    virtual bool isShown(QObject* screen) const { return screen != nullptr; }
    // The device password dialog for a locked port, opened on the screen.
    virtual void showAlertDialog(QObject* screen, const QString& portName, Command command) = 0;
    // The management screen for the selected device, opened over the screen.
    virtual void openManagementScreen(QObject* screen) = 0;
    // The loading overlay, with an optional text (a message catalogue key); one at a time.
    virtual void showLoading(const QString& messageKey = {}) = 0;
    virtual void hideLoading() = 0;
    // Changes the text of the overlay when one is shown; does nothing otherwise.
    virtual void changeLoadingText(const QString& messageKey) { (void)messageKey; }
    // A toast whose text is the message catalogue's text under `messageKey` in the current language.
    virtual void showToast(const QString& messageKey, StateToast type, int durationMs = 1500) = 0;
};

}  // namespace morvel
