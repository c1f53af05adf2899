/*
 * Builds a harness whose state already holds one chosen device and opens screens over it. The
 * management screen is pushed on the first tab request and reused for every later one, while the
 * sensors page is pushed on request. Free helpers build sensor rows as a tracker reports them and
 * mark a device as already read.
 */
#include "DeviceFixture.h"

#include "ui/sensors/SensorsMainListView.h"

namespace morvel::testbed {

DeviceFixture::DeviceFixture(TrackerDataPtr chosen, DeviceFixtureOptions options)
    : h({.deviceServer = options.deviceServer, .language = options.language}), device(std::move(chosen)) {
    // An invalid size, the default, keeps the harness's own window size.
    if (options.window.isValid()) h.window().resize(options.window);
    // Without this the device is only the selected one and the account's list does not show it.
    if (options.listed) h.data().devices().trackers << device;
    h.data().selectedTracker = device;
}

Screen* DeviceFixture::selectTab(SidebarTab tab) {
    // A management screen opened for this tab builds no other tab's screen first.
    if (!_management) _management = h.push(new Management(h.data(), tab));
    _management->selectTab(tab);
    return _management->tabScreen();
}

SensorsScreen* SensorsPageFixture::open() {
    page = h.push(new SensorsScreen(h.data()));
    return page;
}

void SensorsPageFixture::openList() {
    open();
    // QTRY_VERIFY polls for up to its default five seconds and records a failure when the page
    // never shows the list view.
    QTRY_VERIFY(list());
}

SensorsMainListView* SensorsPageFixture::list() const {
    return page ? qobject_cast<SensorsMainListView*>(page->view()) : nullptr;
}

TrackerSensorsPtr reportedSensor(const QString& ips, const QString& globalId, const QString& value) {
    auto s = std::make_shared<TrackerSensors>();
    s->ipsName = ips;
    s->globalId = globalId;
    s->value = value;
    s->modeFunction = QStringLiteral("3");
    return s;
}

QStringList ipsNames(const SensorList& sensors) {
    QStringList out;
    for (const auto& s : sensors) out << s->ipsName;
    return out;
}

void markRead(TrackerData& d) {
    d.statuses.imei = d.imei;
    d.statuses.hwVer = d.version;
    d.statuses.mcuVer = QStringLiteral("1.7");
    for (QString* f : {&d.statuses.sim, &d.statuses.rssi, &d.statuses.opName, &d.statuses.gsm, &d.statuses.gprs,
                       &d.statuses.gprsIp, &d.statuses.ntp, &d.statuses.connect, &d.statuses.server, &d.statuses.date,
                       &d.statuses.gpsSync, &d.statuses.gpsPos, &d.statuses.hdop, &d.statuses.satt})
        *f = QStringLiteral("1");
    d.settings[QStringLiteral("0001")] = QStringLiteral("1");
}

}  // namespace morvel::testbed
