#pragma once
// The account server's answer as the sign-in, the registration and the recovery read it.

#include <QByteArray>
#include <QString>

namespace morvel {

struct AccountAnswer {
    QString result;
    QString access;
    QString token;
    QString jwt;
};

// The answer's members "RESULT", "morvel_access", "TOKEN" and "jwt" as texts ("" when absent).
// Throws when the body is not a JSON object.
AccountAnswer readAccountReply(const QByteArray& body);

}  // namespace morvel
