/*
 * Finds the tty names of a USB modem by walking a sysfs tree. Each entry of class/tty is followed
 * through its device link. From there the walk climbs to the directory that holds
 * bInterfaceNumber, keeps only interface numbers in the wanted range, and checks the parent
 * device's idVendor and idProduct. Every path must stay inside the canonical root, so a test tree
 * never reaches the real system. The matches are sorted by interface number and returned as
 * "/dev/<tty>".
 */
#include "ModemPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace morvel::platform {

namespace {

// The first line of a small sysfs attribute file, trimmed; "" when it cannot be read.
QString attribute(const QString& dir, const QString& name) {
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // At most 64 bytes are read, and trimming drops the trailing newline.
    return QString::fromLatin1(f.read(64)).trimmed();
}

// The text is read as hex, e.g. "2c7c" gives 0x2c7c. The limit of four characters refuses padded
// texts such as "02c7c", which would parse to the same value.
bool hexEquals(const QString& text, quint16 wanted) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok && !text.isEmpty() && text.size() <= 4 && value == wanted;
}

bool isInside(const QString& path, const QString& root) {
    // The added slash stops a sibling from passing: "/sys2/x" is not inside "/sys".
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

}  // namespace

SysfsModemPortFinder::SysfsModemPortFinder(QString sysfsRoot, quint16 vendorId, quint16 productId, int first, int last)
    : root(std::move(sysfsRoot)), vendor(vendorId), product(productId), firstInterface(first), lastInterface(last) {}

QStringList SysfsModemPortFinder::modemPorts() const {
    struct Found {
        int interfaceNumber;
        QString tty;
    };
    QList<Found> found;
    // Canonical form lets the prefix tests compare against canonical device paths. A root that
    // does not exist gives "" and so no ports.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return {};
    const QDir ttyClass(canonicalRoot + QStringLiteral("/class/tty"));
    // The list is sorted by name, so the stable sort below keeps name order among ttys of one
    // interface.
    const QStringList ttys = ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& tty : ttys) {
        const QString link = ttyClass.filePath(tty) + QStringLiteral("/device");
        // Most ttys (the virtual consoles) have no device: one look at the path, before its links
        // are resolved one by one.
        if (!QFileInfo::exists(link)) continue;
        const QString device = QFileInfo(link).canonicalFilePath();
        // A link that resolves outside the root is skipped.
        if (device.isEmpty() || !isInside(device, canonicalRoot)) continue;
        // The interface is the device itself (ACM) or one of its first ancestors (a USB serial port).
        QString interfaceDir = device;
        bool isInterface = false;
        // Tries the device, its parent and its grandparent, stopping early if the climb leaves the
        // root.
        for (int up = 0; up < 3 && isInside(interfaceDir, canonicalRoot); ++up) {
            if (QFileInfo::exists(interfaceDir + QStringLiteral("/bInterfaceNumber"))) {
                isInterface = true;
                break;
            }
            interfaceDir = QFileInfo(interfaceDir).path();
        }
        if (!isInterface) continue;
        bool ok = false;
        // The attribute is hex, so "0a" reads as 10 and the range 3..8 compares those values.
        const int number = attribute(interfaceDir, QStringLiteral("bInterfaceNumber")).toInt(&ok, 16);
        if (!ok || number < firstInterface || number > lastInterface) continue;
        // The USB device is the interface directory's parent and must also lie inside the root.
        const QString usbDevice = QFileInfo(interfaceDir).path();
        if (!isInside(usbDevice, canonicalRoot)) continue;
        if (!hexEquals(attribute(usbDevice, QStringLiteral("idVendor")), vendor)) continue;
        if (!hexEquals(attribute(usbDevice, QStringLiteral("idProduct")), product)) continue;
        found.append({number, tty});
    }
    // A stable sort keeps the name order of equal interface numbers.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.interfaceNumber < b.interfaceNumber; });
    QStringList names;
    for (const Found& f : found) names << QStringLiteral("/dev/") + f.tty;
    return names;
}

}  // namespace morvel::platform
