/*
 * Wraps a firmware-update data source so that no exception leaves it: updateCpu awaits the source
 * and turns any exception into a ServerResult error carrying the exception's text, or "unknown
 * error" for a throw that is not a std::exception.
 */
#include "UpdateRepository.h"

namespace morvel {

UpdateRepositoryImpl::UpdateRepositoryImpl(AuthHttpClient& client, DevUpdateSourseImpl::HostProvider host)
    : source(std::make_unique<DevUpdateSourseImpl>(client, std::move(host))) {}

UpdateRepositoryImpl::UpdateRepositoryImpl(std::unique_ptr<DevUpdateSourse> dataSource)
    : source(std::move(dataSource)) {
    Q_ASSERT(source);
}

QCoro::Task<ServerResult<QStringList>> UpdateRepositoryImpl::updateCpu(QString imei, QString token) {
    try {
        co_return ServerResult<QStringList>::ok(co_await source->updateCpu(std::move(imei), std::move(token)));
    } catch (const std::exception& e) {
        co_return ServerResult<QStringList>::failed(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return ServerResult<QStringList>::failed(QStringLiteral("unknown error"));
    }
}

}  // namespace morvel
