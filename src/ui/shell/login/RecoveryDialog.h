#pragma once
// The password recovery dialog: the new password and the PIN that the account server sent by
// e-mail. "Ok" asks the server to reset the password and tells the outcome in a dialog of its
// own; "Cancel" or a click outside closes it. Object names: "recoveryNewPassword",
// "recoveryPin" (line edits) and the dialog kit's buttons.

#include <QCoro/QCoroTask>
#include <QString>

namespace morvel {

class Data;
class Screen;

// Shows the dialog over the login page; completes when the dialog has closed (the outcome
// dialog may still be open then).
QCoro::Task<> showRecoveryDialog(Screen* page, Data& data, QString email);

}  // namespace morvel
