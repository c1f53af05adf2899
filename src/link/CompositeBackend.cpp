// The application's back end: named simulated ports first, then the machine's real ports.

#include "link/SerialBackend.h"

#include <cerrno>

namespace morvel {
namespace {

class CompositeBackend final : public SerialBackend {
public:
    CompositeBackend(QList<QPair<QString, QString>> namedPorts, bool realPorts) {
        for (const auto& [name, path] : namedPorts) named << name;
        simulated = makePosixBackend(std::move(namedPorts));
        if (realPorts) real = makeLibSerialPortBackend();
    }

    QStringList listPorts() override {
        QStringList names = named;
        if (real) {
            // A named port hides a real port of the same name.
            for (const QString& name : real->listPorts())
                if (!names.contains(name)) names << name;
        }
        return names;
    }

    std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) override {
        if (named.contains(portName)) return simulated->open(portName, error);
        if (real) return real->open(portName, error);
        if (error) *error = {QStringLiteral("%1: no such port").arg(portName), ENOENT};
        return nullptr;
    }

private:
    QStringList named;
    std::unique_ptr<SerialBackend> simulated;
    std::unique_ptr<SerialBackend> real;
};

}  // namespace

std::unique_ptr<SerialBackend> makeCompositeBackend(QList<QPair<QString, QString>> namedPorts, bool realPorts) {
    return std::make_unique<CompositeBackend>(std::move(namedPorts), realPorts);
}

}  // namespace morvel
