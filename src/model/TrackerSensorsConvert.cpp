// Device sensors made from a catalogue entry or from a decoded scan entry. Both carry the same
// fields; the new sensor is not yet in a table (sensorId "101") and gets its slot when added.

#include "LibUnit.h"
#include "Numbers.h"
#include "Sensors.h"
#include "TrackerData.h"

namespace morvel {

namespace {

template <typename Entry>
std::shared_ptr<TrackerSensors> fromEntry(const Entry& e) {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = QString::number(e.globalID);
    s->sensorId = QStringLiteral("101");
    s->viewFunction = QString::number(e.viewFunction);
    s->extNum = QString::number(e.extNum);
    s->transformFunction = QString::number(e.transformFunction);
    s->sensorFunction = QString::number(e.sensorFunction);
    s->modeFunction = QStringLiteral("3");
    s->ipsName = e.ipsName;
    s->lowerLimit = QStringLiteral("0");
    s->upperLimit = QStringLiteral("0");
    s->pgn = e.fullPgn;
    s->startPos = QString::number(e.startPos);
    s->lenth = QString::number(e.lenth);
    s->holdTime = QString::number(e.holdTime);
    s->averaging = QString::number(e.averaging);
    s->value = writeRealWithPoint(e.value);
    return s;
}

}  // namespace

std::shared_ptr<TrackerSensors> TrackerSensors::fromCatalogSensor(const Sensors& entry) { return fromEntry(entry); }

std::shared_ptr<TrackerSensors> TrackerSensors::fromScannedSensor(const LibUnitEntity& entity) {
    return fromEntry(entity);
}

}  // namespace morvel
