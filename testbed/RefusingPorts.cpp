/*
 * Wraps a serial back end so a fixed list of ports is listed yet refused. Their names follow the
 * wrapped back end's, and opening one fails with a SerialPortError built from its errno before the
 * wrapped back end is asked. A null wrapped back end adds no ports and opens nothing.
 */
#include "RefusingPorts.h"

#include <cerrno>
#include <cstring>

namespace morvel::testbed {

namespace {

class RefusingBackend final : public SerialBackend {
public:
    RefusingBackend(std::unique_ptr<SerialBackend> inner, QList<RefusedOpen> refused)
        : inner(std::move(inner)), refused(std::move(refused)) {}

    QStringList listPorts() override {
        QStringList names = inner ? inner->listPorts() : QStringList{};
        for (const RefusedOpen& port : refused) names << port.portName;
        return names;
    }

    std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) override {
        // The first entry with the name decides; a name given twice is also listed twice.
        for (const RefusedOpen& port : refused) {
            if (port.portName != portName) continue;
            // busy is set for EBUSY only. For EACCES in the C locale the message reads "open
            // /dev/ttyUSB0: Permission denied".
            if (error)
                *error = {
                    .message =
                        QStringLiteral("open %1: %2").arg(portName, QString::fromLocal8Bit(std::strerror(port.code))),
                    .code = port.code,
                    .busy = port.code == EBUSY,
                    .group = port.group};
            return nullptr;
        }
        return inner ? inner->open(portName, error) : nullptr;
    }

private:
    std::unique_ptr<SerialBackend> inner;
    QList<RefusedOpen> refused;
};

}  // namespace

std::shared_ptr<SerialBackend> refusingPorts(std::unique_ptr<SerialBackend> inner, QList<RefusedOpen> refused) {
    return std::make_shared<RefusingBackend>(std::move(inner), std::move(refused));
}

}  // namespace morvel::testbed
