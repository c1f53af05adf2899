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

// The values and settings requests of the server upload have no deadline of their own.
constexpr int kUploadStepSeconds = deviceserver::kUnboundedRequestSeconds;

// The sensor's write line: "SENS:" and its 15 fields joined by ":".
QString sensWriteLine(const TrackerSensors& s) { return QStringLiteral("SENS:") + s.lineFields().join(u':'); }

// The text without its control characters, for a log line.
QString printable(QString text) {
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}

// Why the device's data cannot be sent as it is, or none. A sensor field goes into a device line
// between ":" separators, so it may hold neither a separator nor a control character; a setting
// may hold ":" (its value is the rest of its line) but no control character.
std::optional<QString> unsendable(const TrackerData& device) {
    for (qsizetype i = 0; i < device.sensors.size(); ++i) {
        if (const std::optional<QString> field = device.sensors.at(i)->fieldUnfitForLine())
            return QStringLiteral("the field %1 of sensor %2 holds \":\", \";\" or a control character")
                .arg(*field)
                .arg(i);
    }
    for (const auto& [id, value] : device.settings) {
        if (holdsControlCharacter(id) || holdsControlCharacter(value))
            return QStringLiteral("setting %1 holds a control character").arg(printable(id));
    }
    return std::nullopt;
}

// The sensors of read-back lines, each as its 15 line fields (read as sensorsFromString reads them).
QList<QStringList> tableOf(const QStringList& lines) {
    QList<QStringList> table;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("SENS:"))) continue;
        if (const auto s = TrackerSensors::fromFields(line.mid(5).split(u':'))) table.append(s->lineFields());
    }
    return table;
}

QList<QStringList> tableOf(const SensorList& sensors) {
    QList<QStringList> table;
    for (const TrackerSensorsPtr& s : sensors) table.append(s->lineFields());
    return table;
}

// The first setting sent that the device does not hold with the value sent; none when it holds all.
std::optional<QString> settingNotHeld(const SettingsMap& held, const SettingsMap& sent) {
    for (const auto& [id, value] : sent) {
        const auto it = held.find(id);
        if (it == held.end() || it->second != value) return id;
    }
    return std::nullopt;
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

QCoro::Task<Data::UploadResult> Data::uploadData(QObject* screen, TrackerDataPtr device) {
    (void)screen;
    UploadResult result;
    const auto refuse = [&result] {
        result.code = kTransferFailed;
        result.refused = true;
        return result;
    };
    if (!device) co_return refuse();
    const bool reboot = _needsReboot(*device);
    const SettingsMap sent = device->settings;

    if (device->source == kServerSource || device->source == kComSource) {
        if (sensorTableUnread(device)) {
            // What the device holds is not its table: sending it would replace the real one.
            log(QStringLiteral("[UPLOAD] ERROR: the sensor table of ") + device->imei +
                QStringLiteral(" was not read; nothing sent"));
            notifyListeners();
            co_return refuse();
        }
        // Checked as a whole before anything is sent: a field or value that cannot go whole into
        // its device line would shift the fields after it or carry further commands.
        if (const std::optional<QString> why = unsendable(*device)) {
            log(QStringLiteral("[UPLOAD] ERROR: ") + *why + QStringLiteral("; nothing sent"));
            notifyListeners();
            co_return refuse();
        }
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
        result.sensorsFailed = !sensorsWritten;
        result.settingsFailed = !settingsWritten;
        result.code = sensorsWritten && settingsWritten ? kTransferOk : kTransferFailed;
    } else if (device->source == kComSource) {
        // Sensors: every step must be confirmed and the table read back must be the one sent;
        // otherwise the edits stay for a retry.
        device->updateSensorsID();
        QStringList sensorLines;
        for (const TrackerSensorsPtr& s : std::as_const(device->sensors)) sensorLines.append(sensWriteLine(*s));
        const SensorTableWrite table = co_await driver->writeSensorTable(device->imei, sensorLines);
        const QStringList values = co_await driver->getSensorsValue(device->imei);
        const std::optional<QList<QStringList>> heldTable =
            table.readBack ? std::optional(tableOf(*table.readBack)) : std::nullopt;
        if (table.deleted && table.saved && heldTable && *heldTable == tableOf(device->sensors)) {
            device->sensors = sensorsFromString(*table.readBack, values);
            _markSensorTable(device, true);
        } else {
            result.sensorsFailed = true;
            // Lost: the device holds no sensors where some were sent, or it deleted them and no
            // confirmed save followed and nothing could be read to say otherwise.
            result.sensorsLost = !sensorLines.isEmpty() &&
                                 ((heldTable && heldTable->isEmpty()) || (table.deleted && !table.saved && !heldTable));
            QString why = !table.deleted ? QStringLiteral("the device did not confirm deleting its sensors")
                          : !table.saved ? QStringLiteral("the device did not confirm saving the sensors")
                          : !heldTable   ? QStringLiteral("the sensors could not be read back")
                                         : QStringLiteral("the sensors read back are not those sent");
            if (result.sensorsLost) why += QStringLiteral("; the device has lost its sensors");
            log(QStringLiteral("[UPLOAD] sensors ERROR: ") + why);
        }

        // Settings: confirmed, and every setting sent read back with the value sent.
        QStringList settingLines;
        for (const auto& [id, value] : device->settings)
            settingLines.append(QStringLiteral("SETT:") + id + u':' + value);
        const SettingsWrite settingsWrite = co_await driver->writeSettings(device->imei, settingLines);
        if (!settingsWrite.readBack || settingsWrite.readBack->isEmpty()) {
            result.settingsFailed = true;
            log(QStringLiteral("[UPLOAD] settings ERROR: no settings read back"));
        } else {
            const SettingsMap held = settingsFromStringTEST(*settingsWrite.readBack);
            const std::optional<QString> missing = settingNotHeld(held, sent);
            if (settingsWrite.saved && !missing) {
                device->settings = held;
                device->originalSettings = sent;
            } else {
                result.settingsFailed = true;
                log(QStringLiteral("[UPLOAD] settings ERROR: ") +
                    (!settingsWrite.saved ? QStringLiteral("the device did not confirm saving the settings")
                                          : QStringLiteral("setting %1 was not read back as sent").arg(*missing)));
            }
        }
        if (!settingsWrite.readBack || settingsWrite.readBack->isEmpty())
            result.code = kTransferNoReadBack;
        else if (result.sensorsFailed || result.settingsFailed)
            result.code = kTransferFailed;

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
