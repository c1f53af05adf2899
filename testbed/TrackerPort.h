#pragma once
// Puts a fake tracker behind port "COM3" of the process's serial worker and makes the facade
// know it by the IMEI of its status line, as a port scan would.

#include "link/DevSerialDriver.h"
#include "FakeTracker.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>

namespace morvel::testbed {

inline bool attachTracker(FakeTracker& tracker, DevSerialDriverImpl& facade,
                          const QString& port = QStringLiteral("COM3")) {
    if (!tracker.isOpen()) return false;
    SerialWorker::instance().setBackend(
        std::shared_ptr<SerialBackend>(makePosixBackend({{port, tracker.slavePath()}})));
    return QCoro::waitFor(facade.registerScannedPort(port, {tracker.statusLine()})).has_value();
}

}  // namespace morvel::testbed
