#pragma once
// A serial back end that lists ports it will not open, each refused with a system error of its
// own, as a real port refuses a user who may not open it (EACCES, which root never meets) or one
// that another program holds (EBUSY); every other port goes to the back end it wraps.
//
//     SerialWorker::instance().setBackend(refusingPorts(makePosixBackend(ports),
//                                                       {{"/dev/ttyUSB0", EACCES, "dialout"}}));

#include "link/SerialBackend.h"

#include <memory>

namespace morvel::testbed {

struct RefusedOpen {
    QString portName;
    int code = 0;   // errno of the refused open
    QString group;  // the group that owns the port, as a real back end reports it for EACCES
};

// The refused ports are listed after the wrapped back end's ports.
std::shared_ptr<SerialBackend> refusingPorts(std::unique_ptr<SerialBackend> inner, QList<RefusedOpen> refused);

}  // namespace morvel::testbed
