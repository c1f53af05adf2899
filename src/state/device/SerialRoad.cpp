#include "SerialRoad.h"

#include "DeviceSession.h"
#include "state/Data.h"
#include "link/DevSerialDriver.h"
#include "model/Log.h"
#include "model/Parsers.h"
#include "state/ServerCalls.h"

namespace morvel {

namespace {

const QString kOwnerSetting = QStringLiteral("0008");

// The sensor's write line: "SENS:" and its 15 fields joined by ":".
QString sensWriteLine(const TrackerSensors& s) { return QStringLiteral("SENS:") + s.lineFields().join(u':'); }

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

}  // namespace

SerialRoad::SerialRoad(Data& data) : _data(data), _driver(*data.driver) {}

QCoro::Task<StatusRead> SerialRoad::readStatuses(TrackerDataPtr device) {
    const QString line = co_await _driver.getStatus(device->imei);
    const TrackerStatuses record = statusFromString(line);
    StatusRead read;
    if (record.isEmpty()) co_return read;
    read.reached = true;
    read.record = record;
    co_return read;
}

QCoro::Task<std::optional<SettingsMap>> SerialRoad::readSettings(TrackerDataPtr device) {
    const QStringList lines = co_await _driver.getSettings(device->imei);
    co_return settingsFromStringTEST(lines);
}

QCoro::Task<std::optional<SensorList>> SerialRoad::readSensorTable(TrackerDataPtr device) {
    // Both requests are issued at once; the facade's lock runs them one after the other.
    QCoro::Task<std::optional<QStringList>> linesTask = _driver.readSensorTable(device->imei);
    QCoro::Task<QStringList> valuesTask = _driver.getSensorsValue(device->imei);
    const std::optional<QStringList> lines = co_await std::move(linesTask);
    const QStringList values = co_await std::move(valuesTask);
    if (!lines) co_return std::nullopt;
    co_return sensorsFromString(*lines, values);
}

QCoro::Task<std::optional<QString>> SerialRoad::readOnlineStatus(TrackerDataPtr) { co_return std::nullopt; }

QCoro::Task<std::optional<WriteRefusal>> SerialRoad::checkBeforeWrite(TrackerDataPtr device) {
    // The port was found with this device on it; the device may have gone, or another tracker may
    // sit there now. Either way nothing is written: this device's configuration must not go into
    // another tracker, nor that tracker's settings into this device's record.
    const QString line = co_await _driver.getStatus(device->imei);
    if (line.isEmpty())
        co_return WriteRefusal{WriteRefusal::Kind::notConnected,
                               QStringLiteral("the device does not answer at its port")};
    const QString answering = DevSerialDriverImpl::_getImei(line);
    if (answering == device->imei) co_return std::nullopt;
    co_return WriteRefusal{
        WriteRefusal::Kind::wrongDevice,
        QStringLiteral("another tracker (IMEI %1) answers at the port of %2").arg(answering.left(32), device->imei)};
}

QCoro::Task<SensorTableUpload> SerialRoad::writeSensorTable(TrackerDataPtr device) {
    // Every step must be confirmed and the table read back must be the one sent.
    QStringList sensorLines;
    for (const TrackerSensorsPtr& s : std::as_const(device->sensors)) sensorLines.append(sensWriteLine(*s));
    const SensorTableWrite table = co_await _driver.writeSensorTable(device->imei, sensorLines);
    const QStringList values = co_await _driver.getSensorsValue(device->imei);
    const std::optional<QList<QStringList>> heldTable =
        table.readBack ? std::optional(tableOf(*table.readBack)) : std::nullopt;
    SensorTableUpload upload;
    if (table.deleted && table.saved && heldTable && *heldTable == tableOf(device->sensors)) {
        upload.written = true;
        upload.held = sensorsFromString(*table.readBack, values);
        co_return upload;
    }
    // What the device was left holding: the read-back when there is one, else what the steps that
    // went out and were confirmed say. An empty table is what was asked for when none was sent.
    if (!sensorLines.isEmpty()) {
        if (heldTable) {
            if (heldTable->isEmpty()) upload.left = SensorTableUpload::Left::noSensors;
        } else {
            switch (table.held()) {
            case SensorTableWrite::Held::OldOrNone:  // gone after the delete reached it
            case SensorTableWrite::Held::None:       // deleted, and the save never went out
                upload.left = SensorTableUpload::Left::noSensors;
                break;
            case SensorTableWrite::Held::NoneOrNew:  // the save went out, unconfirmed
                upload.left = SensorTableUpload::Left::unconfirmed;
                break;
            case SensorTableWrite::Held::Unchanged:
            case SensorTableWrite::Held::New:
                break;
            }
        }
    }
    const bool lost = upload.left == SensorTableUpload::Left::noSensors;
    QString why = !table.deleted ? QStringLiteral("the device did not confirm deleting its sensors")
                  : !table.saved ? QStringLiteral("the device did not confirm saving the sensors")
                  : !heldTable   ? QStringLiteral("the sensors could not be read back")
                                 : QStringLiteral("the sensors read back are not those sent");
    if (lost) why += QStringLiteral("; the device has lost its sensors");
    log(QStringLiteral("[UPLOAD] sensors ERROR: ") + why);
    co_return upload;
}

QCoro::Task<SettingsUpload> SerialRoad::writeSettings(TrackerDataPtr device, bool) {
    QStringList settingLines;
    for (const auto& [id, value] : device->settings) settingLines.append(QStringLiteral("SETT:") + id + u':' + value);
    const SettingsWrite write = co_await _driver.writeSettings(device->imei, settingLines);
    SettingsUpload upload;
    if (!write.readBack || write.readBack->isEmpty()) {
        upload.answered = false;
        log(QStringLiteral("[UPLOAD] settings ERROR: no settings read back"));
        co_return upload;
    }
    const SettingsMap held = settingsFromStringTEST(*write.readBack);
    const std::optional<QString> missing = settingNotHeld(held, device->settings);
    if (write.saved && !missing) {
        upload.written = true;
        upload.held = held;
    } else {
        log(QStringLiteral("[UPLOAD] settings ERROR: ") +
            (!write.saved ? QStringLiteral("the device did not confirm saving the settings")
                          : QStringLiteral("setting %1 was not read back as sent").arg(*missing)));
    }
    co_return upload;
}

QCoro::Task<> SerialRoad::restartAfterWrite(TrackerDataPtr device) {
    DeviceSession::markRestarting(*device);
    _data.notifyListeners();
    // The answer is held before it is tested: awaited in the condition of an `if` in a task without
    // a result, GCC 12 resumed a frame it had already freed.
    const bool restarted = co_await _driver.rebootDevice(device->imei);
    if (restarted) device->status = QStringLiteral("online");
}

QCoro::Task<> SerialRoad::restart(TrackerDataPtr device) {
    // The facade waits for the device to come back; then its statuses are read again.
    DeviceSession::markRestarting(*device);
    _data.notifyListeners();
    const bool restarted = co_await _driver.rebootDevice(device->imei);
    device->status = restarted ? QStringLiteral("online") : QStringLiteral("offline");
    if (restarted) {
        const StatusRead statuses = co_await readStatuses(device);
        if (statuses.record) device->statuses = *statuses.record;
    }
    _data.notifyListeners();
}

// A port's read holds the device's line for seconds: it is begun only for a screen still shown.
bool SerialRoad::readsForOpening(QObject* screen) const { return _data._isShown(screen); }

// A port that sends no sensor lines has not said that the device has none: the list stays.
bool SerialRoad::takesRefreshedTable(const SensorList& table) const { return !table.isEmpty(); }

QCoro::Task<QStringList> SerialRoad::readRawScan(TrackerDataPtr device, QString type, ScanRepository&) {
    const QString imei = device->imei;
    if (type == QLatin1String("CAN")) co_return co_await _driver.getCanRaw(imei);
    if (type == QLatin1String("CAN2")) co_return co_await _driver.getCan2Raw(imei);
    if (type == QLatin1String("BLE")) co_return co_await _driver.getBleRaw(imei);
    co_return co_await _driver.getCanLogRaw(imei);
}

QCoro::Task<FirmwareUpdate> SerialRoad::updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) {
    FirmwareUpdate update;
    const auto password = device->settings.find(QStringLiteral("0012"));
    // Without the port password, or without a known version to aim at, nothing is started.
    if (password == device->settings.end() || firmware.trimmed().isEmpty() || mcu.trimmed().isEmpty()) co_return update;
    const QString key = password->second;
    try {
        update.ok = co_await _driver.safeFOTA(device->imei, firmware, mcu, key) == QStringLiteral("UPDATE OK");
    } catch (const std::exception& e) {
        log(QStringLiteral("[UPDATE_FOTA] ERROR: ") + calls::errorText(e));
    }
    QString line;
    try {
        line = co_await _driver.getStatus(device->imei);
    } catch (const std::exception& e) {
        log(QStringLiteral("statusFromComPort ERROR: ") + calls::errorText(e));
    }
    if (!line.isEmpty()) update.record = statusFromString(line);
    co_return update;
}

QCoro::Task<QStringList> SerialRoad::discoverPorts() { co_return co_await _driver.getDevList(); }

QList<RefusedPort> SerialRoad::refusedPorts() const { return _driver.refusedPorts(); }

QCoro::Task<QString> SerialRoad::unlockPort(QString password, QString portName) {
    co_return co_await _driver.setPassword(password, portName);
}

QCoro::Task<QStringList> SerialRoad::sendToPort(Command command, QString portName) {
    co_return co_await _driver.requestSet(command, portName, {});
}

QCoro::Task<std::optional<QString>> SerialRoad::registerPort(QString portName, QStringList statusReply) {
    co_return co_await _driver.registerScannedPort(portName, statusReply);
}

QCoro::Task<QString> SerialRoad::writeOwnerSetting(TrackerDataPtr device, QString value, QString operation) {
    const std::optional<QString> ownerLine = line::frame(line::settWriteLine(kOwnerSetting, value));
    if (!ownerLine) {
        log(QStringLiteral("[%1] ERROR: the owner value holds a line break; nothing was written").arg(operation));
        co_return QStringLiteral("ERROR");
    }
    const QStringList lines{*ownerLine, QStringLiteral("SETT:save\r\n")};
    const QStringList readBack = co_await _driver.setSettings(device->imei, lines);
    const SettingsMap settings = settingsFromStringTEST(readBack);
    const auto it = settings.find(kOwnerSetting);
    if (it == settings.end() || it->second != value) {
        log(QStringLiteral("[%1] ERROR: %2 did not confirm setting %3 (%4)")
                .arg(operation, device->imei, kOwnerSetting,
                     readBack.isEmpty() ? QStringLiteral("no reply") : QStringLiteral("another value")));
        co_return QStringLiteral("ERROR");
    }
    for (SettingsMap* map : {&device->settings, &device->originalSettings}) {
        if (map->contains(kOwnerSetting)) (*map)[kOwnerSetting] = value;
    }
    co_return QStringLiteral("OK");
}

bool SerialRoad::openingFailed(const std::exception& error) {
    log(QStringLiteral("[COM SYNC] Error during sequential fetch: ") + calls::errorText(error));
    return true;
}

}  // namespace morvel
