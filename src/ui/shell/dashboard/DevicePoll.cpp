#include "DevicePoll.h"

#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "model/DeviceServer.h"
#include "model/Json.h"
#include "model/Log.h"
#include "model/Parsers.h"
#include "model/ReleaseOnWorker.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace morvel {

namespace {

const QString kLabel = QStringLiteral("updateTrackerStatuses");

bool isOnlineToken(const QString& token) { return !token.isEmpty() && token != QLatin1String("OFFLINE"); }

// A member of a reply element: "" when missing or null; a text as it stands; any other type is an
// error of the reply.
QString member(const Json& element, const char* key) {
    const auto it = element.find(key);
    if (it == element.end() || it->is_null()) return QString();
    return json::asStr(*it, key);
}

// What the worker gets of the list: a copy of the shown values of each account entry, in the
// order of the list. The records themselves stay on the window's thread.
struct DeviceView {
    QString imei, status, timestamp, version, hwVer, mcuVer;
    bool selected = false;  // the selected device: its change also updates the selection
};

struct ListSnapshot {
    QList<TrackerDataPtr> list;  // the list as it stood (shared: a later change of it detaches)
    QList<qsizetype> places;     // where the account entries stand in it, for the window's thread only
    QList<DeviceView> views;     // their values, for the worker
    // In the list's order: no SERVER entry before one that is not (Data::sortDevices), and
    // whether a SERVER entry has been met so far in the walk.
    bool inOrder = true;
    bool metServer = false;
};

// The new values of the snapshot's entry at `known`.
struct Step {
    qsizetype known = -1;
    QString imei, hw, sw, status, timestamp, mcu;
};

// What a reply does to the list, worked out away from it.
struct Plan {
    QList<Step> steps;            // in the order of the reply; entries whose values stay are left out
    QList<TrackerDataPtr> fresh;  // the devices to add, in the order of the reply, built by the worker
    DeviceSearch freshTexts;      // their search texts
    bool complete = false;        // every element was read: the list is sorted and removals follow
    QList<qsizetype> removed;     // snapshot entries the reply no longer lists
    QString error;                // what ended the reading; "" when nothing did
};

// How many entries of the list the window's thread takes or changes in one turn of its event loop.
constexpr qsizetype kSlice = 1000;

void addView(ListSnapshot& snapshot, qsizetype at, const TrackerDataPtr& selected) {
    // Read through a const view: an entry taken from the list itself would detach the snapshot from
    // the state's list, a copy of every entry.
    const TrackerDataPtr& device = std::as_const(snapshot.list)[at];
    const bool server = device && device->isServer();
    if (server)
        snapshot.metServer = true;
    else if (snapshot.metServer)
        snapshot.inOrder = false;
    if (!server) return;
    snapshot.places.append(at);
    snapshot.views.append(DeviceView{device->imei, device->status, device->timestamp, device->version,
                                     device->statuses.hwVer, device->statuses.mcuVer,
                                     selected && device->isSameEntry(*selected)});
}

ListSnapshot snapshotOf(const Data& data) {
    ListSnapshot snapshot;
    snapshot.list = data.devices().trackers;
    for (qsizetype i = 0; i < snapshot.list.size(); ++i) addView(snapshot, i, data.selectedTracker);
    return snapshot;
}

// The same, a slice per turn, over the list as it stood when it began.
QCoro::Task<ListSnapshot> takeSnapshot(Data& data) {
    ListSnapshot snapshot;
    snapshot.list = data.devices().trackers;
    const qsizetype size = snapshot.list.size();
    snapshot.places.reserve(size);
    snapshot.views.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        if (i > 0 && i % kSlice == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        addView(snapshot, i, data.selectedTracker);
    }
    co_return snapshot;
}

TrackerDataPtr newDevice(const Json& element, const QString& imei) {
    const QString version = member(element, "hw") + QStringLiteral(" / ") + member(element, "sw");
    return TrackerData::create({.imei = imei,
                                .version = version,
                                .statuses = TrackerStatuses{},
                                .sensors = {},
                                .source = QStringLiteral("SERVER"),
                                .description = member(element, "description"),
                                .folder = member(element, "folder"),
                                .status = member(element, "status"),
                                .timestamp = member(element, "timestamp"),
                                .uuid = QString()});
}

bool staysAsItIs(const DeviceView& view, const Step& step) {
    if (view.selected) return false;
    const QString version = step.hw + QStringLiteral(" / ") + step.sw;
    return view.status == step.status && view.timestamp == step.timestamp && view.version == version &&
           view.hwVer == version && view.mcuVer == step.mcu;
}

// The worker's part: decodes the reply and compares it with the snapshot. Reads nothing but its
// arguments.
Plan planReply(const QByteArray& body, const QList<DeviceView>& views) {
    Plan plan;
    try {
        const Json doc = json::parse(body);
        json::requireArray(doc, "device list");

        // A repeated IMEI in the list stands for its last entry.
        QHash<QString, qsizetype> known;
        known.reserve(views.size());
        for (qsizetype i = 0; i < views.size(); ++i) known.insert(views[i].imei, i);
        QSet<QString> listed;
        listed.reserve(static_cast<qsizetype>(doc.size()));
        for (const Json& element : doc) {
            json::requireObject(element, "device");
            listed.insert(member(element, "imei"));
        }

        // The new devices are built here, with their search texts: the window's thread only takes
        // them into the list.
        QSet<QString> added;
        for (const Json& element : doc) {
            const QString imei = member(element, "imei");
            const auto at = known.constFind(imei);
            if (at == known.constEnd()) {
                // A device the reply names twice is added once.
                if (added.contains(imei)) continue;
                plan.fresh.append(newDevice(element, imei));
                added.insert(imei);
                continue;
            }
            Step step;
            step.imei = imei;
            step.hw = member(element, "hw");
            step.sw = member(element, "sw");
            step.status = member(element, "status");
            step.timestamp = member(element, "timestamp");
            step.mcu = member(element, "mcu");
            step.known = at.value();
            if (staysAsItIs(views[step.known], step)) continue;
            plan.steps.append(std::move(step));
        }
        plan.complete = true;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (!listed.contains(it.key())) plan.removed.append(it.value());
    } catch (...) {
        plan.error = exceptionText(std::current_exception());
    }
    devicelist::shareFolderTexts(plan.fresh);
    plan.freshTexts = DeviceSearch::prepare(plan.fresh);
    return plan;
}

// The same for the worker: the plan is handed over whole, never copied (a fill's plan holds every
// new device and its search texts), and the copied values, which only the worker reads, are let go
// of there.
std::shared_ptr<Plan> planOnWorker(const QByteArray& body, QList<DeviceView> views) {
    auto plan = std::make_shared<Plan>(planReply(body, views));
    views = {};
    return plan;
}

// A text takes a value only when it differs, so that an unchanged text stays the very same text
// (the search then knows it without comparing it).
void assign(QString& text, const QString& value) {
    if (text != value) text = value;
}

// The window's part, first the steps: a known device takes the reply's values.
void applySteps(Data& data, const ListSnapshot& snapshot, const Plan& plan, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        const Step& step = plan.steps[i];
        const QString version = step.hw + QStringLiteral(" / ") + step.sw;
        const TrackerDataPtr& device = snapshot.list[snapshot.places[step.known]];
        assign(device->status, step.status);
        assign(device->timestamp, step.timestamp);
        assign(device->version, version);
        assign(device->statuses.hwVer, version);
        assign(device->statuses.mcuVer, step.mcu);
        const TrackerDataPtr& selected = data.selectedTracker;
        if (selected && device->isSameEntry(*selected)) data.selectedTracker = device;
    }
}

// Then the list in one step: the new devices join it (unless the list has gained them meanwhile),
// it is sorted, the devices the reply no longer lists leave it, and the listeners hear of it once.
void applyToList(Data& data, const ListSnapshot& snapshot, Plan& plan) {
    const QList<TrackerDataPtr>& fresh = plan.fresh;
    // The list may have been copied meanwhile (a walk over it detaches it from the snapshot) without
    // a change of its entries: it is the snapshot's when it holds the same records in the same order.
    const bool listAsSnapshot =
        data.devices().trackers.size() == snapshot.list.size() &&
        (data.devices().trackers.constData() == snapshot.list.constData() ||
         std::equal(data.devices().trackers.cbegin(), data.devices().trackers.cend(), snapshot.list.cbegin()));
    // A list in order stays so: the plan only appends SERVER entries and takes entries out.
    const bool inOrder = listAsSnapshot && snapshot.inOrder;
    const auto sort = [&data, inOrder] {
        if (!inOrder) data.sortDevices();
    };
    if (plan.steps.isEmpty() && plan.removed.isEmpty() && fresh.isEmpty()) {
        if (plan.complete) sort();
        return;
    }
    bool added = false;
    if (!fresh.isEmpty()) data.adoptSearchTexts(std::move(plan.freshTexts));
    if (!fresh.isEmpty() && listAsSnapshot) {
        // The worker built only devices the snapshot did not hold, each once. They move into the
        // list: no second hold on each record to take and drop on this thread.
        data.devices().trackers.append(std::move(plan.fresh));
        added = true;
    } else if (!fresh.isEmpty()) {
        QSet<QString> accountNow;
        accountNow.reserve(data.devices().trackers.size());
        for (const TrackerDataPtr& device : std::as_const(data.devices().trackers))
            if (device && device->isServer()) accountNow.insert(device->imei);
        data.devices().trackers.reserve(data.devices().trackers.size() + fresh.size());
        for (const TrackerDataPtr& device : fresh) {
            if (accountNow.contains(device->imei)) continue;
            accountNow.insert(device->imei);
            data.devices().trackers.append(device);
            added = true;
        }
    }
    if (!plan.complete || plan.removed.isEmpty()) {
        // The folders as the additions leave them, before the sorting; refreshing them notifies.
        if (added) data.refreshFolders();
        if (plan.complete) sort();
        if (!added) data.notifyListeners();
        return;
    }
    sort();
    QSet<const TrackerData*> gone;
    for (const qsizetype i : plan.removed) gone.insert(snapshot.list[snapshot.places[i]].get());
    data.devices().trackers.removeIf([&gone](const TrackerDataPtr& device) { return gone.contains(device.get()); });
    data.refreshFolders();
}

void apply(Data& data, const ListSnapshot& snapshot, Plan& plan) {
    applySteps(data, snapshot, plan, 0, plan.steps.size());
    applyToList(data, snapshot, plan);
}

}  // namespace

QCoro::Task<bool> initPort(Data& data) {
    data.clearTrackers();
    const QStringList lines = co_await data.session().serialRoad().discoverPorts();
    data.devices().refusedPorts = data.session().serialRoad().refusedPorts();
    for (const QString& line : lines) {
        const TrackerStatuses statuses = statusFromString(line);
        data.addCOM(statuses.imei, statuses.hwVer, statuses, {});
    }
    data.notifyListeners();
    co_return true;
}

namespace devicepoll {

void start(Data& data, QObject* context, std::chrono::milliseconds period) {
    log(QStringLiteral("_startTimer"));
    data.mainContext = context;
    if (!isOnlineToken(data.userInfo.token) || data.statusTimer) return;
    auto* timer = new QTimer(&data);
    timer->setInterval(period);
    Data* state = &data;
    QObject::connect(timer, &QTimer::timeout, state, [state] { runCycle(*state); });
    data.statusTimer = timer;
    timer->start();
}

void stop(Data& data) {
    if (!data.statusTimer) return;
    QTimer* timer = data.statusTimer.data();
    data.statusTimer.clear();
    timer->stop();
    timer->deleteLater();
}

QCoro::Task<> runCycle(Data& data) {
    // One cycle at a time: a period shorter than a cycle (a slow server, a long list) skips ticks
    // rather than stacking cycles that each hold a reply and a snapshot of the list.
    if (data.isPolling) co_return;
    struct PollingFlag {
        explicit PollingFlag(Data& d) : data(d) { data.isPolling = true; }
        ~PollingFlag() { data.isPolling = false; }
        Data& data;
    } polling(data);
    try {
        if (data.devices().isScanning) co_return;
        DeviceServerRequest request = deviceserver::request(kLabel, "GET", QStringLiteral("/api/imeis"),
                                                            {QueryItem::token()}, 30, OnTimeout::Substitute);
        request.timeoutLogLine = QStringLiteral("[updateTrackerStatuses] onTimeout");
        const DeviceServerReply reply = co_await data.deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + reply.error);
            co_return;
        }
        // The side menu's rescan may have started while the reply was on its way.
        if (data.devices().isScanning) co_return;
        if (reply.body == "Error") co_return;
        // The reply is decoded and compared with a snapshot of the list on a worker; the list itself
        // is only touched here, on the window's thread, once the worker is done.
        // Each step on this thread takes a bounded slice of the list per turn.
        ListSnapshot snapshot = co_await takeSnapshot(data);
        QFuture<std::shared_ptr<Plan>> planning =
            QtConcurrent::run(&planOnWorker, reply.body, std::exchange(snapshot.views, {}));
        co_await planning;
        // Taken out of the future rather than copied: a copy left in it would hold the plan until the
        // future goes, and the plan would then be freed on this thread.
        std::shared_ptr<Plan> planned = planning.takeResult();
        Plan& plan = *planned;
        // Or while the reply was being read.
        if (data.devices().isScanning) co_return;
        for (qsizetype from = 0; from < plan.steps.size(); from += kSlice) {
            if (from > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            applySteps(data, snapshot, plan, from, std::min(from + kSlice, plan.steps.size()));
        }
        if (data.devices().isScanning) co_return;
        applyToList(data, snapshot, plan);
        if (!plan.error.isEmpty()) log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + plan.error);
        // A cycle over a long list leaves a value or two of each device in its plan, and the records
        // it removed in its snapshot: a worker lets go of them.
        releaseOnWorker(std::move(planned));
        releaseOnWorker(std::move(snapshot));
    } catch (...) {
        log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + exceptionText(std::current_exception()));
    }
}

QString applyReply(Data& data, const QByteArray& body) {
    if (body == "Error") return QString();
    const ListSnapshot snapshot = snapshotOf(data);
    Plan plan = planReply(body, snapshot.views);
    apply(data, snapshot, plan);
    return plan.error;
}

}  // namespace devicepoll
}  // namespace morvel
