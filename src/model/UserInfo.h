#pragma once
// The signed-in account and the remembered accounts.

#include "Json.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace morvel {

// The signed-in account. Special values: login, password and token "OFFLINE" mark offline work;
// login "autologin" marks a sign-in from the token file.
class UserInfo {
public:
    QString login;
    QString password;  // as typed at sign-in
    QString token;     // the account token issued by the account server
    QString jwt;       // the bearer token sent to the device server

    // Sets all four fields to "".
    void clear();

    // "login: <login>; password: ***; token: ***; jwt: ***": secrets never appear in it
    // (an empty secret shows as "").
    QString toString() const;

    bool operator==(const UserInfo&) const = default;
};

// Protection of a secret at rest, supplied by the platform layer: protect gives the stored form
// (none on failure); unprotect gives the secret back, or none when the text is not in protected form.
struct SecretCodec {
    std::function<std::optional<QString>(const QString& secret)> protect;
    std::function<std::optional<QString>(const QString& stored)> unprotect;
};

// A remembered account.
class SavedAccount {
public:
    QString username;
    QString password;     // in the clear in memory; only ever stored protected
    QDateTime updatedAt;  // local date and time of the last use

    // Reads a stored entry. "username" and "password" are turned to text ("" when missing); a
    // password the codec cannot unprotect is taken as a plain password of an older store.
    // A missing or unreadable "updatedAt" gives the start of the epoch, as local time.
    static SavedAccount fromJson(const Json& obj, const SecretCodec& codec);

    // {"username", "password", "updatedAt"}: the password in protected form ("" when it cannot be
    // protected: it is never written in the clear), the date and time in ISO-8601 form.
    Json toJson(const SecretCodec& codec) const;

    // "SavedAccount(<username>, password: ***, <updatedAt>)", for diagnostics.
    QString toString() const;

    bool operator==(const SavedAccount&) const = default;
};

}  // namespace morvel
