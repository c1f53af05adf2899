// Scans as the device server sends them: a raw scan reply ({"status", "body": [lines]}) and a
// decode reply (a list of decoded sensors). The first byte chooses the reader.
#include "FuzzCommon.h"
#include "Json.h"
#include "LibUnit.h"
#include "ResponseScanModel.h"

#include <QList>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 1) return 0;
    try {
        const Json document = json::parse(fuzz::bytes(data + 1, size - 1));
        if (data[0] % 2 == 0) {
            (void)ResponseScanModel::fromJson(document);
        } else {
            json::requireArray(document, "decode reply");
            QList<LibUnitModel> sensors;
            for (const Json& entry : document) {
                json::requireObject(entry, "decoded sensor");
                sensors.append(LibUnitModel::fromJson(entry));
            }
        }
    } catch (const JsonTypeError&) {}
    return 0;
}
