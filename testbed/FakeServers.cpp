#include "FakeServers.h"

namespace morvel::testbed {

bool FakeDeviceServer::start() {
    // Another process may take the address between the check and the listening: then the next one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QHostAddress address = freeLoopbackAddress();
        if (address.isNull()) return false;
        if (start(address)) return true;
    }
    return false;
}

bool FakeDeviceServer::start(const QHostAddress& address) {
    for (const quint16 port : {kMainPort, kDecoderPort, kTachoTestPort, kConfigPort}) {
        if (listenOn(address, port) == 0) {
            stopListening();
            return false;
        }
    }
    return true;
}

}  // namespace morvel::testbed
