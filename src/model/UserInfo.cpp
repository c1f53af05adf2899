/*
 * Text and JSON forms of the signed-in account and the remembered accounts: diagnostics show each
 * non-empty secret as "***", and a SavedAccount's password passes through the SecretCodec whenever
 * its stored entry is read or written.
 */
#include "UserInfo.h"

#include "Sensors.h"

namespace morvel {

namespace {

// An empty secret stays empty, so the text still tells a missing secret from a set one.
QString hidden(const QString& secret) { return secret.isEmpty() ? QString() : QStringLiteral("***"); }

QDateTime readDateTime(const Json& obj) {
    const auto it = obj.find("updatedAt");
    if (it != obj.end() && it->is_string()) {
        QString text = json::asStr(*it).trimmed();
        // ISO-8601 also allows a blank between date and time.
        if (text.size() > 10 && text.at(10) == u' ') text[10] = u'T';
        // Index 10 above is the character just after a YYYY-MM-DD date; a text that still fails to
        // parse, or a non-string value, falls through to the epoch.
        QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (t.isValid()) return t.toLocalTime();
    }
    return QDateTime::fromMSecsSinceEpoch(0).toLocalTime();
}

}  // namespace

void UserInfo::clear() {
    login.clear();
    password.clear();
    token.clear();
    jwt.clear();
}

QString UserInfo::toString() const {
    return QStringLiteral("login: %1; password: %2; token: %3; jwt: %4")
        .arg(login, hidden(password), hidden(token), hidden(jwt));
}

SavedAccount SavedAccount::fromJson(const Json& obj, const SecretCodec& codec) {
    json::requireObject(obj, "saved account");
    SavedAccount a;
    if (const auto it = obj.find("username"); it != obj.end()) a.username = json::anyToText(*it);
    if (const auto it = obj.find("password"); it != obj.end()) {
        const QString stored = json::anyToText(*it);
        std::optional<QString> plain;
        // Only a non-empty stored text is offered to unprotect; with no unprotect function, or
        // when it gives none, the stored text itself becomes the password.
        if (codec.unprotect && !stored.isEmpty()) plain = codec.unprotect(stored);
        a.password = plain.value_or(stored);
    }
    a.updatedAt = readDateTime(obj);
    return a;
}

Json SavedAccount::toJson(const SecretCodec& codec) const {
    std::optional<QString> stored;
    // A missing protect function and a failed protect both leave stored empty, so the written
    // password is "" rather than the clear text.
    if (password.isEmpty())
        stored = QString();
    else if (codec.protect)
        stored = codec.protect(password);
    Json o = Json::object();
    o["username"] = json::toStd(username);
    o["password"] = json::toStd(stored.value_or(QString()));
    o["updatedAt"] = json::toStd(updatedAt.toString(Qt::ISODateWithMs));
    return o;
}

QString SavedAccount::toString() const {
    return QStringLiteral("SavedAccount(%1, password: %2, %3)")
        .arg(username, hidden(password), updatedAt.toString(Qt::ISODateWithMs));
}

}  // namespace morvel
