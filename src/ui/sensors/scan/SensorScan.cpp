#include "SensorScan.h"

#include "ScanRules.h"

#include "Data.h"
#include "device/DeviceSession.h"
#include "Feedback.h"
#include "ScanRepository.h"
#include "kit/AppLocalizations.h"
#include "kit/Navigator.h"
#include "model/Log.h"

namespace morvel {

namespace {

ScanRepositoryFactory& factory() {
    static ScanRepositoryFactory f;
    return f;
}

std::unique_ptr<ScanRepository> makeRepository(Data& data) {
    if (factory()) return factory()(data);
    return std::make_unique<ScanRepositoryImpl>(data.httpClient());
}

bool shown(const QPointer<QWidget>& page) { return page && Navigator::isStillShown(page.data()); }

}  // namespace

void setScanRepositoryFactory(ScanRepositoryFactory f) { factory() = std::move(f); }

QCoro::Task<> scanSensors(QPointer<QWidget> page, Data* data, QString type, bool fromToolbar,
                          std::function<void()> rebuild) {
    const AppLocalizations& texts = AppLocalizations::current();
    if (data->userInfo.token == QLatin1String("OFFLINE")) {
        showToast(page.data(), texts.noInternetNoAutoParse(), ToastType::error);
        co_return;
    }
    OverlayGuard overlay(page.data(), texts.pleaseWait());
    try {
        std::unique_ptr<ScanRepository> repo = makeRepository(*data);
        if (!scanTypeFields(*data, type)) co_return;
        const TrackerDataPtr device = data->selectedTracker;
        if (!device) throw std::runtime_error("no device is selected");
        DeviceRoad* road = data->session().roadFor(*device);
        if (!road) throw std::runtime_error("the device is reached by no known road");
        const QStringList raw = co_await road->readRawScan(device, type, *repo);
        // The fields may have moved while the lines were read; look them up again.
        if (auto fields = scanTypeFields(*data, type)) *fields->rawLines = raw;
        if (!shown(page)) co_return;

        const ScanDecoder decoder = scanTypeFields(*data, type)->decoder;
        const QString host = data->ip;
        const QList<LibUnitEntity> reply = co_await repo->decodeRawScan(host, raw, decoder);
        // The decode server is reached over plain HTTP: only entries whose fields a sensor line
        // can carry become sensors.
        const DecodedEntries decoded = acceptDecodedEntries(reply, type);
        if (auto fields = scanTypeFields(*data, type)) *fields->decoded = decoded.accepted;
        if (!shown(page)) co_return;

        data->rawScan = raw;
        data->scanResult = decoded.accepted;
        data->scanType = type;
        overlay.release();
        if (rebuild) rebuild();
    } catch (const std::exception& e) {
        if (fromToolbar) log(QStringLiteral("[sensors_page] scan error: ") + QString::fromUtf8(e.what()));
        if (shown(page)) showToast(page.data(), AppLocalizations::current().errorTryAgain(), ToastType::error);
    }
}

AddSensorResult addScannedSensor(TrackerData& device, const LibUnitEntity& entry) {
    const TrackerSensorsPtr sensor = TrackerSensors::fromScannedSensor(entry);
    sensor->ipsName = device.generateUniqueIpsName(entry.ipsName);
    return device.addSensor(*sensor);
}

}  // namespace morvel
