#pragma once
// Raw bus scans of a device in the field, run by the device server, and the decode server that
// turns raw scan lines (from the server or the COM port) into sensor descriptions.
//
// Every request goes over plain HTTP to the host given with the call, through DeviceServer::request.
// The data sources throw: ServerException for a reply they cannot use, JsonTypeError for a raw
// scan reply of the wrong JSON shape. Their callers are the repositories (ScanRepository.h), which
// keep every exception to themselves.

#include "ServerException.h"

#include "model/AuthHttpClient.h"
#include "model/DeviceServer.h"
#include "model/LibUnit.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace morvel {

class DevScanDataSourse {
public:
    virtual ~DevScanDataSourse() = default;

    // The raw lines the device server collected from the device's bus, in reply order.
    virtual QCoro::Task<QStringList> getCanRaw(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<QStringList> getCan2Raw(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<QStringList> getCanLogRaw(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<QStringList> getBleRaw(QString host, QString imei, QString token) = 0;
    // The sensors the decoder named `decoder` ("fmsdecoder", ...) finds in the lines.
    virtual QCoro::Task<QList<LibUnitModel>> decodeRawScan(QString host, QStringList lines, QString decoder) = 0;
};

class DevScanDataSourseImpl : public DevScanDataSourse {
public:
    // `client` is the application's authorising client; it must outlive every request.
    explicit DevScanDataSourseImpl(AuthHttpClient& client) : client(client) {}

    // GET /api/scan (canNum "1"), /api/scan (canNum "2"), /api/canlog and /api/scanble on port
    // 8390 with the query imei, token[, canNum]. See _getRaw for the outcomes.
    QCoro::Task<QStringList> getCanRaw(QString host, QString imei, QString token) override;
    QCoro::Task<QStringList> getCan2Raw(QString host, QString imei, QString token) override;
    QCoro::Task<QStringList> getCanLogRaw(QString host, QString imei, QString token) override;
    QCoro::Task<QStringList> getBleRaw(QString host, QString imei, QString token) override;

    // Status 200 with a JSON object: its "body" (no lines when it has none). ServerException for
    // no reply, no reply within its bound (deviceserver::kRawScanSeconds, kScanDecodeSeconds), another status, or a body that is not
    // JSON; JsonTypeError for JSON of another shape (ResponseScanModel::fromJson).
    QCoro::Task<QStringList> _getRaw(QString host, QString imei, QString token, QString path,
                                     std::optional<int> canNum = std::nullopt);

    // POST /scan on port 8195 with the query decoder=<name>, "Content-Type: application/json" and
    // the lines as a JSON array of texts; no account token and no bearer token. ServerException for
    // no reply (or none in time) or a status other than 200. A body that is not a JSON list of
    // decoded sensors (LibUnitModel::fromJson) logs "[decodeRawScan] error: <error>" and gives no
    // sensors.
    QCoro::Task<QList<LibUnitModel>> decodeRawScan(QString host, QStringList lines, QString decoder) override;

    // How long one second of the requests' upper bound lasts (tests shorten it).
    void setSecondLength(std::chrono::milliseconds length) { secondLength = length; }

    AuthHttpClient& client;

private:
    QCoro::Task<DeviceServerReply> _send(QString host, QString token, DeviceServerRequest request);

    std::chrono::milliseconds secondLength{1000};
};

}  // namespace morvel
