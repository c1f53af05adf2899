#include "FakeServers.h"

#include <QTcpServer>

namespace morvel::testbed {

bool FakeDeviceServer::start(const QHostAddress& address) {
    for (const quint16 port : {kMainPort, kDecoderPort, kTachoTestPort, kConfigPort}) {
        if (listenOn(address, port) == 0) {
            for (QTcpServer* server : servers()) server->close();
            return false;
        }
    }
    return true;
}

}  // namespace morvel::testbed
