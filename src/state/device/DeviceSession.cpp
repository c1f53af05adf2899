#include "DeviceSession.h"

#include "state/Data.h"
#include "model/Log.h"
#include "state/ServerCalls.h"

#include <QScopeGuard>

namespace morvel {

namespace {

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

}  // namespace

DeviceSession::DeviceSession(Data& data) : _data(data), _serial(data), _server(data) {}

DeviceRoad* DeviceSession::roadFor(const TrackerData& device) {
    if (device.source == calls::kServerSource) return &_server;
    if (device.source == calls::kComSource) return &_serial;
    return nullptr;
}

void DeviceSession::takeSensorTable(const TrackerDataPtr& device, const std::optional<SensorList>& table) {
    if (table) {
        device->sensors = *table;
        markSensorTable(device, true);
    } else if (device->sensors.isEmpty()) {
        markSensorTable(device, false);
    }
}

bool DeviceSession::sensorTableUnread(const TrackerDataPtr& device) const {
    for (const auto& weak : _unreadSensorTables)
        if (weak.lock() == device) return true;
    return false;
}

void DeviceSession::markSensorTable(const TrackerDataPtr& device, bool read) {
    _unreadSensorTables.removeIf([&](const std::weak_ptr<TrackerData>& weak) {
        const TrackerDataPtr held = weak.lock();
        return !held || held == device;
    });
    if (!read && device) _unreadSensorTables.append(device);
}

void DeviceSession::takeSettings(TrackerData& device, const SettingsMap& settings) {
    device.settings = settings;
    for (const auto& [id, value] : settings)
        if (!device.originalSettings.contains(id)) device.originalSettings.insert({id, value});
}

bool DeviceSession::needsRestart(const TrackerData& device) {
    for (const auto& [id, value] : device.originalSettings) {
        if (id != QLatin1String("0004") && id != QLatin1String("0015")) continue;
        const auto it = device.settings.find(id);
        if (it == device.settings.end() || it->second != value) return true;
    }
    return false;
}

void DeviceSession::markRestarting(TrackerData& device) {
    device.status = QStringLiteral("offline");
    device.statuses.worktime = QStringLiteral("0");
    device.timestamp = QString();
}

QCoro::Task<> DeviceSession::open(QObject* screenObject, TrackerDataPtr device) {
    // The screen may go away during any wait: from here on it is read only through this guard.
    const QPointer<QObject> screen = screenObject;
    if (!device) co_return;
    // One opening at a time: the management screen opens for the selected device, which a second
    // tap during the read would replace.
    if (_opening) {
        log(QStringLiteral("[tapDevice] ignored a tap on ") + device->imei + QStringLiteral(" during an opening"));
        co_return;
    }
    _opening = true;
    const auto openingDone = qScopeGuard([this] { _opening = false; });
    _data.selectedTracker = device;
    if (!device->settings.empty() && device->statuses.isNotEmpty()) {
        _data._navigateToManagement(screen);
        co_return;
    }
    {
        OverlayGuard overlay(screen, _data._text(QStringLiteral("pleaseWait")));
        try {
            if (device->uuid.isEmpty()) device->uuid = co_await _data.getTachoToken(device->imei);
            if (DeviceRoad* road = roadFor(*device)) {
                if (!road->readsForOpening(screen)) co_return;
                co_await read(*road, device);
            }
            // The schemes of start-up may still be loading: the device's is looked up in the whole set.
            co_await _data.schemesReady();
            if (!_data.getSettingsModel(device->version)) {
                const QStringList pieces = device->version.split(u'/');
                if (pieces.size() >= 2)
                    co_await _data.getSettingsForDevice(pieces.at(0).trimmed(), pieces.at(1).trimmed());
            }
        } catch (const std::exception& e) {
            log(QStringLiteral("[tapDevice] Global Error: ") + calls::errorText(e));
        }
    }
    if (!device->settings.empty() && device->statuses.isNotEmpty()) {
        if (_data._isShown(screen)) _data._navigateToManagement(screen);
        co_return;
    }
    if (_data._isShown(screen) && !Data::showErrorDialog) _data._showToast(screen, notReadMessageKey(*device));
}

QCoro::Task<bool> DeviceSession::updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) {
    DeviceRoad* road = device ? roadFor(*device) : nullptr;
    if (!road) co_return false;
    const FirmwareUpdate update = co_await road->updateFirmware(device, firmware, mcu);
    if (update.record) {
        device->statuses = *update.record;
        device->version = update.record->hwVer;
        _data.notifyListeners();
    }
    co_return update.ok;
}

QString DeviceSession::notReadMessageKey(const TrackerData& device) {
    return device.isServer() ? QStringLiteral("serverDataProblem") : QStringLiteral("deviceNotConnected");
}

QString DeviceSession::notReadText(const TrackerData& device) const { return _data._text(notReadMessageKey(device)); }

QCoro::Task<> DeviceSession::read(DeviceRoad& road, TrackerDataPtr device) {
    try {
        const StatusRead statuses = co_await road.readStatuses(device);
        if (!statuses.reached) co_return;
        if (statuses.record) {
            device->statuses = *statuses.record;
            co_await road.afterStatuses(device);
        }
        if (const std::optional<SettingsMap> settings = co_await road.readSettings(device))
            takeSettings(*device, *settings);
        // A sensor read that did not come to its end keeps what the device held: an empty list
        // here would later be uploaded as the device's table and erase its sensors.
        takeSensorTable(device, co_await road.readSensorTable(device));
        co_await road.afterRead(device);
    } catch (const std::exception& e) {
        if (road.openingFailed(e)) throw;
    }
}

QCoro::Task<> DeviceSession::refreshStatuses(TrackerDataPtr device) {
    DeviceRoad* road = device ? roadFor(*device) : nullptr;
    if (!road) co_return;
    const StatusRead statuses = co_await road->readStatuses(device);
    if (const std::optional<QString> online = co_await road->readOnlineStatus(device))
        _data.changeStatus(device, *online);
    // A record with a field missing is dropped: the old statuses stay.
    if (statuses.record) {
        device->statuses = *statuses.record;
        _data.notifyListeners();
    }
}

QCoro::Task<SensorRefresh> DeviceSession::refreshSensorTable(QObject* screenObject, TrackerDataPtr device) {
    const QPointer<QObject> screen = screenObject;
    DeviceRoad* road = device ? roadFor(*device) : nullptr;
    if (!road) co_return SensorRefresh::unchanged;
    const std::optional<SensorList> table = co_await road->readSensorTable(device);
    if (!_data._isShown(screen)) co_return SensorRefresh::unchanged;
    // A failed read is not an empty table: the list stays, or the next upload would erase the
    // device's sensors.
    if (!table) co_return SensorRefresh::failed;
    if (!road->takesRefreshedTable(*table)) co_return SensorRefresh::unchanged;
    takeSensorTable(device, table);
    _data.notifyListeners();
    co_return SensorRefresh::taken;
}

QCoro::Task<UploadResult> DeviceSession::upload(TrackerDataPtr device) {
    UploadResult result;
    const auto refuse = [&result] {
        result.code = transfer::failed;
        result.refused = true;
        return result;
    };
    if (!device) co_return refuse();
    DeviceRoad* road = roadFor(*device);
    if (!road) {
        _data.notifyListeners();
        co_return result;
    }
    const bool restart = needsRestart(*device);
    const SettingsMap sent = device->settings;

    if (sensorTableUnread(device)) {
        // What the device holds is not its table: sending it would replace the real one.
        log(QStringLiteral("[UPLOAD] ERROR: the sensor table of ") + device->imei +
            QStringLiteral(" was not read; nothing sent"));
        _data.notifyListeners();
        co_return refuse();
    }
    // Checked as a whole before anything is sent: a field or value that cannot go whole into its
    // device line would shift the fields after it or carry further commands.
    if (const std::optional<QString> why = unsendable(*device)) {
        log(QStringLiteral("[UPLOAD] ERROR: ") + *why + QStringLiteral("; nothing sent"));
        _data.notifyListeners();
        co_return refuse();
    }
    if (const std::optional<WriteRefusal> refusal = co_await road->checkBeforeWrite(device)) {
        log(QStringLiteral("[UPLOAD] ERROR: ") + refusal->why + QStringLiteral("; nothing sent"));
        refuse();
        if (refusal->kind == WriteRefusal::Kind::wrongDevice)
            result.wrongDevice = true;
        else
            result.code = transfer::noReadBack;
        _data.notifyListeners();
        co_return result;
    }

    device->updateSensorsID();
    const SensorTableUpload sensors = co_await road->writeSensorTable(device);
    if (sensors.written) {
        device->sensors = sensors.held;
        markSensorTable(device, true);
    } else {
        result.sensorsFailed = true;
        result.sensorsLost = sensors.left == SensorTableUpload::Left::noSensors;
        result.sensorsUnconfirmed = sensors.left == SensorTableUpload::Left::unconfirmed;
        result.sensorsUnanswered = sensors.left == SensorTableUpload::Left::unanswered;
    }

    const SettingsUpload settings = co_await road->writeSettings(device, restart);
    if (settings.written) {
        device->settings = settings.held;
        // The snapshot follows only settings that reached the device, so a retry still restarts it.
        device->originalSettings = sent;
    } else {
        result.settingsFailed = true;
        result.settingsUnconfirmed = settings.unconfirmed;
    }
    if (!settings.answered)
        result.code = transfer::noReadBack;
    else if (result.sensorsFailed || result.settingsFailed)
        result.code = transfer::failed;

    if (restart) co_await road->restartAfterWrite(device);
    _data.notifyListeners();
    co_return result;
}

QCoro::Task<int> DeviceSession::download(TrackerDataPtr device) {
    DeviceRoad* road = device ? roadFor(*device) : nullptr;
    if (!road) co_return transfer::ok;
    int result = transfer::ok;
    const std::optional<QString> online = co_await road->readOnlineStatus(device);
    // A device the server does not list keeps everything.
    if (!online || !online->isEmpty()) {
        // Both reads leave at once; on a port the facade's lock runs them in this order.
        QCoro::Task<std::optional<SensorList>> sensorsTask = road->readSensorTable(device);
        QCoro::Task<std::optional<SettingsMap>> settingsTask = road->readSettings(device);
        const std::optional<SensorList> sensors = co_await std::move(sensorsTask);
        const std::optional<SettingsMap> settings = co_await std::move(settingsTask);
        takeSensorTable(device, sensors);
        if (settings && settings->empty())
            result = transfer::noReadBack;
        else if (settings)
            device->settings = *settings;
        if (online) device->status = *online;
    }
    _data.notifyListeners();
    co_return result;
}

QCoro::Task<> DeviceSession::restart(TrackerDataPtr device) {
    if (!device) co_return;
    DeviceRoad* road = roadFor(*device);
    // A device of no known road is asked through the server, as it always was.
    co_await (road ? *road : _server).restart(device);
    _data.notifyListeners();
}

}  // namespace morvel
