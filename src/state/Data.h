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
    // The port password of a device of the list (its setting "0012"), COM entries first.
    std::optional<QString> portPasswordOf(const QString& imei) const;

    // ==== start-up and application configuration (DataStartup.cpp) ====

    // ==== sign-in and saved accounts (DataAccount.cpp) ====

    // ==== settings schemes (DataSchemes.cpp) ====

    // ==== device list, search, folders and paging (DataDevices.cpp) ====
    // The account's device list as the device server sends it (GET /api/imeis), decoded into
    // SERVER entries; `error` is set (and `devices` empty) when the reply cannot be read.
    struct DeviceListDecode {
        QList<TrackerDataPtr> devices;
        QString error;
        bool ok() const { return error.isEmpty(); }
    };
    // Reads the reply body (UTF-8): a JSON array of device objects, or null for no devices.
    // Never throws; runs on any thread.
    static DeviceListDecode _decodeDeviceList(const QByteArray& body);
    // One element of that reply as a SERVER entry. Throws JsonTypeError on a member of a wrong type.
    static TrackerDataPtr _deviceFromListElement(const Json& element);
    // The list after a fetch: every entry of `current` whose source is not SERVER, then the
    // reply's records, keyed by "<imei>_<SOURCE>" (a repeated key keeps the first place and takes
    // the later record). Not yet sorted.
    static QList<TrackerDataPtr> _mergeDeviceLists(const QList<TrackerDataPtr>& current,
                                                   const QList<TrackerDataPtr>& reply);
    // True when the device matches the search query (tokens separated by ",").
    static bool _matchesQuery(const TrackerData& device, const QString& query);

    // Fetches the account's devices and merges them into the list; false only on time-out.
    QCoro::Task<bool> checkMyDevices(QString token);
    void sortDevices();
    void refreshFolders(const QString& extraFolder = QString());
    QList<TrackerDataPtr> getTrackers(const QString& query);
    QList<TrackerDataPtr> getFilteredTrackers(const QString& query, const QString& folder = QString()) const;
    QList<TrackerDataPtr> getFolderTrackers(const QString& query, const QString& folder);
    int totalPages() const;
    int totalFolderPages(const QString& query) const;
    void addDevice(const QString& imei, const QString& version, const QString& description, const QString& folder,
                   const QString& status, const QString& timestamp, const QString& uuid);
    void addCOM(const QString& imei, const QString& version, const TrackerStatuses& statuses, const SensorList& sensors);
    QCoro::Task<QString> addDeviceFromSideBar(QString imei);
    QCoro::Task<QString> removeDevice(TrackerDataPtr device);
    QCoro::Task<bool> changeTrackerFolder(TrackerDataPtr device, QString folder, QString description);
    void changeDeviceFolder(const TrackerDataPtr& device, const QString& folder, const QString& description);
    void changeDeviceInfo(const TrackerDataPtr& device, const QString& status, const QString& timestamp,
                          const QString& hw, const QString& sw, const QString& mcu);
    void changeVersion(const TrackerDataPtr& device, const QString& version);
    void _updateTrackerVersion(const QString& imei, const QString& version);
    void deleteDeviceFromList(const TrackerDataPtr& device);
    void clearTrackers();
    void clearDevices();

    // ==== firmware version table (DataVersions.cpp) ====

    // ==== opening a device (DataOpen.cpp) ====

    // ==== uploading and downloading (DataUpload.cpp) ====

    // ==== SIM card and tachograph (DataSim.cpp) ====
    QCoro::Task<bool> getEmnifyInfo(TrackerDataPtr device, QString simId);
    QCoro::Task<bool> rebootSimCard(QString simId);
    QCoro::Task<bool> changeStatusSimCard(QString simId, QString state);
    QCoro::Task<QString> getTachoToken(QString imei);
    QCoro::Task<bool> changeTachoToken(QString imei, QString uuid);
    QCoro::Task<void> testTacho(QString imei);
    // The list's entry for the IMEI: the first COM entry, else the first SERVER entry; null when none.
    TrackerDataPtr _findTrackerForImei(const QString& imei) const;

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
