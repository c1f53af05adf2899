// The account's device list as the device server sends it. The reader refuses what it cannot
// read by its `error`, never by an exception or a crash.
#include "state/Data.h"
#include "FuzzCommon.h"

#include <cstdlib>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    const DeviceListDecode d = devicelist::decode(fuzz::bytes(data, size));
    if (!d.ok() && !d.devices.isEmpty()) std::abort();  // a refused reply holds no devices
    for (const TrackerDataPtr& device : d.devices)
        if (!device) std::abort();
    return 0;
}
