#pragma once
// Protection of secrets at rest for the current user: only this user on this machine can read a
// protected secret back. Saved account passwords go through it before they reach the preferences.

#include "model/UserInfo.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace morvel::platform {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected form of the bytes; none when protection is not available.
    virtual std::optional<QByteArray> protect(const QByteArray& plain) = 0;
    // The bytes back; none when the data was not protected by this protector (or was altered).
    virtual std::optional<QByteArray> unprotect(const QByteArray& protectedData) = 0;
};

// libsodium's secret box (XSalsa20-Poly1305) under a per-user key kept in a key file.
//
// The key file holds 32 random bytes. It is created on first use with O_CREAT|O_EXCL and mode 0600;
// an existing key file is used only when it is a regular file (not a link) owned by the current
// user, with no permission bits for group or others, and exactly 32 bytes long. Any other key file
// is refused: nothing is protected or unprotected then, and the refusal is logged.
// Protected form: a fresh 24-byte nonce followed by the sealed bytes (16 bytes longer than plain).
class SodiumSecretProtector : public SecretProtector {
public:
    explicit SodiumSecretProtector(QString keyFilePath);
    ~SodiumSecretProtector() override;

    std::optional<QByteArray> protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& protectedData) override;

    QString keyFilePath() const { return path; }

private:
    bool ensureKey();

    QString path;
    std::array<unsigned char, 32> key{};
    bool haveKey = false;
};

// "<user config folder>/account-key" (QStandardPaths::AppConfigLocation).
QString defaultSecretKeyPath();

// The codec that SavedAccount uses: protect gives the protected bytes as Base64 text, unprotect
// takes such a text back (none for a text that is not Base64 or not protected by the protector).
SecretCodec secretCodec(std::shared_ptr<SecretProtector> protector);

// A stand-in for tests: reversible, marks its output, and can be told to refuse protecting.
class FakeSecretProtector : public SecretProtector {
public:
    bool refuse = false;
    int protectCalls = 0;

    std::optional<QByteArray> protect(const QByteArray& plain) override {
        ++protectCalls;
        if (refuse) return std::nullopt;
        QByteArray out = plain;
        for (char& c : out) c = static_cast<char>(c ^ 0x5a);
        return QByteArrayLiteral("fake-protected:") + out;
    }
    std::optional<QByteArray> unprotect(const QByteArray& data) override {
        static const QByteArray mark = QByteArrayLiteral("fake-protected:");
        if (!data.startsWith(mark)) return std::nullopt;
        QByteArray out = data.mid(mark.size());
        for (char& c : out) c = static_cast<char>(c ^ 0x5a);
        return out;
    }
};

}  // namespace morvel::platform
