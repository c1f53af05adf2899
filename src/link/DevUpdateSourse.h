#pragma once
// Firmware update of a device of the account, started by the device server.
//
// The request goes over plain HTTP to the configured device-server host of the moment, through
// DeviceServer::request. The data source throws (ServerException for no reply or none in time,
// JsonTypeError for a body that is not a JSON object or a "status" that is not a text); its
// repository (UpdateRepository.h) hands every such error to its caller as a result.

#include "ServerException.h"

#include "model/AuthHttpClient.h"
#include "model/DeviceServer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace morvel {

class DevUpdateSourse {
public:
    virtual ~DevUpdateSourse() = default;

    // One text: "ERROR", or the server's status ("OK" when the update has started).
    virtual QCoro::Task<QStringList> updateCpu(QString imei, QString token) = 0;
};

class DevUpdateSourseImpl : public DevUpdateSourse {
public:
    using HostProvider = std::function<QString()>;

    // `client`: the application's authorising client, which must outlive every request;
    // `host`: the configured device-server host (`Data.ip`), asked at each request.
    DevUpdateSourseImpl(AuthHttpClient& client, HostProvider host) : client(client), host(std::move(host)) {}

    QCoro::Task<QStringList> updateCpu(QString imei, QString token) override;

    // GET /api/fotacpu on port 8390 with the query imei, token. A status other than 200 gives
    // ["ERROR"]; status 200 gives [its "status"] ("" when missing or null). ServerException for no
    // reply (or none within deviceserver::kFirmwareUpdateSeconds) and for a body that is not JSON;
    // JsonTypeError for JSON of another shape.
    QCoro::Task<QStringList> _update(QString imei, QString token);

    // How long one second of the request's upper bound lasts (tests shorten it).
    void setSecondLength(std::chrono::milliseconds length) { secondLength = length; }

    AuthHttpClient& client;

private:
    HostProvider host;
    std::chrono::milliseconds secondLength{1000};
};

}  // namespace morvel
