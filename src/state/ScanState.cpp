/*
 * Empties each list that was scanned in place and leaves an unscanned one as none, so views still
 * tell the two apart.
 */
#include "ScanState.h"

namespace morvel {

void ScanState::clear() {
    scanType.clear();
    for (auto* list : {&scanResult, &canScanResult, &can2ScanResult, &bleScanResult, &canLogScanResult}) {
        if (*list) (*list)->clear();
    }
    for (auto* list : {&canRawScan, &can2RawScan, &bleRawScan, &canLogRawScan}) {
        if (*list) (*list)->clear();
    }
    rawScan.clear();
}

}  // namespace morvel
