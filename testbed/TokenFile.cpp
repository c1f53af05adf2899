/*
 * Produces one token-file line: the token masked and base64-encoded, a "|", the bcrypt hash of the
 * unmasked token, and a newline.
 */
#include "TokenFile.h"

#include "BuildSettings.h"

#include <QtGlobal>

#include <crypt.h>

#include <cstring>

namespace morvel::testbed {

QByteArray tokenFileFor(const QByteArray& token) {
    QByteArray masked = token;
    // Each byte is XORed with the key byte at its index modulo 16, so the key repeats every 16
    // bytes.
    for (qsizetype i = 0; i < masked.size(); ++i)
        masked[i] = static_cast<char>(masked[i] ^ build::kTokenFileKey[i % 16]);
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // A "$2a$" salt at cost 4; a failure to make one ends the process.
    if (!crypt_gensalt_rn("$2a$", 4, nullptr, 0, salt, sizeof salt)) qFatal("no salt");
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    return masked.toBase64() + "|" + QByteArray(crypt_rn(token.constData(), salt, &data, sizeof data)) + "\n";
}

}  // namespace morvel::testbed
