// Protection of saved secrets: the per-user key file and the secret box over it.
#include "model/FilePathManager.h"
#include "platform/SecretProtection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvel;
using namespace morvel::platform;

namespace {

// Uses lstat so that a symbolic link reports its own mode rather than its target's. A path that
// can't be examined yields 0, which matches no expected mode. The mask keeps only the nine
// permission bits.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

}  // namespace

// One temporary folder is shared by every slot and lives as long as the test object, so key files
// named k1, k2 and k3 stay on disk between slots.
class TestSecrets : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // QTest runs this before the other slots, so FilePathManager's executable directory also
    // points into the shared temporary folder.
    void initTestCase() { FilePathManager::setExecutableDirectory(dir.path()); }

    void keyFileIsCreatedPrivateAndKeepsSecretsReadable() {
        // The folders new/config don't exist yet. The checks below show that the first protect
        // makes the key file under them.
        const QString keyPath = dir.filePath("new/config/account-key");
        {
            // The protector lives in an inner scope, so the second half starts from the key file
            // on disk alone.
            auto protector = std::make_shared<SodiumSecretProtector>(keyPath);
            const SecretCodec codec = secretCodec(protector);
            // The non-ASCII letter makes the round trip check that the text's encoding survives.
            const auto stored = codec.protect("pass word ü");
            QVERIFY(stored);
            QVERIFY(!stored->contains("pass"));
            // Only the owner may read or write the key file.
            QCOMPARE(modeOf(keyPath), mode_t(0600));
            QCOMPARE(QFileInfo(keyPath).size(), 32);
            // A fresh nonce each time: the same secret never looks the same twice.
            QVERIFY(*codec.protect("pass word ü") != *stored);
            QCOMPARE(codec.unprotect(*stored), std::optional<QString>("pass word ü"));
        }
        // A new protector over the same key file (the next start) reads it back.
        const SecretCodec again = secretCodec(std::make_shared<SodiumSecretProtector>(keyPath));
        // Sealed by one fresh protector and opened by another over the same file: the key is read
        // back, not made anew.
        const auto stored = again.protect("x");
        QVERIFY(stored);
        QCOMPARE(secretCodec(std::make_shared<SodiumSecretProtector>(keyPath)).unprotect(*stored),
                 std::optional<QString>("x"));
    }

    // The sealed form of the six-byte "secret" is 46 bytes (see below), so 40 bytes are added to
    // any secret. The 20-byte row is shorter than that. The 64-byte row is long enough but was
    // never sealed with the key.
    void textsThatWereNotProtectedAreRefused_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain password") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("not base64") << "%%%%";
        QTest::newRow("base64, too short") << QString::fromLatin1(QByteArray(20, 'a').toBase64());
        QTest::newRow("base64, long enough but not sealed") << QString::fromLatin1(QByteArray(64, 'a').toBase64());
    }
    void textsThatWereNotProtectedAreRefused() {
        QFETCH(QString, stored);
        const SecretCodec codec = secretCodec(std::make_shared<SodiumSecretProtector>(dir.filePath("k1")));
        QCOMPARE(codec.unprotect(stored), std::nullopt);
    }

    void alteredOrForeignDataIsRefused() {
        auto protector = std::make_shared<SodiumSecretProtector>(dir.filePath("k2"));
        QByteArray sealed = *protector->protect("secret");
        // The six bytes of "secret" plus 24 and 16 more.
        QCOMPARE(sealed.size(), 24 + 16 + 6);
        QByteArray altered = sealed;
        // Flipping one bit of the last byte must make the check fail.
        altered[altered.size() - 1] = static_cast<char>(altered[altered.size() - 1] ^ 1);
        QCOMPARE(protector->unprotect(altered), std::nullopt);
        // Another user's (another key's) data.
        SodiumSecretProtector other(dir.filePath("k3"));
        QCOMPARE(other.unprotect(sealed), std::nullopt);
    }

    void unsafeKeyFilesAreRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("readable by the group") << "0640";
        QTest::newRow("readable by everyone") << "0644";
        QTest::newRow("wrong size") << "short";
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("a folder") << "folder";
    }
    // Each row builds its own key file in a fresh folder, so rows don't see each other's files.
    void unsafeKeyFilesAreRefused() {
        QFETCH(QString, kind);
        QTemporaryDir here;
        const QString keyPath = here.filePath("account-key");
        if (kind == "link") {
            QFile target(here.filePath("elsewhere"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(QByteArray(32, 'k'));
            target.close();
            // The target has the right size and mode, so only the link itself is wrong.
            QVERIFY(::chmod(QFile::encodeName(target.fileName()).constData(), 0600) == 0);
            QVERIFY(QFile::link(target.fileName(), keyPath));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(keyPath));
        } else {
            QFile f(keyPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // For the size row the mode is 0600, so only the length (31 rather than 32) is wrong.
            f.write(QByteArray(kind == "short" ? 31 : 32, 'k'));
            f.close();
            // The row text is read as octal: "0640" gives 0640, group-readable.
            const mode_t mode = kind == "short" ? 0600 : static_cast<mode_t>(kind.toUInt(nullptr, 8));
            QVERIFY(::chmod(QFile::encodeName(keyPath).constData(), mode) == 0);
        }
        SodiumSecretProtector protector(keyPath);
        // Both directions refuse while the key file is unsafe.
        QCOMPARE(protector.protect("secret"), std::nullopt);
        QCOMPARE(protector.unprotect(QByteArray(64, 'a')), std::nullopt);
        // The refused file is left as it was.
        if (kind == "0644") QCOMPARE(modeOf(keyPath), mode_t(0644));
    }
};

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
