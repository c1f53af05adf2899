#pragma once
// A signed-in account and the devices its list holds, as the dashboard and the side menu find them
// after a login.

#include "model/TrackerData.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace morvel::testbed {

class ScreenHarness;

// Signs the harness's state in as the account "demo" (its password, the token the device server's
// requests carry, "OFFLINE" standing for the offline mode, and the account server's bearer token).
void signIn(ScreenHarness& h, const QString& token = QStringLiteral("signed-in-token"));

// An online device of the account's list (with the source "COM", one a port scan found).
TrackerDataPtr listedDevice(const QString& imei, const QString& source, const QString& folder = QStringLiteral("Fleet"),
                            const QString& version = QStringLiteral("A10 / 1.0"), const QString& description = {});

// "<IMEI>_<source>" of each device, in the list's order.
QStringList deviceKeys(const QList<TrackerDataPtr>& devices);

}  // namespace morvel::testbed
