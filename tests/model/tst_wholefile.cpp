// Replacing a file as a whole: the new content arrives complete or the old file stays, also when
// the disk is full.
#include "FullDisk.h"
#include "model/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvel;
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
};

QTEST_GUILESS_MAIN(TestWholeFile)
#include "tst_wholefile.moc"
