#pragma once
// The list of devices the dashboard shows: the entries (those the port scan found and the
// account's devices of the server, COM entries kept first by sortDevices), the folders they are
// sorted into, the search field and the paging of the whole list and of one folder. The state
// (Data) holds one and keeps it in step with its operations; screens read and page it.

#include "TextController.h"
#include "link/SerialBackend.h"
#include "model/TrackerData.h"

#include <QList>
#include <QString>

#include <tsl/ordered_set.h>

namespace morvel {

class DeviceList {
public:
    QList<TrackerDataPtr> trackers;
    tsl::ordered_set<QString> folders;
    TextController searchController;
    int currentPage = 0;
    int pageSize = 20;
    int currentFolderPage = 0;
    int folderPageSize = 20;
    QString currentFolder;
    // A rescan of the COM ports and the account's list is on its way (the device poll waits).
    bool isScanning = false;
    // The ports the last COM scan could not open because the user may not or another program holds
    // them; the dashboard tells the user of them.
    QList<RefusedPort> refusedPorts;
};

}  // namespace morvel
