#pragma once
// What the sensors workspace uses for bus scans of devices of the account and for decoding raw
// scan lines. No exception leaves these calls.
//
// Raw scans: every failure of the server (no reply, no reply in time, a status other than 200, a
// body that is not JSON) is logged as "[ScanRepositoryImpl.<operation>] error: <reason>" and gives
// no lines; a reply of the wrong JSON shape (not an object, a "body" that is not a list of texts, a
// "status" that is not a text) is reported to the caller in ServerResult::error.
// Decoding: every failure gives no sensors (and is logged).

#include "DevScanDataSourse.h"
#include "ServerException.h"

#include "model/LibUnit.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace morvel {

class ScanRepository {
public:
    virtual ~ScanRepository() = default;

    virtual QCoro::Task<ServerResult<QStringList>> getScanRawCan(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<ServerResult<QStringList>> getScanRaw2Can(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<ServerResult<QStringList>> getScanRawCanLog(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<ServerResult<QStringList>> getScanRawBle(QString host, QString imei, QString token) = 0;
    virtual QCoro::Task<QList<LibUnitEntity>> decodeRawScan(QString host, QStringList lines, ScanDecoder decoder) = 0;
};

class ScanRepositoryImpl : public ScanRepository {
public:
    // Over a DevScanDataSourseImpl on the given client.
    explicit ScanRepositoryImpl(AuthHttpClient& client);
    // Over the given data source (never null).
    explicit ScanRepositoryImpl(std::unique_ptr<DevScanDataSourse> dataSource);

    QCoro::Task<ServerResult<QStringList>> getScanRawCan(QString host, QString imei, QString token) override;
    QCoro::Task<ServerResult<QStringList>> getScanRaw2Can(QString host, QString imei, QString token) override;
    QCoro::Task<ServerResult<QStringList>> getScanRawCanLog(QString host, QString imei, QString token) override;
    QCoro::Task<ServerResult<QStringList>> getScanRawBle(QString host, QString imei, QString token) override;
    QCoro::Task<QList<LibUnitEntity>> decodeRawScan(QString host, QStringList lines, ScanDecoder decoder) override;

    DevScanDataSourse& dataSource() { return *source; }

private:
    using RawScan = QCoro::Task<QStringList> (DevScanDataSourse::*)(QString, QString, QString);
    QCoro::Task<ServerResult<QStringList>> _raw(QString operation, RawScan scan, QString host, QString imei,
                                                QString token);

    std::unique_ptr<DevScanDataSourse> source;
};

}  // namespace morvel
