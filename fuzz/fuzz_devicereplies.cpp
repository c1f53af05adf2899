// The device server's replies as the state's own calls read them: statuses, settings, sensors and
// their values, keys, the online check, the device list, adding and removing a device, the
// server upload and download, the SIM card and the tachograph. The first byte chooses the call;
// the rest are the replies, in the order the call asks for them (see FuzzReplies.h).
// A call reads any reply to its neutral result, never to an exception or a crash.
#include "state/Data.h"
#include "FuzzCommon.h"
#include "FuzzReplies.h"

#include <QCoroTask>

#include <cstdlib>

using namespace morvel;

namespace {

// Every case asks about this IMEI, and it is also the IMEI of the device placed in the state, so
// calls that look the device up by IMEI find it.
const QString kImei = QStringLiteral("350000000000001");

// Builds the one tracker the state holds before any call: a server-sourced online device in folder
// "Fleet", with two settings and one sensor.
TrackerDataPtr serverDevice() {
    auto device = TrackerData::create({.imei = kImei,
                                       .version = QStringLiteral("kite_hv2 / 1.3.6"),
                                       .statuses = TrackerStatuses{},
                                       .sensors = {},
                                       .source = QStringLiteral("SERVER"),
                                       .description = QStringLiteral("Van"),
                                       .folder = QStringLiteral("Fleet"),
                                       .status = QStringLiteral("online"),
                                       .timestamp = {},
                                       .uuid = {}});
    device->settings.insert({QStringLiteral("0004"), QStringLiteral("60")});
    device->settings.insert({QStringLiteral("0012"), QStringLiteral("1234")});
    // The original settings start equal to the settings, so the device begins with no pending
    // difference between them.
    device->originalSettings = device->settings;
    auto sensor = std::make_shared<TrackerSensors>();
    sensor->ipsName = QStringLiteral("Fuel");
    sensor->sensorFunction = QStringLiteral("1");
    device->sensors.append(sensor);
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    // The first byte chooses the call and every later byte is the reply script, so a one-byte
    // input runs its call with an empty script.
    fuzz::ReplyScript script(fuzz::bytes(data + 1, size - 1));
    const QString nowhere = QStringLiteral("http://127.0.0.99:1");
    Data state(DataEndpoints{nowhere, nowhere, QStringLiteral("127.0.0.99")});
    state.userInfo =
        UserInfo{QStringLiteral("fuzz"), QStringLiteral("pw"), QStringLiteral("tok"), QStringLiteral("jwt")};
    // Installed before any call, so every request the chosen call makes is answered from the
    // script.
    script.install(state.httpClient());
    const TrackerDataPtr device = serverDevice();
    state.devices().trackers = {device};
    // Runs after the tracker list is set, so the folders are built from this one device.
    state.refreshFolders();

    // Maps the byte onto cases 0 to 16; for example, byte 200 gives 200 % 17 = 13, which runs
    // getTachoToken.
    switch (data[0] % 17) {
    case 0:
        (void)QCoro::waitFor(state.getStatuses(kImei));
        break;
    case 1:
        (void)QCoro::waitFor(state.getSettings(kImei));
        break;
    case 2: {
        const std::optional<SensorList> sensors = QCoro::waitFor(state._readSensors(kImei));
        // A null entry in the sensors that were read ends the run with abort, so the fuzzer
        // reports it as a crash.
        if (sensors)
            for (const TrackerSensorsPtr& s : *sensors)
                if (!s) std::abort();
        break;
    }
    case 3:
        (void)QCoro::waitFor(state.getKeys(kImei));
        break;
    case 4:
        (void)QCoro::waitFor(state.isDeviceOnline(kImei));
        break;
    case 5:
        QCoro::waitFor(state._fetchServerData(device));
        break;
    case 6:
        (void)QCoro::waitFor(state.checkMyDevices(QStringLiteral("tok")));
        // checkMyDevices may rebuild the tracker list from the reply, and every entry it leaves
        // must be non-null.
        for (const TrackerDataPtr& d : state.devices().trackers)
            if (!d) std::abort();
        break;
    case 7:
        (void)QCoro::waitFor(state.addDeviceFromSideBar(QStringLiteral("350000000000002")));
        break;
    case 8:
        (void)QCoro::waitFor(state.removeDevice(device));
        break;
    case 9:
        (void)QCoro::waitFor(state.uploadData(nullptr, device));
        break;
    case 10:
        (void)QCoro::waitFor(state.unloadData(device));
        break;
    case 11:
        (void)QCoro::waitFor(state.getEmnifyInfo(device, QStringLiteral("89000000000000000001")));
        break;
    case 12:
        (void)QCoro::waitFor(state.rebootSimCard(QStringLiteral("89000000000000000001")));
        (void)QCoro::waitFor(
            state.changeStatusSimCard(QStringLiteral("89000000000000000001"), QStringLiteral("suspended")));
        break;
    case 13:
        (void)QCoro::waitFor(state.getTachoToken(kImei));
        break;
    case 14:
        (void)QCoro::waitFor(state.changeTachoToken(kImei, QStringLiteral("group-1")));
        break;
    case 15:
        QCoro::waitFor(state.testTacho(kImei));
        break;
    case 16:
        (void)QCoro::waitFor(state.changeTrackerFolder(device, QStringLiteral("Other"), QStringLiteral("Car")));
        break;
    }
    // Checked after every case: whichever call touched the held device's sensors must leave no
    // null entry.
    for (const TrackerSensorsPtr& s : device->sensors)
        if (!s) std::abort();
    return 0;
}
