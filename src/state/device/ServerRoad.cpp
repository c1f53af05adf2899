/*
 * Reaches a device through the device server: each read or write becomes a request on
 * `_data.deviceServer()`, whose JSON reply carries a "status" and a "body". The private fetchers
 * (getStatuses, getSettings, readSensors, getKeys, isDeviceOnline) catch their own errors, log
 * them and return an empty value, so the public reads turn emptiness into "nothing read" rather
 * than throwing. Writes report through SensorTableUpload and SettingsUpload: what the server says
 * the device now holds, whether it was written, and whether a timeout leaves the outcome open. The
 * larger JSON bodies are decoded on a background worker through decodeOnWorker.
 */
#include "ServerRoad.h"

#include "DeviceSession.h"
#include "state/Data.h"
#include "model/JsonOffThread.h"
#include "model/Log.h"
#include "model/Parsers.h"
#include "link/ScanRepository.h"
#include "state/ServerCalls.h"
#include "link/UpdateRepository.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace morvel {

namespace {

using calls::acceptedStatus;
using calls::errorText;
using calls::imeiQuery;
using calls::textOr;

// The sensor list of an upload's reply, valued by position from the value list.
SensorList sensorsFromUploadReply(const Json& sensorEntries, const Json& valueEntries) {
    // Values are paired with sensors by position, not by id: with three sensor entries and two
    // value entries, the third sensor keeps "None", as does any sensor whose value entry is not an
    // object or has no "value".
    SensorList list;
    qsizetype i = 0;
    for (const Json& entry : sensorEntries) {
        TrackerSensorsPtr s = calls::sensorFromServerEntry(entry);
        s->value = QStringLiteral("None");
        if (i < qsizetype(valueEntries.size())) {
            const Json& v = valueEntries.at(size_t(i));
            if (v.is_object() && json::has(v, "value")) s->value = json::text(v, "value").trimmed();
        }
        list.append(s);
        ++i;
    }
    return list;
}

// One read of a device whose answer is a JSON object: the object, or none when the server
// answered other than 200 or with its error body. A call that failed throws, as does an answer
// that is not an object.
QCoro::Task<std::optional<Json>> readReplyObject(DeviceServer& server, DeviceServerRequest request,
                                                 std::string_view what) {
    // A transport failure throws with the reply's error text, while a non-200 or error-body answer
    // yields none. Callers can therefore tell a broken call from a refusal. A body that parses to
    // something other than an object throws through requireObject.
    const DeviceServerReply reply = co_await server.request(std::move(request));
    if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
    if (reply.statusCode != 200 || reply.isErrorBody()) co_return std::nullopt;
    Json doc = co_await json::parseOffThread(reply.body);
    json::requireObject(doc, what);
    co_return doc;
}

}  // namespace

QCoro::Task<StatusRead> ServerRoad::readStatuses(TrackerDataPtr device) {
    const TrackerStatuses record = co_await getStatuses(device->imei);
    StatusRead read;
    // Set whatever the answer, because getStatuses returns an empty record for every failure; only
    // a non-empty record is passed on.
    read.reached = true;
    if (record.isNotEmpty()) read.record = record;
    co_return read;
}

QCoro::Task<std::optional<SettingsMap>> ServerRoad::readSettings(TrackerDataPtr device) {
    SettingsMap settings = co_await getSettings(device->imei);
    // getSettings returns an empty map on any error or refused status, and that empty map is
    // reported as a failed read.
    if (settings.empty()) co_return std::nullopt;
    co_return settings;
}

QCoro::Task<std::optional<SensorList>> ServerRoad::readSensorTable(TrackerDataPtr device) {
    co_return co_await readSensors(device->imei);
}

QCoro::Task<std::optional<QString>> ServerRoad::readOnlineStatus(TrackerDataPtr device) {
    // A failed lookup gives an empty text here, not none, so the caller receives a value either
    // way.
    co_return co_await isDeviceOnline(device->imei);
}

QCoro::Task<SensorTableUpload> ServerRoad::writeSensorTable(TrackerDataPtr device) {
    SensorTableUpload upload;
    try {
        DeviceServerRequest request = calls::request("responseSensor", "POST", "/api/sensors", imeiQuery(device->imei),
                                                     30, OnTimeout::Substitute);
        request.body = json::dump(device->sensorsToJson());
        const DeviceServerReply reply = co_await _data.deviceServer().request(std::move(request));
        // No answer in time: the server may have passed the table on before its time ran out.
        if (reply.substituted()) upload.left = SensorTableUpload::Left::unanswered;
        if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
        if (reply.isErrorBody() || reply.statusCode != 200) throw std::runtime_error("sensors not accepted");
        const Json doc = json::parse(reply.body);
        json::requireObject(doc, "sensors reply");
        if (!acceptedStatus(json::text(doc, "status")))
            throw std::runtime_error("sensors reply status " + json::text(doc, "status").toStdString());
        // Asked only after the server accepted the table, so the values match the sensors it
        // reports holding.
        DeviceServerRequest valuesRequest =
            calls::request("responseSensor", "GET", "/api/values", imeiQuery(device->imei),
                           deviceserver::kUploadValuesSeconds, OnTimeout::Error);
        const DeviceServerReply values = co_await _data.deviceServer().request(std::move(valuesRequest));
        if (values.hasFailed()) throw std::runtime_error(values.error.toStdString());
        const Json valuesDoc = json::parse(values.body);
        const Json noValues = Json::array();
        // A values reply that is not an object leaves every sensor's value as "None" instead of
        // failing the upload.
        const Json& valueEntries = valuesDoc.is_object() ? json::array(valuesDoc, "body") : noValues;
        upload.held = sensorsFromUploadReply(json::array(doc, "body"), valueEntries);
        upload.written = true;
    } catch (const std::exception& e) {
        log(QStringLiteral("[UPLOAD] responseSensor ERROR: ") + errorText(e));
    }
    co_return upload;
}

QCoro::Task<SettingsUpload> ServerRoad::writeSettings(TrackerDataPtr device, bool restart) {
    SettingsUpload upload;
    try {
        // Sent as a JSON array of {"id","value"} objects, one per edited setting, in the map's
        // order.
        Json list = Json::array();
        for (const auto& [id, value] : device->settings) {
            Json entry = Json::object();
            entry["id"] = json::toStd(id);
            entry["value"] = json::toStd(value);
            list.push_back(std::move(entry));
        }
        QList<QueryItem> query = imeiQuery(device->imei);
        // The server is told whether to restart the device after writing, so no separate restart
        // request follows on this road.
        query.append(QueryItem(QStringLiteral("reboot"), restart ? QStringLiteral("true") : QStringLiteral("false")));
        DeviceServerRequest request = calls::request("uploadSettings", "POST", "/api/settings", std::move(query),
                                                     deviceserver::kUploadSettingsSeconds, OnTimeout::Error);
        request.body = json::dump(list);
        const DeviceServerReply reply = co_await _data.deviceServer().request(std::move(request));
        // The server may have passed them on to the device before its time ran out.
        upload.unconfirmed = reply.deadlinePassed;
        if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
        if (reply.statusCode == 200) {
            const Json doc = json::parse(reply.body);
            json::requireObject(doc, "settings reply");
            const QString status = json::text(doc, "status");
            if (acceptedStatus(status)) {
                for (const Json& entry : json::array(doc, "body")) {
                    json::requireObject(entry, "setting");
                    // Later duplicates of an id overwrite earlier ones. A non-object entry throws,
                    // which can leave held partly filled while written stays false.
                    upload.held.insert_or_assign(json::text(entry, "id"), json::text(entry, "value"));
                }
                upload.written = true;
            } else {
                // Refused: the edits stay, so that the user can send them again.
                log(QStringLiteral("[UPLOAD] settings ERROR: reply status ") + status);
            }
            // Set on any 200 reply, accepted or not. Only the exact text "OK" gives "ONLINE";
            // every other status gives "OFFLINE".
            device->status = status == QLatin1String("OK") ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
        } else {
            log(QStringLiteral("[UPLOAD] settings ERROR: status code ") + QString::number(reply.statusCode));
        }
    } catch (const std::exception& e) {
        upload.written = false;
        log(QStringLiteral("[UPLOAD] settings ERROR: ") + errorText(e));
    }
    co_return upload;
}

QCoro::Task<> ServerRoad::restart(TrackerDataPtr device) {
    DeviceServerRequest request =
        calls::request("rebootDevice", "GET", "/api/kill", imeiQuery(device->imei), 15, OnTimeout::Substitute);
    // The reply is ignored: on timeout a substitute answer is taken, and the device is marked
    // restarting in every case.
    co_await _data.deviceServer().request(std::move(request));
    // The server does not wait for the device: it is taken as restarting.
    DeviceSession::markRestarting(*device);
}

QCoro::Task<QStringList> ServerRoad::readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) {
    const QString host = _data.ip, imei = device->imei, token = _data.userInfo.token;
    ServerResult<QStringList> reply;
    // Any type other than "CAN", "CAN2" or "BLE" falls through to the CAN log scan.
    if (type == QLatin1String("CAN"))
        reply = co_await repository.getScanRawCan(host, imei, token);
    else if (type == QLatin1String("CAN2"))
        reply = co_await repository.getScanRaw2Can(host, imei, token);
    else if (type == QLatin1String("BLE"))
        reply = co_await repository.getScanRawBle(host, imei, token);
    else
        reply = co_await repository.getScanRawCanLog(host, imei, token);
    // An error result is thrown so that the caller sees it, unlike the fetchers below, which
    // swallow theirs.
    if (reply.hasError()) throw std::runtime_error(reply.error->toStdString());
    co_return std::move(reply.value);
}

QCoro::Task<FirmwareUpdate> ServerRoad::updateFirmware(TrackerDataPtr device, QString, QString) {
    // The server aims the update at the newest versions itself.
    FirmwareUpdate update;
    // Built per call. Its host getter reads `_data.ip` each time it is asked, so a changed address
    // is picked up.
    UpdateRepositoryImpl repository(_data.httpClient(), [state = &_data] { return state->ip; });
    const QString imei = device->imei;
    const ServerResult<QStringList> started = co_await repository.updateCpu(imei, _data.userInfo.token);
    if (started.hasError()) log(QStringLiteral("[UPDATE_CPU] ERROR: ") + *started.error);
    // Success needs a reply without error whose first line is exactly "OK". An empty list counts
    // as a failure.
    update.ok = !started.hasError() && !started.value.isEmpty() && started.value.first() == QStringLiteral("OK");
    if (update.ok) {
        // The statuses are read again only after a started update, and an empty record leaves
        // update.record unset.
        const TrackerStatuses record = co_await getStatuses(imei);
        if (record.isNotEmpty()) update.record = record;
    }
    co_return update;
}

QCoro::Task<> ServerRoad::afterStatuses(TrackerDataPtr device) {
    const QString simId = device->statuses.imsi;
    // The extra SIM lookup in Data runs only for SIM ids containing this digit string. Any other
    // id, including an empty one, skips it.
    if (simId.contains(QLatin1String("8988303"))) co_await _data.getEmnifyInfo(device, simId);
}

QCoro::Task<> ServerRoad::afterRead(TrackerDataPtr device) {
    // Keys are fetched only while the entry has none. getKeys stores them on the entry itself, so
    // the result is not used here.
    if (device->settingKeys.isEmpty()) co_await getKeys(device->imei);
}

QCoro::Task<TrackerStatuses> ServerRoad::getStatuses(QString imei) {
    try {
        DeviceServerRequest request =
            calls::request("getStatuses", "GET", "/api/status", imeiQuery(imei), 20, OnTimeout::Error);
        const std::optional<Json> answer =
            co_await readReplyObject(_data.deviceServer(), std::move(request), "status reply");
        if (answer) {
            const Json& doc = *answer;
            const QString status = json::text(doc, "status");
            const auto body = doc.find("body");
            // A body of the wrong type is a broken reply, unlike a device the server cannot reach.
            if (acceptedStatus(status) && body != doc.end() && !body->is_object())
                throw std::runtime_error("the status reply's body is not an object");
            if (acceptedStatus(status) && body != doc.end() && body->is_object()) {
                TrackerStatuses record = TrackerStatuses::fromJson(*body);
                // The hardware version is written into Data's record for this IMEI before the
                // statuses reach the session.
                _data._updateTrackerVersion(imei, record.hwVer);
                co_return record;
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[getStatuses] ERROR: ") + errorText(e);
    }
    co_return TrackerStatuses{};
}

QCoro::Task<SettingsMap> ServerRoad::getSettings(QString imei) {
    try {
        DeviceServerRequest request =
            calls::request("getSettings", "GET", "/api/settings", imeiQuery(imei), 15, OnTimeout::Error);
        const std::optional<Json> answer =
            co_await readReplyObject(_data.deviceServer(), std::move(request), "settings reply");
        if (answer) {
            const Json& doc = *answer;
            const QString status = json::text(doc, "status");
            // A body that is present but empty gives an empty map, which readSettings reports as
            // not read.
            if (acceptedStatus(status) && json::has(doc, "body")) {
                SettingsMap map;
                for (const Json& entry : json::array(doc, "body")) {
                    // One malformed entry throws and discards the whole map, so a partly decoded
                    // settings list is never returned.
                    json::requireObject(entry, "setting");
                    map.insert_or_assign(json::text(entry, "id"), json::text(entry, "value"));
                }
                co_return map;
            }
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[getSettings] ERROR: ") + errorText(e));
    }
    co_return SettingsMap{};
}

namespace {

// A decoder's result, or its error as text: exceptions do not cross the worker.
template <typename T>
struct DecodeOutcome {
    // Default-constructed when the decoder throws, so callers must check error before using it.
    T value{};
    QString error;
};

// Runs on the worker thread and turns any std::exception into its text, so nothing is thrown
// across the QtConcurrent boundary.
template <typename T, T (*decode)(const QMap<QString, QByteArray>&)>
DecodeOutcome<T> decodeCatching(const QMap<QString, QByteArray>& input) {
    DecodeOutcome<T> o;
    try {
        o.value = decode(input);
    } catch (const std::exception& e) {
        o.error = QString::fromUtf8(e.what());
    }
    return o;
}

// Runs the decoder on a background worker; its error is thrown again here. A plain function and
// its argument: GCC 12 destroys a lambda's captures twice when the lambda is a temporary inside a
// co_await expression.
template <typename T, T (*decode)(const QMap<QString, QByteArray>&)>
QCoro::Task<T> decodeOnWorker(QMap<QString, QByteArray> input) {
    QFuture<DecodeOutcome<T>> decoding = QtConcurrent::run(&decodeCatching<T, decode>, input);
    DecodeOutcome<T> outcome = co_await decoding;
    // A non-empty error is thrown again in the awaiting coroutine, where the caller's try block
    // catches it.
    if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
    co_return std::move(outcome.value);
}

}  // namespace

QCoro::Task<std::optional<SensorList>> ServerRoad::readSensors(QString imei) {
    try {
        // Both requests leave at once; each has the pair's 30 s.
        DeviceServerRequest sensorsRequest =
            calls::request("getSensors", "GET", "/api/sensors", imeiQuery(imei), 30, OnTimeout::Error);
        DeviceServerRequest valuesRequest =
            calls::request("getSensors", "GET", "/api/values", imeiQuery(imei), 30, OnTimeout::Error);
        // Both tasks are created before either is awaited, so both requests are already under way
        // when the first await begins.
        QCoro::Task<DeviceServerReply> sensorsTask = _data.deviceServer().request(std::move(sensorsRequest));
        QCoro::Task<DeviceServerReply> valuesTask = _data.deviceServer().request(std::move(valuesRequest));
        const DeviceServerReply sensorsReply = co_await std::move(sensorsTask);
        const DeviceServerReply valuesReply = co_await std::move(valuesTask);
        if (sensorsReply.hasFailed()) throw std::runtime_error(sensorsReply.error.toStdString());
        if (valuesReply.hasFailed()) throw std::runtime_error(valuesReply.error.toStdString());
        // Any of these conditions means no table was read, and none is returned rather than an
        // empty list.
        if (sensorsReply.isErrorBody() || valuesReply.statusCode != 200 || sensorsReply.body.isEmpty() ||
            valuesReply.body.isEmpty())
            co_return std::nullopt;
        QMap<QString, QByteArray> bodies;
        bodies.insert(QStringLiteral("sensorsBody"), sensorsReply.body);
        bodies.insert(QStringLiteral("valuesBody"), valuesReply.body);
        std::optional<SensorList> sensors =
            co_await decodeOnWorker<std::optional<SensorList>, &ServerRoad::parseSensorBodies>(std::move(bodies));
        co_return sensors;
    } catch (const std::exception& e) {
        log(QStringLiteral("[getSensors] ERROR: ") + errorText(e));
    }
    co_return std::nullopt;
}

// Both replies must be objects with array bodies, or this throws on the worker. A refused sensors
// status returns none even after the values have been decoded.
std::optional<SensorList> ServerRoad::parseSensorBodies(const QMap<QString, QByteArray>& bodies) {
    const Json sensorsDoc = json::parse(bodies.value(QStringLiteral("sensorsBody")));
    const Json valuesDoc = json::parse(bodies.value(QStringLiteral("valuesBody")));
    json::requireObject(sensorsDoc, "sensors reply");
    json::requireObject(valuesDoc, "values reply");
    const Json& sensorEntries = json::array(sensorsDoc, "body");
    const Json& valueEntries = json::array(valuesDoc, "body");
    if (!acceptedStatus(json::text(sensorsDoc, "status"))) return std::nullopt;

    QHash<QString, QString> values;
    for (const Json& entry : valueEntries) {
        json::requireObject(entry, "value");
        // Keyed by sensorId, and a repeated id keeps its last value. An entry without "value"
        // stores "0".
        values.insert(json::text(entry, "sensorId"), textOr(entry, "value", QStringLiteral("0")));
    }
    SensorList list;
    for (const Json& entry : sensorEntries) {
        TrackerSensorsPtr s = calls::sensorFromServerEntry(entry);
        // A sensor with no value entry gets "0". For example, sensors A and B with values only for
        // B give A the value "0".
        s->value = values.value(s->sensorId, QStringLiteral("0"));
        list.append(s);
    }
    return list;
}

QCoro::Task<QStringList> ServerRoad::getKeys(QString imei) {
    QStringList keys;
    try {
        DeviceServerRequest request =
            calls::request("getKeys", "GET", "/api/keys", imeiQuery(imei), 15, OnTimeout::Substitute);
        // A timeout then arrives as this body, which the check below treats like a non-200 answer:
        // no keys.
        request.substituteBody = "Timeout";
        const DeviceServerReply reply = co_await _data.deviceServer().request(std::move(request));
        if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
        if (reply.statusCode == 200 && reply.body != "Timeout") {
            const Json doc = co_await json::parseOffThread(reply.body);
            json::requireObject(doc, "keys reply");
            if (json::text(doc, "status") == QLatin1String("OK") && json::has(doc, "body")) {
                for (const Json& key : json::array(doc, "body"))
                    keys.append(json::asText(key, "key").trimmed().toUpper().rightJustified(16, u'0'));
                sortKeys(keys);
            }
        }
        // The entry takes the list even when it is empty, and listeners are notified. Only a
        // thrown error leaves the entry untouched.
        if (const TrackerDataPtr entry = _data._findTrackerForImei(imei)) {
            entry->settingKeys = keys;
            _data.notifyListeners();
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[getKeys] ERROR: ") + errorText(e));
        keys.clear();
    }
    co_return keys;
}

QCoro::Task<QString> ServerRoad::isDeviceOnline(QString imei) {
    try {
        QList<QueryItem> query;
        // The request asks for the whole device list with the user's token, and the target IMEI is
        // picked out of it on the worker.
        query.append(QueryItem::token());
        DeviceServerRequest replyRequest =
            calls::request("isDeviceOnline", "GET", "/api/imeis", std::move(query), 10, OnTimeout::Substitute);
        const DeviceServerReply reply = co_await _data.deviceServer().request(std::move(replyRequest));
        if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
        // An error body gives an empty status without decoding anything.
        if (reply.isErrorBody()) co_return QString();
        QMap<QString, QByteArray> input;
        input.insert(QStringLiteral("json"), reply.body);
        input.insert(QStringLiteral("targetImei"), imei.toUtf8());
        QString status = co_await decodeOnWorker<QString, &ServerRoad::findStatusInList>(std::move(input));
        co_return status;
    } catch (const std::exception& e) {
        log(QStringLiteral("[isDeviceOnline] ERROR: ") + errorText(e));
    }
    co_return QString();
}

QString ServerRoad::findStatusInList(const QMap<QString, QByteArray>& input) {
    const Json doc = json::parse(input.value(QStringLiteral("json")));
    // The reply must be a JSON array, or the worker reports an error. Entries that are not objects
    // are skipped.
    json::requireArray(doc, "device list");
    const QString target = QString::fromUtf8(input.value(QStringLiteral("targetImei")));
    for (const Json& entry : doc) {
        if (!entry.is_object()) continue;
        // The first entry whose IMEI matches wins. With no match the result is an empty text.
        if (json::text(entry, "imei") == target) return json::text(entry, "status");
    }
    return QString();
}

bool ServerRoad::openingFailed(const std::exception& error) {
    log(QStringLiteral("Server sequential fetch error: ") + calls::errorText(error));
    // Logs and returns false, whereas the serial road returns true for the same event.
    return false;
}

}  // namespace morvel
