#include "AppShell.h"

#include "BuildSettings.h"
#include "ShellBridge.h"
#include "login/AuthGateway.h"

#include "kit/AppLocalizations.h"
#include "kit/AppWindow.h"
#include "kit/Navigator.h"
#include "kit/RootView.h"
#include "link/SerialWorker.h"
#include "state/Feedback.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTimer>

namespace morvel {

namespace {

// Reads the UI language before the first screen, hands it to the state, then opens the start-up
// gateway.
QCoro::Task<> startUp(Data& data, QPointer<RootView> root, std::optional<QString> filesMovedTo) {
    (void)co_await Data::getAppVersion();
    const QString language = co_await Data::getUserLocale(data.ip);
    if (!root) co_return;
    data.locale = language;
    data.notifyListeners();
    root->navigator()->reset(new AuthGateway(data));
    if (filesMovedTo) {
        const QString text =
            AppLocalizations::forLanguage(language).dataFolderMoved(QDir::toNativeSeparators(*filesMovedTo));
        showToast(root, text, ToastType::info, std::chrono::seconds(10));
    }
}

}  // namespace

AppShell::AppShell(const DataEndpoints& endpoints) {
    const QString title = appWindowTitle(QString::fromLatin1(build::kAppVersion));
    _window = std::make_unique<AppWindow>(title);
    _data = std::make_unique<Data>(endpoints);
    _locale = std::make_unique<DataLocaleSource>(*_data);
    _root = new RootView(*_locale, title);
    _window->setCentralWidget(_root);
    _ui = std::make_unique<ShellDataUi>(_data.get());
    _data->setUi(_ui.get());
}

AppShell::~AppShell() {
    // The screens first, with the dialogs, overlays and flows they hold: they still read the state
    // and call it through the bridge as they go.
    delete _root.data();
    // Screens that asked to be deleted later go now, while the state still stands.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _data->setUi(nullptr);
    _ui.reset();
    _locale.reset();
    // No exchange of the serial worker reports to a state that is gone: the one on its way ends
    // (a line being written is written whole), the port is closed, and no answer is delivered.
    SerialWorker::instance().stopBetweenExchanges();
    _data.reset();
    _window.reset();
}

void AppShell::start(std::optional<QString> filesMovedTo) { startUp(*_data, _root, std::move(filesMovedTo)); }

void AppShell::showWhenRunning() {
    AppWindow* window = _window.get();
    QTimer::singleShot(0, window, [window] {
        window->show();
        window->raise();
        window->activateWindow();
    });
}

}  // namespace morvel
