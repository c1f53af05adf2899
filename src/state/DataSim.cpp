// The SIM card's data plan, connectivity reset and state change, and the tachograph group uuid and
// tachograph test, all through the device server.
#include "Data.h"

#include "model/Log.h"
#include "ServerCalls.h"

namespace morvel {

namespace {

// getTachoToken compares the user's token with this text and, when they match, sends no request
// and gives an empty uuid.
const QString kOffline = QStringLiteral("OFFLINE");

// The SIM calls name the card by its id without the last character.
QString iccidOf(const QString& simId) { return simId.left(std::max<qsizetype>(0, simId.size() - 1)); }

// Every call in this file is built through here, so each uses OnTimeout::Substitute; the port
// defaults to the main one and the limit to 20 seconds unless a caller passes others.
DeviceServerRequest simRequest(const char* operation, QByteArray method, const char* path, QList<QueryItem> query,
                               int port = deviceserver::kMainPort, int timeoutSeconds = 20) {
    return calls::request(operation, std::move(method), path, std::move(query), timeoutSeconds, OnTimeout::Substitute,
                          port);
}

// The text of a member of a reply object; a missing or null one gives `absent`.
QString memberText(const Json& obj, const char* key, const QString& absent) {
    // Missing and JSON null both give `absent`; an object or array gives its JSON text, and a
    // plain value gives json::asText of it.
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return absent;
    if (it->is_structured()) return QString::fromUtf8(json::dump(*it));
    return json::asText(*it, key);
}

using calls::errorText;

}  // namespace

// A device reached over COM wins as soon as it is met; otherwise the first server device with that
// imei is kept, and null comes back when neither exists.
TrackerDataPtr Data::_findTrackerForImei(const QString& imei) const {
    TrackerDataPtr server;
    for (const TrackerDataPtr& device : _devices.trackers) {
        if (!device || device->imei != imei) continue;
        if (device->isCom()) return device;
        if (!server && device->isServer()) server = device;
    }
    return server;
}

// Order matters: a failed request is logged, an error body is not, and the body is parsed and
// checked as an object before the status, so a non-200 reply whose body is a JSON object returns
// false quietly while one that is not JSON throws and is logged.
QCoro::Task<bool> Data::getEmnifyInfo(TrackerDataPtr device, QString simId) {
    try {
        // The iccid drops the id's last character: "12345" gives "1234"; an empty id stays empty,
        // as the length is clamped at zero.
        DeviceServerRequest request = simRequest("getEmnifyInfo", "GET", "/emnify/simdata",
                                                 {{QStringLiteral("iccid"), iccidOf(simId)}, QueryItem::token()});
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[getEmnifyInfo] ERROR: ") + reply.error);
            co_return false;
        }
        if (reply.isErrorBody()) co_return false;
        // UTF-8 whatever character set the reply declares.
        const Json doc = json::parse(QString::fromUtf8(reply.body));
        json::requireObject(doc, "SIM data");
        if (reply.statusCode != 200) co_return false;
        const Json& connectivity = json::object(doc, "connectivity");
        const Json& month = json::object(doc, "current_month");
        EmnifyInfo info;
        info.description = json::text(connectivity, "description");
        info.simOperator = json::text(connectivity, "operator");
        info.volume = json::text(month, "volume");
        info.volumeTX = json::text(month, "volume_tx");
        info.volumeRX = json::text(month, "volume_rx");
        info.sms = json::text(month, "sms");
        info.smsTX = json::text(month, "sms_tx");
        info.smsRX = json::text(month, "sms_rx");
        // These two limits are fixed texts, not read from the reply.
        info.smsLimit = QStringLiteral("10");
        info.trafficLimit = QStringLiteral("30");
        info.id = json::text(doc, "id");
        info.status = json::text(doc, "status");
        // The device is checked only after the request and the parse; its absence throws, is
        // logged below and gives false, and nothing is stored.
        if (!device) throw std::runtime_error("no device to hold the SIM data");
        device->emnifyInfo = std::move(info);
        co_return true;
    } catch (const std::exception& e) {
        log(QStringLiteral("[getEmnifyInfo] ERROR: ") + errorText(e));
        co_return false;
    }
}

// Success needs status 200 and a body that is not the error body; the body is not parsed.
QCoro::Task<bool> Data::rebootSimCard(QString simId) {
    DeviceServerRequest request = simRequest("rebootSimCard", "PUT", "/emnify/connectivity",
                                             {{QStringLiteral("iccid"), iccidOf(simId)}, QueryItem::token()});
    const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
    if (reply.hasFailed()) {
        log(QStringLiteral("[rebootSimCard] ERROR: ") + reply.error);
        co_return false;
    }
    co_return !reply.isErrorBody() && reply.statusCode == 200;
}

QCoro::Task<bool> Data::changeStatusSimCard(QString simId, QString state) {
    if (state.isEmpty()) {
        log(QStringLiteral("[changeStatusSimCard] ERROR: empty state"));
        co_return false;
    }
    // Only the first letter is raised: "active" is sent as "Active", and the rest is kept as
    // given.
    const QString sent = state.left(1).toUpper() + state.mid(1);
    DeviceServerRequest request =
        simRequest("changeStatusSimCard", "PUT", "/emnify/status",
                   {{QStringLiteral("iccid"), iccidOf(simId)}, {QStringLiteral("status"), sent}, QueryItem::token()});
    const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
    if (reply.hasFailed()) {
        log(QStringLiteral("[changeStatusSimCard] ERROR: ") + reply.error);
        co_return false;
    }
    co_return !reply.isErrorBody() && reply.statusCode == 200;
}

QCoro::Task<QString> Data::getTachoToken(QString imei) {
    // With the offline token no request is made.
    if (userInfo.token == kOffline) co_return QString();
    try {
        DeviceServerRequest request =
            simRequest("getTachoToken", "GET", "/tacho/tachogroup",
                       {{QStringLiteral("imei"), imei}, QueryItem::token()}, deviceserver::kMainPort, 10);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[getTachoToken] ERROR: ") + reply.error);
            co_return QString();
        }
        // Any non-200 status, empty body or error body gives an empty string, the same result as a
        // group without a uuid.
        if (reply.statusCode != 200 || reply.body.isEmpty() || reply.isErrorBody()) co_return QString();
        const Json doc = json::parse(reply.body);
        json::requireObject(doc, "tachograph group");
        const QString uuid = memberText(doc, "uuid", QStringLiteral("null"));
        // A missing uuid, a JSON null and the literal text "null" all come back as an empty
        // string.
        co_return uuid == QLatin1String("null") ? QString() : uuid;
    } catch (const std::exception& e) {
        log(QStringLiteral("[getTachoToken] ERROR: ") + errorText(e));
        co_return QString();
    }
}

// With only an imei, the device to update is looked up in the list after the server agrees.
QCoro::Task<bool> Data::changeTachoToken(QString imei, QString uuid) {
    co_return co_await _changeTachoToken(std::move(imei), std::move(uuid), nullptr);
}

QCoro::Task<bool> Data::changeTachoToken(TrackerDataPtr device, QString uuid) {
    if (!device) co_return false;
    // The imei is read before the pointer is moved into the call.
    const QString imei = device->imei;
    co_return co_await _changeTachoToken(imei, std::move(uuid), std::move(device));
}

QCoro::Task<bool> Data::_changeTachoToken(QString imei, QString uuid, TrackerDataPtr target) {
    try {
        DeviceServerRequest request =
            simRequest("changeTachoToken", "POST", "/tacho/tachogroup",
                       {{QStringLiteral("imei"), imei}, QueryItem::token(), {QStringLiteral("uuid"), uuid}},
                       deviceserver::kMainPort, 10);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[changeTachoToken] ERROR: ") + reply.error);
            co_return false;
        }
        if (reply.isErrorBody()) co_return false;
        const Json doc = json::parse(reply.body);
        json::requireObject(doc, "tachograph group");
        // The server answers with what it now holds; anything else than what was sent is a refusal.
        if (!json::has(doc, "imei") || !json::has(doc, "uuid")) co_return false;
        // Both echoed members must match exactly: after sending imei "A" and uuid "U", a reply of
        // {"imei":"A","uuid":"V"} gives false and changes no device.
        if (memberText(doc, "imei", {}) != imei || memberText(doc, "uuid", {}) != uuid) co_return false;
        // The device is found only after the server has taken the new uuid; if none is found, the
        // throw is logged and false comes back, so the server and the local device can then
        // differ.
        const TrackerDataPtr device = target ? target : _findTrackerForImei(imei);
        if (!device) throw std::runtime_error("no device " + imei.toStdString() + " in the list");
        device->uuid = uuid;
        co_return true;
    } catch (const std::exception& e) {
        log(QStringLiteral("[changeTachoToken] ERROR: ") + errorText(e));
        co_return false;
    }
}

QCoro::Task<void> Data::testTacho(QString imei) { co_await _testTacho(std::move(imei), nullptr); }

QCoro::Task<void> Data::testTacho(TrackerDataPtr device) {
    if (!device) co_return;
    const QString imei = device->imei;
    co_await _testTacho(imei, std::move(device));
}

// The test runs on its own port with a 180-second limit, far longer than the other calls here.
QCoro::Task<> Data::_testTacho(QString imei, TrackerDataPtr target) {
    try {
        DeviceServerRequest request =
            simRequest("testTacho", "GET", "/tacho/testauth", {{QStringLiteral("imei"), imei}, QueryItem::token()},
                       deviceserver::kTachoTestPort, 180);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
        if (reply.hasFailed()) {
            log(QStringLiteral("[testTacho] ERROR: ") + reply.error);
            co_return;
        }
        if (reply.isErrorBody()) co_return;
        const Json doc = json::parse(reply.body);
        json::requireObject(doc, "tachograph test");
        // The body member must exist; json::object then reads it as an object.
        if (!json::has(doc, "body")) throw std::runtime_error("the reply holds no body");
        const Json& body = json::object(doc, "body");
        const QString absent = QStringLiteral("null");
        // Each missing or null field of the result shows as the text "null".
        TachoTest test{memberText(body, "CAN Activity", absent), memberText(body, "TachoID", absent),
                       memberText(body, "Auth Status", absent)};
        const TrackerDataPtr device = target ? target : _findTrackerForImei(imei);
        if (!device) throw std::runtime_error("no device " + imei.toStdString() + " in the list");
        device->tachoTest = std::move(test);
        // Listeners are told only once a result has been stored on a device.
        notifyListeners();
    } catch (const std::exception& e) {
        log(QStringLiteral("[testTacho] ERROR: ") + errorText(e));
    }
}

}  // namespace morvel
