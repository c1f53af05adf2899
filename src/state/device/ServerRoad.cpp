#include "ServerRoad.h"

#include "state/Data.h"
#include "model/Log.h"
#include "link/ScanRepository.h"
#include "state/ServerCalls.h"
#include "link/UpdateRepository.h"

namespace morvel {

namespace {

using calls::acceptedStatus;
using calls::errorText;
using calls::imeiQuery;

// The sensor list of an upload's reply, valued by position from the value list.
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

QCoro::Task<StatusRead> ServerRoad::readStatuses(TrackerDataPtr device) {
    const TrackerStatuses record = co_await _data.getStatuses(device->imei);
    StatusRead read;
    read.reached = true;
    if (record.isNotEmpty()) read.record = record;
    co_return read;
}

QCoro::Task<std::optional<SettingsMap>> ServerRoad::readSettings(TrackerDataPtr device) {
    SettingsMap settings = co_await _data.getSettings(device->imei);
    if (settings.empty()) co_return std::nullopt;
    co_return settings;
}

QCoro::Task<std::optional<SensorList>> ServerRoad::readSensorTable(TrackerDataPtr device) {
    co_return co_await _data._readSensors(device->imei);
}

QCoro::Task<std::optional<QString>> ServerRoad::readOnlineStatus(TrackerDataPtr device) {
    co_return co_await _data.isDeviceOnline(device->imei);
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
        DeviceServerRequest valuesRequest =
            calls::request("responseSensor", "GET", "/api/values", imeiQuery(device->imei),
                           deviceserver::kUploadValuesSeconds, OnTimeout::Error);
        const DeviceServerReply values = co_await _data.deviceServer().request(std::move(valuesRequest));
        if (values.hasFailed()) throw std::runtime_error(values.error.toStdString());
        const Json valuesDoc = json::parse(values.body);
        const Json noValues = Json::array();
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
        Json list = Json::array();
        for (const auto& [id, value] : device->settings) {
            Json entry = Json::object();
            entry["id"] = json::toStd(id);
            entry["value"] = json::toStd(value);
            list.push_back(std::move(entry));
        }
        QList<QueryItem> query = imeiQuery(device->imei);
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
                    upload.held.insert_or_assign(json::text(entry, "id"), json::text(entry, "value"));
                }
                upload.written = true;
            } else {
                // Refused: the edits stay, so that the user can send them again.
                log(QStringLiteral("[UPLOAD] settings ERROR: reply status ") + status);
            }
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

QCoro::Task<bool> ServerRoad::restart(TrackerDataPtr device) {
    DeviceServerRequest request =
        calls::request("rebootDevice", "GET", "/api/kill", imeiQuery(device->imei), 15, OnTimeout::Substitute);
    co_await _data.deviceServer().request(std::move(request));
    co_return false;
}

QCoro::Task<QStringList> ServerRoad::readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) {
    const QString host = _data.ip, imei = device->imei, token = _data.userInfo.token;
    ServerResult<QStringList> reply;
    if (type == QLatin1String("CAN"))
        reply = co_await repository.getScanRawCan(host, imei, token);
    else if (type == QLatin1String("CAN2"))
        reply = co_await repository.getScanRaw2Can(host, imei, token);
    else if (type == QLatin1String("BLE"))
        reply = co_await repository.getScanRawBle(host, imei, token);
    else
        reply = co_await repository.getScanRawCanLog(host, imei, token);
    if (reply.hasError()) throw std::runtime_error(reply.error->toStdString());
    co_return std::move(reply.value);
}

QCoro::Task<FirmwareUpdate> ServerRoad::updateFirmware(TrackerDataPtr device, QString, QString) {
    // The server aims the update at the newest versions itself.
    FirmwareUpdate update;
    UpdateRepositoryImpl repository(_data.httpClient(), [state = &_data] { return state->ip; });
    const QString imei = device->imei;
    const ServerResult<QStringList> started = co_await repository.updateCpu(imei, _data.userInfo.token);
    if (started.hasError()) log(QStringLiteral("[UPDATE_CPU] ERROR: ") + *started.error);
    update.ok = !started.hasError() && !started.value.isEmpty() && started.value.first() == QStringLiteral("OK");
    if (update.ok) {
        const TrackerStatuses record = co_await _data.getStatuses(imei);
        if (record.isNotEmpty()) update.record = record;
    }
    co_return update;
}

QCoro::Task<> ServerRoad::afterStatuses(TrackerDataPtr device) {
    const QString simId = device->statuses.imsi;
    if (simId.contains(QLatin1String("8988303"))) co_await _data.getEmnifyInfo(device, simId);
}

QCoro::Task<> ServerRoad::afterRead(TrackerDataPtr device) {
    if (device->settingKeys.isEmpty()) co_await _data.getKeys(device->imei);
}

bool ServerRoad::openingFailed(const std::exception& error) {
    log(QStringLiteral("Server sequential fetch error: ") + calls::errorText(error));
    return false;
}

}  // namespace morvel
