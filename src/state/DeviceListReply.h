#pragma once
// The account's device list as the device server sends it (GET /api/imeis), and how it joins the
// list the application holds.

#include "DeviceSearch.h"
#include "model/Json.h"
#include "model/TrackerData.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <tsl/ordered_set.h>

#include <array>
#include <optional>
#include <vector>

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
// Lets the records of one folder share one text of its name (records read from a reply each hold a
// copy of their own): less memory, and the folder set's walk over the list then meets few texts.
// For records that no other thread touches meanwhile; runs on any thread.
void shareFolderTexts(const QList<TrackerDataPtr>& devices);
// The folders of a list, walked in its order: the folder set (each trimmed, empty ones left out, in
// the order of their first occurrence) and the number of devices in each folder under the folder's
// text exactly as the devices hold it. Runs on any thread.
class FolderWalk {
public:
    void add(const TrackerDataPtr& device);
    QHash<QString, int> counts() const;
    tsl::ordered_set<QString> folders;

private:
    struct Seen {
        const QChar* at = nullptr;
        qsizetype size = -1;
        qsizetype id = 0;
    };
    std::array<Seen, 64> seen{};
    QHash<QString, qsizetype> ids;  // each folder text met, by its place in `tally`
    std::vector<int> tally;
};

// One element of that reply as a SERVER entry. Throws JsonTypeError on a member of a wrong type.
TrackerDataPtr fromElement(const Json& element);
// The list after a fetch: every entry of `current` whose source is not SERVER, then the reply's
// records, keyed by "<imei>_<SOURCE>" (a repeated key keeps the first place and takes the later
// record). Not yet sorted.
QList<TrackerDataPtr> merge(const QList<TrackerDataPtr>& current, const QList<TrackerDataPtr>& reply);

// The reply made ready for the merge away from the window's thread: decoded, a repeated IMEI
// joined (the later record in the earlier place), the folders its records name (trimmed, without
// empty ones, in the order of their first occurrence) with the number of records in each, and the
// records' search texts. Never throws; runs on any thread.
struct PreparedDeviceList {
    DeviceListDecode decoded;  // `devices` each IMEI once
    QStringList folders;
    QHash<QString, int> folderCounts;
    DeviceSearch texts;
};
PreparedDeviceList prepare(const QByteArray& body);

// merge() of `current` with a reply whose IMEIs are each there once, and the folders of the
// merged list with the number of devices in each, when `replyFolders` and `replyCounts` are those
// of the reply: what the window's thread does of the merge, a walk over `current` and the joining
// of the two parts. None in the one case where an
// entry of `current` could take a reply record's key (a source ending in "_SERVER"); merge()
// then serves.
struct MergedList {
    QList<TrackerDataPtr> devices;
    tsl::ordered_set<QString> folders;
    QHash<QString, int> folderCounts;
};
std::optional<MergedList> mergePrepared(const QList<TrackerDataPtr>& current, const QList<TrackerDataPtr>& reply,
                                        const QStringList& replyFolders, const QHash<QString, int>& replyCounts = {});

}  // namespace devicelist

}  // namespace morvel
