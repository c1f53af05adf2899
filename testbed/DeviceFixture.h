#pragma once
// A harness whose state holds one device chosen to work on, as the management screen and its tabs
// find it once the device was picked, and the screens opened over it:
//
//     DeviceFixture f(TrackerData::create({.imei = "352000000000074", .source = "SERVER"}),
//                     {.language = language, .window = QSize(1280, 740)});
//     auto* sync = f.openTab<UploadScreen>(SidebarTab::upload);
//     QVERIFY(sync);
//
// The sensors page over the device has a fixture of its own, SensorsPageFixture.

#include "ScreenHarness.h"
#include "model/TrackerData.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/shell/management/Management.h"

#include <QSize>
#include <QString>

namespace morvel {
class SensorsMainListView;
}

namespace morvel::testbed {

struct DeviceFixtureOptions {
    QString language = QStringLiteral("en");
    // As HarnessOptions::deviceServer: whether a fake device server runs.
    bool deviceServer = false;
    // The window's size before any screen opens; empty: the harness's own.
    QSize window{};
    // Whether the device stands in the account's device list too, or is only the chosen one.
    bool listed = true;
};

class DeviceFixture {
public:
    explicit DeviceFixture(TrackerDataPtr device, DeviceFixtureOptions options = {});
    DeviceFixture(const DeviceFixture&) = delete;
    DeviceFixture& operator=(const DeviceFixture&) = delete;

    ScreenHarness h;
    const TrackerDataPtr device;

    // Switches the management screen to the tab (pushing the screen first when it is not open yet)
    // and gives the tab's screen as an S, or null when the tab shows something else.
    template <typename S = Screen>
    S* openTab(SidebarTab tab) {
        return qobject_cast<S*>(selectTab(tab));
    }
    // Null until a tab was opened.
    Management* management() const { return _management; }

private:
    Screen* selectTab(SidebarTab tab);

    Management* _management = nullptr;
};

// The sensors page over the chosen device.
class SensorsPageFixture : public DeviceFixture {
public:
    using DeviceFixture::DeviceFixture;

    SensorsScreen* page = nullptr;

    // Pushes the page (waiting until it is current and refreshed once).
    SensorsScreen* open();
    // Pushes the page and waits until it shows the device's sensor list (a failure is recorded
    // when it does not).
    void openList();
    // The list the page shows, or null when it shows another view.
    SensorsMainListView* list() const;
};

// A sensor of the device's own table as the tracker reports it: its IPS name, its catalogue id and
// the mode "3"; with a value when one is given.
TrackerSensorsPtr reportedSensor(const QString& ips, const QString& globalId = QStringLiteral("1"),
                                 const QString& value = {});

// The IPS name of each sensor, in the table's order.
QStringList ipsNames(const SensorList& sensors);

// Makes the device one that has been read already, so opening it goes straight to the management
// screen: its statuses name it (IMEI, its version as the hardware version, MCU "1.7"), every other
// status field reads "1", and it holds setting 0001.
void markRead(TrackerData& device);

}  // namespace morvel::testbed
