#include "DevicePoll.h"

#include "Data.h"
#include "DeviceServer.h"
#include "Json.h"
#include "Log.h"
#include "Parsers.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <exception>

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

}  // namespace

QCoro::Task<bool> initPort(Data& data) {
    data.clearTrackers();
    const QStringList lines = co_await data.driver->getDevList();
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
    try {
        if (data.isScanning) co_return;
        DeviceServerRequest request = deviceserver::request(kLabel, "GET", QStringLiteral("/api/imeis"),
                                                            {QueryItem::token()}, 30, OnTimeout::Substitute);
        request.timeoutLogLine = QStringLiteral("[updateTrackerStatuses] onTimeout");
        const DeviceServerReply reply = co_await data.deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + reply.error);
            co_return;
        }
        // The side menu's rescan may have started while the reply was on its way.
        if (data.isScanning) co_return;
        const QString error = applyReply(data, reply.body);
        if (!error.isEmpty()) log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + error);
    } catch (...) {
        log(QStringLiteral("[updateTrackerStatuses] ERROR: ") + exceptionText(std::current_exception()));
    }
}

QString applyReply(Data& data, const QByteArray& body) {
    if (body == "Error") return QString();
    bool changed = false;
    QString error;
    try {
        const Json doc = json::parse(body);
        json::requireArray(doc, "device list");

        QHash<QString, TrackerDataPtr> snapshot;
        for (const TrackerDataPtr& device : data.trackers) {
            if (device && device->source.toLower() == QLatin1String("server")) snapshot.insert(device->imei, device);
        }
        QSet<QString> listed;
        for (const Json& element : doc) {
            json::requireObject(element, "device");
            listed.insert(member(element, "imei"));
        }

        for (const Json& element : doc) {
            const QString imei = member(element, "imei");
            const auto known = snapshot.constFind(imei);
            if (known == snapshot.constEnd()) {
                data.addDevice(imei, member(element, "hw") + QStringLiteral(" / ") + member(element, "sw"),
                               member(element, "description"), member(element, "folder"), member(element, "status"),
                               member(element, "timestamp"), QString());
            } else {
                data.changeDeviceInfo(*known, member(element, "status"), member(element, "timestamp"),
                                      member(element, "hw"), member(element, "sw"), member(element, "mcu"));
            }
            changed = true;
        }
        data.sortDevices();
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            if (listed.contains(it.key())) continue;
            data.deleteDeviceFromList(it.value());
            changed = true;
        }
    } catch (...) {
        error = exceptionText(std::current_exception());
    }
    if (changed) data.notifyListeners();
    return error;
}

}  // namespace devicepoll
}  // namespace morvel
