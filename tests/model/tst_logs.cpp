// The two logs and the paths beside the executable.
#include "model/FilePathManager.h"
#include "model/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace morvel;

namespace {

// Reads the whole file as UTF-8 and splits it at each newline, dropping the one empty piece a
// final newline leaves, so "a\nb\n" gives two lines; a file that cannot be opened gives an empty
// list, which the size checks then catch.
QStringList fileLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Captures the bracketed version, which may be empty, and the message after " | ", with a date and
// a time to the second between them; a line without the bracket, the stamp or the separator does
// not match.
const QRegularExpression kLineShape(QStringLiteral(R"(^\[([^\]]*)\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| (.*)$)"));

}  // namespace

class TestLogs : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;

private slots:
    void initTestCase() {
        QVERIFY(exeDir.isValid());
        // The logs folder does not exist yet: the first line creates it.
        FilePathManager::setExecutableDirectory(exeDir.path() + "/nested/bin");
    }

    // The app log joins a message's lines with nothing between them ("first\nsecond" becomes
    // "firstsecond"), while the com log writes the newline through, so its second line is the bare
    // "second" with no bracket or stamp. Each log ends with two lines, and only the line written
    // while the provider was set carries "2.3.4".
    void linesOfBothLogs() {
        log(QStringLiteral("[Test.op] first\nsecond"));
        comLog(QStringLiteral("[Test.op] first\nsecond"));
        setLogVersionProvider([] { return QStringLiteral("2.3.4"); });
        log(QStringLiteral("versioned"));
        setLogVersionProvider({});

        const QStringList app = fileLines(exeDir.path() + "/nested/bin/logs/morvel.log");
        QCOMPARE(app.size(), 2);
        auto m = kLineShape.match(app[0]);
        QVERIFY2(m.hasMatch(), qPrintable(app[0]));
        QCOMPARE(m.captured(1), QString());  // the version is not known yet: "[] "
        QCOMPARE(m.captured(2), QStringLiteral("[Test.op] firstsecond"));
        m = kLineShape.match(app[1]);
        QCOMPARE(m.captured(1), QStringLiteral("2.3.4"));

        const QStringList com = fileLines(exeDir.path() + "/nested/bin/logs/morvel_com.log");
        QCOMPARE(com.size(), 2);
        QVERIFY(kLineShape.match(com[0]).hasMatch());
        QVERIFY(com[0].endsWith(QStringLiteral("| [Test.op] first")));
        QCOMPARE(com[1], QStringLiteral("second"));
    }

    // The com log also echoes each message as a debug message with its newlines dropped, so "one\n
    // two" ends as "one two"; the expected message is registered before the call, and the test
    // fails if it never comes.
    void debugEchoJoinsLines() {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(R"(\| one two$)")));
        comLog(QStringLiteral("one\n two"));
    }

    void appendsToExistingFile() {
        const QString path = exeDir.path() + "/existing.log";
        {
            // The inner scope closes the file, so "old line" is on disk before the writer opens
            // the same path.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old line\n");
        }
        _AsyncFileWriter w([path] { return path; });
        w.write("new line\n");
        // The check runs right after write returns, so the line is already in the file by then,
        // and it follows the old content rather than replacing it.
        QCOMPARE(fileLines(path), (QStringList{"old line", "new line"}));
    }

    void queuedUntilOpenSucceedsInOrder() {
        // The folder cannot be created while a file stands where it should be.
        const QString blocker = exeDir.path() + "/blocked";
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString path = blocker + "/logs/x.log";
        _AsyncFileWriter w([path] { return path; });
        for (int i = 0; i < 10; ++i) {
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression(QStringLiteral("^EXCEPTION: \\[_AsyncFileWriter\\] ERROR: ")));
            w.write(QStringLiteral("line %1\n").arg(i));
        }
        QVERIFY(!w.isOpen());
        QCOMPARE(w.pendingCount(), std::size_t(10));

        QVERIFY(QFile::remove(blocker));
        w.write(QStringLiteral("line 10\n"));
        QVERIFY(w.isOpen());
        QStringList expected;
        for (int i = 0; i <= 10; ++i) expected << QStringLiteral("line %1").arg(i);
        QCOMPARE(fileLines(path), expected);
    }

    void pendingQueueIsBounded() {
        // The folder under /proc cannot be created, so every open fails and lines pile up; after
        // kMaxPending + 5 writes no more than kMaxPending are kept.
        _AsyncFileWriter w([] { return QStringLiteral("/proc/no-such-folder/x.log"); });
        for (std::size_t i = 0; i < _AsyncFileWriter::kMaxPending + 5; ++i) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^EXCEPTION: ")));
            w.write(QStringLiteral("x\n"));
        }
        QCOMPARE(w.pendingCount(), _AsyncFileWriter::kMaxPending);
    }

    void safeFromManyThreads() {
        const QString path = exeDir.path() + "/threads.log";
        _AsyncFileWriter w([path] { return path; });
        constexpr int kThreads = 4;
        constexpr int kLines = 500;
        QList<QThread*> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Four threads each write 500 lines of the form "t<thread> <index> " plus 40 x's, 2000
            // in all; w is captured by reference, so every thread is waited for before w leaves
            // scope.
            threads << QThread::create([&w, t] {
                for (int i = 0; i < kLines; ++i)
                    w.write(QStringLiteral("t%1 %2 %3\n").arg(t).arg(i).arg(QString(40, u'x')));
            });
        }
        for (auto* th : threads) th->start();
        for (auto* th : threads) {
            th->wait();
            delete th;
        }
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), kThreads * kLines);
        // Lines are whole, and each thread's lines keep their order.
        QList<int> next(kThreads, 0);
        const QRegularExpression shape(QStringLiteral("^t(\\d) (\\d+) x{40}$"));
        for (const QString& l : lines) {
            const auto m = shape.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
    }

    // The token file sits in the executable folder itself; asking for the devices settings path
    // creates that folder along with settings, the settings and config file paths create no file,
    // and the com log path creates the logs folder. The last line puts back the folder
    // initTestCase chose.
    void paths() {
        QTemporaryDir dir;
        FilePathManager::setExecutableDirectory(dir.path());
        QCOMPARE(FilePathManager::getDotTokenFilePath(), dir.path() + "/data_config.sys");
        QVERIFY(!QDir(dir.path() + "/settings").exists());
        QCOMPARE(FilePathManager::getDevicesSettingsPath(), dir.path() + "/settings/com.pavrin.morvel.devicesSettings");
        QVERIFY(QDir(dir.path() + "/settings/com.pavrin.morvel.devicesSettings").exists());
        QCOMPARE(FilePathManager::getSettingsFilePath(), dir.path() + "/settings/settings.json");
        QCOMPARE(FilePathManager::getConfigFilePath(), dir.path() + "/settings/config.json");
        QVERIFY(!QFile::exists(dir.path() + "/settings/settings.json"));
        QCOMPARE(FilePathManager::getMorvelComLogFilePath(), dir.path() + "/logs/morvel_com.log");
        QVERIFY(QDir(dir.path() + "/logs").exists());
        FilePathManager::setExecutableDirectory(exeDir.path() + "/nested/bin");
    }
};

QTEST_GUILESS_MAIN(TestLogs)
#include "tst_logs.moc"
