/*
 * Asks the device server to start a CPU firmware update for one IMEI. A fresh DeviceServer is
 * built for each call, and the reply comes back as a one-item list.
 */
#include "DevUpdateSourse.h"

#include "model/JsonOffThread.h"
#include "model/Json.h"

namespace morvel {

namespace {
const QString kFotaCpuPath = QStringLiteral("/api/fotacpu");
}

QCoro::Task<QStringList> DevUpdateSourseImpl::updateCpu(QString imei, QString token) {
    return _update(std::move(imei), std::move(token));
}

QCoro::Task<QStringList> DevUpdateSourseImpl::_update(QString imei, QString token) {
    DeviceServerRequest request =
        deviceserver::request(QStringLiteral("updateCpu"), "GET", kFotaCpuPath, deviceserver::imeiQuery(imei),
                              deviceserver::kFirmwareUpdateSeconds, OnTimeout::Error);

    // The token is captured by value, so this request always uses the token it was given.
    DeviceServer server(client, host, [token] { return token; });
    server.setSecondLength(secondLength);
    const DeviceServerReply reply = co_await server.request(std::move(request));

    // A transport failure or timeout throws. Any HTTP status other than 200 is reported only as
    // ["ERROR"].
    if (reply.hasFailed()) throw ServerException(reply.error);
    if (reply.statusCode != 200) co_return QStringList{QStringLiteral("ERROR")};

    Json document;
    try {
        // A JsonTypeError from parsing is rethrown as a ServerException prefixed with the request
        // path.
        document = co_await json::parseOffThread(reply.body);
    } catch (const JsonTypeError& e) {
        throw ServerException(QStringLiteral("%1: %2").arg(kFotaCpuPath, QString::fromUtf8(e.what())));
    }
    json::requireObject(document, "update reply");
    co_return QStringList{json::str(document, "status")};
}

}  // namespace morvel
