/*
 * Builds the application state and holds its small setters. The constructor wires the parts
 * together: the default host becomes ip, and a backup host and blank selections are made. It also
 * sets up the serial driver over the given worker or the shared one, its provider of excluded
 * ports, the pass-error listener, the device session, the replaceable loaders and the reboot
 * hooks. The HTTP client and the device server are created on first use, and their lambdas read
 * userInfo and ip each time they are called. Each setter assigns its value and then emits changed.
 */
#include "Data.h"
#include "device/DeviceSession.h"

#include "BuildSettings.h"
#include "model/Log.h"
#include "link/SerialWorker.h"

namespace morvel {

const QRegularExpression Data::_digitPattern(QStringLiteral("^\\d+$"));
bool Data::showErrorDialog = false;

DataEndpoints DataEndpoints::fromBuild() {
    return DataEndpoints{QString::fromUtf8(build::kAccountServerUrl), QString::fromUtf8(build::kSchemeServerUrl),
                         QString::fromUtf8(build::kDeviceServerHost)};
}

TrackerDataPtr blankTracker() {
    return TrackerData::create({.imei = {},
                                .version = {},
                                .statuses = TrackerStatuses{},
                                .sensors = {},
                                .source = {},
                                .description = {},
                                .folder = {},
                                .status = {},
                                .timestamp = {},
                                .uuid = {}});
}

TrackerSensorsPtr blankSensor() { return std::make_shared<TrackerSensors>(); }

namespace {

// The state as the backup service sees it.
class StateBackupHost final : public BackupHost {
public:
    // Holds a reference to the state. The state owns this host through _backupHost, so the
    // reference lives exactly as long as the host.
    explicit StateBackupHost(const Data& data) : data(data) {}
    bool needObfuscate() const override { return data.needObfuscate; }
    const ExportObfuscation& exportObfuscation() const override { return data.exportObfuscation; }
    bool isValidSettingValue(const TrackerData& device, const QString& id, const QString& value) const override {
        return data.acceptsRestoredValue(device, id, value);
    }

private:
    const Data& data;
};

}  // namespace

Data::Data(DataEndpoints endpoints, SerialWorker* worker, QObject* parent)
    : QObject(parent), _endpoints(std::move(endpoints)) {
    ip = _endpoints.defaultHost;
    _backupHost = std::make_unique<StateBackupHost>(*this);
    selectedSensor = blankSensor();
    selectedTracker = blankTracker();
    // Without a given worker the driver uses the shared SerialWorker instance.
    driver = std::make_unique<DevSerialDriverImpl>(worker ? *worker : SerialWorker::instance());
    // The lambda reads restrictedPorts at each call, so later changes to the list take effect
    // without registering again.
    driver->setExcludedPortsProvider([this] { return restrictedPorts; });
    connect(&driver->serialWorker(), &SerialWorker::passError, this, &Data::onPassError);
    _session = std::make_unique<DeviceSession>(*this);
    // The list's kept match ends when the state notifies.
    _devices.watchShownMatch = [this] { connect(this, &Data::changed, this, [this] { _devices.forgetShownMatch(); }); };
    // Start-up loads the settings schemes first and, after a sign-in, the firmware version table;
    // tests may replace either step.
    _loadSchemes = [this]() -> QCoro::Task<> { return getAllSettingsForDevice(); };
    _loadVersions = [this]() -> QCoro::Task<> { return getVersions(); };
    // The driver asks the state for a device's port password and shows its overlay texts through
    // the catalogue.
    driver->setRebootHooks({[this](const QString& imei) { return portPasswordOf(imei); },
                            [this](const QString& key) { Feedback::current().changeOverlayText(_text(key)); }});
}

std::optional<QString> Data::portPasswordOf(const QString& imei) const {
    // Entries from a COM port before those of the server; the first with the IMEI decides.
    for (const bool com : {true, false}) {
        for (const auto& t : _devices.trackers) {
            // Entries of the other road, and null entries, are passed over.
            if (!t || t->imei != imei || (com ? !t->isCom() : !t->isServer())) continue;
            const auto it = t->settings.find(QStringLiteral("0012"));
            // The first matching entry decides even without "0012". A COM entry lacking it gives
            // none, even when a server entry of the same IMEI holds "1234".
            if (it == t->settings.end()) return std::nullopt;
            return it->second;
        }
    }
    return std::nullopt;
}

Data::~Data() = default;

AuthHttpClient& Data::httpClient() {
    if (!_httpClient) {
        // The lambdas give the jwt and host current at each request, not at creation.
        _httpClient = std::make_unique<AuthHttpClient>([this] { return userInfo.jwt; }, [this] { return ip; });
    }
    return *_httpClient;
}

DeviceServer& Data::deviceServer() {
    if (!_deviceServer) {
        // Creating the device server also creates the HTTP client, through httpClient().
        _deviceServer = std::make_unique<DeviceServer>(
            httpClient(), [this] { return ip; }, [this] { return userInfo.token; });
    }
    return *_deviceServer;
}

void Data::changeDashboardType(int type) {
    dashboardType = type;
    notifyListeners();
}

void Data::changeCurrentPage(int page) {
    _devices.currentPage = page;
    notifyListeners();
}

void Data::changePageSize(int size) {
    // Sizes below 1 become 1; for example, -5 gives a page size of 1.
    _devices.pageSize = std::max(1, size);
    notifyListeners();
}

void Data::chnageCurrentFolderPage(int page) {
    _devices.currentFolderPage = page;
    notifyListeners();
}

void Data::changePageFolderSize(int size) {
    _devices.folderPageSize = std::max(1, size);
    notifyListeners();
}

void Data::changeStatus(const TrackerDataPtr& device, const QString& status) {
    // A null device changes nothing, but the listeners are still notified.
    if (device) device->status = status;
    notifyListeners();
}

void Data::onPassError(const StreamComDev& notice) {
    comLog(QStringLiteral("[passError] port: %1 | lastCMD: %2").arg(notice.portName, commandTextForm(notice.command)));
    comLog(QStringLiteral("[passError] showErrorDialog: %1").arg(showErrorDialog ? "true" : "false"));
    // The static flag allows one password dialog at a time across the process.
    if (showErrorDialog) return;
    QObject* screen = mainContext.data();
    // Without screens, with the main context gone, or with it hidden, nothing is shown and the
    // flag stays false, so a later notice can still open the dialog.
    if (!_ui || !screen || !_ui->isShown(screen)) return;
    // The flag is raised before the dialog is shown.
    showErrorDialog = true;
    _ui->showAlertDialog(screen, notice.portName, notice.command);
}

}  // namespace morvel
