#pragma once
// The serial ports of the cellular modem that a port scan must leave alone: the ports of USB
// interfaces 3 to 8 of the modem with vendor 2C7C and product 0901.

#include <QString>
#include <QStringList>

namespace morvel::platform {

class ModemPortFinder {
public:
    virtual ~ModemPortFinder() = default;
    // The port names, as the serial back end lists them; empty when nothing is found. Never throws.
    virtual QStringList modemPorts() const = 0;
};

// Linux: every tty of /sys/class/tty whose "device" leads to a USB interface (the directory with
// "bInterfaceNumber") of one of the wanted numbers, on a USB device (the interface's parent, with
// "idVendor" and "idProduct") of the wanted vendor and product. Port names are "/dev/<tty>", ordered
// by interface number and then by name. The sysfs root is a parameter so that tests can use a tree
// of their own.
class SysfsModemPortFinder : public ModemPortFinder {
public:
    explicit SysfsModemPortFinder(QString sysfsRoot = QStringLiteral("/sys"), quint16 vendorId = 0x2c7c,
                                  quint16 productId = 0x0901, int firstInterface = 3, int lastInterface = 8);
    QStringList modemPorts() const override;

private:
    QString root;
    quint16 vendor;
    quint16 product;
    int firstInterface;
    int lastInterface;
};

// A fixed answer, for tests.
class FixedModemPortFinder : public ModemPortFinder {
public:
    explicit FixedModemPortFinder(QStringList ports = {}) : ports(std::move(ports)) {}
    QStringList modemPorts() const override { return ports; }
    QStringList ports;
};

}  // namespace morvel::platform
