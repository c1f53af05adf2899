#include "AuthGateway.h"

#include "kit/AppTheme.h"
#include "state/Data.h"
#include "CardShadow.h"
#include "LoginRules.h"
#include "model/FilePathManager.h"
#include "model/Log.h"
#include "kit/Navigator.h"
#include "kit/Spinner.h"
#include "shell/ShellRoutes.h"

#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace morvel {

namespace {

constexpr int kIndicatorSide = 55, kIndicatorStroke = 5;

}  // namespace

AuthGateway::AuthGateway(Data& data, QWidget* parent) : Screen(parent), data(data) {
    setObjectName(QStringLiteral("authGateway"));
    auto* column = new QVBoxLayout(this);
    auto* progress = new Spinner({.side = kIndicatorSide, .stroke = kIndicatorStroke, .cap = Qt::FlatCap});
    progress->setObjectName(QStringLiteral("startupProgress"));
    column->addWidget(progress, 0, Qt::AlignCenter);
    prepareStartup();
}

QCoro::Task<> AuthGateway::prepareStartup() {
    QPointer<AuthGateway> self(this);
    QString outcome = QStringLiteral("DENY");
    try {
        outcome = co_await data.prepareSystem();
    } catch (...) {
        log(QStringLiteral("[prepareSystem] ERROR: ") + exceptionText(std::current_exception()));
        outcome = QStringLiteral("DENY");
    }
    if (!self) co_return;
    result = outcome;
    emit startupFinished(outcome);
    // The next screen takes this one's place on the next turn of the event loop, once this one
    // is surely held by the navigator.
    QTimer::singleShot(0, this, [this] { leave(); });
}

void AuthGateway::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // Without a token file to sign in with, the login page is the likely next screen: its card's
    // shadow (the page takes this screen's place and width) is made on a worker while the start-up
    // runs. Should the dashboard come instead, the shadow is dropped.
    if (!result && !QFileInfo::exists(FilePathManager::getDotTokenFilePath()))
        login::prepareCardShadow(login::cardSize(width()), devicePixelRatioF());
}

void AuthGateway::leave() {
    Navigator* nav = navigator();
    if (!result || !Navigator::isStillShown(this) || !nav) return;
    if (login::isSignInToken(*result)) {
        login::forgetCardShadows();
        nav->replace(makeDashboard(data));
        return;
    }
    login::prepareCardShadow(login::cardSize(width()), devicePixelRatioF());
    nav->replace(makeLoginPage(data));
}

}  // namespace morvel
