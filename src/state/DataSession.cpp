// Opening, uploading, downloading and restarting a device, as the device session does them, and the
// device server's reads of one device, as its road does them.
#include "Data.h"

#include "device/DeviceSession.h"

namespace morvel {

// Without a UI object, any non-null screen counts as shown, so code that asks whether its screen
// is still up goes on running; a null screen is never shown.
bool Data::_isShown(QObject* screen) const { return _ui ? _ui->isShown(screen) : screen != nullptr; }

// Without a UI object the message key itself is returned as the text, so a toast then shows the
// raw key.
QString Data::_text(const QString& messageKey) const { return _ui ? _ui->text(messageKey) : messageKey; }

void Data::_navigateToManagement(QObject* screen) {
    if (_ui) _ui->openManagementScreen(screen);
}

// The key is turned into text through _text before the toast is built; every toast from here is an
// error shown for one second.
void Data::_showToast(QObject* screen, const QString& messageKey) {
    showToast(screen, _text(messageKey), ToastType::error, std::chrono::milliseconds(1000));
}

// Opening is left wholly to the session; the screen goes along with the device.
QCoro::Task<> Data::tapDevice(QObject* screen, TrackerDataPtr device) {
    return _session->open(screen, std::move(device));
}

// Both device reads use the same session read and differ only in the road: the serial road here,
// the server road in _fetchServerData.
QCoro::Task<> Data::_fetchComData(TrackerDataPtr device) {
    return _session->read(_session->serialRoad(), std::move(device));
}

QCoro::Task<> Data::_fetchServerData(TrackerDataPtr device) {
    return _session->read(_session->serverRoad(), std::move(device));
}

// The screen argument is not used; the upload depends only on the device.
QCoro::Task<Data::UploadResult> Data::uploadData(QObject*, TrackerDataPtr device) {
    return _session->upload(std::move(device));
}

QCoro::Task<int> Data::unloadData(TrackerDataPtr device) { return _session->download(std::move(device)); }

QCoro::Task<> Data::rebootDevice(QObject*, TrackerDataPtr device) { return _session->restart(std::move(device)); }

QCoro::Task<TrackerStatuses> Data::getStatuses(QString imei) {
    return _session->serverRoad().getStatuses(std::move(imei));
}

QCoro::Task<SettingsMap> Data::getSettings(QString imei) { return _session->serverRoad().getSettings(std::move(imei)); }

QCoro::Task<SensorList> Data::getSensors(QString imei) {
    // A failed read (an empty optional) becomes an empty list, so a caller of getSensors sees no
    // difference between a failure and a device without sensors; _readSensors keeps that
    // difference.
    const std::optional<SensorList> sensors = co_await _session->serverRoad().readSensors(std::move(imei));
    co_return sensors.value_or(SensorList{});
}

QCoro::Task<std::optional<SensorList>> Data::_readSensors(QString imei) {
    return _session->serverRoad().readSensors(std::move(imei));
}

QCoro::Task<QStringList> Data::getKeys(QString imei) { return _session->serverRoad().getKeys(std::move(imei)); }

QCoro::Task<QString> Data::isDeviceOnline(QString imei) {
    return _session->serverRoad().isDeviceOnline(std::move(imei));
}

// Parsing is the server road's own static code, reachable here without a session.
std::optional<SensorList> Data::_parseSensorsTask(const QMap<QString, QByteArray>& bodies) {
    return ServerRoad::parseSensorBodies(bodies);
}

QString Data::_findStatusInJson(const QMap<QString, QByteArray>& input) { return ServerRoad::findStatusInList(input); }

bool Data::sensorTableUnread(const TrackerDataPtr& device) const { return _session->sensorTableUnread(device); }

void Data::_markSensorTable(const TrackerDataPtr& device, bool read) { _session->markSensorTable(device, read); }

bool Data::_needsReboot(const TrackerData& device) { return DeviceSession::needsRestart(device); }

// Listeners are told even when the device is null or the sensor was not in its list.
void Data::removeDeviceSensor(const TrackerDataPtr& device, const TrackerSensorsPtr& sensor) {
    if (device) device->sensors.removeOne(sensor);
    notifyListeners();
}

}  // namespace morvel
