// The device server's reads of one device: statuses, settings, sensors, keys and the online status.
#include "model/JsonOffThread.h"
#include "Data.h"

#include "model/Log.h"
#include "model/Parsers.h"
#include "ServerCalls.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace morvel {

using calls::acceptedStatus;
using calls::errorText;
using calls::imeiQuery;
using calls::textOr;

namespace {

// One read of a device whose answer is a JSON object: the object, or none when the server
// answered other than 200 or with its error body. A call that failed throws, as does an answer
// that is not an object.
QCoro::Task<std::optional<Json>> readReplyObject(DeviceServer& server, DeviceServerRequest request,
                                                 std::string_view what) {
    // The request is awaited in full before its status is checked; a failed call becomes an
    // exception that the caller's try handles.
    const DeviceServerReply reply = co_await server.request(std::move(request));
    if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
    // A non-200 answer or the server's error body gives nullopt rather than an exception, so
    // callers can tell "no data" apart from "broken reply".
    if (reply.statusCode != 200 || reply.isErrorBody()) co_return std::nullopt;
    // Parsing runs off this thread; a body that does not parse throws from here.
    Json doc = co_await json::parseOffThread(reply.body);
    json::requireObject(doc, what);
    co_return doc;
}

}  // namespace

// With no UI attached, any non-null screen counts as shown.
bool Data::_isShown(QObject* screen) const { return _ui ? _ui->isShown(screen) : screen != nullptr; }

// With no UI attached, the message key itself is the text.
QString Data::_text(const QString& messageKey) const { return _ui ? _ui->text(messageKey) : messageKey; }

void Data::_navigateToManagement(QObject* screen) {
    if (_ui) _ui->openManagementScreen(screen);
}

void Data::_showToast(QObject* screen, const QString& messageKey) {
    // The key is translated through _text and shown as a one-second error toast.
    showToast(screen, _text(messageKey), ToastType::error, std::chrono::milliseconds(1000));
}

// Every failure, whether a failed call, a non-200 answer, a rejected status or a broken body,
// gives an empty TrackerStatuses. Errors go to qDebug, not to log.
QCoro::Task<TrackerStatuses> Data::getStatuses(QString imei) {
    try {
        DeviceServerRequest request =
            calls::request("getStatuses", "GET", "/api/status", imeiQuery(imei), 20, OnTimeout::Error);
        const std::optional<Json> answer = co_await readReplyObject(deviceServer(), std::move(request), "status reply");
        if (answer) {
            const Json& doc = *answer;
            const QString status = json::text(doc, "status");
            const auto body = doc.find("body");
            // A body of the wrong type is a broken reply, unlike a device the server cannot reach.
            if (acceptedStatus(status) && body != doc.end() && !body->is_object())
                throw std::runtime_error("the status reply's body is not an object");
            // On success, the device's account entry takes the reported hardware version and
            // becomes the selected tracker through changeVersion.
            if (acceptedStatus(status) && body != doc.end() && body->is_object()) {
                TrackerStatuses record = TrackerStatuses::fromJson(*body);
                _updateTrackerVersion(imei, record.hwVer);
                co_return record;
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("[getStatuses] ERROR: ") + errorText(e);
    }
    co_return TrackerStatuses{};
}

// Returns an empty map on any failure or rejected status. If an id repeats, its last value wins.
QCoro::Task<SettingsMap> Data::getSettings(QString imei) {
    try {
        DeviceServerRequest request =
            calls::request("getSettings", "GET", "/api/settings", imeiQuery(imei), 15, OnTimeout::Error);
        const std::optional<Json> answer =
            co_await readReplyObject(deviceServer(), std::move(request), "settings reply");
        if (answer) {
            const Json& doc = *answer;
            const QString status = json::text(doc, "status");
            // A rejected status or a missing body gives an empty map, without an error.
            if (acceptedStatus(status) && json::has(doc, "body")) {
                SettingsMap map;
                for (const Json& entry : json::array(doc, "body")) {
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

// Flattens _readSensors: "no sensors" and "failed" both become an empty list here.
QCoro::Task<SensorList> Data::getSensors(QString imei) {
    const std::optional<SensorList> sensors = co_await _readSensors(imei);
    co_return sensors.value_or(SensorList{});
}

namespace {

// The decoder's error travels back as text: exceptions do not cross the worker.
struct SensorDecodeOutcome {
    // Empty when decoding threw or when the sensors reply's status was not accepted; only `error`
    // tells the two apart.
    std::optional<SensorList> sensors;
    QString error;
};

SensorDecodeOutcome decodeSensorBodies(const QMap<QString, QByteArray>& bodies) {
    SensorDecodeOutcome o;
    try {
        o.sensors = Data::_parseSensorsTask(bodies);
    } catch (const std::exception& e) {
        o.error = QString::fromUtf8(e.what());
    }
    return o;
}

struct StatusSearchOutcome {
    QString status;
    QString error;
};

// Runs on a worker: a thrown parse error is returned as text, so that this thread can rethrow it.
StatusSearchOutcome findStatus(const QMap<QString, QByteArray>& input) {
    StatusSearchOutcome o;
    try {
        o.status = Data::_findStatusInJson(input);
    } catch (const std::exception& e) {
        o.error = QString::fromUtf8(e.what());
    }
    return o;
}

}  // namespace

QCoro::Task<std::optional<SensorList>> Data::_readSensors(QString imei) {
    try {
        // Both requests leave at once; each has the pair's 30 s.
        DeviceServerRequest sensorsRequest =
            calls::request("getSensors", "GET", "/api/sensors", imeiQuery(imei), 30, OnTimeout::Error);
        DeviceServerRequest valuesRequest =
            calls::request("getSensors", "GET", "/api/values", imeiQuery(imei), 30, OnTimeout::Error);
        QCoro::Task<DeviceServerReply> sensorsTask = deviceServer().request(std::move(sensorsRequest));
        QCoro::Task<DeviceServerReply> valuesTask = deviceServer().request(std::move(valuesRequest));
        const DeviceServerReply sensorsReply = co_await std::move(sensorsTask);
        const DeviceServerReply valuesReply = co_await std::move(valuesTask);
        // A failure is raised only after both replies have arrived.
        if (sensorsReply.hasFailed()) throw std::runtime_error(sensorsReply.error.toStdString());
        if (valuesReply.hasFailed()) throw std::runtime_error(valuesReply.error.toStdString());
        // The checks are not symmetric: the sensors reply is rejected for its error body, and the
        // values reply for a non-200 code. Either body being empty also gives nullopt.
        if (sensorsReply.isErrorBody() || valuesReply.statusCode != 200 || sensorsReply.body.isEmpty() ||
            valuesReply.body.isEmpty())
            co_return std::nullopt;
        QMap<QString, QByteArray> bodies;
        bodies.insert(QStringLiteral("sensorsBody"), sensorsReply.body);
        bodies.insert(QStringLiteral("valuesBody"), valuesReply.body);
        // A plain function and its argument: GCC 12 destroys a lambda's captures twice when the
        // lambda is a temporary inside a co_await expression.
        QFuture<SensorDecodeOutcome> decoding = QtConcurrent::run(&decodeSensorBodies, bodies);
        const SensorDecodeOutcome outcome = co_await decoding;
        // A decode error from the worker is rethrown here, so it is logged like any other failure.
        if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
        co_return outcome.sensors;
    } catch (const std::exception& e) {
        log(QStringLiteral("[getSensors] ERROR: ") + errorText(e));
    }
    co_return std::nullopt;
}

// Runs on a worker. Both documents must be objects with an array "body" before the status is
// checked, so a malformed values reply throws even when the sensors status would be rejected.
std::optional<SensorList> Data::_parseSensorsTask(const QMap<QString, QByteArray>& bodies) {
    const Json sensorsDoc = json::parse(bodies.value(QStringLiteral("sensorsBody")));
    const Json valuesDoc = json::parse(bodies.value(QStringLiteral("valuesBody")));
    json::requireObject(sensorsDoc, "sensors reply");
    json::requireObject(valuesDoc, "values reply");
    const Json& sensorEntries = json::array(sensorsDoc, "body");
    const Json& valueEntries = json::array(valuesDoc, "body");
    // Only the sensors reply's status is checked.
    if (!acceptedStatus(json::text(sensorsDoc, "status"))) return std::nullopt;

    QHash<QString, QString> values;
    for (const Json& entry : valueEntries) {
        json::requireObject(entry, "value");
        // If a sensorId repeats, its last value wins; a missing value reads as "0".
        values.insert(json::text(entry, "sensorId"), textOr(entry, "value", QStringLiteral("0")));
    }
    SensorList list;
    for (const Json& entry : sensorEntries) {
        TrackerSensorsPtr s = calls::sensorFromServerEntry(entry);
        // A sensor with no matching value entry gets "0".
        s->value = values.value(s->sensorId, QStringLiteral("0"));
        list.append(s);
    }
    return list;
}

QCoro::Task<QStringList> Data::getKeys(QString imei) {
    QStringList keys;
    try {
        DeviceServerRequest request =
            calls::request("getKeys", "GET", "/api/keys", imeiQuery(imei), 15, OnTimeout::Substitute);
        // On timeout, the substituted body is the text "Timeout", and the check below treats it as
        // no keys.
        request.substituteBody = "Timeout";
        const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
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
        // The entry's keys are replaced even by an empty list after a timeout, a non-200 answer or
        // a non-OK status. An exception skips this step, leaving the entry's previous keys.
        if (const TrackerDataPtr entry = _findTrackerForImei(imei)) {
            entry->settingKeys = keys;
            notifyListeners();
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[getKeys] ERROR: ") + errorText(e));
        keys.clear();
    }
    co_return keys;
}

// Fetches the whole account list and searches it on a worker. An empty string means failure, the
// server's error body, or an IMEI that is not in the list.
QCoro::Task<QString> Data::isDeviceOnline(QString imei) {
    try {
        QList<QueryItem> query;
        query.append(QueryItem::token());
        DeviceServerRequest replyRequest =
            calls::request("isDeviceOnline", "GET", "/api/imeis", std::move(query), 10, OnTimeout::Substitute);
        const DeviceServerReply reply = co_await deviceServer().request(std::move(replyRequest));
        if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
        if (reply.isErrorBody()) co_return QString();
        QMap<QString, QByteArray> input;
        input.insert(QStringLiteral("json"), reply.body);
        // The IMEI travels as UTF-8 bytes in the same map as the body, and _findStatusInJson
        // decodes it back.
        input.insert(QStringLiteral("targetImei"), imei.toUtf8());
        QFuture<StatusSearchOutcome> search = QtConcurrent::run(&findStatus, input);
        const StatusSearchOutcome outcome = co_await search;
        if (!outcome.error.isEmpty()) throw std::runtime_error(outcome.error.toStdString());
        co_return outcome.status;
    } catch (const std::exception& e) {
        log(QStringLiteral("[isDeviceOnline] ERROR: ") + errorText(e));
    }
    co_return QString();
}

QString Data::_findStatusInJson(const QMap<QString, QByteArray>& input) {
    const Json doc = json::parse(input.value(QStringLiteral("json")));
    json::requireArray(doc, "device list");
    const QString target = QString::fromUtf8(input.value(QStringLiteral("targetImei")));
    // Non-object entries are skipped rather than rejected; the first entry whose IMEI matches
    // gives the status.
    for (const Json& entry : doc) {
        if (!entry.is_object()) continue;
        if (json::text(entry, "imei") == target) return json::text(entry, "status");
    }
    return QString();
}

}  // namespace morvel
