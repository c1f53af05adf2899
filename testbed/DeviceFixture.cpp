#include "DeviceFixture.h"

#include "ui/sensors/SensorsMainListView.h"

namespace morvel::testbed {

DeviceFixture::DeviceFixture(TrackerDataPtr chosen, DeviceFixtureOptions options)
    : h({.deviceServer = options.deviceServer, .language = options.language}), device(std::move(chosen)) {
    if (options.window.isValid()) h.window().resize(options.window);
    if (options.listed) h.data().trackers << device;
    h.data().selectedTracker = device;
}

Screen* DeviceFixture::selectTab(SidebarTab tab) {
    if (!_management) _management = h.push(new Management(h.data()));
    _management->selectTab(tab);
    return _management->tabScreen();
}

SensorsScreen* SensorsPageFixture::open() {
    page = h.push(new SensorsScreen(h.data()));
    return page;
}

void SensorsPageFixture::openList() {
    open();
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

}  // namespace morvel::testbed
