/*
 * Seals secrets with libsodium's secret box under a 32-byte key kept in a file. ensureKey loads or
 * creates that key on the first protect or unprotect and keeps it in the object. Failures while
 * handling the key file travel as KeyError and end in ensureKey's catch as a log line and false,
 * so no exception leaves the class. protect writes a random nonce followed by the sealed bytes,
 * and unprotect splits them again. secretCodec wraps a protector into text functions that exchange
 * Base64.
 */
#include "SecretProtection.h"

#include "model/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel::platform {

namespace {

// Ties the 32-byte key array of the class to libsodium's key size.
static_assert(crypto_secretbox_KEYBYTES == 32);

bool sodiumReady() {
    // The function-local static runs sodium_init once per process, and its result stays fixed from
    // then on, including a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Reads exactly n bytes; false on a short read or an error.
bool readExactly(int fd, unsigned char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        // An interrupted read is retried. A return of 0 means end of file before n bytes, which
        // counts as failure.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool writeExactly(int fd, const unsigned char* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin.
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Carries the refusal text from the key-file helpers to ensureKey, which logs it.
struct KeyError {
    QString message;
};

// Opens the existing key file and checks it before reading it; throws KeyError on any refusal.
void readKeyFile(const QByteArray& path, unsigned char* key) {
    // O_NOFOLLOW refuses a symlink as the last path part, and O_CLOEXEC keeps the descriptor out
    // of child processes.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is saved before building the message, since later calls may change it.
        const int code = errno;
        throw KeyError{QStringLiteral("cannot open the key file: ") + errnoText(code)};
    }
    struct stat st {};
    // fstat on the open descriptor checks the very file that is read, not whatever the path names
    // later.
    const bool statOk = ::fstat(fd, &st) == 0;
    QString problem;
    // The first failing check wins. A file with mode 0644, for example, is reported as "(mode
    // 644)".
    if (!statOk)
        problem = QStringLiteral("cannot inspect the key file: ") + errnoText(errno);
    else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("the key file is not a regular file");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("the key file belongs to another user");
    else if ((st.st_mode & 077) != 0)
        problem = QStringLiteral("the key file is readable or writable by others (mode %1)")
                      .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    else if (st.st_size != static_cast<off_t>(crypto_secretbox_KEYBYTES))
        problem = QStringLiteral("the key file has the wrong size");
    else if (!readExactly(fd, key, crypto_secretbox_KEYBYTES))
        problem = QStringLiteral("cannot read the key file");
    ::close(fd);
    // On any refusal the key buffer is wiped, so no partly read key remains.
    if (!problem.isEmpty()) {
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
        throw KeyError{problem};
    }
}

// Creates a new key file; false when one appeared meanwhile (EEXIST).
bool createKeyFile(const QByteArray& path, unsigned char* key) {
    // O_EXCL makes creation fail when the file already exists. Of two processes racing, one
    // creates it and the other gets EEXIST and reads it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST) return false;
        throw KeyError{QStringLiteral("cannot create the key file: ") + errnoText(code)};
    }
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    // fsync makes sure the key is on disk before anything is sealed with it.
    const bool written = writeExactly(fd, key, crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
    // errno is captured before close can overwrite it.
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.constData());
        sodium_memzero(key, crypto_secretbox_KEYBYTES);
        throw KeyError{QStringLiteral("cannot write the key file: ") + errnoText(code)};
    }
    return true;
}

}  // namespace

SodiumSecretProtector::SodiumSecretProtector(QString keyFilePath) : path(std::move(keyFilePath)) {}

// The key bytes are wiped when the protector goes away.
SodiumSecretProtector::~SodiumSecretProtector() { sodium_memzero(key.data(), key.size()); }

bool SodiumSecretProtector::ensureKey() {
    // Only success is remembered. A failed attempt is retried on the next call.
    if (haveKey) return true;
    try {
        if (!sodiumReady()) throw KeyError{QStringLiteral("libsodium could not be initialised")};
        if (path.isEmpty()) throw KeyError{QStringLiteral("no key file path")};
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) throw KeyError{QStringLiteral("cannot create the folder of the key file")};
        const QByteArray native = QFile::encodeName(path);
        // Creation is tried only when nothing is at the path. A dangling link is not followed: it
        // goes to readKeyFile, whose O_NOFOLLOW refuses it. When creation loses a race (false),
        // the file that appeared is read instead.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) {
            if (createKeyFile(native, key.data())) {
                haveKey = true;
                return true;
            }
        }
        readKeyFile(native, key.data());
        haveKey = true;
        return true;
    } catch (const KeyError& e) {
        log(QStringLiteral("[SodiumSecretProtector.ensureKey] ERR: ") + e.message);
        return false;
    }
}

std::optional<QByteArray> SodiumSecretProtector::protect(const QByteArray& plain) {
    if (!ensureKey()) return std::nullopt;
    // Output is nonce (24) plus MAC (16) plus plain; for example, a 10-byte password gives 50
    // bytes.
    QByteArray out(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                   '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // The sealed bytes are written right after the nonce at the front of the buffer.
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), nonce, key.data()) != 0)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> SodiumSecretProtector::unprotect(const QByteArray& data) {
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Data shorter than 40 bytes cannot hold a nonce and a MAC. This check runs before ensureKey,
    // so such data never touches the key file.
    if (data.size() < overhead) return std::nullopt;
    if (!ensureKey()) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(data.constData());
    QByteArray out(data.size() - overhead, '\0');
    // The MAC is verified, and altered data or data sealed under another key gives none.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(data.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   key.data()) != 0)
        return std::nullopt;
    return out;
}

QString defaultSecretKeyPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("account-key"));
}

SecretCodec secretCodec(std::shared_ptr<SecretProtector> protector) {
    SecretCodec codec;
    // Both lambdas hold a copy of the shared_ptr, so the protector lives as long as the codec.
    codec.protect = [protector](const QString& secret) -> std::optional<QString> {
        if (!protector) return std::nullopt;
        const auto sealed = protector->protect(secret.toUtf8());
        if (!sealed) return std::nullopt;
        // Base64 is pure ASCII, so storing it as Latin-1 text loses nothing.
        return QString::fromLatin1(sealed->toBase64());
    };
    codec.unprotect = [protector](const QString& stored) -> std::optional<QString> {
        if (!protector) return std::nullopt;
        // Text that is not valid Base64 fails to decode, and an empty result is refused too.
        const auto bytes = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes || bytes.decoded.isEmpty()) return std::nullopt;
        const auto plain = protector->unprotect(*bytes);
        if (!plain) return std::nullopt;
        return QString::fromUtf8(*plain);
    };
    return codec;
}

}  // namespace morvel::platform
