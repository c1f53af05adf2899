// The token file beside the executable: one line "<masked token>|<bcrypt hash of the token>".

#include "FilePathManager.h"

#include "BoundedFile.h"
#include "BuildSettings.h"
#include "Log.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace morvel {

namespace {

// Far above one line of a masked token and its hash.
constexpr qint64 kMaxTokenFileBytes = 4096;

// Any problem that ends in "Помилка при читанні/валідації токена: <error>".
struct TokenFileError {
    QString message;
};

// Only "$2a$", "$2b$" and "$2y$" hashes with a cost of 04 to 14 and the full 53-character
// salt and digest; anything else (other crypt methods included) is refused before hashing.
// Each step of the cost doubles the work: a file asking for cost 31 would keep a worker busy
// for days, so costs above 14 (about a second) are refused as well.
bool isBcryptHash(const QByteArray& hash) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\$2[aby]\$(0[4-9]|1[0-4])\$[./A-Za-z0-9]{53}$)"));
    return pattern.match(QString::fromLatin1(hash)).hasMatch();
}

// Compares without an early exit, so the time taken does not tell where the texts differ.
bool equalInConstantTime(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    if (aLength != bLength) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < aLength; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool bcryptMatches(const QByteArray& token, const QByteArray& hash) {
    if (!isBcryptHash(hash)) throw TokenFileError{QStringLiteral("the stored hash is not a bcrypt hash")};
    // crypt() takes a C string and bcrypt reads at most 72 bytes of it: a token with a NUL byte or a
    // longer one could be changed without the hash noticing, so neither is accepted.
    if (token.contains('\0')) throw TokenFileError{QStringLiteral("the token contains a NUL byte")};
    if (token.size() > 72)
        throw TokenFileError{QStringLiteral("the token is longer than the 72 bytes that bcrypt checks")};
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* out = crypt_rn(token.constData(), hash.constData(), data.get(), static_cast<int>(sizeof(crypt_data)));
    if (!out || out[0] == '*') throw TokenFileError{QStringLiteral("bcrypt could not check the token")};
    const bool same =
        equalInConstantTime(out, std::strlen(out), hash.constData(), static_cast<std::size_t>(hash.size()));
    std::memset(data.get(), 0, sizeof(crypt_data));
    return same;
}

std::optional<QString> readTokenFile(const QString& path) {
    try {
        if (!QFileInfo::exists(path)) {
            log(QStringLiteral("Файл не знайдено: ") + path);
            return std::nullopt;
        }
        // Only a regular file is read (a FIFO would block start-up, a device never ends), and only
        // up to kMaxTokenFileBytes.
        QString error;
        const std::optional<QByteArray> content = readBoundedFile(path, kMaxTokenFileBytes, Links::Follow, &error);
        if (!content) throw TokenFileError{path + QStringLiteral(": ") + error};
        const QByteArray& bytes = *content;
        if (bytes.isEmpty()) return std::nullopt;

        const QStringList parts = QString::fromUtf8(bytes).trimmed().split(QLatin1Char('|'));
        if (parts.size() != 2) {
            log(QStringLiteral("[Помилка] Структура файлу пошкоджена."));
            return std::nullopt;
        }

        const auto decoded =
            QByteArray::fromBase64Encoding(parts[0].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // toLatin1 turns characters beyond Latin-1 into "?", which the strict decoder refuses.
        if (!decoded) throw TokenFileError{QStringLiteral("the masked token is not valid Base64")};

        const char* key = build::kTokenFileKey;
        const std::size_t keyLength = std::strlen(key);
        QByteArray token = *decoded;
        for (qsizetype i = 0; i < token.size(); ++i)
            token[i] = static_cast<char>(token[i] ^ key[static_cast<std::size_t>(i) % keyLength]);

        if (bcryptMatches(token, parts[1].toLatin1())) {
            log(QStringLiteral("Валідація успішна. Токен справжній."));
            return QString::fromLatin1(token);
        }
        log(QStringLiteral("[УВАГА]: Токен не пройшов перевірку BCrypt (можливо, файл підроблено)"));
        return std::nullopt;
    } catch (const TokenFileError& e) {
        log(QStringLiteral("Помилка при читанні/валідації токена: ") + e.message);
    } catch (const std::exception& e) {
        log(QStringLiteral("Помилка при читанні/валідації токена: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("Помилка при читанні/валідації токена: unknown error"));
    }
    return std::nullopt;
}

}  // namespace

QCoro::Task<std::optional<QString>> FilePathManager::readAndValidateWithBcrypt(const QString& path) {
    co_return co_await QtConcurrent::run(&readTokenFile, path);
}

}  // namespace morvel
