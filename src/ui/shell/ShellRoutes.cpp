#include "ShellRoutes.h"

#include "kit/AppLocalizations.h"
#include "kit/Dialogs.h"
#include "Log.h"
#include "kit/Navigator.h"
#include "kit/Screen.h"
#include "dashboard/Dashboard.h"
#include "login/LoginPage.h"

#include <exception>

namespace morvel {

Screen* makeDashboard(Data& data) { return new Dashboard(data); }

Screen* makeLoginPage(Data& data) { return new LoginPage(data, AuthView::login); }

QCoro::Task<> runScreenFlow(QPointer<Screen> screen, QString operation, QCoro::Task<> flow) {
    bool failed = false;
    try {
        co_await std::move(flow);
    } catch (...) {
        log(QLatin1Char('[') + operation + QStringLiteral("] ERROR: ") + exceptionText(std::current_exception()));
        failed = true;
    }
    if (!failed || !Navigator::isStillShown(screen)) co_return;
    const AppLocalizations& t = AppLocalizations::current();
    co_await AppDialogs::error(screen, t.errorTryAgain(), t.errorTitle());
}

}  // namespace morvel
