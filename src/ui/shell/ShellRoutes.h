#pragma once
// The screens of the shell that replace one another at the bottom of the window's navigation:
// the login page and the dashboard; and how a screen's flow ends when something throws.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

class QWidget;

namespace morvel {

class Data;
class Screen;

// The dashboard over the state (its screen after a sign-in, a registration or offline mode).
Screen* makeDashboard(Data& data);
// The login page on its sign-in view.
Screen* makeLoginPage(Data& data);

// Awaits a screen's flow to its end. An exception it lets out is logged as
// "[<operation>] ERROR: <error>" and, while the screen is still shown, answered by the error
// dialog with the general error text; it never reaches the event loop.
QCoro::Task<> runScreenFlow(QPointer<Screen> screen, QString operation, QCoro::Task<> flow);

}  // namespace morvel
