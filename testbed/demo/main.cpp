// The demo launcher: starts the demo world, prints how to sign in, runs the application against it
// and stops everything it started when the application closes.
//
//   morvel-demo --app build/src/pavrin-morvel [--keep] [--device-address 127.0.0.50] [-- application arguments]
//
// The application runs in a folder of the demo's own: its settings, logs and caches (--data-dir),
// and its preferences, saved accounts, account key and documents folder (the XDG folders of its
// environment), so nothing of the user's own is read or written. The folder is removed when the
// demo stops, or kept with --keep; the demo says which, and where it is.

#include "DemoWorld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ctrl+C or a plain kill stops the demo as closing the window does: the application is ended and
// the demo's folder is kept or removed as it said. The handler only writes a byte; the event loop
// reads it.
int signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[0], &byte, 1);
}

void stopOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        (void)!::read(signalPipe[1], &byte, 1);
        app.exit(130);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The environment that keeps the application's preferences and user folders inside `folder`.
QProcessEnvironment isolatedEnvironment(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir root(folder);
    const auto place = [&](const char* variable, const QString& name) {
        const QString path = root.filePath(name);
        QDir().mkpath(path);
        env.insert(QString::fromLatin1(variable), path);
        return path;
    };
    const QString config = place("XDG_CONFIG_HOME", QStringLiteral("config"));
    place("XDG_DATA_HOME", QStringLiteral("share"));
    place("XDG_CACHE_HOME", QStringLiteral("cache"));
    place("XDG_STATE_HOME", QStringLiteral("state"));
    // The file dialogs open in the demo's documents folder.
    const QString documents = root.filePath(QStringLiteral("Documents"));
    QDir().mkpath(documents);
    QFile dirs(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
    return env;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("The application to start"),
                                 QStringLiteral("path"));
    QCommandLineOption keepOption(QStringLiteral("keep"),
                                  QStringLiteral("Keep the demo's folder (logs, settings, files) when it stops"));
    QCommandLineOption addressOption(QStringLiteral("device-address"),
                                     QStringLiteral("The loopback address of the fake device server (127.0.0.50)"),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.50"));
    parser.addOption(appOption);
    parser.addOption(keepOption);
    parser.addOption(addressOption);
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("Further application arguments"));
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(appOption)) {
        err << "morvel-demo: --app is required\n";
        return 2;
    }

    morvel::testbed::DemoWorld world;
    const QHostAddress deviceAddress(parser.value(addressOption));
    if (deviceAddress.isNull() || !deviceAddress.isLoopback()) {
        err << "morvel-demo: --device-address takes a loopback address\n";
        return 2;
    }
    world.setNoticeHandler([&out](const QString& text) { out << text << "\n" << Qt::flush; });
    if (!world.start(deviceAddress)) {
        err << "morvel-demo: " << world.errorString() << "\n";
        return 1;
    }
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("morvel-demo-XXXXXX")));
    if (!folder.isValid()) {
        err << "morvel-demo: no temporary folder\n";
        return 1;
    }
    const bool keep = parser.isSet(keepOption);
    folder.setAutoRemove(!keep);
    const QString data = QDir(folder.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    out << world.instructions();
    out << "  The demo's own folder: " << folder.path() << "\n"
        << "    logs " << QDir(data).filePath(QStringLiteral("logs")) << ", preferences and saved accounts "
        << QDir(folder.path()).filePath(QStringLiteral("config")) << ", documents "
        << QDir(folder.path()).filePath(QStringLiteral("Documents")) << "\n"
        << (keep ? "    It is kept when the demo stops.\n"
                 : "    It is removed when the demo stops (start with --keep to keep it).\n")
        << Qt::flush;

    stopOnSignals(app);
    QProcess application;
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.setProcessEnvironment(isolatedEnvironment(folder.path()));
    QStringList arguments = world.applicationArguments();
    arguments << QStringLiteral("--data-dir") << data << parser.positionalArguments();
    QObject::connect(&application, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus) {
        out << "The application closed; the demo world stops.\n" << Qt::flush;
        app.exit(code);
    });
    QObject::connect(&application, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        err << "morvel-demo: cannot start " << parser.value(appOption) << "\n";
        app.exit(1);
    });
    application.start(parser.value(appOption), arguments);
    const int code = app.exec();
    if (application.state() != QProcess::NotRunning) {
        application.terminate();
        if (!application.waitForFinished(3000)) application.kill();
    }
    out << (keep ? "The demo's folder is kept: " : "The demo's folder is removed: ") << folder.path() << "\n"
        << Qt::flush;
    return code;
}
