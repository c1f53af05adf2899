// The application's entry point: the theme, the main window, the one application state and the
// root view.
//
// Development options (see the README):
//   --ports COM3=/dev/pts/4,COM4=/dev/pts/5   simulated trackers on named pseudo-terminals
//   --no-real-ports                           scan only the named ports

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/AppWindow.h"
#include "BuildSettings.h"
#include "Data.h"
#include "kit/Navigator.h"
#include "kit/RootView.h"
#include "SerialBackend.h"
#include "SerialWorker.h"
#include "shell/ShellBridge.h"
#include "StartScreen.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QTimer>

namespace {

QList<QPair<QString, QString>> namedPorts(const QString& spec) {
    QList<QPair<QString, QString>> ports;
    for (const QString& item : spec.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0 || eq == item.size() - 1) continue;
        ports << qMakePair(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    return ports;
}

// Reads the UI language before the first screen, then hands it to the state.
QCoro::Task<> startUp(morvel::Data& data) {
    (void)co_await morvel::Data::getAppVersion();
    const QString language = co_await morvel::Data::getUserLocale(data.ip);
    data.locale = language;
    data.notifyListeners();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace morvel;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pavrin"));
    QApplication::setApplicationName(QStringLiteral("Pavrin Morvel"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::kAppVersion));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portsOption(QStringLiteral("ports"), QStringLiteral("Simulated trackers: NAME=PATH,..."),
                                   QStringLiteral("list"));
    QCommandLineOption noRealOption(QStringLiteral("no-real-ports"), QStringLiteral("Scan only the named ports"));
    parser.addOption(portsOption);
    parser.addOption(noRealOption);
    parser.process(app);
    const auto ports = namedPorts(parser.value(portsOption));
    if (!ports.isEmpty() || parser.isSet(noRealOption))
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makeCompositeBackend(ports, !parser.isSet(noRealOption))));

    AppTheme::current().apply(app);
    const QString title = appWindowTitle(QString::fromLatin1(build::kAppVersion));
    AppWindow window(title);

    Data data;
    DataLocaleSource locale(data);
    auto* root = new RootView(locale, title);
    window.setCentralWidget(root);
    ShellDataUi ui(&data);
    data.setUi(&ui);
    root->navigator()->reset(new StartScreen([&data](const QString& lang) { data.setLocale(lang); }, title));

    startUp(data);

    // Shown once the event loop runs, then given the focus.
    QTimer::singleShot(0, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
