#pragma once
// The list of devices the dashboard shows: the entries (those the port scan found and the
// account's devices of the server, COM entries kept first by sortDevices), the folders they are
// sorted into, the search field and the paging of the whole list and of one folder. The state
// (Data) holds one; screens read and page it. The list's operations never notify: the state's
// operations that call them tell the listeners.

#include "DeviceListReply.h"
#include "DeviceSearch.h"
#include "TextController.h"
#include "link/SerialBackend.h"
#include "model/TrackerData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <tsl/ordered_set.h>

#include <functional>
#include <vector>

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

    // ---- order and folders ----
    // COM entries (every entry that is not SERVER) first, each group in its order.
    void sortDevices();
    // The folder set made from the list (each folder trimmed, empty ones left out, in list order),
    // with `extraFolder` (trimmed) added, and the folder counts made in the same walk.
    void refreshFolders(const QString& extraFolder = QString());
    // The number of devices of the whole list whose folder is exactly this text. Kept as the list's
    // folders are made (refreshFolders, joinAccountList), so that a view asks it without a walk over
    // the list; counted from the list when it was replaced otherwise.
    int folderDeviceCount(const QString& folder) const;
    // The counts of the list as it stands now, made with its folder set.
    void keepFolderCounts(QHash<QString, int> counts);
    // The account's list, made ready on a worker (devicelist::prepare), joined to the list: its
    // entries that are not SERVER stay, in their order and first, followed by the account's
    // devices; the folders and their counts follow.
    void joinAccountList(devicelist::PreparedDeviceList& prepared);

    // ---- search and pages ----
    // The current page (currentPage, lowered to the last one) of the entries matching the query,
    // COM entries first; the list is sorted first when it is out of order.
    QList<TrackerDataPtr> getTrackers(const QString& query);
    // Every entry matching the query (and of the folder, when one is given), COM entries first.
    QList<TrackerDataPtr> getFilteredTrackers(const QString& query, const QString& folder = QString()) const;
    // The current folder page (currentFolderPage, lowered to the last one) of the folder's entries
    // matching the query, in list order.
    QList<TrackerDataPtr> getFolderTrackers(const QString& query, const QString& folder);
    // The pages of the entries matching the search field's text.
    int totalPages() const;
    // The pages of the current folder's entries matching the query.
    int totalFolderPages(const QString& query) const;
    // getTrackers and totalPages (of the search field's text), matched once for all the views that
    // refresh after one change: what was matched is kept until the search text changes, the list
    // is replaced or changes its length, forgetShownMatch is called, or the event loop has turned
    // once.
    QList<TrackerDataPtr> shownTrackers(const QString& query);
    int shownTotalPages() const;
    void forgetShownMatch() { _shown.valid = false; }
    // Called once, when shownTrackers or shownTotalPages first keep a match: the owner connects
    // there what else ends a kept match (the state's notices).
    std::function<void()> watchShownMatch;
    // The search texts of records about to join the list, made away from the window's thread
    // (DeviceSearch::prepare), so that the walk after they join does not make them.
    void adoptSearchTexts(DeviceSearch&& prepared) { _search.adopt(std::move(prepared)); }

private:
    // The search brought up to the list, the list sorted first where the search's walk (which also
    // tells whether the list is in order, without a walk of its own) finds it out of order.
    void syncSorted();
    // The search brought up to the list, then its matching positions.
    const std::vector<qsizetype>& matchingPositions(const QString& query, const QString& folder, bool comFirst) const;
    const std::vector<qsizetype>& shownMatch(const QString& query) const;

    // The texts the list is matched against, kept between keystrokes and made again for a device
    // only when its texts have changed.
    mutable DeviceSearch _search;
    // The last match the views asked for (shownTrackers, shownTotalPages).
    struct ShownMatch {
        bool valid = false;
        bool watched = false;  // the notices that end it are connected
        QString query;
        const TrackerDataPtr* list = nullptr;
        qsizetype size = 0;
        std::vector<qsizetype> positions;  // COM entries first
    };
    mutable ShownMatch _shown;
    // What the kept match's notices and its end after one turn of the event loop are bound to.
    mutable QObject _shownContext;
    // The number of devices in each folder, and the list they were counted in.
    struct FolderCounts {
        QHash<QString, int> counts;
        const TrackerDataPtr* list = nullptr;
        qsizetype size = -1;
    };
    mutable FolderCounts _folderCounts;
};

}  // namespace morvel
