// The page's part in adding sensors: the catalogue tables' rows and the bus scan.
#include "SensorsScreen.h"

#include "catalogue/AddSensorRules.h"
#include "scan/SensorScan.h"

#include "Data.h"

namespace morvel {

void SensorsScreen::updateCatalogueRows() {
    simpleProxies = simpleSensorRows(_data.simpleSensors, _partitions, simpleProxies);
    const TrackerDataPtr device = _data.selectedTracker;
    tachoProxies = device ? tachoSensorRows(_data.tachoSensors, *device, tachoProxies) : QList<ProxieSensor>{};
}

QCoro::Task<> SensorsScreen::refreshScannedSensors() {
    const QPointer<SensorsScreen> self = this;
    const QPointer<QWidget> page = this;
    co_await scanSensors(page, &_data, _data.scanType, false, [self] {
        if (self) self->requestRefresh();
    });
}

}  // namespace morvel
