// The JSON readers of outside documents. The first byte chooses the reader; the rest is the
// document. A reader may refuse a document (JsonTypeError), but must never crash.
#include "FuzzCommon.h"
#include "model/Json.h"
#include "model/LibUnit.h"
#include "model/Operators.h"
#include "model/PartitionMap.h"
#include "model/Sensors.h"
#include "model/SettingModel.h"
#include "model/TrackerData.h"

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    const int which = data[0] % 7;
    try {
        const Json doc = json::parse(fuzz::bytes(data + 1, size - 1));
        switch (which) {
        case 0:
            (void)TrackerStatuses::fromJson(doc);
            break;
        case 1:
            (void)TrackerSensors::fromJson(doc);
            break;
        case 2:
            (void)FinalSettings::fromJson(doc);
            break;
        case 3:
            (void)Sensors::fromJson(doc);
            break;
        case 4:
            (void)Operators::listFromJson(doc);
            break;
        case 5:
            (void)LibUnitModel::fromJson(doc);
            break;
        case 6: {
            const Config c = Config::fromJson(doc);
            (void)c.getPartition(QStringLiteral("aster_hv3"), QStringLiteral("1"), QStringLiteral("2"));
            break;
        }
        }
    } catch (const JsonTypeError&) {
        // refused: fine
    }
    return 0;
}
