#include "SensorScan.h"

#include "ScanRules.h"
#include "SensorRows.h"

#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "state/Feedback.h"
#include "link/ScanRepository.h"
#include "kit/AppLocalizations.h"
#include "kit/ScreenFlow.h"
#include "model/Log.h"
#include "model/ReleaseOnWorker.h"

#include <utility>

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

}  // namespace

void setScanRepositoryFactory(ScanRepositoryFactory f) { factory() = std::move(f); }

namespace {

QCoro::Task<> scanSteps(ScreenFlow& flow, Data* data, QString type, std::function<void()> rebuild) {
    const AppLocalizations& texts = AppLocalizations::current();
    if (data->userInfo.token == QLatin1String("OFFLINE")) {
        showToast(flow.screen(), texts.noInternetNoAutoParse(), ToastType::error);
        co_return;
    }
    flow.showOverlay(texts.pleaseWait());
    std::unique_ptr<ScanRepository> repo = makeRepository(*data);
    if (!scanTypeFields(*data, type)) co_return;
    const TrackerDataPtr device = data->selectedTracker;
    if (!device) throw std::runtime_error("no device is selected");
    DeviceRoad* road = data->session().roadFor(*device);
    if (!road) throw std::runtime_error("the device is reached by no known road");
    const QStringList raw = co_await road->readRawScan(device, type, *repo);
    // The fields may have moved while the lines were read; look them up again. The lines of the
    // scan before (some 480,000 texts near the size bound) are let go of on a worker.
    if (auto fields = scanTypeFields(*data, type)) releaseOnWorker(std::exchange(*fields->rawLines, raw));
    flow.endUnlessShown();

    const ScanDecoder decoder = scanTypeFields(*data, type)->decoder;
    const QString host = data->ip;
    const QList<LibUnitEntity> reply = co_await repo->decodeRawScan(host, raw, decoder);
    // The decode server is reached over plain HTTP: only entries whose fields a sensor line
    // can carry become sensors.
    const DecodedEntries decoded = acceptDecodedEntries(reply, type);
    if (auto fields = scanTypeFields(*data, type)) *fields->decoded = decoded.accepted;
    flow.endUnlessShown();

    releaseOnWorker(std::exchange(data->scanState().rawScan, raw));
    data->scanState().scanResult = decoded.accepted;
    data->scanState().scanType = type;
    flow.settle();
    if (rebuild) rebuild();
}

}  // namespace

QCoro::Task<> scanSensors(QPointer<QWidget> page, Data* data, QString type, bool fromToolbar,
                          std::function<void()> rebuild) {
    // A scan that fails by an error is said in a toast; only the toolbar's scan logs it.
    FlowFrame frame{.errorLog = fromToolbar ? QStringLiteral("[sensors_page] scan error: ") : QString(),
                    .failure = FlowFailure::toast,
                    .failureText = [] { return AppLocalizations::current().errorTryAgain(); }};
    return runScreenFlow(page.data(), std::move(frame),
                         [data, type, rebuild](ScreenFlow& flow) { return scanSteps(flow, data, type, rebuild); });
}

AddSensorResult addScannedSensor(TrackerData& device, const LibUnitEntity& entry, const QList<Sensors>& catalogue) {
    const TrackerSensorsPtr sensor = TrackerSensors::fromScannedSensor(entry);
    // The decoder names the value converted; the sensor keeps it as the device reports it, so
    // that the list, which converts the device's values, shows what the scan showed.
    sensor->value = deviceValueText(catalogueEntry(catalogue, sensor->globalId), entry.value);
    sensor->ipsName = device.generateUniqueIpsName(entry.ipsName);
    return device.addSensor(*sensor);
}

}  // namespace morvel
