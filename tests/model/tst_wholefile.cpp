// Replacing a file as a whole: the new content arrives complete or the old file stays, also when
// the disk is full. Reading one up to a size: a file of the size is read, one byte more is not.
#include "FullDisk.h"
#include "model/BoundedFile.h"
#include "model/WholeFile.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::FullDisk;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kOld = "{\"lang\": \"uk\", \"ip\": \"old.example.org\"}";

}  // namespace

class TestWholeFile : public QObject {
    Q_OBJECT

private slots:
    void replacesTheFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("shorter than the old file") << QByteArray("{}");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("larger than any buffer") << QByteArray(200 * 1024, 'x');
    }
    void replacesTheFile() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QVERIFY(!files::writeWhole(path, kOld, Links::Follow));
        QCOMPARE(readAll(path), kOld);
        QVERIFY(!files::writeWhole(path, bytes, Links::Follow));
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.json"});
    }

    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("room");  // bytes a file may grow to on the full disk
        // A small file is held in a buffer and written only on the flush.
        QTest::newRow("small file, no room at all") << QByteArray("{\"lang\": \"en\"}") << 0;
        QTest::newRow("written in part") << QByteArray(100, 'y') << 40;
        QTest::newRow("large file") << QByteArray(100 * 1024, 'z') << 4096;
    }
    void failedWriteKeepsTheOldFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.json");
        QVERIFY(!files::writeWhole(path, kOld, Links::Follow));
        std::optional<QString> error;
        {
            FullDisk full{rlim_t(room)};
            QVERIFY(full.isFull());
            error = files::writeWhole(path, bytes, Links::Follow);
        }
        QVERIFY(error);
        QVERIFY2(error->startsWith(path + ": "), qPrintable(*error));
        QCOMPARE(readAll(path), kOld);
        // Nothing of the failed write is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.json"});
    }

    void missingFolderIsReported() {
        QTemporaryDir dir;
        const QString path = dir.filePath("gone/settings.json");
        const std::optional<QString> error = files::writeWhole(path, kOld, Links::Follow);
        QVERIFY(error);
        QVERIFY(error->startsWith(path + ": "));
        QVERIFY(!QFile::exists(path));
    }

    // A link in the place of the file: followed, the link's target is replaced; refused, nothing
    // is written, the link and its target stay as they were.
    void linksAreFollowedOnlyWhenAsked_data() {
        QTest::addColumn<bool>("follow");
        QTest::newRow("followed") << true;
        QTest::newRow("refused") << false;
    }
    void linksAreFollowedOnlyWhenAsked() {
        QFETCH(bool, follow);
        QTemporaryDir dir;
        const QString target = dir.filePath("elsewhere.txt");
        const QString path = dir.filePath("settings.json");
        QVERIFY(!files::writeWhole(target, kOld, Links::Follow));
        QVERIFY(QFile::link(target, path));
        const std::optional<QString> error = files::writeWhole(path, "new", follow ? Links::Follow : Links::Refuse);
        QCOMPARE(error.has_value(), !follow);
        QVERIFY(QFileInfo(path).isSymLink());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), follow ? QByteArray("new") : kOld);
    }

    // A file is read when it holds at most the limit, on both ways of reading it; one byte more
    // and it is refused with the limit named.
    void boundedReadTakesAFileUpToItsLimit_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("size");
        for (const qint64 limit : {qint64(1), qint64(4096), qint64(200 * 1024)}) {
            for (const int past : {-1, 0, 1}) {
                const QString row = QStringLiteral("limit %1, %2")
                                        .arg(limit)
                                        .arg(past < 0    ? "one byte less"
                                             : past == 0 ? "exactly the limit"
                                                         : "one byte more");
                QTest::newRow(qPrintable(row)) << limit << int(limit + past);
            }
        }
        QTest::newRow("limit 0, empty") << qint64(0) << 0;
        QTest::newRow("limit 0, one byte") << qint64(0) << 1;
    }
    void boundedReadTakesAFileUpToItsLimit() {
        QFETCH(qint64, limit);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("token");
        QByteArray content(size, '\0');
        for (int i = 0; i < size; ++i) content[i] = char('a' + i % 26);
        QVERIFY(!files::writeWhole(path, content, Links::Follow));
        const bool fits = size <= limit;
        const QString refused = QStringLiteral("larger than %1 bytes").arg(limit);

        for (const Links links : {Links::Follow, Links::Refuse}) {
            QString error;
            const std::optional<QByteArray> bytes = readBoundedFile(path, limit, links, &error);
            QCOMPARE(bytes.has_value(), fits);
            QCOMPARE(error, fits ? QString() : refused);
            if (fits) QCOMPARE(*bytes, content);
        }
        const BoundedRead awaited = QCoro::waitFor(readBoundedFileAsync(path, limit, Links::Refuse, 5s));
        QCOMPARE(awaited.bytes.has_value(), fits);
        QCOMPARE(awaited.error, fits ? QString() : refused);
        if (fits) QCOMPARE(*awaited.bytes, content);
    }

    // A file that tells no size before it is read (the kernel's files do so) is measured as it is
    // read, against the same limit.
    void boundedReadMeasuresAFileWithoutSize() {
        const QString path = QStringLiteral("/proc/self/cmdline");
        if (QFileInfo(path).size() != 0) QSKIP("no file without a size here");
        const std::optional<QByteArray> whole = readBoundedFile(path, 1 << 20, Links::Follow);
        QVERIFY(whole && !whole->isEmpty());
        const qint64 size = whole->size();
        for (const qint64 limit : {size - 1, size, size + 1}) {
            QString error;
            const std::optional<QByteArray> bytes = readBoundedFile(path, limit, Links::Follow, &error);
            QCOMPARE(bytes.has_value(), size <= limit);
            if (bytes)
                QCOMPARE(*bytes, *whole);
            else
                QCOMPARE(error, QStringLiteral("larger than %1 bytes").arg(limit));
        }
    }
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
