// The firmware version table: the newest processor and MCU firmware of each hardware version,
// as the device server publishes them.
#include "model/JsonOffThread.h"
#include "Data.h"

#include "model/Log.h"

namespace morvel {

QCoro::Task<> Data::getVersions() {
    DeviceServerRequest request;
    request.operation = QStringLiteral("getVersions");
    request.method = "GET";
    request.port = deviceserver::kMainPort;
    request.path = QStringLiteral("/version");
    request.query = {QueryItem::token()};
    request.timeoutSeconds = 20;
    request.onTimeout = OnTimeout::Substitute;

    const DeviceServerReply reply = co_await deviceServer().request(std::move(request));
    if (reply.hasFailed()) {
        log(QStringLiteral("[getVersions] ERROR: %1").arg(reply.error));
        co_return;
    }
    if (reply.isErrorBody()) co_return;
    try {
        const Json root = co_await json::parseOffThread(reply.body);
        json::requireObject(root, "version reply");
        const QString status = json::text(root, "status");
        const Json& body = json::array(root, "body");
        if (status != QStringLiteral("OK")) co_return;
        for (const Json& element : body) {
            // One unreadable element is skipped on its own; the others still count.
            try {
                json::requireObject(element, "version entry");
                versions.insert(json::text(element, "hv"), {json::text(element, "sw"), json::text(element, "mcu")});
            } catch (const std::exception& e) {
                log(QStringLiteral("[getVersions] ERROR: %1").arg(QString::fromUtf8(e.what())));
            }
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[getVersions] ERROR: %1").arg(QString::fromUtf8(e.what())));
    }
}

}  // namespace morvel
