// The device list's own operations: its order, the folder set and the folder counts, the search
// and the pages of the dashboard and the folder screen.
#include "DeviceList.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace morvel {

namespace {

QList<TrackerDataPtr> entriesAt(const QList<TrackerDataPtr>& list, const std::vector<qsizetype>& positions,
                                std::size_t from, std::size_t to) {
    QList<TrackerDataPtr> out;
    out.reserve(static_cast<qsizetype>(to - from));
    for (std::size_t i = from; i < to; ++i) out.append(list[positions[i]]);
    return out;
}

// One page of the matching entries; a page beyond the last is lowered to the last one.
QList<TrackerDataPtr> pageOf(const QList<TrackerDataPtr>& list, const std::vector<qsizetype>& positions, int& page,
                             int size) {
    if (positions.empty()) return {};
    size = std::max(1, size);
    const std::size_t count = positions.size();
    const std::size_t last = (count - 1) / static_cast<std::size_t>(size);
    if (page < 0) page = 0;
    if (static_cast<std::size_t>(page) > last) page = static_cast<int>(last);
    const std::size_t start = static_cast<std::size_t>(size) * static_cast<std::size_t>(page);
    return entriesAt(list, positions, start, std::min(count, start + static_cast<std::size_t>(size)));
}

int pageCount(std::size_t count, int size) {
    size = std::max(1, size);
    return static_cast<int>((count + static_cast<std::size_t>(size) - 1) / static_cast<std::size_t>(size));
}

// Adds the device's folder, trimmed, unless it is empty.
void addFolder(tsl::ordered_set<QString>& set, const TrackerDataPtr& device) {
    if (!device) return;
    const QString& name = device->folder;
    if (name.isEmpty()) return;
    if (!name.front().isSpace() && !name.back().isSpace()) {
        set.insert(name);
        return;
    }
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty()) set.insert(trimmed);
}

}  // namespace

// ---- the folder set and the folder counts ------------------------------------------------------

// The folder set of a list, in the order of the list, and the number of its devices in each folder
// (under the folder's text as the devices hold it). Devices of one folder mostly share its text
// (devicelist::shareFolderTexts): a text met already in this walk (the same characters at the same
// place, of the same length) is counted without being read or hashed again.
void devicelist::FolderWalk::add(const TrackerDataPtr& device) {
    if (!device) return;
    const QChar* const at = device->folder.constData();
    const qsizetype size = device->folder.size();
    Seen& slot = seen[(reinterpret_cast<std::uintptr_t>(at) >> 4) % seen.size()];
    if (slot.at == at && slot.size == size) {
        ++tally[slot.id];
        return;
    }
    auto known = ids.constFind(device->folder);
    if (known == ids.constEnd()) {
        known = ids.insert(device->folder, qsizetype(tally.size()));
        tally.push_back(0);
        addFolder(folders, device);
    }
    slot = {at, size, known.value()};
    ++tally[known.value()];
}

QHash<QString, int> devicelist::FolderWalk::counts() const {
    QHash<QString, int> out;
    out.reserve(ids.size());
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) out.insert(it.key(), tally[it.value()]);
    return out;
}

// ---- order and folders -------------------------------------------------------------------------

void DeviceList::sortDevices() {
    if (trackers.isEmpty()) return;
    const auto notServer = [](const TrackerDataPtr& d) { return !d || !d->isServer(); };
    // Most calls find the list in order already; checking it does not copy the list.
    if (std::is_partitioned(trackers.cbegin(), trackers.cend(), notServer)) return;
    std::stable_partition(trackers.begin(), trackers.end(), notServer);
}

void DeviceList::refreshFolders(const QString& extraFolder) {
    devicelist::FolderWalk walk;
    // Read through a const view: a walk over the list itself would detach it from the copies that
    // the poll and the views hold.
    for (const TrackerDataPtr& device : std::as_const(trackers)) walk.add(device);
    tsl::ordered_set<QString>& set = walk.folders;
    const QString extra = extraFolder.trimmed();
    if (!extra.isEmpty()) set.insert(extra);
    folders = std::move(set);
    keepFolderCounts(walk.counts());
}

void DeviceList::keepFolderCounts(QHash<QString, int> counts) {
    _folderCounts = {std::move(counts), trackers.constData(), trackers.size()};
}

int DeviceList::folderDeviceCount(const QString& folder) const {
    if (_folderCounts.list != trackers.constData() || _folderCounts.size != trackers.size()) {
        // The list was replaced without its folders made again: counted once from it.
        devicelist::FolderWalk walk;
        for (const TrackerDataPtr& device : trackers) walk.add(device);
        _folderCounts = {walk.counts(), trackers.constData(), trackers.size()};
    }
    return _folderCounts.counts.value(folder);
}

void DeviceList::joinAccountList(devicelist::PreparedDeviceList& prepared) {
    if (std::optional<devicelist::MergedList> merged =
            devicelist::mergePrepared(trackers, prepared.decoded.devices, prepared.folders, prepared.folderCounts)) {
        adoptSearchTexts(std::move(prepared.texts));
        trackers = std::move(merged->devices);
        folders = std::move(merged->folders);
        keepFolderCounts(std::move(merged->folderCounts));
        // The entries that are not SERVER stand first: the list is in order as it is.
    } else {
        adoptSearchTexts(std::move(prepared.texts));
        trackers = devicelist::merge(trackers, prepared.decoded.devices);
        refreshFolders();
        sortDevices();
    }
}

// ---- search and pages --------------------------------------------------------------------------

void DeviceList::syncSorted() {
    _search.sync(trackers);
    if (!_search.serverEntriesLast()) {
        sortDevices();
        _search.sync(trackers);
    }
}

const std::vector<qsizetype>& DeviceList::matchingPositions(const QString& query, const QString& folder,
                                                            bool comFirst) const {
    _search.sync(trackers);
    return _search.matching(trackers, query, folder, comFirst);
}

QList<TrackerDataPtr> DeviceList::getTrackers(const QString& query) {
    syncSorted();
    return pageOf(trackers, _search.matching(trackers, query, QString(), true), currentPage, pageSize);
}

const std::vector<qsizetype>& DeviceList::shownMatch(const QString& query) const {
    ShownMatch& shown = _shown;
    if (shown.valid && shown.query == query && shown.list == trackers.constData() && shown.size == trackers.size())
        return shown.positions;
    auto* self = const_cast<DeviceList*>(this);
    if (!shown.watched) {
        shown.watched = true;
        if (watchShownMatch) watchShownMatch();
        QObject::connect(&searchController, &TextController::textChanged, &_shownContext,
                         [self] { self->forgetShownMatch(); });
    }
    // In the order getTrackers gives.
    self->syncSorted();
    shown.positions = _search.matching(trackers, query, QString(), true);
    shown.query = query;
    shown.list = trackers.constData();
    shown.size = trackers.size();
    if (!shown.valid) {
        shown.valid = true;
        // Views refreshing after this turn see the list anew: its records may change in place.
        QMetaObject::invokeMethod(
            &_shownContext, [self] { self->forgetShownMatch(); }, Qt::QueuedConnection);
    }
    return shown.positions;
}

QList<TrackerDataPtr> DeviceList::shownTrackers(const QString& query) {
    return pageOf(trackers, shownMatch(query), currentPage, pageSize);
}

int DeviceList::shownTotalPages() const { return pageCount(shownMatch(searchController.text()).size(), pageSize); }

QList<TrackerDataPtr> DeviceList::getFilteredTrackers(const QString& query, const QString& folder) const {
    const std::vector<qsizetype>& positions = matchingPositions(query, folder, true);
    return entriesAt(trackers, positions, 0, positions.size());
}

QList<TrackerDataPtr> DeviceList::getFolderTrackers(const QString& query, const QString& folder) {
    return pageOf(trackers, matchingPositions(query, folder, false), currentFolderPage, folderPageSize);
}

int DeviceList::totalPages() const {
    return pageCount(matchingPositions(searchController.text(), QString(), false).size(), pageSize);
}

int DeviceList::totalFolderPages(const QString& query) const {
    return pageCount(matchingPositions(query, currentFolder, false).size(), folderPageSize);
}

}  // namespace morvel
