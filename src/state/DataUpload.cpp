// Uploading a device's settings and sensors (over its COM port or through the device server),
// downloading them again, restarting a device and removing one of its sensors.
#include "Data.h"

#include "Log.h"
#include "Parsers.h"
#include "ServerCalls.h"

#include <QCoro/QCoroTask>

namespace morvel {

namespace {

using calls::acceptedStatus;
using calls::errorText;
using calls::imeiQuery;
using calls::kComSource;
using calls::kServerSource;

const QString kOfflineWord = QStringLiteral("OFFLINE");

// How long the values and settings requests of the server upload are waited for.
constexpr int kUploadStepSeconds = 30;

QStringList sensorFields(const TrackerSensors& s) {
    return {s.globalId, s.sensorId,   s.viewFunction, s.extNum, s.transformFunction, s.sensorFunction, s.modeFunction,
            s.ipsName,  s.lowerLimit, s.upperLimit,   s.pgn,    s.startPos,          s.lenth,          s.holdTime,
            s.averaging};
}

bool holdsLineBreak(const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); }

// The sensor's write line: the 15 fields joined, every ";" (also inside a field) as ":".
QString sensWriteLine(const TrackerSensors& s) {
    QString joined = sensorFields(s).join(u';');
    joined.replace(u';', u':');
    return QStringLiteral("SENS:") + joined;
}

void markRestarting(TrackerData& device) {
    device.status = QStringLiteral("offline");
    device.statuses.worktime = QStringLiteral("0");
    device.timestamp = QString();
}

// The sensor list of a server upload's reply, valued by position from the value list.
SensorList sensorsFromUploadReply(const Json& sensorEntries, const Json& valueEntries) {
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

}  // namespace

bool Data::_needsReboot(const TrackerData& device) {
    for (const auto& [id, value] : device.originalSettings) {
        if (id != QLatin1String("0004") && id != QLatin1String("0015")) continue;
        const auto it = device.settings.find(id);
        if (it == device.settings.end() || it->second != value) return true;
    }
    return false;
}

QCoro::Task<int> Data::uploadData(QObject* screen, TrackerDataPtr device) {
    (void)screen;
    if (!device) co_return kTransferFailed;
    const bool reboot = _needsReboot(*device);
    const SettingsMap sent = device->settings;
    int result = kTransferOk;

    if ((device->source == kServerSource || device->source == kComSource) && sensorTableUnread(device)) {
        // What the device holds is not its table: sending it would replace the real one.
        log(QStringLiteral("[UPLOAD] ERROR: the sensor table of ") + device->imei +
            QStringLiteral(" was not read; nothing sent"));
        notifyListeners();
        co_return kTransferFailed;
    }

    if (device->source == kServerSource) {
        device->updateSensorsID();

        // Sensors.
        bool sensorsWritten = false;
        try {
            DeviceServerRequest request = calls::request("responseSensor", "POST", "/api/sensors",
                                                         imeiQuery(device->imei), 30, OnTimeout::Substitute);
            request.body = json::dump(device->sensorsToJson());
            const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
            if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
            if (reply.isErrorBody() || reply.statusCode != 200) throw std::runtime_error("sensors not accepted");
            const Json doc = json::parse(reply.body);
            json::requireObject(doc, "sensors reply");
            if (!acceptedStatus(json::text(doc, "status")))
                throw std::runtime_error("sensors reply status " + json::text(doc, "status").toStdString());
            DeviceServerRequest valuesRequest = calls::request(
                "responseSensor", "GET", "/api/values", imeiQuery(device->imei), kUploadStepSeconds, OnTimeout::Error);
            const DeviceServerReply values = co_await deviceServer().request(std::move(valuesRequest));
            if (values.hasFailed()) throw std::runtime_error(values.error.toStdString());
            const Json valuesDoc = json::parse(values.body);
            const Json noValues = Json::array();
            const Json& valueEntries = valuesDoc.is_object() ? json::array(valuesDoc, "body") : noValues;
            device->sensors = sensorsFromUploadReply(json::array(doc, "body"), valueEntries);
            sensorsWritten = true;
        } catch (const std::exception& e) {
            log(QStringLiteral("[UPLOAD] responseSensor ERROR: ") + errorText(e));
        }

        // Settings.
        bool settingsWritten = false;
        try {
            Json list = Json::array();
            for (const auto& [id, value] : device->settings) {
                Json entry = Json::object();
                entry["id"] = json::toStd(id);
                entry["value"] = json::toStd(value);
                list.push_back(std::move(entry));
            }
            QList<QueryItem> query = imeiQuery(device->imei);
            query.append(
                QueryItem(QStringLiteral("reboot"), reboot ? QStringLiteral("true") : QStringLiteral("false")));
            DeviceServerRequest request = calls::request("uploadSettings", "POST", "/api/settings", std::move(query),
                                                         kUploadStepSeconds, OnTimeout::Error);
            request.body = json::dump(list);
            const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
            if (reply.hasFailed()) throw std::runtime_error(reply.error.toStdString());
            if (reply.statusCode == 200) {
                const Json doc = json::parse(reply.body);
                json::requireObject(doc, "settings reply");
                const QString status = json::text(doc, "status");
                if (acceptedStatus(status)) {
                    SettingsMap held;
                    for (const Json& entry : json::array(doc, "body")) {
                        json::requireObject(entry, "setting");
                        held.insert_or_assign(json::text(entry, "id"), json::text(entry, "value"));
                    }
                    device->settings = std::move(held);
                    settingsWritten = true;
                } else {
                    // Refused: the edits stay, so that the user can send them again.
                    log(QStringLiteral("[UPLOAD] settings ERROR: reply status ") + status);
                }
                device->status = status == QLatin1String("OK") ? QStringLiteral("ONLINE") : kOfflineWord;
            } else {
                log(QStringLiteral("[UPLOAD] settings ERROR: status code ") + QString::number(reply.statusCode));
            }
        } catch (const std::exception& e) {
            log(QStringLiteral("[UPLOAD] settings ERROR: ") + errorText(e));
        }
        // The snapshot follows only settings that reached the device, so a retry still restarts it.
        if (settingsWritten) device->originalSettings = sent;
        result = sensorsWritten && settingsWritten ? kTransferOk : kTransferFailed;
    } else if (device->source == kComSource) {
        // Every field goes into a device line: a line break would split it into other commands.
        // Check all of them before anything is written.
        for (const TrackerSensorsPtr& s : std::as_const(device->sensors)) {
            for (const QString& field : sensorFields(*s)) {
                if (holdsLineBreak(field)) {
                    log(QStringLiteral("[UPLOAD] ERROR: a sensor field holds a line break; nothing written"));
                    notifyListeners();
                    co_return kTransferFailed;
                }
            }
        }
        for (const auto& [id, value] : device->settings) {
            if (holdsLineBreak(id) || holdsLineBreak(value)) {
                log(QStringLiteral("[UPLOAD] ERROR: setting ") + QString(id).remove(u'\r').remove(u'\n') +
                    QStringLiteral(" holds a line break; nothing written"));
                notifyListeners();
                co_return kTransferFailed;
            }
        }

        device->updateSensorsID();
        QStringList sensorLines;
        for (const TrackerSensorsPtr& s : std::as_const(device->sensors)) sensorLines.append(sensWriteLine(*s));
        const bool hadSensors = !sensorLines.isEmpty();
        const std::optional<QStringList> readBack = co_await driver->setSensorTable(device->imei, sensorLines);
        const QStringList values = co_await driver->getSensorsValue(device->imei);
        if (readBack && (!readBack->isEmpty() || !hadSensors)) {
            device->sensors = sensorsFromString(*readBack, values);
            _markSensorTable(device, true);
        }

        QStringList settingLines;
        for (const auto& [id, value] : device->settings)
            settingLines.append(QStringLiteral("SETT:") + id + u':' + value);
        const QStringList settingsBack = co_await driver->setSettings(device->imei, settingLines);
        if (!settingsBack.isEmpty()) {
            device->settings = settingsFromStringTEST(settingsBack);
            device->originalSettings = sent;
            result = kTransferOk;
        } else {
            result = kTransferNoReadBack;
        }

        if (reboot) {
            markRestarting(*device);
            notifyListeners();
            if (co_await driver->rebootDevice(device->imei)) device->status = QStringLiteral("online");
        }
    }
    notifyListeners();
    co_return result;
}

QCoro::Task<int> Data::unloadData(TrackerDataPtr device) {
    if (!device) co_return kTransferOk;
    int result = kTransferOk;
    if (device->source == kServerSource) {
        const QString status = co_await isDeviceOnline(device->imei);
        if (!status.isEmpty()) {
            QCoro::Task<SettingsMap> settingsTask = getSettings(device->imei);
            QCoro::Task<std::optional<SensorList>> sensorsTask = _readSensors(device->imei);
            const SettingsMap settings = co_await std::move(settingsTask);
            const std::optional<SensorList> sensors = co_await std::move(sensorsTask);
            if (!settings.empty()) device->settings = settings;
            if (sensors) {
                device->sensors = *sensors;
                _markSensorTable(device, true);
            } else if (device->sensors.isEmpty()) {
                _markSensorTable(device, false);
            }
            device->status = status;
        }
    } else {
        const std::optional<QStringList> sensorLines = co_await driver->readSensorTable(device->imei);
        const QStringList valueLines = co_await driver->getSensorsValue(device->imei);
        _takeComSensorTable(device, sensorLines, valueLines);
        const QStringList settingLines = co_await driver->getSettings(device->imei);
        if (settingLines.isEmpty()) {
            notifyListeners();
            co_return kTransferNoReadBack;
        }
        device->settings = settingsFromStringTEST(settingLines);
    }
    notifyListeners();
    co_return result;
}

QCoro::Task<> Data::rebootDevice(QObject* screen, TrackerDataPtr device) {
    (void)screen;
    if (!device) co_return;
    if (device->source == kComSource) {
        markRestarting(*device);
        notifyListeners();
        const bool restarted = co_await driver->rebootDevice(device->imei);
        device->status = restarted ? QStringLiteral("online") : QStringLiteral("offline");
        if (restarted) {
            const QString line = co_await driver->getStatus(device->imei);
            if (!line.isEmpty()) device->statuses = statusFromString(line);
        }
        notifyListeners();
    } else {
        DeviceServerRequest request =
            calls::request("rebootDevice", "GET", "/api/kill", imeiQuery(device->imei), 15, OnTimeout::Substitute);
        co_await deviceServer().request(std::move(request));
        markRestarting(*device);
    }
    notifyListeners();
}

void Data::removeDeviceSensor(const TrackerDataPtr& device, const TrackerSensorsPtr& sensor) {
    if (device) device->sensors.removeOne(sensor);
    notifyListeners();
}

}  // namespace morvel
