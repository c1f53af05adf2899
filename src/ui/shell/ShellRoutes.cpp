#include "ShellRoutes.h"

#include "AppLocalizations.h"
#include "Dialogs.h"
#include "Log.h"
#include "Navigator.h"
#include "Screen.h"
#include "login/LoginPage.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace morvel {

namespace {

// Stands for the dashboard until it exists: the window's screen after a sign-in.
class DashboardPlaceholder : public Screen {
public:
    DashboardPlaceholder() : label(new QLabel) {
        setObjectName(QStringLiteral("dashboard"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        (new QVBoxLayout(this))->addWidget(label);
    }

protected:
    void refresh() override { label->setText(l10n().noDevicesFound()); }

private:
    QLabel* label;
};

}  // namespace

Screen* makeDashboard(Data&) { return new DashboardPlaceholder; }

Screen* makeLoginPage(Data& data) { return new LoginPage(data, AuthView::login); }

bool stillShown(const QPointer<Screen>& screen) {
    if (!screen) return false;
    const Navigator* nav = screen->navigator();
    return nav && nav->screens().contains(screen.data());
}

QCoro::Task<> runScreenFlow(QPointer<Screen> screen, QString operation, QCoro::Task<> flow) {
    bool failed = false;
    try {
        co_await std::move(flow);
    } catch (...) {
        log(QLatin1Char('[') + operation + QStringLiteral("] ERROR: ") + exceptionText(std::current_exception()));
        failed = true;
    }
    if (!failed || !stillShown(screen)) co_return;
    const AppLocalizations& t = AppLocalizations::current();
    co_await AppDialogs::error(screen, t.errorTryAgain(), t.errorTitle());
}

}  // namespace morvel
