#pragma once
// The one application state object. Created once at start, it lives for the whole run. Screens
// read its fields directly, and those of the device list (devices()) and the bus scans
// (scanState()) it holds, and edit the selected device's records in place; its operations
// notify the listeners (the `changed` signal), and every view that depends on it refreshes.
//
// Operations are grouped by concern, each group implemented in its own source file:
//   Data.cpp           construction, the device-locked listener, small setters
//   DataStartup.cpp    start-up and application configuration
//   DataAccount.cpp    sign-in and saved accounts
//   DataSchemes.cpp    settings schemes
//   DataDevices.cpp    the device list: fetching the account's list, adding and removing devices,
//                      the poll's updates; the list's own order, folders, search and pages are
//                      DeviceList's (DeviceList.cpp)
//   DataVersions.cpp   firmware version table
//   DataSession.cpp    opening, reading, uploading, downloading and restarting a device:
//                      delegations to the device session (device/DeviceSession.h), which reaches
//                      the device by its road (device/SerialRoad.h, device/ServerRoad.h)
//   DataSim.cpp        SIM card and tachograph server calls

#include "AccountReply.h"
#include "model/AuthHttpClient.h"
#include "model/Backup.h"
#include "DataUi.h"
#include "Feedback.h"
#include "link/DevSerialDriver.h"
#include "DeviceList.h"
#include "DeviceListReply.h"
#include "DeviceSearch.h"
#include "model/DeviceServer.h"
#include "model/LibUnit.h"
#include "model/Operators.h"
#include "model/PartitionMap.h"
#include "ScanState.h"
#include "model/Sensors.h"
#include "model/SettingModel.h"
#include "TextController.h"
#include "model/TrackerData.h"
#include "model/UserInfo.h"
#include "device/UploadResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <tsl/ordered_set.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>

namespace morvel {

class SerialWorker;
class DeviceSession;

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
    // The masking of ".bin" backups, with the build's key.
    ExportObfuscation exportObfuscation;
    QMap<QString, std::shared_ptr<FinalSettings>> settingsSchemes;  // by "<hw> / <sw>"
    QStringList restrictedPorts;
    int dashboardType = 0;
    QString ip;
    TextController descriptionController;
    TextController tachoUuidController;
    TrackerSensorsPtr selectedSensor;
    std::unique_ptr<DevSerialDriverImpl> driver;
    QString locale = QStringLiteral("en");
    bool proMode = false;
    QPointer<QTimer> statusTimer;
    // A cycle of the device poll is on its way: a tick meanwhile does nothing.
    bool isPolling = false;
    QPointer<QObject> mainContext;
    std::optional<Config> config;
    QMap<QString, QStringList> versions;  // "<hv>" -> [sw, mcu]
    UserInfo userInfo;
    TrackerDataPtr selectedTracker;
    QList<Operators> operators;
    QList<Sensors> simpleSensors;
    QList<Sensors> canSensors;
    QList<Sensors> bleSensors;
    QList<Sensors> canLogSensors;
    QList<Sensors> tachoSensors;
    QList<Sensors> allSensors;

    // The device list with its folders, search field and pages, and the COM rescan's flag and
    // refused ports (DeviceList.h).
    DeviceList& devices() { return _devices; }
    const DeviceList& devices() const { return _devices; }
    // What the bus scans found (ScanState.h).
    ScanState& scanState() { return _scanState; }
    const ScanState& scanState() const { return _scanState; }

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
    // The UI language for the first screen, before any Data exists: the stored "lang" of the
    // settings file ("en" when absent or not a text). When the file is missing or not a JSON object,
    // the system language ("uk" or "en", else "en") is chosen and the file is written anew as
    // {"lang": <choice>, "ip": <defaultHost>}.
    static QCoro::Task<QString> getUserLocale(QString defaultHost = DataEndpoints::fromBuild().defaultHost);
    // The application version, read once per run from the platform and kept; from then on it is the
    // version at the start of every log line.
    static QCoro::Task<QString> getAppVersion();

    // The whole start-up: excluded ports, PRO mode, the token file, the unattended sign-in (after the
    // stored host is applied), initializeSystem, and after a token-file sign-in the version table.
    // Gives the token-file token, else the token of the unattended sign-in, else "DENY".
    QCoro::Task<QString> prepareSystem();
    // restrictedPorts = "COM1", "COM2" and the cellular modem's ports.
    void getRestricredPorts();
    // Settings schemes, user settings, partition map, catalogues and operators, in this order. The
    // schemes' load is started first and goes on by itself while the rest is done: whatever needs
    // the schemes awaits schemesReady().
    QCoro::Task<> initializeSystem();
    // Done once no load of the settings schemes started by initializeSystem is running (at once
    // when none is). Opening a device, the settings screen, the check before an upload or a backup
    // and a restore await it before they look a scheme up.
    QCoro::Task<> schemesReady();
    // Whether a load of the settings schemes started by initializeSystem is running.
    bool schemesLoading() const { return _schemeLoadRunning; }
    // The heavy part of a schemes' load (reading the whole cache folder, or decoding and caching a
    // download) keeps several cores busy for a while. After holdSchemeWorkUntilShown it waits for
    // firstScreenShown, so that it does not compete with the first paint, or at the latest `bound`
    // after it is due. The load counts as running meanwhile: schemesReady waits for it all the same.
    void holdSchemeWorkUntilShown(std::chrono::milliseconds bound);
    void firstScreenShown();
    // ip = the text without a leading "http://" or "https://" and cut before its first ":".
    void changeMainURL(const QString& text);
    // The partition map from the configuration server (port 8150, "/config", 10 s): the body of a
    // successful reply that reads as a partition document, else "".
    QCoro::Task<QString> getConfig();
    // config = the partition map of settings/config.json, when it holds a readable document.
    QCoro::Task<> parseConfig();
    // Replaces the five catalogue lists and the operator list by empty ones.
    QCoro::Task<> clearAllSensors();
    // Appends one catalogue asset ("assets/json/<name>", relative to the asset root) to its list.
    QCoro::Task<> parseSensor(const QString& assetPath);
    // Appends the operator list ("assets/json/operators.json") to operators.
    QCoro::Task<> parseOperators();
    // locale = language; settings.json = {"lang": "en" or "uk", "ip": ip}; notifies.
    QCoro::Task<> setLocale(const QString& language);

    // The settings schemes (initializeSystem's first step) and the firmware version table (after a
    // sign-in): getAllSettingsForDevice and getVersions, replaceable in tests.
    std::function<QCoro::Task<>()> _loadSchemes;
    std::function<QCoro::Task<>()> _loadVersions;

    // Where the modem ports come from (by default platform::SysfsModemPortFinder over /sys).
    void setModemPortLookup(std::function<QStringList()> lookup) { _modemPorts = std::move(lookup); }
    // The folder against which asset paths are resolved: by default the resources (":/") when they
    // hold "assets/json", else the executable's folder.
    void setAssetRoot(const QString& folder) { _assetRoot = folder; }
    QString assetPath(const QString& relative) const;

    // ==== sign-in and saved accounts (DataAccount.cpp) ====
    // Sign-in: the token; "" when the account is not admitted or on a time-out; "DENY" when the
    // server refused or the request failed. On success userInfo holds the account and the version
    // table is loaded.
    QCoro::Task<QString> login(const QString& user, const QString& password);

    // The outcome of a registration: only the server's "OK" registers.
    struct RegisterResult {
        enum class Outcome {
            Registered,  // "RESULT" "OK": token holds the account token
            Refused,     // any other "RESULT" ("USER EXIST", "PARAMS ERROR", ...), in result
            Failed,      // time-out, no connection or an unreadable reply
        };
        Outcome outcome = Outcome::Failed;
        QString token;
        QString result;
        bool registered() const { return outcome == Outcome::Registered; }
    };
    QCoro::Task<RegisterResult> registerAccount(const QString& user, const QString& password, const QString& email);
    // "OK" when the server sent the PIN, else "ERROR".
    QCoro::Task<QString> recovery(const QString& email);
    // "OK" when the password was reset, else "ERROR".
    QCoro::Task<QString> recoveryCheck(const QString& email, const QString& newPassword, const QString& pin);
    // Signs in with the selected saved account (else the newest): login's result, "DENY" when none.
    QCoro::Task<QString> autoLogin();
    // login, password and token "OFFLINE"; jwt unchanged; no notification.
    void switchToOfflineMode();

    // The saved accounts with a user name and a password, newest first (legacy keys migrated first).
    QCoro::Task<QList<SavedAccount>> getSavedAccounts();
    // Remembers the account (replacing one of the same name in any letter case), selects it and
    // switches automatic sign-in on. False for an empty name or password, or when the password
    // cannot be protected (nothing is written then).
    QCoro::Task<bool> saveCredForAutoLogin(const QString& user, const QString& password);
    QCoro::Task<bool> removeSavedAccount(const QString& user);
    // useAutoLogin = false, no selected account; the saved accounts stay.
    QCoro::Task<bool> disableAutoLogin();
    QCoro::Task<std::optional<QString>> getSelectedAccountUsername();
    QCoro::Task<bool> checkAutoLogin();
    QCoro::Task<bool> checkProMode();
    // proMode = on, stored (the preferences are written only when the stored mode differs),
    // notifies; gives on.
    QCoro::Task<bool> changeProMode(bool on);
    // Whether the typed text is the PRO mode access code (the whole text, digit for digit).
    static bool isProAccessCode(const QString& typed);
    // The bearer token that httpClient sends: the current userInfo.jwt.
    QString bearerToken() const { return userInfo.jwt; }

    // How saved passwords are protected (by default the per-user secret box with its key file in
    // the user's config folder).
    void setSecretCodec(SecretCodec codec) { _secretCodec = std::move(codec); }
    // How long one second of the account server's 10-second deadline lasts (tests shorten it).
    void setAccountSecondLength(std::chrono::milliseconds length) { _accountSecond = length; }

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
    // The restore rule, the same one that applyRestore follows: of the backup's grouped settings,
    // only ids the device holds, each with the backup's value when the device's own scheme accepts
    // it (acceptsRestoredValue; never by the backup's own pattern), else with the device's value;
    // 0008 and 0009 left out. A value with a control character (a line break would reach the device
    // as a second command) or an unreadable entry refuses the whole restore: the result holds the
    // error.
    BackupRestoreService::RestoredSettings getValidSettings(const Json& grouped, const TrackerData& device) const;
    // Whether a restored value of setting `id` may reach the device by the one setting value check
    // (isSendableSettingValue) for the setting in the scheme of the device's version; false when
    // there is no scheme or the scheme lacks the setting.
    bool acceptsRestoredValue(const TrackerData& device, const QString& id, const QString& value) const;
    // What the backup service takes from the state: needObfuscate, exportObfuscation and
    // acceptsRestoredValue. Lives as long as the state.
    const BackupHost& backupHost() const { return *_backupHost; }
    // The check before an upload or a backup of the selected device: {settings valid, sensors valid}.
    std::array<bool, 2> validationData() const;
    // How long one second of the scheme requests' deadlines lasts (tests shorten it).
    std::chrono::milliseconds schemeSecondLength{1000};

    // ==== device list, search, folders and paging (DataDevices.cpp) ====

    // Fetches the account's devices and merges them into the list; false only on time-out.
    QCoro::Task<bool> checkMyDevices(QString token);
    // The list's own operations, as DeviceList gives them (DeviceList.h); refreshFolders notifies.
    void sortDevices();
    void refreshFolders(const QString& extraFolder = QString());
    int folderDeviceCount(const QString& folder) const;
    void keepFolderCounts(QHash<QString, int> counts);
    QList<TrackerDataPtr> getTrackers(const QString& query);
    QList<TrackerDataPtr> getFilteredTrackers(const QString& query, const QString& folder = QString()) const;
    QList<TrackerDataPtr> getFolderTrackers(const QString& query, const QString& folder);
    int totalPages() const;
    int totalFolderPages(const QString& query) const;
    // For the views that refresh when the state notifies or the search text changes, such as the
    // dashboard's body, grid and paging bar: the match is kept for all the views that refresh after
    // one change, and ends also when the state notifies.
    QList<TrackerDataPtr> shownTrackers(const QString& query);
    int shownTotalPages() const;
    // The search texts of records about to join the list, made away from the window's thread
    // (DeviceSearch::prepare), so that the walk after they join does not make them.
    void adoptSearchTexts(DeviceSearch&& prepared) { _devices.adoptSearchTexts(std::move(prepared)); }
    void addDevice(const QString& imei, const QString& version, const QString& description, const QString& folder,
                   const QString& status, const QString& timestamp, const QString& uuid);
    void addCOM(const QString& imei, const QString& version, const TrackerStatuses& statuses,
                const SensorList& sensors);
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
    // Fills `versions` from the device server's "/version" (20 s); never notifies.
    QCoro::Task<> getVersions();

    // ==== one device's reads and writes (DataSession.cpp, device/) ====
    // The session through which a device is read and written, by its COM port or the server.
    DeviceSession& session() { return *_session; }
    // Makes the device the selected one and opens the management screen over `screen`; a device
    // not read yet is read first (under the overlay), and a failed read ends in an error toast.
    // One opening at a time: a tap while another opening runs is ignored (nothing changes).
    QCoro::Task<> tapDevice(QObject* screen, TrackerDataPtr device);
    // Reads a COM device: statuses, settings (new ids join the snapshot) and sensors. Logs and
    // passes on an error of the device link.
    QCoro::Task<> _fetchComData(TrackerDataPtr device);
    // Reads a device of the server: statuses (and SIM data), settings, sensors, keys. Never throws.
    QCoro::Task<> _fetchServerData(TrackerDataPtr device);

    // ==== the device server's reads of one device ====
    // The server road's reads, as ServerRoad (device/ServerRoad.h) describes them: statuses,
    // settings, the sensor table (getSensors: empty when the read failed; _readSensors: none then),
    // keys and the online status, and the two decoders they run on workers.
    QCoro::Task<TrackerStatuses> getStatuses(QString imei);
    QCoro::Task<SettingsMap> getSettings(QString imei);
    QCoro::Task<SensorList> getSensors(QString imei);
    QCoro::Task<std::optional<SensorList>> _readSensors(QString imei);
    QCoro::Task<QStringList> getKeys(QString imei);
    QCoro::Task<QString> isDeviceOnline(QString imei);
    static std::optional<SensorList> _parseSensorsTask(const QMap<QString, QByteArray>& bodies);
    static QString _findStatusInJson(const QMap<QString, QByteArray>& input);
    // Opens the management screen over `screen`.
    void _navigateToManagement(QObject* screen);
    // An error toast of 1 s with the catalogue text under `messageKey`.
    void _showToast(QObject* screen, const QString& messageKey);
    // Whether the screen is still shown (without screens: whenever it exists).
    bool _isShown(QObject* screen) const;
    // The catalogue text of a message key, through the screens (the key itself without them).
    QString _text(const QString& messageKey) const;

    // Devices whose sensor table could not be read and was never read since: what they hold is not
    // the device's table, and no upload may send it.
    bool sensorTableUnread(const TrackerDataPtr& device) const;
    void _markSensorTable(const TrackerDataPtr& device, bool read);

    // ==== uploading and downloading (DataSession.cpp) ====
    // Results of uploadData (and of unloadData, which gives only the first two).
    static constexpr int kTransferOk = transfer::ok;
    static constexpr int kTransferNoReadBack = transfer::noReadBack;
    static constexpr int kTransferFailed = transfer::failed;
    using UploadResult = morvel::UploadResult;
    // Writes the device's settings and sensors, checks that the device confirmed every step and
    // holds what was sent, and restarts it when setting "0004" or "0015" changed since the snapshot.
    // Notifies at its end.
    QCoro::Task<UploadResult> uploadData(QObject* screen, TrackerDataPtr device);
    // Reads the device's settings and sensors again, dropping the edits. Notifies at its end.
    QCoro::Task<int> unloadData(TrackerDataPtr device);
    // Restarts the device (COM: the facade's reboot and a status read; server: GET /api/kill, 15 s).
    // Errors of the device link reach the caller.
    QCoro::Task<> rebootDevice(QObject* screen, TrackerDataPtr device);
    // Removes that very sensor record from the device's list, and notifies.
    void removeDeviceSensor(const TrackerDataPtr& device, const TrackerSensorsPtr& sensor);
    // Whether a restart is needed: "0004" or "0015" of the snapshot differs from the settings.
    static bool _needsReboot(const TrackerData& device);

    // ==== SIM card and tachograph (DataSim.cpp) ====
    QCoro::Task<bool> getEmnifyInfo(TrackerDataPtr device, QString simId);
    QCoro::Task<bool> rebootSimCard(QString simId);
    QCoro::Task<bool> changeStatusSimCard(QString simId, QString state);
    QCoro::Task<QString> getTachoToken(QString imei);
    // The tachograph group uuid and the tachograph test of the IMEI's device: the server's answer
    // is stored in the list's entry for the IMEI (_findTrackerForImei).
    QCoro::Task<bool> changeTachoToken(QString imei, QString uuid);
    QCoro::Task<void> testTacho(QString imei);
    // The same for the device the user works on (the Tools page's open device): the answer is
    // stored in that very record, also when a COM entry of the list shares its IMEI.
    QCoro::Task<bool> changeTachoToken(TrackerDataPtr device, QString uuid);
    QCoro::Task<void> testTacho(TrackerDataPtr device);
    // The list's entry for the IMEI: the first COM entry, else the first SERVER entry; null when none.
    TrackerDataPtr _findTrackerForImei(const QString& imei) const;

signals:
    void changed();
    // A load of the settings schemes has ended and no other is due.
    void schemesSettled();
    // The first screen after the start-up gateway has been painted (firstScreenShown).
    void shownFirstScreen();

private:
    DeviceList _devices;
    ScanState _scanState;
    DataEndpoints _endpoints;
    DataUi* _ui = nullptr;
    std::unique_ptr<AuthHttpClient> _httpClient;
    std::unique_ptr<DeviceServer> _deviceServer;
    std::unique_ptr<BackupHost> _backupHost;
    std::unique_ptr<DeviceSession> _session;

    // ---- start-up and accounts (DataStartup.cpp, DataAccount.cpp) ----
    std::function<QStringList()> _modemPorts;
    QString _assetRoot;
    std::optional<SecretCodec> _secretCodec;
    std::chrono::milliseconds _accountSecond{1000};
    // The tachograph calls for the IMEI; the answer goes to `target`, or when null to the list's
    // entry for the IMEI.
    QCoro::Task<bool> _changeTachoToken(QString imei, QString uuid, TrackerDataPtr target);
    QCoro::Task<> _testTacho(QString imei, TrackerDataPtr target);
    const SecretCodec& secrets();
    QCoro::Task<> _applyUserSettings();
    void _applyStoredHost();
    QCoro::Task<> _runVersions();
    // The schemes' load of initializeSystem: one at a time; one asked for while another runs
    // follows it.
    bool _schemeLoadRunning = false;
    bool _schemeLoadAgain = false;
    void _startSchemeLoad();
    QCoro::Task<> _runSchemeLoads();
    // Done at once, unless the schemes' heavy work is held until the first screen (see above).
    QCoro::Task<> _schemeWorkMayStart();
    std::optional<std::chrono::milliseconds> _schemeWorkHold;
    bool _firstScreenShown = false;
};

// A blank device: every text "", no sensors, empty settings and snapshot, a blank status record.
TrackerDataPtr blankTracker();
// A sensor whose 16 fields are all "".
TrackerSensorsPtr blankSensor();

}  // namespace morvel
