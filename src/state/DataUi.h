#pragma once
// What the application state asks of the screens. The shell supplies an implementation at
// start-up; without one (tests, early start-up) every request is ignored. The overlay and the
// toasts are not here: the state shows them as every screen does (Feedback.h).

#include "link/Command.h"

#include <QObject>
#include <QString>

namespace morvel {

class DataUi {
public:
    virtual ~DataUi() = default;
    // Whether the screen is still there: held by the window's navigator, also when another screen
    // covers it or it lies in a tab that is not current. A screen popped, replaced or deleted is
    // not (callers hand a guarded pointer, so a deleted screen arrives as null).
    virtual bool isShown(QObject* screen) const { return screen != nullptr; }
    // The device password dialog for a locked port, opened on the screen.
    virtual void showAlertDialog(QObject* screen, const QString& portName, Command command) = 0;
    // The management screen for the selected device, opened over the screen.
    virtual void openManagementScreen(QObject* screen) = 0;
    // The message catalogue's text under the key in the current language (the key itself when
    // there is no catalogue).
    virtual QString text(const QString& messageKey) const { return messageKey; }
};

}  // namespace morvel
