// The demo launcher: starts the demo world, prints how to sign in, runs the application against it
// and stops everything it started when the application closes.
//
//   morvel-demo --app build/src/pavrin-morvel [-- extra application arguments]

#include "DemoWorld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption appOption(QStringLiteral("app"), QStringLiteral("The application to start"),
                                 QStringLiteral("path"));
    parser.addOption(appOption);
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("Further application arguments"));
    parser.process(app);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(appOption)) {
        err << "morvel-demo: --app is required\n";
        return 2;
    }

    morvel::testbed::DemoWorld world;
    world.setNoticeHandler([&out](const QString& text) { out << text << "\n" << Qt::flush; });
    if (!world.start()) {
        err << "morvel-demo: " << world.errorString() << "\n";
        return 1;
    }
    // Settings, logs and caches of the demo run stay in a folder of its own.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        err << "morvel-demo: no temporary folder\n";
        return 1;
    }
    out << world.instructions() << Qt::flush;

    QProcess application;
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments = world.applicationArguments();
    arguments << QStringLiteral("--data-dir") << folder.path() << parser.positionalArguments();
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
    return code;
}
