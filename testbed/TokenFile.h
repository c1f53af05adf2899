#pragma once
// The token file an unattended sign-in reads at start, as the application writes it.

#include <QByteArray>

namespace morvel::testbed {

// The line of a token file holding this token: the masked token and its bcrypt hash.
QByteArray tokenFileFor(const QByteArray& token);

}  // namespace morvel::testbed
