// Opening, uploading, downloading and restarting a device, as the device session does them.
#include "Data.h"

#include "device/DeviceSession.h"

namespace morvel {

QCoro::Task<> Data::tapDevice(QObject* screen, TrackerDataPtr device) {
    return _session->open(screen, std::move(device));
}

QCoro::Task<> Data::_fetchComData(TrackerDataPtr device) {
    return _session->read(_session->serialRoad(), std::move(device));
}

QCoro::Task<> Data::_fetchServerData(TrackerDataPtr device) {
    return _session->read(_session->serverRoad(), std::move(device));
}

QCoro::Task<Data::UploadResult> Data::uploadData(QObject*, TrackerDataPtr device) {
    return _session->upload(std::move(device));
}

QCoro::Task<int> Data::unloadData(TrackerDataPtr device) { return _session->download(std::move(device)); }

QCoro::Task<> Data::rebootDevice(QObject*, TrackerDataPtr device) { return _session->restart(std::move(device)); }

bool Data::sensorTableUnread(const TrackerDataPtr& device) const { return _session->sensorTableUnread(device); }

void Data::_markSensorTable(const TrackerDataPtr& device, bool read) { _session->markSensorTable(device, read); }

bool Data::_needsReboot(const TrackerData& device) { return DeviceSession::needsRestart(device); }

void Data::removeDeviceSensor(const TrackerDataPtr& device, const TrackerSensorsPtr& sensor) {
    if (device) device->sensors.removeOne(sensor);
    notifyListeners();
}

}  // namespace morvel
