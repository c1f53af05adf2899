// The firmware version table (GET /version) read the way Data::getVersions reads it, element
// by element: an unreadable element is skipped on its own.
#include "FuzzCommon.h"
#include "Json.h"

#include <QHash>

#include <utility>

using namespace morvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    QHash<QString, std::pair<QString, QString>> versions;
    try {
        const Json root = json::parse(fuzz::bytes(data, size));
        json::requireObject(root, "version reply");
        const QString status = json::text(root, "status");
        const Json& body = json::array(root, "body");
        if (status != QStringLiteral("OK")) return 0;
        for (const Json& element : body) {
            try {
                json::requireObject(element, "version entry");
                versions.insert(json::text(element, "hv"), {json::text(element, "sw"), json::text(element, "mcu")});
            } catch (const JsonTypeError&) {}
        }
    } catch (const JsonTypeError&) {}
    return 0;
}
