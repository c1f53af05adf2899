/*
 * Builds and formats the tracker records declared in TrackerData.h. Status and sensor objects from
 * the device server are read through the json helpers: traffic byte counts become mebibyte texts
 * and sensor limits become whole-number texts. Records are written back out as ";"-joined lines.
 * Sensor records are made as shared pointers, either from JSON or from the first 15 fields of a
 * sensor line, and fieldUnfitForLine checks the same fields that lineFields yields. A device model
 * is found by looking up the lower-cased hardware code of a version text in a constant table; the
 * TrackerData lookups fall back to the version text, a default icon or a digit search when the
 * code is not listed.
 */
#include "TrackerData.h"

#include "Numbers.h"
#include "Parsers.h"

#include <cmath>

namespace morvel {

namespace {

// 2^20 bytes, so a count of 3145728 becomes "3.0000".
constexpr double kBytesPerMebibyte = 1048576.0;

// Upload and download of the status object: "0" when missing, else mebibytes with four decimals
// ("0.0000" when the value does not read as a number).
QString trafficFromJson(const Json& obj, std::string_view key) {
    // A missing key yields the bare "0", while a key whose text does not parse goes through
    // mebibytesText(0.0) and yields "0.0000".
    if (!json::has(obj, key)) return QStringLiteral("0");
    const std::optional<double> bytes = parseReal(json::text(obj, key));
    return mebibytesText(bytes.value_or(0.0));
}

}  // namespace

QString mebibytesText(double bytes) {
    const double mebibytes = bytes / kBytesPerMebibyte;
    // A NaN or infinite count gives "0.0000" instead of the text QString::number would write for
    // it.
    if (!std::isfinite(mebibytes)) return QStringLiteral("0.0000");
    return QString::number(mebibytes, 'f', 4);
}

// --- TrackerStatuses -----------------------------------------------------------------------------

TrackerStatuses TrackerStatuses::fromJson(const Json& obj) {
    json::requireObject(obj, "status");
    TrackerStatuses s;
    s.imei = json::text(obj, "imei");
    s.imsi = json::text(obj, "imsi");
    s.hwVer = json::text(obj, "hwVer");
    // "aster_hv3-1.2" becomes "aster_hv3 / 1.2". Only the first two pieces are kept, so "a-b-c"
    // becomes "a / b". A text without "-" stays as read, which fromHardwareVersion also accepts
    // because it cuts at "/".
    if (s.hwVer.contains(u'-')) {
        const QStringList pieces = s.hwVer.split(u'-');
        s.hwVer = pieces.value(0) + QStringLiteral(" / ") + pieces.value(1);
    }
    s.mcuVer = json::text(obj, "mcuVer");
    s.sim = json::text(obj, "sim");
    s.rssi = json::text(obj, "rssi");
    s.opName = json::text(obj, "opName");
    s.gsm = json::text(obj, "gsm");
    s.gprs = json::text(obj, "gprs");
    s.gprsIp = json::text(obj, "gprsIp");
    s.ntp = json::text(obj, "ntp");
    s.connect = json::text(obj, "connect");
    s.server = json::text(obj, "server");
    s.date = json::text(obj, "date");
    s.gpsSync = json::text(obj, "gpsSync");
    s.gpsPos = json::text(obj, "gpsPos");
    s.hdop = json::text(obj, "hdop");
    s.satt = json::text(obj, "satt");
    s.worktime = json::text(obj, "worktime");
    // Upload and download therefore hold mebibyte texts, not the byte counts the server sent.
    s.upload = trafficFromJson(obj, "upload");
    s.download = trafficFromJson(obj, "download");
    return s;
}

namespace {

// The 17 fields that tell whether a status was read at all.
template <typename F>
bool allIdentityFields(const TrackerStatuses& s, F pred) {
    // Upload and download are never "" after fromJson, because a missing key gives "0". Counting
    // them would keep isEmpty false for every parsed status.
    for (const QString* f : {&s.imei, &s.hwVer, &s.mcuVer, &s.sim, &s.rssi, &s.opName, &s.gsm, &s.gprs, &s.gprsIp,
                             &s.ntp, &s.connect, &s.server, &s.date, &s.gpsSync, &s.gpsPos, &s.hdop, &s.satt}) {
        // Stops at the first field that fails the predicate; for isEmpty, that is the first
        // non-empty field.
        if (!pred(*f)) return false;
    }
    return true;
}

}  // namespace

// isEmpty and isNotEmpty are not opposites: a status with only some of the 17 fields filled is
// neither.
bool TrackerStatuses::isEmpty() const {
    return allIdentityFields(*this, [](const QString& f) { return f.isEmpty(); });
}

bool TrackerStatuses::isNotEmpty() const {
    return allIdentityFields(*this, [](const QString& f) { return !f.isEmpty(); });
}

// The order is the declaration order, so a reader splitting on ";" finds imei at index 0 and
// download at index 20.
QString TrackerStatuses::toString() const {
    return QStringList{imei,    imsi,   hwVer, mcuVer,  sim,    rssi, opName, gsm,      gprs,   gprsIp,  ntp,
                       connect, server, date,  gpsSync, gpsPos, hdop, satt,   worktime, upload, download}
        .join(u';');
}

// --- TrackerSensors ------------------------------------------------------------------------------

std::shared_ptr<TrackerSensors> TrackerSensors::fromJson(const Json& obj) {
    json::requireObject(obj, "sensor");
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = json::text(obj, "globalId");
    s->sensorId = json::text(obj, "sensorId");
    s->viewFunction = json::text(obj, "viewFunction");
    s->extNum = json::text(obj, "extNum");
    s->transformFunction = json::text(obj, "transformFunction");
    s->sensorFunction = json::text(obj, "sensorFunction");
    s->modeFunction = json::text(obj, "modeFunction");
    s->ipsName = json::text(obj, "ipsName");
    // The limit is parsed and written back as a number, so the record holds the normalised integer
    // text rather than the server's text.
    s->lowerLimit = QString::number(parseSensorLimit(json::text(obj, "lowerLimit")));
    s->upperLimit = QString::number(parseSensorLimit(json::text(obj, "upperLimit")));
    s->pgn = json::text(obj, "pgn");
    s->startPos = json::text(obj, "startPos");
    s->lenth = json::text(obj, "lenth");
    s->holdTime = json::text(obj, "holdTime");
    s->averaging = json::text(obj, "averaging");
    // Only fromJson fills value; fromFields leaves it "", and lineFields and toString do not write
    // it.
    s->value = json::text(obj, "value");
    return s;
}

std::shared_ptr<TrackerSensors> TrackerSensors::fromFields(const QStringList& f) {
    // Fewer than 15 fields gives nullptr. Fields past index 14 are ignored, so a 16-field line
    // loses its last field.
    if (f.size() < 15) return nullptr;
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = f[0];
    s->sensorId = f[1];
    s->viewFunction = f[2];
    s->extNum = f[3];
    s->transformFunction = f[4];
    s->sensorFunction = f[5];
    s->modeFunction = f[6];
    s->ipsName = f[7];
    s->lowerLimit = f[8];
    s->upperLimit = f[9];
    s->pgn = f[10];
    s->startPos = f[11];
    s->lenth = f[12];
    s->holdTime = f[13];
    s->averaging = f[14];
    return s;
}

// Copy-constructs the whole struct, value included, into a new, separately owned record; changing
// the copy leaves the shared original as it was.
std::shared_ptr<TrackerSensors> TrackerSensors::copy() const { return std::make_shared<TrackerSensors>(*this); }

// toString and fieldUnfitForLine both go through lineFields, so they always agree on field order.
QString TrackerSensors::toString() const { return lineFields().join(u';'); }

QStringList TrackerSensors::lineFields() const {
    return {globalId, sensorId,   viewFunction, extNum, transformFunction, sensorFunction, modeFunction,
            ipsName,  lowerLimit, upperLimit,   pgn,    startPos,          lenth,          holdTime,
            averaging};
}

std::optional<QString> TrackerSensors::fieldUnfitForLine() const {
    // Must stay index-aligned with lineFields: a field added to one but not the other makes the
    // reported name wrong.
    static const char* const names[] = {
        "globalId", "sensorId",   "viewFunction", "extNum", "transformFunction", "sensorFunction", "modeFunction",
        "ipsName",  "lowerLimit", "upperLimit",   "pgn",    "startPos",          "lenth",          "holdTime",
        "averaging"};
    const QStringList fields = lineFields();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& f = fields[i];
        // Fields are checked in line order, so for a record whose ipsName is "A;B" and whose pgn
        // holds a tab, the result is "ipsName".
        if (f.contains(u':') || f.contains(u';') || holdsControlCharacter(f)) return QString::fromLatin1(names[i]);
    }
    return std::nullopt;
}

// Other_Control is Unicode category Cc: the C0 codes, DEL and the C1 codes. Tab, CR, LF and NUL
// all count; format characters do not.
bool holdsControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// --- EmnifyInfo ----------------------------------------------------------------------------------

QString EmnifyInfo::toString() const {
    // Each pair points at the member rather than holding a copy, and the array sets the printed
    // order.
    const std::pair<const char*, const QString*> fields[] = {
        {"description", &description},
        {"simOperator", &simOperator},
        {"volume", &volume},
        {"volumeTX", &volumeTX},
        {"volumeRX", &volumeRX},
        {"sms", &sms},
        {"smsTX", &smsTX},
        {"smsRX", &smsRX},
        {"smsLimit", &smsLimit},
        {"trafficLimit", &trafficLimit},
        {"id", &id},
        {"status", &status},
    };
    QStringList parts;
    // Values are printed unquoted, so an empty field shows as "name: ".
    for (const auto& [name, value] : fields) parts << QString::fromLatin1(name) + QStringLiteral(": ") + *value;
    return QStringLiteral("EmnifyInfo(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// --- Device models -------------------------------------------------------------------------------

const QList<std::pair<QString, DeviceModelInfo>>& DeviceModelTable::rows() {
    // Built once on first call; a function-local static is initialised thread-safely. Keys must be
    // lower-case because fromHardwareVersion lower-cases the code before lookup. Several codes
    // share a model, e.g. "bastion_geo" and "geob_hv1" both give "PV330C GEO".
    static const QList<std::pair<QString, DeviceModelInfo>> table = {
        {QStringLiteral("aster_hv3"), {QStringLiteral("PV210"), QStringLiteral("assets/images/aster.png"), true}},
        {QStringLiteral("astertws_hv3"),
         {QStringLiteral("PV210 TWS"), QStringLiteral("assets/images/aster.png"), true}},
        {QStringLiteral("astergeo_hv3"),
         {QStringLiteral("PV210 GEO"), QStringLiteral("assets/images/aster.png"), true}},
        {QStringLiteral("bastion_hv1"), {QStringLiteral("PV330C"), QStringLiteral("assets/images/bastion.png"), false}},
        {QStringLiteral("bastion_geo"),
         {QStringLiteral("PV330C GEO"), QStringLiteral("assets/images/bastion.png"), false}},
        {QStringLiteral("geob_hv1"),
         {QStringLiteral("PV330C GEO"), QStringLiteral("assets/images/bastion.png"), false}},
        {QStringLiteral("kite_hv1"), {QStringLiteral("PV322"), QStringLiteral("assets/images/kite.png"), false}},
        {QStringLiteral("kite_hv2"), {QStringLiteral("PV322"), QStringLiteral("assets/images/kite.png"), false}},
        {QStringLiteral("shade_hv2"), {QStringLiteral("PV322 Shade"), QStringLiteral("assets/images/kite.png"), false}},
        {QStringLiteral("anvil_hv1"), {QStringLiteral("PV220"), QStringLiteral("assets/images/anvil.png"), true}},
        {QStringLiteral("anvil_hv2"), {QStringLiteral("PV220"), QStringLiteral("assets/images/anvil.png"), true}},
        {QStringLiteral("quill_hv1"), {QStringLiteral("PV660"), QStringLiteral("assets/images/quill.png"), false}},
        {QStringLiteral("midge_hv1"), {QStringLiteral("PV660"), QStringLiteral("assets/images/quill.png"), false}},
        {QStringLiteral("cedar_hv3"), {QStringLiteral("PV110"), QStringLiteral("assets/images/cedar_hv3.png"), true}},
        {QStringLiteral("sabre_hv1"), {QStringLiteral("PV330R"), QStringLiteral("assets/images/sabre.png"), false}},
        {QStringLiteral("sting_hv1"), {QStringLiteral("PV114"), QStringLiteral("assets/images/cedar_hv3.png"), true}},
    };
    return table;
}

std::optional<DeviceModelInfo> DeviceModelTable::find(const QString& hardwareCode) {
    // A case-sensitive linear search over the 16 rows; the first matching code wins.
    for (const auto& [code, info] : rows()) {
        if (code == hardwareCode) return info;
    }
    return std::nullopt;
}

std::optional<DeviceModelInfo> DeviceModelInfo::fromHardwareVersion(const QString& version) {
    const qsizetype slash = version.indexOf(u'/');
    // "Kite_HV2 / 1.0.3" gives "kite_hv2". A text without "/" is used whole, so "kite_hv2-1.0"
    // gives "kite_hv2-1.0", which is not in the table.
    const QString code = (slash < 0 ? version : version.left(slash)).trimmed().toLower();
    // An empty or all-blank text returns none without searching the table.
    if (code.isEmpty()) return std::nullopt;
    return DeviceModelTable::find(code);
}

// --- TrackerData ---------------------------------------------------------------------------------

TrackerData::TrackerData(Fields f)
    : imei(std::move(f.imei)), version(std::move(f.version)), source(std::move(f.source)),
      description(std::move(f.description)), folder(std::move(f.folder)), statuses(std::move(f.statuses)),
      sensors(std::move(f.sensors)), status(std::move(f.status)), timestamp(std::move(f.timestamp)),
      uuid(std::move(f.uuid)) {}

std::shared_ptr<TrackerData> TrackerData::create(Fields fields) {
    return std::make_shared<TrackerData>(std::move(fields));
}

// The lookup runs again on every call of displayModelName, iconPath and is4G; nothing is cached,
// so a changed version takes effect at once.
std::optional<DeviceModelInfo> TrackerData::modelInfo() const { return DeviceModelInfo::fromHardwareVersion(version); }

QString TrackerData::displayModelName() const {
    const auto info = modelInfo();
    // An unknown model shows the whole version text, e.g. "foo_hv9 / 2.1".
    return info ? info->modelName : version;
}

QString TrackerData::iconPath() const {
    const auto info = modelInfo();
    return info ? info->imagePath : QStringLiteral("assets/images/kite.png");
}

bool TrackerData::is4G() const {
    if (const auto info = modelInfo()) return info->is4G;
    // Only for unlisted codes. Any version containing one of these digit runs counts as 4G, so
    // "PV114 / 3.0" gives true, and so does "x2210" because it contains "220".
    for (const char* fragment : {"110", "114", "220", "210"}) {
        if (version.contains(QLatin1String(fragment))) return true;
    }
    return false;
}

// Four fields only; the settings, sensors and status record are not part of this text.
QString TrackerData::toString() const { return QStringList{imei, source, status, timestamp}.join(u';'); }

}  // namespace morvel
