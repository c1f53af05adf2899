#pragma once
// What the device status screen uses to start a firmware update of a device of the account.
// No exception leaves the call: an error reaches the caller as ServerResult::error.

#include "DevUpdateSourse.h"
#include "ServerException.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

namespace morvel {

class UpdateRepository {
public:
    virtual ~UpdateRepository() = default;

    virtual QCoro::Task<ServerResult<QStringList>> updateCpu(QString imei, QString token) = 0;
};

class UpdateRepositoryImpl : public UpdateRepository {
public:
    // Over a DevUpdateSourseImpl on the given client and configured host.
    UpdateRepositoryImpl(AuthHttpClient& client, DevUpdateSourseImpl::HostProvider host);
    // Over the given data source (never null).
    explicit UpdateRepositoryImpl(std::unique_ptr<DevUpdateSourse> dataSource);

    // The data source's answer (["ERROR"] or [status]; a first entry "OK" is a started update), or,
    // in `error`, the reason it had none: no reply, no reply in time, or a reply that is not a JSON
    // object with a text "status". Errors are not logged here; the caller reports them.
    QCoro::Task<ServerResult<QStringList>> updateCpu(QString imei, QString token) override;

    DevUpdateSourse& dataSource() { return *source; }

private:
    std::unique_ptr<DevUpdateSourse> source;
};

}  // namespace morvel
