/*
 * Wraps the scan data source so that no exception reaches the caller. The four raw scans differ
 * only in the operation name and the data-source member they pass to _raw. _raw calls that member
 * and sorts the exceptions: a ServerException gives the default result with no lines, while any
 * other exception gives failed() with its text. decodeRawScan converts the decoded models to
 * entities and gives an empty list on any failure. Every failure is logged through logError under
 * its operation name.
 */
#include "ScanRepository.h"

#include "model/Log.h"

namespace morvel {

namespace {

void logError(const QString& operation, const QString& reason) {
    log(QStringLiteral("[ScanRepositoryImpl.%1] error: %2").arg(operation, reason));
}

}  // namespace

// The default source is built on the given client and owned by this repository.
ScanRepositoryImpl::ScanRepositoryImpl(AuthHttpClient& client)
    : source(std::make_unique<DevScanDataSourseImpl>(client)) {}

ScanRepositoryImpl::ScanRepositoryImpl(std::unique_ptr<DevScanDataSourse> dataSource) : source(std::move(dataSource)) {
    // Q_ASSERT checks this precondition in debug builds only; every call dereferences source.
    Q_ASSERT(source);
}

QCoro::Task<ServerResult<QStringList>> ScanRepositoryImpl::_raw(QString operation, RawScan scan, QString host,
                                                                QString imei, QString token) {
    try {
        // The member pointer is called on the owned source, so a virtual override in a subclass is
        // the one that runs. An exception thrown inside the awaited task is rethrown at this
        // co_await, which is why the try covers it.
        co_return ServerResult<QStringList>::ok(
            co_await ((*source).*scan)(std::move(host), std::move(imei), std::move(token)));
    } catch (const ServerException& e) {
        // A server failure gives the default ServerResult, with no lines and no reason; only the
        // handlers below hand a reason to the caller.
        logError(operation, e.reason());
        co_return ServerResult<QStringList>{};
    } catch (const std::exception& e) {
        // A reply of the wrong shape: the caller reports it.
        const QString reason = QString::fromUtf8(e.what());
        logError(operation, reason);
        co_return ServerResult<QStringList>::failed(reason);
    } catch (...) {
        logError(operation, QStringLiteral("unknown error"));
        // A throw of a non-standard type carries no text, so the caller gets a fixed reason.
        co_return ServerResult<QStringList>::failed(QStringLiteral("unknown error"));
    }
}

QCoro::Task<ServerResult<QStringList>> ScanRepositoryImpl::getScanRawCan(QString host, QString imei, QString token) {
    // Each public scan only names its operation for the log and picks the data-source member; _raw
    // does all the rest.
    return _raw(QStringLiteral("getScanRawCan"), &DevScanDataSourse::getCanRaw, std::move(host), std::move(imei),
                std::move(token));
}

QCoro::Task<ServerResult<QStringList>> ScanRepositoryImpl::getScanRaw2Can(QString host, QString imei, QString token) {
    return _raw(QStringLiteral("getScanRaw2Can"), &DevScanDataSourse::getCan2Raw, std::move(host), std::move(imei),
                std::move(token));
}

QCoro::Task<ServerResult<QStringList>> ScanRepositoryImpl::getScanRawCanLog(QString host, QString imei, QString token) {
    return _raw(QStringLiteral("getScanRawCanLog"), &DevScanDataSourse::getCanLogRaw, std::move(host), std::move(imei),
                std::move(token));
}

QCoro::Task<ServerResult<QStringList>> ScanRepositoryImpl::getScanRawBle(QString host, QString imei, QString token) {
    return _raw(QStringLiteral("getScanRawBle"), &DevScanDataSourse::getBleRaw, std::move(host), std::move(imei),
                std::move(token));
}

QCoro::Task<QList<LibUnitEntity>> ScanRepositoryImpl::decodeRawScan(QString host, QStringList lines,
                                                                    ScanDecoder decoder) {
    QList<LibUnitEntity> sensors;
    try {
        const QList<LibUnitModel> decoded =
            co_await source->decodeRawScan(std::move(host), std::move(lines), scanDecoderName(decoder));
        sensors.reserve(decoded.size());
        // Each LibUnitModel is converted to LibUnitEntity on append; reserve avoids regrowth for
        // the known count.
        for (const LibUnitModel& sensor : decoded) sensors.append(sensor);
    } catch (const std::exception& e) {
        logError(QStringLiteral("decodeRawScan"), QString::fromUtf8(e.what()));
        // If a conversion throws partway, the entities appended before it are dropped, so a
        // failure always yields an empty list.
        sensors.clear();
    } catch (...) {
        logError(QStringLiteral("decodeRawScan"), QStringLiteral("unknown error"));
        sensors.clear();
    }
    co_return sensors;
}

}  // namespace morvel
