// The device list: fetching the account's devices and merging them with the COM entries, adding
// and removing devices, and the updates that the dashboard's poll applies. The list's order,
// folders, search and pages are its own (DeviceList.cpp); the state's names for them notify where
// they change the list.
#include "Data.h"
#include "device/DeviceSession.h"

#include "BuildSettings.h"
#include "link/Command.h"
#include "model/Log.h"
#include "model/ReleaseOnWorker.h"
#include "model/Parsers.h"
#include "ServerCalls.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QSet>

#include <utility>

namespace morvel {

namespace {

// The tag stored as `source` on account entries; `kServerSuffix` below is built from it, so it
// also forms the "<imei>_SERVER" keys that merge() and mergePrepared() use.
const QString kServer = QStringLiteral("SERVER");
// The tag stored as `source` on entries that addCOM creates.
const QString kCom = QStringLiteral("COM");
// The settings id whose value addDeviceFromSideBar and removeDevice compare with the account token
// to tell whether a COM device is bound to this account.
const QString kOwnerSetting = QStringLiteral("0008");

// The text form of any JSON member: a missing or null member gives "null", arrays and objects
// their JSON text.
QString anyText(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return QStringLiteral("null");
    if (it->is_structured()) return QString::fromUtf8(json::dump(*it));
    // Scalars go through json::asText, so a number or a string both come back as text.
    return json::asText(*it, key);
}

// The first entry with this IMEI that is an account device (server) or a COM device.
TrackerDataPtr findEntry(const QList<TrackerDataPtr>& list, const QString& imei, bool server) {
    for (const TrackerDataPtr& device : list) {
        // Null pointers in the list are skipped. One IMEI can have both an account entry and a COM
        // entry, so the kind filter decides which of the two is found.
        if (device && device->imei == imei && (server ? device->isServer() : device->isCom())) return device;
    }
    return nullptr;
}

// The result word of a device-server add or delete by its status code; none for 200.
std::optional<QString> wordForStatus(int status) {
    // Callers treat any returned word as the final answer without reading the body. For example,
    // 500 gives "ERROR" and 404 gives "not found", while 200 gives nothing and lets them go on to
    // parse the reply.
    switch (status) {
    case 200:
        return std::nullopt;
    case 401:
        return QStringLiteral("unauthorized");
    case 404:
        return QStringLiteral("not found");
    case 408:
        return QStringLiteral("timeout");
    default:
        return QStringLiteral("ERROR");
    }
}

// Shared by the add and delete calls: the IMEI goes in the query, with a 120-second limit and
// OnTimeout::Error, unlike the list fetch, which substitutes on timeout.
DeviceServerRequest deviceRequest(const char* operation, QByteArray method, const QString& imei) {
    return calls::request(operation, std::move(method), "/api/device", calls::imeiQuery(imei), 120, OnTimeout::Error);
}

}  // namespace

// ---- decoding and merging ----------------------------------------------------------------------

TrackerDataPtr devicelist::fromElement(const Json& element) {
    // A non-object element throws; decode catches it and fails the whole list, not just this
    // element.
    json::requireObject(element, "device");
    // Members read for their type only: the poll uses them.
    json::str(element, "mcu");
    json::str(element, "password");
    // The version is "hw / sw" built with anyText, so a missing member shows as "null". For
    // example, hw 2 and no sw give "2 / null". The status is lower-cased, and the uuid stays empty
    // for account entries.
    return TrackerData::create({.imei = json::str(element, "imei"),
                                .version = anyText(element, "hw") + QStringLiteral(" / ") + anyText(element, "sw"),
                                .statuses = TrackerStatuses{},
                                .sensors = {},
                                .source = kServer,
                                .description = json::str(element, "description"),
                                .folder = json::str(element, "folder"),
                                .status = anyText(element, "status").toLower(),
                                .timestamp = json::str(element, "timestamp"),
                                .uuid = {}});
}

// Returns either the decoded devices or an error text. A failure anywhere discards every element
// decoded so far.
DeviceListDecode devicelist::decode(const QByteArray& body) {
    DeviceListDecode result;
    try {
        const Json doc = json::parse(QString::fromUtf8(body));
        // A document that parses to null gives a result with no devices and no error.
        if (doc.is_null()) return result;
        json::requireArray(doc, "device list");
        QList<TrackerDataPtr> devices;
        devices.reserve(static_cast<qsizetype>(doc.size()));
        for (const Json& element : doc) devices.append(fromElement(element));
        // Run before the list is stored, so that equal folder names already share their text when
        // later steps compare and group them.
        shareFolderTexts(devices);
        result.devices = std::move(devices);
    } catch (const std::exception& e) {
        // A partly built list is dropped, so a result never carries both devices and an error.
        result.devices.clear();
        result.error = QString::fromUtf8(e.what());
        // Guarantees a non-empty error text, so a failure whose exception has an empty message is
        // still reported as an error.
        if (result.error.isEmpty()) result.error = QStringLiteral("unreadable device list");
    }
    return result;
}

// Makes every device whose folder text equals an earlier one hold that earlier QString, so equal
// names share one implicitly shared buffer. Contents never change, only storage, and empty folders
// and null pointers are left alone.
void devicelist::shareFolderTexts(const QList<TrackerDataPtr>& devices) {
    QSet<QString> names;
    for (const TrackerDataPtr& device : devices) {
        if (!device || device->folder.isEmpty()) continue;
        const auto it = names.constFind(device->folder);
        if (it == names.constEnd())
            names.insert(device->folder);
        else
            device->folder = *it;
    }
}

namespace {

// "_SERVER": the key ending given to every reply record in merge().
const QString kServerSuffix = u'_' + kServer;

// The entries of `current` whose source in upper case is not SERVER, under "<imei>_<SOURCE>" (a
// repeated key keeps the first place and takes the later entry). `meetsServerKey` tells whether
// one of the keys ends like the key of a reply record.
tsl::ordered_map<QString, TrackerDataPtr> nonServerByKey(const QList<TrackerDataPtr>& current, std::size_t room,
                                                         bool* meetsServerKey = nullptr) {
    // tsl::ordered_map keeps insertion order, so the merged list keeps the current list's order
    // for the entries it keeps. `room` only reserves capacity.
    tsl::ordered_map<QString, TrackerDataPtr> byKey;
    byKey.reserve(room);
    for (const TrackerDataPtr& device : current) {
        if (!device || device->isServer()) continue;
        QString key = device->imei + u'_' + device->source.toUpper();
        // The key uses the upper-cased source, so a kept entry whose source upper-cases to SERVER
        // takes the same key form as a reply record and could be replaced by one.
        if (meetsServerKey && key.endsWith(kServerSuffix)) *meetsServerKey = true;
        byKey.insert_or_assign(std::move(key), device);
    }
    return byKey;
}

}  // namespace

// Builds the list as the kept non-server entries in their current order, followed by the reply's
// records keyed by "<imei>_SERVER". A reply record with an existing key replaces that entry in its
// place, and a repeated IMEI in the reply keeps its first place but takes the later record. For
// example, current [A COM, B SERVER] and reply [B, C] give [A COM, B (reply), C]: the old B is
// skipped as a server entry.
QList<TrackerDataPtr> devicelist::merge(const QList<TrackerDataPtr>& current, const QList<TrackerDataPtr>& reply) {
    tsl::ordered_map<QString, TrackerDataPtr> byKey =
        nonServerByKey(current, static_cast<std::size_t>(current.size() + reply.size()));
    for (const TrackerDataPtr& device : reply) {
        if (device) byKey.insert_or_assign(device->imei + kServerSuffix, device);
    }
    QList<TrackerDataPtr> merged;
    merged.reserve(static_cast<qsizetype>(byKey.size()));
    for (const auto& entry : byKey) merged.append(entry.second);
    return merged;
}

// Runs on a worker from prepareOnWorker. It does the work that needs no current list: decoding,
// joining repeated IMEIs, collecting folders and counts, and building the search texts.
devicelist::PreparedDeviceList devicelist::prepare(const QByteArray& body) {
    devicelist::PreparedDeviceList prepared;
    prepared.decoded = decode(body);
    // A failed decode returns only its error; folders, counts and texts stay empty.
    if (!prepared.decoded.ok()) return prepared;
    // The decoded devices are moved out and then rebuilt in the same member below, without
    // repeated IMEIs.
    const QList<TrackerDataPtr> decoded = std::move(prepared.decoded.devices);
    tsl::ordered_map<QString, TrackerDataPtr> byImei;
    byImei.reserve(static_cast<std::size_t>(decoded.size()));
    for (const TrackerDataPtr& device : decoded) {
        // A later record with the same IMEI replaces the earlier one but keeps its position. For
        // example, [X(a), Y, X(b)] becomes [X(b), Y].
        if (device) byImei.insert_or_assign(device->imei, device);
    }
    QList<TrackerDataPtr>& devices = prepared.decoded.devices;
    devices.reserve(static_cast<qsizetype>(byImei.size()));
    // Each device added to FolderWalk contributes to its folder set and to counts(); both are
    // copied into the prepared list below.
    FolderWalk folders;
    for (const auto& entry : byImei) {
        devices.append(entry.second);
        folders.add(entry.second);
    }
    prepared.folders = QStringList(folders.folders.begin(), folders.folders.end());
    prepared.folderCounts = folders.counts();
    // The search texts are built here, on the worker, from the joined list.
    prepared.texts = DeviceSearch::prepare(devices);
    return prepared;
}

// Joins a list that was prepared on a worker with the non-server entries of `current`. It returns
// nullopt when a kept entry's key ends in "_SERVER", because appending the reply without a key
// check would then allow a duplicate key.
std::optional<devicelist::MergedList> devicelist::mergePrepared(const QList<TrackerDataPtr>& current,
                                                                const QList<TrackerDataPtr>& reply,
                                                                const QStringList& replyFolders,
                                                                const QHash<QString, int>& replyCounts) {
    bool meetsServerKey = false;
    // No capacity is reserved, since the map holds only the kept entries.
    const tsl::ordered_map<QString, TrackerDataPtr> byKey = nonServerByKey(current, 0, &meetsServerKey);
    if (meetsServerKey) return std::nullopt;
    MergedList merged;
    merged.devices.reserve(static_cast<qsizetype>(byKey.size()) + reply.size());
    FolderWalk kept;
    for (const auto& entry : byKey) {
        merged.devices.append(entry.second);
        kept.add(entry.second);
    }
    // The reply's records are appended as they are; prepare() has already joined their repeated
    // IMEIs.
    merged.devices.append(reply);
    merged.folders = std::move(kept.folders);
    for (const QString& folder : replyFolders) merged.folders.insert(folder);
    merged.folderCounts = replyCounts;
    const QHash<QString, int> keptCounts = kept.counts();
    // Per-folder counts are the reply's plus the kept entries'. For example, reply {A: 3} with
    // kept entries USB×2 and A×1 gives {A: 4, USB: 2}.
    for (auto it = keptCounts.cbegin(); it != keptCounts.cend(); ++it) merged.folderCounts[it.key()] += it.value();
    return merged;
}

namespace {

// prepare() for the worker: the result is handed over whole, never copied.
std::shared_ptr<devicelist::PreparedDeviceList> prepareOnWorker(const QByteArray& body) {
    // The result goes out through the QFuture as a shared_ptr, so only the pointer moves between
    // threads.
    return std::make_shared<devicelist::PreparedDeviceList>(devicelist::prepare(body));
}

}  // namespace

// ---- fetching the account's list ---------------------------------------------------------------

QCoro::Task<bool> Data::checkMyDevices(QString token) {
    // Returns false only when the request timed out and a substitute reply came back; then nothing
    // is logged as an error and listeners are not notified. Every other outcome, including a
    // failed call or an unreadable list, returns true.
    log(QStringLiteral("[checkMyDevices] Starting..."));
    DeviceServerRequest request;
    request.operation = QStringLiteral("checkMyDevices");
    request.path = QStringLiteral("/api/imeis");
    // The token comes from the argument, not from userInfo.
    request.query = {{QStringLiteral("token"), token}};
    request.timeoutSeconds = 30;
    // A timeout is turned into a substituted reply, which the next check tells apart from a real
    // answer.
    request.onTimeout = OnTimeout::Substitute;
    const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
    if (reply.substituted()) co_return false;

    if (reply.hasFailed()) {
        log(QStringLiteral("[checkMyDevices] ERROR: ") + reply.error);
    } else {
        // The decoding runs on a worker; the list is read and replaced in one step once it is done,
        // so COM entries added meanwhile are kept.
        // A plain function and its argument: GCC 12 destroys a lambda's captures twice when the
        // lambda is a temporary inside a co_await expression.
        // The worker also joins repeated IMEIs, gathers the reply's folders and makes the search
        // texts, so that this thread only joins the two parts of the list.
        QFuture<std::shared_ptr<devicelist::PreparedDeviceList>> preparing =
            QtConcurrent::run(&prepareOnWorker, reply.body);
        co_await preparing;
        // Taken out of the future, and let go of on a worker: it holds a reference to every device.
        std::shared_ptr<devicelist::PreparedDeviceList> prepared = preparing.takeResult();
        // A list that cannot be read is only logged; the current list stays as it was.
        if (!prepared->decoded.ok())
            log(QStringLiteral("[checkMyDevices] ERROR: ") + prepared->decoded.error);
        else
            _devices.joinAccountList(*prepared);
        // The prepared list holds references to the records, so releasing it on a worker keeps the
        // final frees of records that only it held off this thread.
        releaseOnWorker(std::move(prepared));
    }
    // Listeners are notified after a failed call as well as after a successful join.
    notifyListeners();
    co_return true;
}

// ---- order, folders, search and pages ----------------------------------------------------------

void Data::sortDevices() { _devices.sortDevices(); }

// Unlike sortDevices, this notifies listeners, so every add, remove and folder change that goes
// through it refreshes the views.
void Data::refreshFolders(const QString& extraFolder) {
    _devices.refreshFolders(extraFolder);
    notifyListeners();
}

void Data::keepFolderCounts(QHash<QString, int> counts) { _devices.keepFolderCounts(std::move(counts)); }

int Data::folderDeviceCount(const QString& folder) const { return _devices.folderDeviceCount(folder); }

QList<TrackerDataPtr> Data::getTrackers(const QString& query) { return _devices.getTrackers(query); }

QList<TrackerDataPtr> Data::shownTrackers(const QString& query) { return _devices.shownTrackers(query); }

int Data::shownTotalPages() const { return _devices.shownTotalPages(); }

QList<TrackerDataPtr> Data::getFilteredTrackers(const QString& query, const QString& folder) const {
    return _devices.getFilteredTrackers(query, folder);
}

QList<TrackerDataPtr> Data::getFolderTrackers(const QString& query, const QString& folder) {
    return _devices.getFolderTrackers(query, folder);
}

int Data::totalPages() const { return _devices.totalPages(); }

int Data::totalFolderPages(const QString& query) const { return _devices.totalFolderPages(query); }

// ---- adding and removing -----------------------------------------------------------------------

void Data::addDevice(const QString& imei, const QString& version, const QString& description, const QString& folder,
                     const QString& status, const QString& timestamp, const QString& uuid) {
    // An IMEI gets at most one account entry; an existing COM entry with the same IMEI does not
    // block it. The new entry is appended unsorted, and callers sort when they need order.
    if (findEntry(_devices.trackers, imei, true)) return;
    _devices.trackers.append(TrackerData::create({.imei = imei,
                                                  .version = version,
                                                  .statuses = TrackerStatuses{},
                                                  .sensors = {},
                                                  .source = kServer,
                                                  .description = description,
                                                  .folder = folder,
                                                  .status = status,
                                                  .timestamp = timestamp,
                                                  .uuid = uuid}));
    refreshFolders();
}

void Data::addCOM(const QString& imei, const QString& version, const TrackerStatuses& statuses,
                  const SensorList& sensors) {
    // Likewise, at most one COM entry per IMEI.
    if (findEntry(_devices.trackers, imei, false)) return;
    QString cleanVersion = version;
    // A single pass over non-overlapping pairs: "a  b" becomes "a b", but three spaces become two,
    // because the third space is not part of a replaced pair.
    cleanVersion.replace(QStringLiteral("  "), QStringLiteral(" "));
    _devices.trackers.append(TrackerData::create({.imei = imei,
                                                  .version = cleanVersion,
                                                  .statuses = statuses,
                                                  .sensors = sensors,
                                                  .source = kCom,
                                                  .description = {},
                                                  .folder = QStringLiteral("USB"),
                                                  .status = QStringLiteral("online"),
                                                  .timestamp = {},
                                                  .uuid = {}}));
    refreshFolders();
}

// Returns a status word: "ERROR", a word for a non-200 status code, "NOT CONNECTED", the server's
// status text, or the result of the serial owner write for an unbound COM device.
QCoro::Task<QString> Data::addDeviceFromSideBar(QString imei) {
    log(QStringLiteral("[addDeviceFromSideBar] Starting for imei: ") + imei);
    try {
        const QString accountToken = userInfo.token;
        // Without an account there is no owner to bind: a COM device would be given "OFFLINE" or an
        // empty owner in its setting 0008.
        if (accountToken.isEmpty() || accountToken == QLatin1String("OFFLINE")) {
            log(QStringLiteral("[addDeviceFromSideBar] ERROR: no account signed in"));
            co_return QStringLiteral("ERROR");
        }
        TrackerDataPtr unbound;
        for (const TrackerDataPtr& device : std::as_const(_devices.trackers)) {
            // Looks for the first COM entry with this IMEI whose owner setting is missing or
            // differs from the token. A COM entry that is already bound falls through to the
            // server request.
            if (!device || device->imei != imei || !device->isCom()) continue;
            const auto it = device->settings.find(kOwnerSetting);
            if (it == device->settings.end() || it->second != accountToken) {
                unbound = device;
                break;
            }
        }
        if (unbound) {
            log(QStringLiteral("[addDeviceFromSideBar] %1 found as COM. Updating settings...").arg(imei));
            // An unbound COM device is bound over the serial link, and that write's result is
            // returned; the server is not called.
            co_return co_await _session->serialRoad().writeOwnerSetting(unbound, accountToken,
                                                                        QStringLiteral("addDeviceFromSideBar"));
        }

        log(QStringLiteral("[addDeviceFromSideBar] Sending POST request for imei: ") + imei);
        DeviceServerRequest request = deviceRequest("addDeviceFromSideBar", "POST", imei);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[addDeviceFromSideBar] ERROR: ") + reply.error);
            co_return QStringLiteral("ERROR");
        }
        // A non-200 code returns its word, so the body is read only for 200.
        if (const auto word = wordForStatus(reply.statusCode)) co_return *word;

        const QString text = reply.text().trimmed();
        // An empty body or the literal text "Error" counts as failure before any JSON parsing.
        if (text.isEmpty() || text == QLatin1String("Error")) co_return QStringLiteral("ERROR");
        const Json doc = json::parse(text);
        json::requireObject(doc, "add reply");
        // A numeric status member means the device is not reachable; only a text status goes on.
        if (const auto it = doc.find("status"); it != doc.end() && it->is_number())
            co_return QStringLiteral("NOT CONNECTED");
        const QString status = anyText(doc, "status");
        // Any status other than "OK" or "OFFLINE" is returned as it is, and no entry is added.
        if (status != QLatin1String("OK") && status != QLatin1String("OFFLINE")) co_return status;

        // Only the first element whose IMEI matches is used. If none match, the status is still
        // returned and the list is unchanged.
        for (const Json& element : json::array(doc, "body")) {
            json::requireObject(element, "device");
            if (json::str(element, "imei") != imei) continue;
            const QString elementImei = json::has(element, "imei") ? json::str(element, "imei") : imei;
            const QString version = anyText(element, "hw") + QStringLiteral(" / ") + anyText(element, "sw");
            const QString description = json::str(element, "description");
            // A missing folder member gives "New folder".
            const QString folder =
                json::has(element, "folder") ? json::str(element, "folder") : QStringLiteral("New folder");
            const QString deviceStatus =
                status.toLower() == QLatin1String("ok") ? QStringLiteral("online") : QStringLiteral("offline");
            // The token is requested, and awaited, only for the matching element.
            const QString uuid = co_await getTachoToken(imei);
            // addDevice notifies through refreshFolders; the entry is then sorted into place and
            // listeners are notified again with the final order.
            addDevice(elementImei, version, description, folder, deviceStatus, QString(), uuid);
            sortDevices();
            notifyListeners();
            break;
        }
        co_return status;
    } catch (const std::exception& e) {
        log(QStringLiteral("[addDeviceFromSideBar] ERROR: ") + QString::fromUtf8(e.what()));
        co_return QStringLiteral("ERROR");
    }
}

// For a COM device bound to this account, the owner setting is overwritten over the serial link
// with the unbind value, and that write's result is returned. Any other device is deleted through
// the server.
QCoro::Task<QString> Data::removeDevice(TrackerDataPtr device) {
    if (!device) co_return QStringLiteral("ERROR");
    log(QStringLiteral("[removeDevice] Starting for: %1 (%2)").arg(device->imei, device->source));
    try {
        const auto owner = device->settings.find(kOwnerSetting);
        if (device->isCom() && owner != device->settings.end() && owner->second == userInfo.token) {
            co_return co_await _session->serialRoad().writeOwnerSetting(device, QString::fromUtf8(build::kUnbindValue),
                                                                        QStringLiteral("removeDevice"));
        }

        // Copied before the request, because the removal filter below compares with it after the
        // await.
        const QString imei = device->imei;
        DeviceServerRequest request = deviceRequest("removeDevice", "DELETE", imei);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[removeDevice] Exception: ") + reply.error);
            co_return QStringLiteral("ERROR");
        }
        // Only the status word taken from the reply is logged, never its body.
        QString status = QStringLiteral("ERROR");
        if (const auto word = wordForStatus(reply.statusCode)) {
            status = *word;
        } else if (!reply.isErrorBody()) {
            try {
                const Json doc = json::parse(reply.text());
                json::requireObject(doc, "delete reply");
                if (json::has(doc, "status")) status = anyText(doc, "status");
            } catch (const std::exception& e) {
                log(QStringLiteral("[removeDevice] Exception: ") + QString::fromUtf8(e.what()));
            }
        }
        log(QStringLiteral("[RemoveDevice] statusCode: %1 | status: %2").arg(reply.statusCode).arg(status));
        // Only an "OK" answer removes entries, and only the account entries with this IMEI; a COM
        // entry for the same device stays in the list.
        if (status == QLatin1String("OK")) {
            _devices.trackers.removeIf(
                [&imei](const TrackerDataPtr& d) { return d && d->imei == imei && d->isServer(); });
            refreshFolders();
        }
        co_return status;
    } catch (const std::exception& e) {
        log(QStringLiteral("[removeDevice] Exception: ") + QString::fromUtf8(e.what()));
        co_return QStringLiteral("ERROR");
    }
}

// ---- folders and the poll's updates ------------------------------------------------------------

QCoro::Task<bool> Data::changeTrackerFolder(TrackerDataPtr device, QString folder, QString description) {
    if (!device) co_return false;
    try {
        Json body = Json::object();
        // The body carries the IMEI, the account token under "password", and the new folder and
        // description.
        body["imei"] = json::toStd(device->imei);
        body["password"] = json::toStd(userInfo.token);
        body["folder"] = json::toStd(folder);
        body["description"] = json::toStd(description);
        DeviceServerRequest request;
        request.operation = QStringLiteral("changeTrackerFolder");
        request.method = "POST";
        request.path = QStringLiteral("/api/folder");
        request.query = {QueryItem::token()};
        request.body = json::dump(body);
        request.timeoutSeconds = 20;
        request.onTimeout = OnTimeout::Substitute;
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[changeTrackerFolder] ERROR: ") + reply.error);
            co_return false;
        }
        // The local entry changes only after a 200 answer that is not the error body, so a
        // rejected change leaves the list unchanged.
        if (reply.isErrorBody() || reply.statusCode != 200) co_return false;
        changeDeviceFolder(device, folder, description);
        co_return true;
    } catch (const std::exception& e) {
        log(QStringLiteral("[changeTrackerFolder] ERROR: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// The folders are refreshed, and listeners notified, even when the device is null.
void Data::changeDeviceFolder(const TrackerDataPtr& device, const QString& folder, const QString& description) {
    if (device) {
        device->folder = folder;
        device->description = description;
    }
    refreshFolders();
}

void Data::changeDeviceInfo(const TrackerDataPtr& device, const QString& status, const QString& timestamp,
                            const QString& hw, const QString& sw, const QString& mcu) {
    if (device) {
        device->status = status;
        device->timestamp = timestamp;
        // statuses.hwVer takes the joined "hw / sw" text, not the bare hw value.
        device->version = hw + QStringLiteral(" / ") + sw;
        device->statuses.hwVer = device->version;
        device->statuses.mcuVer = mcu;
        // For the selected entry, changeVersion writes the same version again and notifies, so
        // listeners hear twice.
        if (selectedTracker && device->isSameEntry(*selectedTracker)) changeVersion(device, device->version);
    }
    notifyListeners();
}

// Every call with a non-null device also makes that device the selected tracker.
void Data::changeVersion(const TrackerDataPtr& device, const QString& version) {
    if (device) {
        device->statuses.hwVer = version;
        device->version = version;
        selectedTracker = device;
    }
    notifyListeners();
}

void Data::_updateTrackerVersion(const QString& imei, const QString& version) {
    // Only the account entry for the IMEI is updated, and through changeVersion it becomes the
    // selected tracker.
    if (const TrackerDataPtr device = findEntry(_devices.trackers, imei, true)) changeVersion(device, version);
}

void Data::deleteDeviceFromList(const TrackerDataPtr& device) {
    // Removes only the first entry that is the same pointer; an equal copy elsewhere stays.
    _devices.trackers.removeOne(device);
    refreshFolders();
}

void Data::clearTrackers() {
    // The records that only the list held are freed on a worker.
    releaseOnWorker(std::exchange(_devices.trackers, QList<TrackerDataPtr>()));
    notifyListeners();
}

void Data::clearDevices() {
    // Unlike clearTrackers, records that only the list held are freed here, on this thread, and
    // listeners are not notified.
    _devices.trackers = QList<TrackerDataPtr>();
    userInfo.clear();
    // The sensor catalogues and the operator list stay: they belong to the installation, not to
    // the account, and offline work after a logout needs them without a new start-up load.
    _devices.folders.clear();
    _devices.searchController.clear();
    _scanState.clear();
    // The timer is stopped before its handle is cleared.
    if (statusTimer) statusTimer->stop();
    statusTimer.clear();
}

}  // namespace morvel
