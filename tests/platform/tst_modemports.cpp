// The cellular modem's serial ports, found in a sysfs tree of the test's own.
#include "platform/ModemPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel::platform;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A USB device at devices/<bus>/<dev> with vendor and product, holding the interfaces given.
QString usbDevice(const QString& root, const QString& dev, const QByteArray& vendor, const QByteArray& product) {
    const QString path = root + "/devices/pci0000:00/usb1/" + dev;
    writeFile(path + "/idVendor", vendor + "\n");
    writeFile(path + "/idProduct", product + "\n");
    return path;
}

QString usbInterface(const QString& device, const QString& name, const QByteArray& number) {
    const QString path = device + "/" + name;
    writeFile(path + "/bInterfaceNumber", number + "\n");
    return path;
}

// /sys/class/tty/<tty> with its "device" link to target (the layout of real sysfs).
void tty(const QString& root, const QString& name, const QString& target) {
    const QString cls = root + "/class/tty/" + name;
    QDir().mkpath(cls);
    if (!target.isEmpty()) {
        QDir().mkpath(target);
        QVERIFY(QFile::link(target, cls + "/device"));
    }
}

}  // namespace

class TestModemPorts : public QObject {
    Q_OBJECT

private slots:
    void findsInterfacesThreeToEightOfTheModem() {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString modem = usbDevice(root, "1-2", "2c7c", "0901");
        // USB serial ports sit one level below their interface; ACM ports are the interface.
        tty(root, "ttyUSB0", usbInterface(modem, "1-2:1.0", "00") + "/ttyUSB0");
        tty(root, "ttyUSB5", usbInterface(modem, "1-2:1.8", "08") + "/ttyUSB5");
        tty(root, "ttyUSB2", usbInterface(modem, "1-2:1.3", "03") + "/ttyUSB2");
        tty(root, "ttyUSB3", usbInterface(modem, "1-2:1.9", "09") + "/ttyUSB3");
        tty(root, "ttyACM0", usbInterface(modem, "1-2:1.4", "04"));
        // A like interface of another device, another product, a port without a device.
        const QString other = usbDevice(root, "1-3", "10c4", "ea60");
        tty(root, "ttyUSB7", usbInterface(other, "1-3:1.3", "03") + "/ttyUSB7");
        const QString sibling = usbDevice(root, "1-4", "2c7c", "0125");
        tty(root, "ttyUSB8", usbInterface(sibling, "1-4:1.3", "03") + "/ttyUSB8");
        tty(root, "ttyS0", {});

        const QStringList ports = SysfsModemPortFinder(root).modemPorts();
        QCOMPARE(ports, (QStringList{"/dev/ttyUSB2", "/dev/ttyACM0", "/dev/ttyUSB5"}));
    }

    void nothingWithoutATree() {
        QTemporaryDir dir;
        QCOMPARE(SysfsModemPortFinder(dir.filePath("absent")).modemPorts(), QStringList{});
        QCOMPARE(SysfsModemPortFinder(dir.path()).modemPorts(), QStringList{});
    }

    void aLinkLeavingTheTreeIsIgnored() {
        QTemporaryDir outside;
        const QString modem = usbDevice(outside.path(), "1-2", "2c7c", "0901");
        const QString iface = usbInterface(modem, "1-2:1.3", "03");
        QTemporaryDir dir;
        tty(dir.path(), "ttyUSB2", iface + "/ttyUSB2");
        QCOMPARE(SysfsModemPortFinder(dir.path()).modemPorts(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestModemPorts)
#include "tst_modemports.moc"
