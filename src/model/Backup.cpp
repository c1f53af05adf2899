// Masking of backups, the proposed file name, and saving, reading and applying backups.

#include "Backup.h"

#include "BoundedFile.h"

#include "BuildSettings.h"
#include "Log.h"
#include "WholeFile.h"

#include <QCoroFuture>
#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>

namespace morvel {

// encode and decode index the key modulo its size, so the build key must hold at least one byte; a
// key array too small for that fails the build instead of dividing by zero at run time.
static_assert(sizeof(build::kBackupMaskKey) > 1, "the backup mask key must not be empty");

namespace {

// These two ids are never taken from a backup: pickSetting skips them, withDeviceTokens fills them
// from the device or the account, and parseBackupBytes leaves them out of its counts.
const QString kTokenSetting = QStringLiteral("0008");
const QString kHiddenSetting = QStringLiteral("0009");
// withDeviceTokens never writes this account token into a device that lacks its own.
const QString kOfflineToken = QStringLiteral("OFFLINE");

// A failure of a backup operation, with the text that is logged and given back.
struct BackupError {
    // The message is both logged and handed back as the error text of the failed result.
    QString message;
};

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        // Other_Control covers the C0 and C1 controls, so CR, LF and tab all count.
        if (c.category() == QChar::Other_Control) return true;
    }
    return false;
}

// A value that will end up in a device line must not hold CR, LF or another control character.
void refuseControlCharacters(const QString& what, const QString& text) {
    // The BackupError is caught by applyRestoreNow or validSettings and becomes a failed result;
    // nothing staged so far reaches the device.
    if (hasControlCharacter(text))
        throw BackupError{what + QStringLiteral(" holds a line break or another control character")};
}

// A restored sensor goes into a device line with the next upload: every field must fit in it whole.
void refuseUnfitSensor(const TrackerSensors& s, qsizetype index) {
    // In the new layout the index is the count of sensors kept so far, so items skipped before it
    // do not advance the number.
    const QString what = QStringLiteral("sensor %1").arg(index);
    // The first unfit field refuses the whole restore; the value is checked as well, but only for
    // control characters.
    if (const std::optional<QString> field = s.fieldUnfitForLine())
        throw BackupError{what + QStringLiteral(": the field ") + *field +
                          QStringLiteral(" holds \":\", \";\", a line break or another control character")};
    refuseControlCharacters(what, s.value);
}

// The hardware code of a "<hw> / <sw>" text: the text before the first "/", trimmed.
QString hardwareCodeOf(const QString& version) { return version.section(QLatin1Char('/'), 0, 0).trimmed(); }

bool isTokenSetting(const QString& id) { return id == kTokenSetting || id == kHiddenSetting; }

// The settings map a restore commits: the picked values, then 0008 and 0009 from the device.
// A device without 0008 gets the account token, but never "OFFLINE" or an empty token; a device
// without 0009 gets none.
SettingsMap withDeviceTokens(SettingsMap picked, const TrackerData& device, const QString& accountToken) {
    // The backup's own token values are dropped first, so only the device's values or the account
    // token can fill these ids. For example, a device holding 0008 "abc" keeps "abc"; a device
    // without it gets account token "xyz"; with account token "OFFLINE" it gets no 0008 at all.
    picked.erase(kTokenSetting);
    picked.erase(kHiddenSetting);
    if (const auto it = device.settings.find(kTokenSetting); it != device.settings.end()) {
        picked[kTokenSetting] = it->second;
    } else if (!accountToken.isEmpty() && accountToken != kOfflineToken && !hasControlCharacter(accountToken)) {
        picked[kTokenSetting] = accountToken;
    }
    if (const auto it = device.settings.find(kHiddenSetting); it != device.settings.end())
        picked[kHiddenSetting] = it->second;
    return picked;
}

// One backup value for a setting the device holds: taken when valid for the device's scheme,
// otherwise the device keeps its own value. Ids the device does not hold are left out.
void pickSetting(SettingsMap& picked, const BackupHost& host, const TrackerData& device, const QString& id,
                 const QString& value) {
    // This check runs before the token and unknown-id skips, so a control character in any backup
    // value fails the restore, even for an id that would be dropped.
    refuseControlCharacters(QStringLiteral("the value of setting ") + id, value);
    if (isTokenSetting(id)) return;
    const auto current = device.settings.find(id);
    if (current == device.settings.end()) return;
    // An invalid value does not fail the restore; the device's current value is kept. Without a
    // check function, FunctionBackupHost rejects every value, so all settings keep the device's
    // values.
    picked[id] = host.isValidSettingValue(device, id, value) ? value : current->second;
}

// The staged outcome of a restore, committed to the device only as a whole.
struct StagedRestore {
    // Empty when the backup has no usable settings section: the device's settings are then left as
    // they are. A present but empty map still replaces them, leaving only the token ids that
    // withDeviceTokens adds.
    std::optional<SettingsMap> settings;
    // The size of the picked map before withDeviceTokens adds the token ids.
    int settingsCount = 0;
    SensorList sensors;
};

// The grouped settings of the current layout, by the one restore rule. Throws on a refusal.
SettingsMap pickGroupedSettings(const Json& grouped, const BackupHost& host, const TrackerData& device) {
    SettingsMap picked;
    for (const auto& [groupName, group] : grouped.items()) {
        // Groups that are not arrays and entries that are not objects are skipped without a word;
        // only a bad "value" becomes a refusal naming the setting.
        if (!group.is_array()) continue;
        for (const Json& entry : group) {
            if (!entry.is_object()) continue;
            const QString id = json::text(entry, "id");
            QString value;
            try {
                value = json::text(entry, "value");
            } catch (const std::exception& e) {
                throw BackupError{QStringLiteral("the value of setting ") + id + QStringLiteral(": ") + errorText(e)};
            }
            pickSetting(picked, host, device, id, value);
        }
    }
    return picked;
}

void stageNewLayout(StagedRestore& staged, const Json& doc, const BackupHost& host, const TrackerData& device) {
    // In the new layout a "settings" key that is not an object is ignored, while a present
    // "sensors" key goes through json::requireArray.
    if (const auto it = doc.find("settings"); it != doc.end() && it->is_object()) {
        SettingsMap picked = pickGroupedSettings(*it, host, device);
        staged.settingsCount = static_cast<int>(picked.size());
        staged.settings = std::move(picked);
    }
    if (json::has(doc, "sensors")) {
        const Json& list = doc["sensors"];
        json::requireArray(list, "sensors");
        for (const Json& item : list) {
            // A non-object item is skipped; an item that fromJson rejects with JsonTypeError is
            // logged and skipped; but a parsed sensor with an unfit field refuses the whole
            // restore.
            if (!item.is_object()) continue;
            TrackerSensorsPtr sensor;
            try {
                sensor = TrackerSensors::fromJson(item);
            } catch (const JsonTypeError& e) {
                log(QStringLiteral("[BackupRestoreService.applyRestore] skipped a sensor: ") + errorText(e));
                continue;
            }
            refuseUnfitSensor(*sensor, staged.sensors.size());
            staged.sensors.append(std::move(sensor));
        }
    }
}

// The legacy layout keeps settings as one flat id-to-value object and sensors as one text that
// legacySensorsFromText splits.
void stageLegacyLayout(StagedRestore& staged, const Json& doc, const BackupHost& host, const TrackerData& device) {
    if (json::has(doc, "settings")) {
        const Json& settings = doc["settings"];
        json::requireObject(settings, "settings");
        SettingsMap picked;
        for (const auto& [id, value] : settings.items())
            pickSetting(picked, host, device, json::toQString(id), json::asStr(value, id));
        staged.settingsCount = static_cast<int>(picked.size());
        staged.settings = std::move(picked);
    }
    if (json::has(doc, "sensors")) {
        staged.sensors = legacySensorsFromText(json::str(doc, "sensors"));
        // Every sensor is checked only after the whole text is parsed; here the index is the
        // sensor's position in the parsed list.
        for (qsizetype i = 0; i < staged.sensors.size(); ++i) refuseUnfitSensor(*staged.sensors[i], i);
    }
}

// The hardware code of a backup's "hw" or "version" text.
QString backupHardwareCode(const QString& text) {
    // For example, "A1 / 2.0" gives "A1", and " A1 " gives "A1".
    return text.contains(QLatin1Char('/')) ? hardwareCodeOf(text) : text.trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ExportObfuscation::ExportObfuscation() : key(build::kBackupMaskKey) {}

// An empty key falls back to the build key, so the modulo in encode and decode always has a
// nonzero divisor.
ExportObfuscation::ExportObfuscation(QByteArray key)
    : key(key.isEmpty() ? QByteArray(build::kBackupMaskKey) : std::move(key)) {}

QByteArray ExportObfuscation::encode(const QString& text) const {
    // The UTF-8 text is Base64-encoded first, then each byte is XORed with the key repeated: with
    // a three-byte key, byte 4 uses key[1] (4 % 3).
    QByteArray out = text.toUtf8().toBase64();
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}

std::optional<QString> ExportObfuscation::decode(const QByteArray& bytes) const {
    QByteArray base64 = bytes;
    // XOR with the same key byte undoes itself, giving back the Base64 text; bytes that do not
    // then decode as strict Base64 yield nullopt.
    for (qsizetype i = 0; i < base64.size(); ++i) base64[i] = static_cast<char>(base64[i] ^ key[i % key.size()]);
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    // A stateless decoder that reports errors, so invalid UTF-8 gives nullopt rather than
    // replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*decoded);
    if (utf8.hasError()) return std::nullopt;
    return text;
}

QString BackupFileName::make(const QString& imei, bool needObfuscate, const QDateTime& localTime) {
    QString safeImei = imei;
    // Each character outside 0-9, a-z, A-Z, "-" and "_" becomes "_": "35/12 3" becomes "35_12_3".
    for (QChar& c : safeImei) {
        const bool plain =
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!plain) c = QLatin1Char('_');
    }
    const QString prefix = QStringLiteral("export_");
    // The ".bin" suffix matters: parseBackupFile treats a file as masked only by that ending.
    const QString suffix = QLatin1Char('_') + localTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                           (needObfuscate ? QStringLiteral(".bin") : QStringLiteral(".json"));
    // File systems take a name of at most 255 bytes; an IMEI too long for that (a device or server
    // can report anything) is cut. The IMEI part is plain ASCII by now: one byte per character.
    constexpr qsizetype kMaxNameBytes = 255;
    // The suffix is "_" plus 19 characters of time plus ".json" (25 bytes) or ".bin" (24); with
    // the 7-byte prefix that leaves 223 bytes for the IMEI in a plain file and 224 in a masked
    // one.
    const qsizetype room = kMaxNameBytes - prefix.toUtf8().size() - suffix.toUtf8().size();
    // The max guards against a negative room; the cut is safe per byte because the IMEI part is
    // ASCII.
    if (safeImei.size() > room) safeImei.truncate(std::max<qsizetype>(room, 0));
    return prefix + safeImei + suffix;
}

FunctionBackupHost::FunctionBackupHost(ValueCheck check, bool needObfuscate, ExportObfuscation masking)
    : obfuscate(needObfuscate), check(std::move(check)), masking(std::move(masking)) {}

bool FunctionBackupHost::isValidSettingValue(const TrackerData& device, const QString& id, const QString& value) const {
    return check ? check(device, id, value) : false;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<BackupResult> BackupRestoreService::saveBackup(const BackupHost& host, Json document, QString path) {
    QByteArray bytes;
    try {
        const QByteArray text = json::dump(document);
        // A failure here is logged and returns false before anything is written.
        bytes = host.needObfuscate() ? host.exportObfuscation().encode(QString::fromUtf8(text)) : text;
    } catch (const std::exception& e) {
        log(QStringLiteral("[BackupRestoreService.saveBackup] ERR: ") + errorText(e));
        co_return BackupResult{false};
    }
    // The whole file is written on the thread pool; its error text, if any, is logged and the save
    // reports false.
    const std::optional<QString> error = co_await QtConcurrent::run(&files::writeWhole, path, bytes, Links::Follow);
    if (error) {
        log(QStringLiteral("[BackupRestoreService.saveBackup] ERR: ") + *error);
        co_return BackupResult{false};
    }
    log(QStringLiteral("[BackupRestoreService.saveBackup] saved to: ") + path);
    co_return BackupResult{true};
}

// Reads and summarises a backup without changing any device: layout, hardware code and the counts
// shown before a restore.
ParsedBackupResult BackupRestoreService::parseBackupBytes(const QByteArray& bytes, bool masked,
                                                          const ExportObfuscation& masking) {
    try {
        Json doc;
        if (masked) {
            const std::optional<QString> text = masking.decode(bytes);
            if (!text) throw BackupError{QStringLiteral("the file is not a backup masked by this application")};
            doc = json::parse(*text);
        } else {
            doc = json::parse(bytes);
        }
        if (!doc.is_object()) throw BackupError{QStringLiteral("the backup is not a JSON object")};

        ParsedBackupResult result;
        // A masked file is always taken as the new layout; a plain JSON file only when it has a
        // "meta" key.
        result.isNewFormat = masked || doc.contains("meta");
        if (result.isNewFormat) {
            const Json& meta = json::object(doc, "meta");
            if (json::has(meta, "hw")) result.hw = backupHardwareCode(json::text(meta, "hw"));
            if (const auto it = doc.find("settings"); it != doc.end() && it->is_object()) {
                for (const auto& [name, group] : it->items()) {
                    if (!group.is_array()) continue;
                    for (const Json& entry : group) {
                        // Token ids are not counted, matching what a restore may take; ids the
                        // device lacks still count, so the figure can exceed what a restore
                        // applies.
                        if (entry.is_object() && !isTokenSetting(json::text(entry, "id"))) ++result.settingsCount;
                    }
                }
            }
            // Every item counts here, including non-objects that staging would skip.
            if (const auto it = doc.find("sensors"); it != doc.end() && it->is_array())
                result.sensorsCount = static_cast<int>(it->size());
        } else {
            if (json::has(doc, "version")) result.hw = backupHardwareCode(json::text(doc, "version"));
            if (const auto it = doc.find("settings"); it != doc.end() && it->is_object()) {
                for (const auto& [id, value] : it->items()) {
                    if (!isTokenSetting(json::toQString(id))) ++result.settingsCount;
                }
            }
            if (json::has(doc, "sensors")) {
                const QString text = json::text(doc, "sensors");
                // The legacy sensors text counts one per comma-separated piece: "a,b,c" gives 3,
                // an empty text 0.
                if (!text.isEmpty()) result.sensorsCount = static_cast<int>(text.split(QLatin1Char(',')).size());
            }
        }
        result.data = std::move(doc);
        return result;
    } catch (const BackupError& e) {
        log(QStringLiteral("[BackupRestoreService.parseBackupFile] ERR: ") + e.message);
        return ParsedBackupResult{std::nullopt, e.message, std::nullopt, 0, 0, true};
    } catch (const std::exception& e) {
        log(QStringLiteral("[BackupRestoreService.parseBackupFile] ERR: ") + errorText(e));
        return ParsedBackupResult{std::nullopt, errorText(e), std::nullopt, 0, 0, true};
    }
}

namespace {

ParsedBackupResult parseBytes(QByteArray bytes, bool masked, ExportObfuscation masking) {
    return BackupRestoreService::parseBackupBytes(bytes, masked, masking);
}

}  // namespace

QCoro::Task<ParsedBackupResult> BackupRestoreService::parseBackupFile(QString path, const BackupHost& host) {
    // The extension decides the masking, in any case: "X.BIN" is read as masked.
    const bool masked = path.toLower().endsWith(QStringLiteral(".bin"));
    // The masking is copied before the first suspension, so the pool task uses its own copy rather
    // than the host.
    const ExportObfuscation masking = host.exportObfuscation();
    // Only a regular file, read on the readers' own pool: a FIFO or a device is refused at once, a
    // path whose open blocks ends the wait after kReadTimeout.
    const BoundedRead file = co_await readBoundedFileAsync(path, kMaxFileSize, Links::Follow, kReadTimeout);
    // A failed read is reported with the path in front of the reader's error text.
    if (!file.bytes) {
        const QString error = path + QStringLiteral(": ") + file.error;
        log(QStringLiteral("[BackupRestoreService.parseBackupFile] ERR: ") + error);
        co_return ParsedBackupResult{std::nullopt, error, std::nullopt, 0, 0, true};
    }
    // Decoding and parsing also run on the pool, off the calling thread.
    ParsedBackupResult result = co_await QtConcurrent::run(&parseBytes, *file.bytes, masked, masking);
    co_return result;
}

bool BackupRestoreService::isVersionMatch(const QString& deviceVersion, const std::optional<QString>& backupHw) {
    // No hardware code in the backup, or a blank one, never matches.
    if (!backupHw) return false;
    const QString hw = backupHw->trimmed();
    // For example, device version "A1 / 3.2" and backup hw "A1" match; "A2" does not.
    return !hw.isEmpty() && hardwareCodeOf(deviceVersion) == hw;
}

BackupRestoreService::RestoredSettings
BackupRestoreService::validSettings(const BackupHost& host, const TrackerData& device, const Json& grouped) {
    // A refusal gives an empty map with the reason instead of throwing.
    if (!grouped.is_object()) return {{}, QStringLiteral("the backup's settings are not an object")};
    try {
        return {pickGroupedSettings(grouped, host, device), std::nullopt};
    } catch (const BackupError& e) {
        return {{}, e.message};
    } catch (const std::exception& e) {
        return {{}, errorText(e)};
    }
}

RestoreResult BackupRestoreService::applyRestoreNow(const BackupHost& host, TrackerData& device,
                                                    const ParsedBackupResult& parsed, SensorRestoreStrategy strategy,
                                                    const QString& accountToken) {
    // A parse that failed, or has no document, is refused before the device is touched.
    if (!parsed.data || parsed.error) return RestoreResult{false, 0, 0, QStringLiteral("Invalid parsed data")};
    try {
        const Json& doc = *parsed.data;
        json::requireObject(doc, "backup");
        // Staging reads and checks everything first; the device is changed only after staging
        // finishes without a throw, so a refusal leaves it whole.
        StagedRestore staged;
        if (parsed.isNewFormat)
            stageNewLayout(staged, doc, host, device);
        else
            stageLegacyLayout(staged, doc, host, device);

        // Everything is read and checked: commit.
        if (staged.settings) device.settings = withDeviceTokens(std::move(*staged.settings), device, accountToken);
        // An empty staged list leaves the device's sensors untouched, even under the replace
        // strategy.
        if (!staged.sensors.isEmpty()) {
            if (strategy == SensorRestoreStrategy::merge)
                device.mergeSensors(staged.sensors);
            else
                device.replaceSensors(staged.sensors);
        }
        // The count is of staged sensors, not of what mergeSensors ends up changing.
        const int sensorsCount = static_cast<int>(staged.sensors.size());
        log(QStringLiteral("[BackupRestoreService.applyRestore] settings: %1, sensors: %2")
                .arg(staged.settingsCount)
                .arg(sensorsCount));
        return RestoreResult{true, staged.settingsCount, sensorsCount, std::nullopt};
    } catch (const BackupError& e) {
        log(QStringLiteral("[BackupRestoreService.applyRestore] ERR: ") + e.message);
        return RestoreResult{false, 0, 0, e.message};
    } catch (const std::exception& e) {
        log(QStringLiteral("[BackupRestoreService.applyRestore] ERR: ") + errorText(e));
        return RestoreResult{false, 0, 0, errorText(e)};
    }
}

QCoro::Task<RestoreResult> BackupRestoreService::applyRestore(const BackupHost& host, TrackerData& device,
                                                              ParsedBackupResult parsed, SensorRestoreStrategy strategy,
                                                              QString accountToken) {
    // The work runs at once with no suspension, so the device is changed on the thread that runs
    // the task.
    co_return applyRestoreNow(host, device, parsed, strategy, accountToken);
}

}  // namespace morvel
