// The token file: unmasking, the bcrypt check, and the log line of every outcome.

#include "BuildSettings.h"
#include "LogCapture.h"
#include "model/FilePathManager.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <crypt.h>
#include <sys/stat.h>

#include <cstring>

using namespace morvel;
using morvel::testbed::LogCapture;

namespace {

// Masks a token the way the reader expects to unmask it: each byte is XORed with the build's
// token-file key taken cyclically over 16 bytes, so byte 16 uses key[0] again, and the result is
// Base64-encoded; the key must hold at least 16 bytes.
QByteArray mask(const QByteArray& token) {
    const char* key = build::kTokenFileKey;
    QByteArray out = token;
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % 16]);
    return out.toBase64();
}

// Makes a real bcrypt hash with libxcrypt at cost 4, the cheapest bcrypt cost, so rows stay fast;
// the prefix picks the variant, "$2a$" or "$2b$". A failed salt or hash ends the run through
// qFatal rather than producing a row with a wrong hash.
QByteArray hashOf(const QByteArray& token, const char* prefix = "$2a$") {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(prefix, 4, nullptr, 0, salt, sizeof salt)) qFatal("no salt");
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* out = crypt_rn(token.constData(), salt, &data, sizeof data);
    // crypt_rn reports failure either as null or as a string starting with '*', so both are
    // checked.
    if (!out || out[0] == '*') qFatal("no hash");
    return QByteArray(out);
}

// Blocks until the coroutine finishes, so each test can compare the optional token and the
// captured log right after the call.
std::optional<QString> readToken(const QString& path) {
    return QCoro::waitFor(FilePathManager::readAndValidateWithBcrypt(path));
}

// The expected log texts: whole-line matches for the first three, while kError is only a prefix
// that the reader follows with a detail or a path.
const QString kValid = QStringLiteral("Валідація успішна. Токен справжній.");
const QString kDamaged = QStringLiteral("[Помилка] Структура файлу пошкоджена.");
const QString kTampered = QStringLiteral("[УВАГА]: Токен не пройшов перевірку BCrypt (можливо, файл підроблено)");
const QString kError = QStringLiteral("Помилка при читанні/валідації токена: ");

}  // namespace

// Each slot writes or names a token file, reads it once, and checks both the returned token and
// the exact log lines that read produced.
class TestTokenFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Clearing before every test function keeps lines from earlier tests out of the counts; within
    // one function the lines still add up.
    void init() { LogCapture::clear(); }

    void generatedFiles_data();
    void generatedFiles();
    void fixtures_data();
    void fixtures();
    void missingFile();
    void onlyBoundedRegularFilesAreRead_data();
    void onlyBoundedRegularFilesAreRead();
    void tokenNeverLogged();

private:
    // Shared by generatedFiles, missingFile and tokenNeverLogged; it lives as long as the test
    // object.
    QTemporaryDir dir;
};

void TestTokenFile::initTestCase() {
    QVERIFY(dir.isValid());
    // Points the manager's executable directory at the temporary folder before any test runs, and
    // installs the log capture so every later read is recorded.
    FilePathManager::setExecutableDirectory(dir.path());
    LogCapture::install();
}

void TestTokenFile::generatedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("token");    // "" when none is expected
    QTest::addColumn<QString>("logLine");  // the one expected line; a trailing "*" matches a prefix

    const QByteArray token = "acc-7Hq+/x=";
    // fromLatin1 maps each byte to the character of the same code, so 0xE9 comes back as U+00E9.
    const QByteArray high = "tok\xe9\xff\x80";  // bytes beyond ASCII come back as their codes
    QTest::newRow("valid $2a$") << mask(token) + "|" + hashOf(token) << QString::fromLatin1(token) << kValid;
    QTest::newRow("valid $2b$, blanks and line end around")
        << " \t" + mask(token) + "|" + hashOf(token, "$2b$") + " \r\n"
        << QString::fromLatin1(token) << kValid;
    QTest::newRow("valid, bytes beyond ASCII")
        << mask(high) + "|" + hashOf(high) << QString::fromLatin1(high) << kValid;
    QTest::newRow("hash of another token") << mask(token) + "|" + hashOf("acc-7Hq+/y=") << QString() << kTampered;
    // An empty first part still splits into two parts, so the file is read as whole and fails the
    // bcrypt check.
    QTest::newRow("empty masked token") << "|" + hashOf(token) << QString() << kTampered;
    QTest::newRow("three parts") << mask(token) + "|" + hashOf(token) + "|" << QString() << kDamaged;
    QTest::newRow("one part") << mask(token) << QString() << kDamaged;
    QTest::newRow("blanks and line ends only") << QByteArray(" \r\n\n ") << QString() << kDamaged;
    QTest::newRow("masked token not Base64") << "a%b=|" + hashOf(token) << QString() << kError + "*";

    // A hash of another crypt method would match the token, but only bcrypt hashes are accepted.
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const QByteArray sha = crypt_rn(token.constData(), "$6$saltsalt$", &data, sizeof data);
    QTest::newRow("sha-512 crypt hash") << mask(token) + "|" + sha << QString() << kError + "*";
    // Dropping the last character leaves a hash one character short, which the reader must refuse
    // as malformed.
    QTest::newRow("truncated bcrypt hash") << mask(token) + "|" + hashOf(token).chopped(1) << QString() << kError + "*";
    QTest::newRow("plain text in place of a hash") << mask(token) + "|" + token << QString() << kError + "*";

    // bcrypt reads only 72 bytes: a longer token could be altered beyond them unnoticed.
    const QByteArray longToken(80, 'k');
    QTest::newRow("token longer than 72 bytes")
        << mask(longToken) + "|" + hashOf(longToken) << QString() << kError + "*";
    // Found by fuzzing: a hash asking for a high cost kept the reader busy for days; it is refused
    // at once instead.
    QByteArray costly = hashOf(token);
    // In a bcrypt hash like "$2a$04$..." the two digits at index 4 and 5 are the cost, so this
    // turns "04" into "31" and leaves salt and digest as they were.
    costly.replace(4, 2, "31");
    QTest::newRow("bcrypt cost 31") << mask(token) + "|" + costly << QString() << kError + "*";
    // Overwrites the same two digits, giving cost 15 on the otherwise unchanged hash.
    costly.replace(4, 2, "15");
    QTest::newRow("bcrypt cost 15") << mask(token) + "|" + costly << QString() << kError + "*";
    // The explicit length keeps the NUL and the bytes after it. Hashing only "ab" gives the hash
    // that crypt would compute if it stopped at the NUL, yet the row still expects an error.
    const QByteArray withNul("ab\0cd", 5);
    QTest::newRow("token with a NUL byte") << mask(withNul) + "|" + hashOf("ab") << QString() << kError + "*";
}

void TestTokenFile::generatedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, token);
    QFETCH(QString, logLine);

    // Every row writes the same path with Truncate, so no bytes from the previous row remain.
    const QString path = dir.filePath(QStringLiteral("data_config.sys"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    const std::optional<QString> result = readToken(path);
    QCOMPARE(result.has_value(), !token.isEmpty());
    if (result) QCOMPARE(*result, token);
    // Each outcome must log exactly one line; a trailing "*" in the expected line switches to a
    // prefix match because error lines carry a variable detail.
    QCOMPARE(LogCapture::lines().size(), 1);
    if (logLine.endsWith(QLatin1Char('*')))
        QVERIFY2(LogCapture::lines().first().startsWith(logLine.chopped(1)), qPrintable(LogCapture::lines().first()));
    else
        QCOMPARE(LogCapture::lines().first(), logLine);
}

void TestTokenFile::fixtures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("needsDevKey");

    QTest::newRow("valid, $2y$ hash of another tool") << "token_valid_devkey.sys"
                                                      << "3f9c2a7e-account-token+42" << QStringList{kValid} << true;
    QTest::newRow("tampered masked token")
        << "token_tampered_devkey.sys" << QString() << QStringList{kTampered} << true;
    QTest::newRow("three parts") << "token_three_parts.sys" << QString() << QStringList{kDamaged} << false;
    QTest::newRow("one part") << "token_one_part.sys" << QString() << QStringList{kDamaged} << false;
    QTest::newRow("blanks only") << "token_blanks.sys" << QString() << QStringList{kDamaged} << false;
    QTest::newRow("zero length: no log line") << "token_empty.sys" << QString() << QStringList{} << false;
    QTest::newRow("bad Base64") << "token_bad_base64.sys" << QString()
                                << QStringList{kError + "the masked token is not valid Base64"} << false;
}

void TestTokenFile::fixtures() {
    QFETCH(QString, name);
    QFETCH(QString, token);
    QFETCH(QStringList, lines);
    QFETCH(bool, needsDevKey);
    // Rows made with the development key can only unmask under that same build key, so other
    // builds skip them instead of failing.
    if (needsDevKey && QByteArray(build::kTokenFileKey) != "devTokenFileKey!")
        QSKIP("fixture made with the development token-file key");

    const std::optional<QString> result = readToken(QStringLiteral(MORVEL_TEST_DATA "/http/") + name);
    QCOMPARE(result.has_value(), !token.isEmpty());
    if (result) QCOMPARE(*result, token);
    QCOMPARE(LogCapture::lines(), lines);
}

void TestTokenFile::missingFile() {
    // The parent folder does not exist either, and the expected log line ends with the full path.
    const QString path = dir.filePath(QStringLiteral("absent/data_config.sys"));
    QVERIFY(!readToken(path).has_value());
    QCOMPARE(LogCapture::lines(), QStringList{QStringLiteral("Файл не знайдено: ") + path});
}

void TestTokenFile::onlyBoundedRegularFilesAreRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("reason");
    // A FIFO would block start-up until a writer comes, /dev/zero never ends.
    QTest::newRow("FIFO") << "fifo" << QString() << ": not a regular file";
    QTest::newRow("link to /dev/zero") << "zero" << QString() << ": not a regular file";
    QTest::newRow("folder") << "folder" << QString() << ": not a regular file";
    QTest::newRow("valid line padded past 4096 bytes") << "large" << QString() << ": larger than 4096 bytes";
    QTest::newRow("link to a valid file") << "link"
                                          << "linked-token-5" << QString();
}

void TestTokenFile::onlyBoundedRegularFilesAreRead() {
    QFETCH(QString, kind);
    QFETCH(QString, token);
    QFETCH(QString, reason);
    // A fresh folder per row removes the FIFO, links or folder once the row ends.
    QTemporaryDir here;
    const QString path = here.filePath(QStringLiteral("data_config.sys"));
    const QByteArray line = mask("linked-token-5") + "|" + hashOf("linked-token-5");
    const auto writeFile = [](const QString& at, const QByteArray& content) {
        QFile file(at);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (kind == QLatin1String("zero")) QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    if (kind == QLatin1String("folder")) QVERIFY(QDir(here.path()).mkdir(QStringLiteral("data_config.sys")));
    // The line itself is valid; only the 4096 padding spaces push the file past the size limit.
    if (kind == QLatin1String("large")) QVERIFY(writeFile(path, line + QByteArray(4096, ' ')));
    // A link to a regular file is followed and accepted, so the file-kind check applies to what
    // the link points at.
    if (kind == QLatin1String("link")) {
        QVERIFY(writeFile(here.filePath(QStringLiteral("elsewhere")), line));
        QVERIFY(QFile::link(here.filePath(QStringLiteral("elsewhere")), path));
    }

    const std::optional<QString> result = readToken(path);
    QCOMPARE(result.value_or(QString()), token);
    // Refusals log the error prefix, then the path, then the reason; the accepted link logs the
    // success line.
    QCOMPARE(LogCapture::lines(), QStringList{reason.isEmpty() ? kValid : kError + path + reason});
}

void TestTokenFile::tokenNeverLogged() {
    const QByteArray token = "secret-token-7781";
    const QString path = dir.filePath(QStringLiteral("data_config.sys"));
    // One valid file and three kinds of failure: a wrong hash, three parts, and a non-bcrypt hash.
    for (const QByteArray& content : {mask(token) + "|" + hashOf(token), mask(token) + "|" + hashOf("other"),
                                      mask(token) + "|x|y", mask(token) + "|$1$abc$def"}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        readToken(path);
    }
    // One line per read is expected, and none of the four may hold the token in clear text.
    QCOMPARE(LogCapture::lines().size(), 4);
    for (const QString& line : LogCapture::lines())
        QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestTokenFile)
#include "tst_tokenfile.moc"
