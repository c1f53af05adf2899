// The demo launcher keeps to itself: the application it starts (here this very program, acting as
// the application) writes its preferences, account key, logs and documents inside the demo's own
// folder, never into the user's; the folder's path is printed at start, and at the end it is
// removed, or kept with --keep, as the launcher says.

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

namespace {

constexpr auto kChildMode = "MORVEL_DEMO_LAUNCHER_CHILD";

// As the application: writes what the application writes where the application writes it, and
// says where that went.
int actAsApplication(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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

    Run runDemo(const QStringList& extra) {
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), userHome.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), userHome.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QString::fromLatin1(kChildMode), QStringLiteral("1"));
        demo.setProcessEnvironment(env);
        QStringList args{QStringLiteral("--app"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("--device-address"), morvel::testbed::freeLoopbackAddress().toString()};
        demo.start(QStringLiteral(MORVEL_DEMO_LAUNCHER), args + extra);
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
        QCOMPARE(snapshot(userHome.path()), before);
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
