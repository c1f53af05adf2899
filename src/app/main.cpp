// The application's entry point: the theme, the main window, the one application state and the
// root view.
//
// Development options (see the README):
//   --ports COM3=/dev/pts/4,COM4=/dev/pts/5   simulated trackers on named pseudo-terminals
//   --no-real-ports                           scan only the named ports
//   --account-server URL, --scheme-server URL the account and settings-scheme servers' base URLs
//   --device-server HOST                      the device server's default host
//   --data-dir DIR                            the folder of settings, logs and caches (in place of
//                                             the executable's)
//
// For measuring the start: with the environment variable MORVEL_QUIT_WHEN_SHOWN set, the
// application writes "first screen painted: <loginPage or dashboard>" to the standard error and
// quits once the first screen after the start-up gateway has been painted.

#include "BuildSettings.h"
#include "state/Data.h"
#include "state/Feedback.h"
#include "model/FilePathManager.h"
#include "platform/ProcessMemory.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "ui/kit/AppTheme.h"
#include "ui/shell/AppShell.h"

#include <QApplication>
#include <QEvent>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

// Watches for the first paint of the login page or the dashboard. Once it has been painted, the
// state may start the heavy part of the settings schemes' load (held until then, so that it does
// not compete with the first paint); and when measuring the start, the application reports the
// screen and quits at once instead (see above).
class FirstScreenWatch : public QObject {
public:
    FirstScreenWatch(morvel::Data& data, bool quitWhenShown) : data(data), quitWhenShown(quitWhenShown) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done || event->type() != QEvent::Paint) return false;
        const QString name = watched->objectName();
        if (name != QLatin1String("loginPage") && name != QLatin1String("dashboard")) return false;
        done = true;
        // After this paint has been done.
        QTimer::singleShot(0, this, [this, name] {
            qApp->removeEventFilter(this);
            if (!quitWhenShown) {
                data.firstScreenShown();
                return;
            }
            std::fprintf(stderr, "first screen painted: %s\n", qPrintable(name));
            std::fflush(stderr);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    morvel::Data& data;
    const bool quitWhenShown;
    bool done = false;
};

QList<QPair<QString, QString>> namedPorts(const QString& spec) {
    QList<QPair<QString, QString>> ports;
    for (const QString& item : spec.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0 || eq == item.size() - 1) continue;
        ports << qMakePair(item.left(eq).trimmed(), item.mid(eq + 1).trimmed());
    }
    return ports;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace morvel;
    // Before any thread is started.
    platform::tuneProcessMemory();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pavrin"));
    QApplication::setApplicationName(QStringLiteral("Pavrin Morvel"));
    QApplication::setApplicationVersion(QString::fromLatin1(build::kAppVersion));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portsOption(QStringLiteral("ports"), QStringLiteral("Simulated trackers: NAME=PATH,..."),
                                   QStringLiteral("list"));
    QCommandLineOption noRealOption(QStringLiteral("no-real-ports"), QStringLiteral("Scan only the named ports"));
    QCommandLineOption accountOption(QStringLiteral("account-server"), QStringLiteral("Account server base URL"),
                                     QStringLiteral("url"));
    QCommandLineOption schemeOption(QStringLiteral("scheme-server"), QStringLiteral("Settings-scheme server base URL"),
                                    QStringLiteral("url"));
    QCommandLineOption deviceOption(QStringLiteral("device-server"), QStringLiteral("Default device server host"),
                                    QStringLiteral("host"));
    QCommandLineOption dataDirOption(QStringLiteral("data-dir"), QStringLiteral("Folder of settings, logs and caches"),
                                     QStringLiteral("dir"));
    parser.addOption(portsOption);
    parser.addOption(noRealOption);
    parser.addOption(accountOption);
    parser.addOption(schemeOption);
    parser.addOption(deviceOption);
    parser.addOption(dataDirOption);
    parser.process(app);
    // The shipped data files stay where they are when settings, logs and caches go elsewhere.
    const QString shippedAssets = FilePathManager::executableDirectory();
    // Beside the executable wherever that folder can be written (a copy under a system folder
    // cannot be): else in the user's own data folder, and the user is told so once.
    std::optional<QString> filesMovedTo;
    bool filesElsewhere = parser.isSet(dataDirOption);
    if (filesElsewhere) {
        FilePathManager::setExecutableDirectory(parser.value(dataDirOption));
    } else {
        filesMovedTo = FilePathManager::placeFiles(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                                   &FilePathManager::canKeepFilesIn);
        filesElsewhere = FilePathManager::executableDirectory() != shippedAssets;
    }
    DataEndpoints endpoints = DataEndpoints::fromBuild();
    if (parser.isSet(accountOption)) endpoints.accountServer = parser.value(accountOption);
    if (parser.isSet(schemeOption)) endpoints.schemeServer = parser.value(schemeOption);
    if (parser.isSet(deviceOption)) endpoints.defaultHost = parser.value(deviceOption);
    const auto ports = namedPorts(parser.value(portsOption));
    if (!ports.isEmpty() || parser.isSet(noRealOption))
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makeCompositeBackend(ports, !parser.isSet(noRealOption))));

    AppTheme::current().apply(app);
    // The window, the state and the screens, torn down in order when the event loop has ended.
    AppShell shell(endpoints);
    Data& data = shell.data();
    // Should the first screen not be painted (a window that stays hidden), the schemes are read a
    // little later all the same.
    data.holdSchemeWorkUntilShown(std::chrono::seconds(3));
    FirstScreenWatch firstScreen(data, qEnvironmentVariableIsSet("MORVEL_QUIT_WHEN_SHOWN"));
    app.installEventFilter(&firstScreen);
    if (filesElsewhere && !QFileInfo::exists(QStringLiteral(":/assets/json"))) data.setAssetRoot(shippedAssets);
    shell.start(filesMovedTo);
    // Shown once the event loop runs, then given the focus.
    shell.showWhenRunning();
    const int status = app.exec();
    app.removeEventFilter(&firstScreen);
    return status;
}
