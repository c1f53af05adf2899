// The page's part in adding sensors: the catalogue tables' rows and the bus scan.
#include "SensorsScreen.h"

#include "catalogue/AddSensorRules.h"
#include "scan/SensorScan.h"

#include "state/Data.h"

namespace morvel {

void SensorsScreen::updateCatalogueRows() {
    simpleProxies = simpleSensorRows(_data.simpleSensors, _partitions, simpleProxies);
    const TrackerDataPtr device = _data.selectedTracker;
    tachoProxies = device ? tachoSensorRows(_data.tachoSensors, *device, tachoProxies) : QList<ProxieSensor>{};
}

QCoro::Task<> SensorsScreen::refreshScannedSensors() {
    const QPointer<SensorsScreen> self = this;
    const QPointer<QWidget> page = this;
    // Every argument is a named local made before the scan starts: with the temporaries of the
    // call kept across the suspension, the optimised build corrupted the heap when the scan ended.
    Data* data = &_data;
    const QString type = _data.scanState().scanType;
    std::function<void()> rebuild = [self] {
        if (self) self->requestRefresh();
    };
    QCoro::Task<> scan = scanSensors(page, data, type, false, std::move(rebuild));
    co_await std::move(scan);
}

}  // namespace morvel
