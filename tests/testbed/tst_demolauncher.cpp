// The demo launcher keeps to itself: the application it starts (here this very program, acting as
// the application) writes its preferences, account key, logs and documents inside the demo's own
// folder, never into the user's; the folder's path is printed at start, and at the end it is
// removed, or kept with --keep, as the launcher says. The simulated trackers' folder of port links
// goes when the demo stops, also when it is stopped by Ctrl+C.

#include "LoopbackAddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <csignal>

namespace {

constexpr auto kChildMode = "MORVEL_DEMO_LAUNCHER_CHILD";
// As an application that runs until it is ended: says so, and waits.
constexpr auto kWaitingChild = "wait";

// As the application: writes what the application writes where the application writes it, and
// says where that went.
int actAsApplication(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable(kChildMode) == QLatin1String(kWaitingChild)) {
        QTextStream(stdout) << "application running\n" << Qt::flush;
        return app.exec();
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Pavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Pavrin Morvel"));
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--data-dir"));
    if (at < 0 || at + 1 >= args.size()) return 3;
    const QString dataDir = args[at + 1];
    QSettings prefs;
    prefs.setValue(QStringLiteral("autoLogin"), true);
    prefs.setValue(QStringLiteral("selectedAccount"), QStringLiteral("demo"));
    prefs.sync();
    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configDir);
    QFile key(QDir(configDir).filePath(QStringLiteral("account-key")));
    if (!key.open(QIODevice::WriteOnly)) return 4;
    key.write("key");
    key.close();
    QDir().mkpath(QDir(dataDir).filePath(QStringLiteral("logs")));
    QFile log(QDir(dataDir).filePath(QStringLiteral("logs/morvel.log")));
    if (!log.open(QIODevice::WriteOnly)) return 5;
    log.write("started\n");
    log.close();
    QTextStream(stdout) << "prefs=" << prefs.fileName() << "\n"
                        << "documents=" << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) << "\n";
    return 0;
}

// Every file under `root` with a digest of its content.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return out;
}

}  // namespace

class TestDemoLauncher : public QObject {
    Q_OBJECT

    QTemporaryDir userHome;
    QTemporaryDir temp;

    struct Run {
        int exitCode = -1;
        QString output;
        QString folder;
    };

    void startDemo(QProcess& demo, const QStringList& extra, const QString& childMode = QStringLiteral("1")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), userHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), userHome.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QString::fromLatin1(kChildMode), childMode);
        demo.setProcessEnvironment(env);
        QStringList args{QStringLiteral("--app"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("--device-address"), morvel::testbed::freeLoopbackAddress().toString()};
        demo.start(QStringLiteral(MORVEL_DEMO_LAUNCHER), args + extra);
    }

    // What the demo's processes left in the temporary folder, but for the folder kept with --keep.
    QStringList leftInTemp(const QString& kept = QString()) const {
        QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeAll(QFileInfo(kept).fileName());
        return left;
    }

    Run runDemo(const QStringList& extra) {
        QProcess demo;
        startDemo(demo, extra);
        Run run;
        if (!demo.waitForFinished(60000)) {
            demo.kill();
            demo.waitForFinished();
            return run;
        }
        run.exitCode = demo.exitCode();
        run.output = QString::fromUtf8(demo.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("The demo's own folder: (\\S+)")).match(run.output);
        if (m.hasMatch()) run.folder = m.captured(1);
        return run;
    }

private slots:
    void initTestCase() {
        QVERIFY(userHome.isValid() && temp.isValid());
        // The user's own preferences, as a plain start left them.
        const QString own = userHome.filePath(QStringLiteral(".config/Pavrin"));
        QVERIFY(QDir().mkpath(own));
        QFile prefs(own + QStringLiteral("/Pavrin Morvel.conf"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write("[General]\nautoLogin=false\nproMode=false\n");
    }

    void removesItsFolderAndLeavesTheUsersAlone() {
        const QMap<QString, QByteArray> before = snapshot(userHome.path());
        const Run run = runDemo({});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(!run.folder.isEmpty(), qPrintable(run.output));
        QVERIFY2(run.folder.startsWith(temp.path()), qPrintable(run.folder));
        // What the application wrote went into the demo's folder.
        QVERIFY2(run.output.contains(QStringLiteral("prefs=") + run.folder + QLatin1Char('/')), qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("documents=") + run.folder + QStringLiteral("/Documents")),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("The demo's folder is removed: ") + run.folder),
                 qPrintable(run.output));
        QVERIFY(!QFileInfo::exists(run.folder));
        QCOMPARE(leftInTemp(), QStringList());
        QCOMPARE(snapshot(userHome.path()), before);
    }

    // Ctrl+C in the demo's terminal ends the application and the demo, and the demo leaves nothing
    // in the temporary folder: neither its own folder nor the trackers' port links.
    void stoppedByCtrlCLeavesNothing() {
        QProcess demo;
        startDemo(demo, {}, QString::fromLatin1(kWaitingChild));
        QString output;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         demo.waitForReadyRead(100);
                         output += QString::fromUtf8(demo.readAllStandardOutput());
                         return output.contains(QStringLiteral("application running"));
                     },
                     60000),
                 qPrintable(output));
        QVERIFY(!leftInTemp().isEmpty());  // the demo's folder and the port links, while it runs
        QVERIFY(::kill(pid_t(demo.processId()), SIGINT) == 0);
        QVERIFY(demo.waitForFinished(30000));
        output += QString::fromUtf8(demo.readAllStandardOutput());
        QVERIFY2(output.contains(QStringLiteral("The demo's folder is removed: ")), qPrintable(output));
        QCOMPARE(leftInTemp(), QStringList());
    }

    void keepsItsFolderWhenAsked() {
        const QMap<QString, QByteArray> before = snapshot(userHome.path());
        const Run run = runDemo({QStringLiteral("--keep")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("The demo's folder is kept: ") + run.folder),
                 qPrintable(run.output));
        const QDir folder(run.folder);
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("data/logs/morvel.log"))));
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("config/Pavrin/Pavrin Morvel/account-key"))));
        QSettings demoPrefs(folder.filePath(QStringLiteral("config/Pavrin/Pavrin Morvel.conf")), QSettings::IniFormat);
        QCOMPARE(demoPrefs.value(QStringLiteral("selectedAccount")).toString(), QStringLiteral("demo"));
        QCOMPARE(snapshot(userHome.path()), before);
        QCOMPARE(leftInTemp(run.folder), QStringList());
        QDir(run.folder).removeRecursively();
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildMode)) return actAsApplication(argc, argv);
    QCoreApplication app(argc, argv);
    TestDemoLauncher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_demolauncher.moc"
