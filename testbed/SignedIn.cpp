/*
 * Fills in the harness state's sign-in fields and builds online device-list entries and the keys
 * tests use to compare lists; none of these functions talks to a server.
 */
#include "SignedIn.h"

#include "ScreenHarness.h"

namespace morvel::testbed {

void signIn(ScreenHarness& h, const QString& token) {
    h.data().userInfo.token = token;
    h.data().userInfo.login = QStringLiteral("demo");
    h.data().userInfo.password = QStringLiteral("demo-password");
    h.data().userInfo.jwt = QStringLiteral("jwt-signed-in");
}

TrackerDataPtr listedDevice(const QString& imei, const QString& source, const QString& folder, const QString& version,
                            const QString& description) {
    return TrackerData::create({.imei = imei,
                                .version = version,
                                .source = source,
                                .description = description,
                                .folder = folder,
                                .status = QStringLiteral("online")});
}

QStringList deviceKeys(const QList<TrackerDataPtr>& devices) {
    QStringList out;
    // Key is the IMEI, an underscore and the source, e.g. "350000000000104" from "COM" gives
    // "350000000000104_COM".
    for (const TrackerDataPtr& d : devices) out << d->imei + u'_' + d->source;
    return out;
}

}  // namespace morvel::testbed
