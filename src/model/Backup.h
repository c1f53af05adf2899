#pragma once
// Backups of a device's settings and sensors: the backup document and its writer, the older
// layout that is still read, the masked stored form, the proposed file name, and the service that
// saves a document, reads a file back and applies it to a device's record in memory.
//
// Nothing here talks to the device: restored values reach the tracker with the next upload.

#include "Json.h"
#include "TrackerData.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <chrono>
#include <optional>

namespace morvel {

class FinalSettings;
class Sensors;

// ---------------------------------------------------------------------------------------------
// The backup document.
//
//   {"meta": {"sw", "hw", "schema", "table_uuid": "desktop", "imei", "time": {"human", "unix"}},
//    "settings": {"g_<group>": [<setting entry>, ...], ...} or [] when left out,
//    "sensors": [<sensor entry>, ...] ([] when left out)}
//
// The older layout, still read:
//   {"version": "<hw> / <sw>", "settings": {"<id>": "<value>", ...},
//    "sensors": "<15 fields joined by ';'>,<...>"}
//
// Setting 0008 holds the account token: the writer always writes its value as "", and a restore
// never takes 0008 or 0009 from a backup.

// The whole document. `now` is the time of writing (meta "time").
Json toJsonNew(const TrackerData& device, bool includeSettings, bool includeSensors, const FinalSettings& scheme,
               const QList<Sensors>& catalogue, const QHash<QString, bool>& selection,
               const QDateTime& now = QDateTime::currentDateTime());
// "settings": every setting of the scheme, grouped under "g_<group>", groups in ascending number.
Json settingsToJsonNew(const TrackerData& device, const FinalSettings& scheme);
// "sensors": the sensors whose IPS name maps to true in `selection`, in table order, each with the
// members of its catalogue entry; a sensor without a catalogue entry is left out.
Json sensorsToJsonNew(const TrackerData& device, const QList<Sensors>& catalogue,
                      const QHash<QString, bool>& selection);

// The older layout: {"version", "settings" without 0008 and 0009, "sensors" text}.
Json toJsonLegacy(const TrackerData& device);
// The sensors' text forms joined by ",", with every blank, "[" and "]" removed; the limits are
// written as integers (parseSensorLimit), so a decimal comma cannot split an entry.
QString legacySensorsText(const SensorList& sensors);
// Reads that text back: pieces split at ",", blanks removed, fields split at ";"; a piece with
// fewer than 15 fields is skipped; the sensors get value "0".
SensorList legacySensorsFromText(const QString& text);

// ---------------------------------------------------------------------------------------------

// The masked stored form of a backup (".bin" files): UTF-8, then Base64, then each Base64
// character combined by exclusive-or with the key's byte at its position modulo the key length.
// The key is a build setting; masked backups are exchanged only between builds with the same key.
// It is never logged or shown.
class ExportObfuscation {
public:
    // The build's mask key.
    ExportObfuscation();
    // Another key (tests). An empty key is replaced by the build's key.
    explicit ExportObfuscation(QByteArray key);

    QByteArray encode(const QString& text) const;
    // None when the bytes do not unmask to Base64 of UTF-8 text (a wrong key or a damaged file).
    std::optional<QString> decode(const QByteArray& bytes) const;

private:
    QByteArray key;
};

// The name proposed when saving: "export_<imei>_<yyyy-MM-dd_HH-mm-ss>.<bin|json>". Characters of
// the IMEI other than letters, digits, "-" and "_" become "_", so the name stays one plain file name,
// and an IMEI too long for a name of at most 255 bytes is cut to fit.
struct BackupFileName {
    static QString make(const QString& imei, bool needObfuscate,
                        const QDateTime& localTime = QDateTime::currentDateTime());
};

// ---------------------------------------------------------------------------------------------

struct BackupResult {
    bool success = false;
};

struct ParsedBackupResult {
    std::optional<Json> data;      // the decoded document; none on error
    std::optional<QString> error;  // none on success
    std::optional<QString> hw;     // hardware code of the backup
    int settingsCount = 0;
    int sensorsCount = 0;
    bool isNewFormat = true;
};

struct RestoreResult {
    bool success = false;
    int settingsCount = 0;
    int sensorsCount = 0;
    std::optional<QString> error;
};

enum class SensorRestoreStrategy {
    replace,  // the device's sensors are replaced by the backup's
    merge,    // the backup's sensors are appended
};

// What the backup service needs from the application state. The application state implements it
// (or wires a FunctionBackupHost) and must outlive every call it is passed to.
class BackupHost {
public:
    virtual ~BackupHost() = default;
    // Whether backups are saved masked (".bin") or as plain JSON.
    virtual bool needObfuscate() const = 0;
    // The masking used for ".bin" files.
    virtual const ExportObfuscation& exportObfuscation() const = 0;
    // Whether `value` is a valid value of setting `id` in the settings scheme of `device`'s
    // version, by the one setting value check (SettingValue.h) that the editor row shows. A restore
    // takes a backup value only when this says yes.
    virtual bool isValidSettingValue(const TrackerData& device, const QString& id, const QString& value) const = 0;
};

// A BackupHost made of plain values and a function.
class FunctionBackupHost final : public BackupHost {
public:
    using ValueCheck = std::function<bool(const TrackerData& device, const QString& id, const QString& value)>;

    FunctionBackupHost(ValueCheck check, bool needObfuscate = false, ExportObfuscation masking = {});

    bool needObfuscate() const override { return obfuscate; }
    const ExportObfuscation& exportObfuscation() const override { return masking; }
    bool isValidSettingValue(const TrackerData& device, const QString& id, const QString& value) const override;

    bool obfuscate = false;

private:
    ValueCheck check;
    ExportObfuscation masking;
};

// Saves, reads and applies backups. Holds no state. No operation throws; each failure is written
// to the application log as "[BackupRestoreService.<operation>] ERR: <error>".
class BackupRestoreService {
public:
    // Writes the document to `path` (replacing an existing file as a whole): masked when
    // host.needObfuscate(), else as compact UTF-8 JSON.
    static QCoro::Task<BackupResult> saveBackup(const BackupHost& host, Json document, QString path);

    // Reads a backup file: ".bin" (any letter case) is unmasked first; a plain file is the current
    // layout exactly when it has "meta". Gives the document, its hardware code and its counts,
    // or an error text.
    static QCoro::Task<ParsedBackupResult> parseBackupFile(QString path, const BackupHost& host);

    // True exactly when the backup has a non-empty hardware code equal to the hardware code of
    // `deviceVersion` (its text before the first "/", trimmed); case counts.
    static bool isVersionMatch(const QString& deviceVersion, const std::optional<QString>& backupHw);

    // The settings a restore takes from the grouped settings of a backup ("g_<group>": [{"id",
    // "value", ...}, ...]): only ids the device holds, each with the backup's value when the host
    // accepts it for the device's own scheme (the backup's own pattern is never asked), else with
    // the device's value; 0008 and 0009 are left out. A value holding a control character, or an
    // entry that cannot be read, refuses the whole restore: the result then holds the error and
    // no settings.
    struct RestoredSettings {
        SettingsMap settings;
        std::optional<QString> error;
    };
    static RestoredSettings validSettings(const BackupHost& host, const TrackerData& device, const Json& grouped);

    // Applies a parsed backup to the device's record. Everything is read and checked first and the
    // device is changed only when the whole restore succeeds:
    // - settings: only ids the device already holds; a value is taken when the host says it is
    //   valid for the device's scheme, else the device keeps its value; 0008 and 0009 are never
    //   taken from the backup (a device without 0008 gets `accountToken`, unless it is "" or
    //   "OFFLINE"); the result replaces the settings map.
    // - sensors: appended (merge) or replacing the table (replace), then renumbered; a backup
    //   without sensors leaves the table as it is.
    // - a value or sensor field holding a control character (CR, LF, ...), and a sensor field
    //   holding ":" or ";" (the separators of the device's sensor line), fail the restore.
    static QCoro::Task<RestoreResult> applyRestore(const BackupHost& host, TrackerData& device,
                                                   ParsedBackupResult parsed, SensorRestoreStrategy strategy,
                                                   QString accountToken);

    // The same restore, run at once (applyRestore awaits nothing else).
    static RestoreResult applyRestoreNow(const BackupHost& host, TrackerData& device, const ParsedBackupResult& parsed,
                                         SensorRestoreStrategy strategy, const QString& accountToken);

    // Reads a file's bytes the way parseBackupFile does; `masked` for ".bin" files.
    static ParsedBackupResult parseBackupBytes(const QByteArray& bytes, bool masked, const ExportObfuscation& masking);

    // Files larger than this are refused by parseBackupFile.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
    // How long parseBackupFile waits for a file to be read before it gives up on it.
    static constexpr std::chrono::milliseconds kReadTimeout{1000};
};

}  // namespace morvel
