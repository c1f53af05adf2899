#pragma once
// The one application state object. Created once at start, it lives for the whole run. Screens
// read its fields directly and edit the selected device's records in place; its operations
// notify the listeners (the `changed` signal), and every view that depends on it refreshes.
//
// Operations are grouped by concern, each group implemented in its own source file:
//   Data.cpp           construction, the device-locked listener, small setters
//   DataStartup.cpp    start-up and application configuration
//   DataAccount.cpp    sign-in and saved accounts
//   DataSchemes.cpp    settings schemes
//   DataDevices.cpp    device list, search, folders and paging
//   DataVersions.cpp   firmware version table
//   DataOpen.cpp       opening a device
//   DataUpload.cpp     uploading and downloading a device's data
//   DataSim.cpp        SIM card and tachograph server calls

#include "AuthHttpClient.h"
#include "DataUi.h"
#include "DevSerialDriver.h"
#include "DeviceServer.h"
#include "LibUnit.h"
#include "Operators.h"
#include "PartitionMap.h"
#include "Sensors.h"
#include "SettingModel.h"
#include "TextController.h"
#include "TrackerData.h"
#include "UserInfo.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <tsl/ordered_set.h>

#include <memory>
#include <optional>

namespace morvel {

class SerialWorker;

// Where the maker's servers are; tests point them at the test bed.
struct DataEndpoints {
    QString accountServer;  // base URL of the account server
    QString schemeServer;   // base URL of the settings-scheme server
    QString defaultHost;    // the device server's default host (no scheme, no port)
    static DataEndpoints fromBuild();
};

class Data : public QObject {
    Q_OBJECT
public:
    explicit Data(DataEndpoints endpoints = DataEndpoints::fromBuild(), SerialWorker* worker = nullptr,
                  QObject* parent = nullptr);
    ~Data() override;

    // ---- fields, in declaration order ----
    bool needObfuscate = true;
    bool isScanning = false;
    QMap<QString, std::shared_ptr<FinalSettings>> settingsSchemes;  // by "<hw> / <sw>"
    QStringList restrictedPorts;
    int dashboardType = 0;
    QString ip;
    tsl::ordered_set<QString> folders;
    std::optional<QList<LibUnitEntity>> scanResult;
    std::optional<QList<LibUnitEntity>> canScanResult;
    std::optional<QList<LibUnitEntity>> can2ScanResult;
    std::optional<QList<LibUnitEntity>> bleScanResult;
    std::optional<QList<LibUnitEntity>> canLogScanResult;
    std::optional<QStringList> canRawScan;
    std::optional<QStringList> can2RawScan;
    std::optional<QStringList> bleRawScan;
    std::optional<QStringList> canLogRawScan;
    QStringList rawScan;
    TextController descriptionController;
    TextController tachoUuidController;
    TrackerSensorsPtr selectedSensor;
    QString scanType;  // "", "CAN", "CAN2", "BLE" or "CANLOG"
    std::unique_ptr<DevSerialDriverImpl> driver;
    QString locale = QStringLiteral("en");
    bool proMode = false;
    QPointer<QTimer> statusTimer;
    QPointer<QObject> mainContext;
    std::optional<Config> config;
    QMap<QString, QStringList> versions;  // "<hv>" -> [sw, mcu]
    UserInfo userInfo;
    QList<TrackerDataPtr> trackers;
    TextController searchController;
    int currentPage = 0;
    int pageSize = 20;
    int currentFolderPage = 0;
    int folderPageSize = 20;
    QString currentFolder;
    TrackerDataPtr selectedTracker;
    QList<Operators> operators;
    QList<Sensors> simpleSensors;
    QList<Sensors> canSensors;
    QList<Sensors> bleSensors;
    QList<Sensors> canLogSensors;
    QList<Sensors> tachoSensors;
    QList<Sensors> allSensors;

    static const QRegularExpression _digitPattern;  // "^\d+$"
    // True while a device password dialog is open (one flag for the process).
    static bool showErrorDialog;

    // The authorising HTTP client, created on first use; its bearer token is userInfo.jwt at the
    // moment of sending, and it authorises only the configured device-server host (ip).
    AuthHttpClient& httpClient();
    // The request helper for every call to the device server.
    DeviceServer& deviceServer();
    const DataEndpoints& endpoints() const { return _endpoints; }

    // What the state asks of the screens.
    void setUi(DataUi* ui) { _ui = ui; }
    DataUi* ui() const { return _ui; }

    // Tells every listener that the state changed.
    void notifyListeners() { emit changed(); }

    // ---- small setters (each notifies) ----
    void changeDashboardType(int type);
    void changeCurrentPage(int page);
    void changePageSize(int size);
    void chnageCurrentFolderPage(int page);
    void changePageFolderSize(int size);
    void changeStatus(const TrackerDataPtr& device, const QString& status);

    // The listener of the facade's device-locked notices.
    void onPassError(const StreamComDev& notice);

    // ==== start-up and application configuration (DataStartup.cpp) ====

    // ==== sign-in and saved accounts (DataAccount.cpp) ====

    // ==== settings schemes (DataSchemes.cpp) ====
    // Loads every scheme from the settings-scheme server (10 s), or, when the server fails or
    // delivers no usable scheme, every cached scheme. The reply is decoded, and the delivered
    // schemes are written to the cache, on a background worker.
    QCoro::Task<> getAllSettingsForDevice();
    // Loads every ".json" file of the cache folder (read and decoded on a background worker).
    QCoro::Task<> loadAllSettingsLocally();
    // Writes the scheme document as the cache file "<hw>_<sw>.json" (trimmed, lower case); false
    // when it cannot be written or the name is not safe for a file of the cache folder.
    QCoro::Task<bool> saveSettingsForDevice(QString hw, QString sw, Json document);
    // Loads the scheme of one version from the server (10 s), or, when the server fails, the
    // cached file of exactly that version, else "<hw>_default.json".
    QCoro::Task<> getSettingsForDevice(QString hw, QString sw);
    // The scheme of a device version "<hw> / <sw>": the lower-case key, the exact key, then
    // "<hw> / default"; null when none (and for a blank version).
    std::shared_ptr<FinalSettings> getSettingsModel(const QString& version) const;
    // Sets a setting of the selected device when the device has it, and notifies; otherwise nothing.
    void changeSetting(const QString& id, const QString& value);
    // The restore rule: for every entry of the backup's grouped settings, its value when it passes
    // its pattern, else the current value of that id, else the id is left out.
    SettingsMap getValidSettings(const Json& grouped, const SettingsMap& current) const;
    // The check before an upload or a backup of the selected device: {settings valid, sensors valid}.
    std::array<bool, 2> validationData() const;
    // How long one second of the scheme requests' deadlines lasts (tests shorten it).
    std::chrono::milliseconds schemeSecondLength{1000};

    // ==== device list, search, folders and paging (DataDevices.cpp) ====

    // ==== firmware version table (DataVersions.cpp) ====
    // Fills `versions` from the device server's "/version" (20 s); never notifies.
    QCoro::Task<> getVersions();

    // ==== opening a device (DataOpen.cpp) ====

    // ==== uploading and downloading (DataUpload.cpp) ====

    // ==== SIM card and tachograph (DataSim.cpp) ====

signals:
    void changed();

private:
    DataEndpoints _endpoints;
    DataUi* _ui = nullptr;
    std::unique_ptr<AuthHttpClient> _httpClient;
    std::unique_ptr<DeviceServer> _deviceServer;
};

// A blank device: every text "", no sensors, empty settings and snapshot, a blank status record.
TrackerDataPtr blankTracker();
// A sensor whose 16 fields are all "".
TrackerSensorsPtr blankSensor();

}  // namespace morvel
