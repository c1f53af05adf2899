#pragma once
// What the last bus scans of the selected device found: the decoded sensors and the raw lines of
// each bus, the bus being scanned, and the raw lines the raw data view shows. The state (Data)
// holds one; the sensors page's scans fill it and the lists read it. A scan that was never run is
// none, which the views tell from a scan that found nothing.

#include "model/LibUnit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

class ScanState {
public:
    std::optional<QList<LibUnitEntity>> scanResult;
    std::optional<QList<LibUnitEntity>> canScanResult;
    std::optional<QList<LibUnitEntity>> can2ScanResult;
    std::optional<QList<LibUnitEntity>> bleScanResult;
    std::optional<QList<LibUnitEntity>> canLogScanResult;
    std::optional<QStringList> canRawScan;
    std::optional<QStringList> can2RawScan;
    std::optional<QStringList> bleRawScan;
    std::optional<QStringList> canLogRawScan;
    QStringList rawScan;
    QString scanType;  // "", "CAN", "CAN2", "BLE" or "CANLOG"

    // Forgets every scan: no bus chosen, each list that was scanned emptied, no raw lines.
    void clear();
};

}  // namespace morvel
