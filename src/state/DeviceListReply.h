#pragma once
// The account's device list as the device server sends it (GET /api/imeis), and how it joins the
// list the application holds.

#include "model/Json.h"
#include "model/TrackerData.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace morvel {

// The reply decoded into SERVER entries; `error` is set (and `devices` empty) when the reply cannot
// be read.
struct DeviceListDecode {
    QList<TrackerDataPtr> devices;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

namespace devicelist {

// Reads the reply body (UTF-8): a JSON array of device objects, or null for no devices.
// Never throws; runs on any thread.
DeviceListDecode decode(const QByteArray& body);
// One element of that reply as a SERVER entry. Throws JsonTypeError on a member of a wrong type.
TrackerDataPtr fromElement(const Json& element);
// The list after a fetch: every entry of `current` whose source is not SERVER, then the reply's
// records, keyed by "<imei>_<SOURCE>" (a repeated key keeps the first place and takes the later
// record). Not yet sorted.
QList<TrackerDataPtr> merge(const QList<TrackerDataPtr>& current, const QList<TrackerDataPtr>& reply);

}  // namespace devicelist

}  // namespace morvel
