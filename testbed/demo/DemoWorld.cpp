/*
 * Builds the demo world: it starts the fake device, account and scheme servers, gives them canned
 * routes (account list, firmware version table, settings schemes, partition map, sign-in reply)
 * and puts DemoServers on top of those routes. It also opens one simulated tracker per
 * pseudo-terminal, with settings taken from the same scheme table the scheme server serves. The
 * anonymous namespace holds constant tables (trackers, newest firmware, fleet, scheme entries,
 * decoded sensors) and the builders that turn them into JSON bodies. start must run first.
 * tracker, ports, applicationArguments and instructions read the trackers and portNames lists it
 * fills in step, index for index with kTrackers. The decoder's route is rewritten for each scan
 * request through a direct connection to requestReceived.
 */
#include "DemoWorld.h"

#include "model/Json.h"

#include <QDateTime>

#include <algorithm>

namespace morvel::testbed {

namespace {

// One tracker on a COM port: port is the name the application is given, and the remaining fields
// feed its status line, its settings and its lock state in start.
struct SimulatedTracker {
    QString port;
    QString imei;
    QString imsi;
    QString hw;
    QString sw;
    QString mcu;
    // A locked tracker starts locked and its port password setting holds kLockedPassword; any
    // other tracker holds kPortPassword.
    bool locked;
    bool weak;  // roaming on 2G with a weak signal and no GPS fix
};

// Each tracker runs a firmware that the device server's version table can update: TR10 1.2.3 /
// 0.9.1 to 1.2.4 / 0.9.2, TR20 2.0.0 / 1.0 to 2.0.1 / 1.1.
const QList<SimulatedTracker> kTrackers{
    {QStringLiteral("COM3"), QStringLiteral("860000000000001"), QStringLiteral("8938001000000000011"),
     QStringLiteral("TR10"), QStringLiteral("1.2.3"), QStringLiteral("0.9.1"), false, false},
    {QStringLiteral("COM4"), QStringLiteral("860000000000002"), QStringLiteral("8938001000000000029"),
     QStringLiteral("TR20"), QStringLiteral("2.0.0"), QStringLiteral("1.0"), false, false},
    {QStringLiteral("COM5"), QStringLiteral("860000000000003"), QStringLiteral("8938001000000000037"),
     QStringLiteral("TR10"), QStringLiteral("1.2.3"), QStringLiteral("0.9.1"), true, true},
};

// Plain C strings keep the table a constant array; newestFirmware matches on hw, and versionTable
// writes it under the key "hv".
struct FirmwareRelease {
    const char* hw;
    const char* sw;
    const char* mcu;
};

// The newest firmware of each hardware, as the device server's version table gives it.
const FirmwareRelease kNewestFirmware[]{{"TR10", "1.2.4", "0.9.2"}, {"TR20", "2.0.1", "1.1"}};

// Linear search of the table; it returns null for hardware not listed, and start then gives that
// tracker no firmware update.
const FirmwareRelease* newestFirmware(const QString& hw) {
    for (const FirmwareRelease& r : kNewestFirmware)
        if (hw == QLatin1String(r.hw)) return &r;
    return nullptr;
}

// The reply wraps the array as {"status":"OK","body":[...]}, one object per release with keys hv,
// sw and mcu.
QByteArray versionTable() {
    Json body = Json::array();
    for (const FirmwareRelease& r : kNewestFirmware) body.push_back(Json{{"hv", r.hw}, {"sw", r.sw}, {"mcu", r.mcu}});
    return json::dump(Json{{"status", "OK"}, {"body", body}});
}

// The status line of a healthy tracker speaks in the codes the device reports: SIM present (1),
// registered at home (GSM 1), data on (GPRS 1, 17 for the 4G hardware), clock synchronised (1),
// server connected (5), fix on the external antenna (3). The weak one roams (5) on 2G (10) at
// -95 dBm and has no fix (0).
QString statusLine(const SimulatedTracker& t) {
    // A weak tracker reports 10 whatever its hardware. For example, COM4 (TR20, not weak) gets 17,
    // COM5 (TR10, weak) gets 10 and COM3 gets 1.
    const QString gprs = t.weak ? QStringLiteral("10") : (t.hw == u"TR20" ? QStringLiteral("17") : QStringLiteral("1"));
    // Each field's position in the list is its position in the line, because the fields are joined
    // with ':' below; a value holding a colon would shift every later field.
    const QStringList fields{QStringLiteral("INFO"),
                             QStringLiteral("STAT"),
                             t.imei,
                             t.imsi,
                             t.hw,
                             t.sw,
                             t.mcu,
                             QStringLiteral("0"),
                             QStringLiteral("1"),
                             t.weak ? QStringLiteral("5") : QStringLiteral("1"),
                             t.weak ? QStringLiteral("-95") : QStringLiteral("-67"),
                             QStringLiteral("25503"),
                             gprs,
                             QStringLiteral("10.0.0.2"),
                             QStringLiteral("1"),
                             QStringLiteral("5"),
                             QStringLiteral("gps.example.net"),
                             QStringLiteral("21000"),
                             QStringLiteral("2026-12-15 09.12.00"),
                             t.weak ? QStringLiteral("0") : QStringLiteral("3"),
                             t.weak ? QStringLiteral("0.000000") : QStringLiteral("50.450100"),
                             t.weak ? QStringLiteral("0.000000") : QStringLiteral("30.523400"),
                             t.weak ? QStringLiteral("99.9") : QStringLiteral("0.9"),
                             t.weak ? QStringLiteral("0") : QStringLiteral("11"),
                             QStringLiteral("93784"),
                             QStringLiteral("2097152"),
                             QStringLiteral("1048576")};
    return fields.join(QLatin1Char(':'));
}

// The demo account's fleet, in the order of its list: first the four devices the walks open (two
// in each of "Kyiv fleet" and "Lviv depot", the first also on a COM port), then the rest of the
// fleet, enough that the dashboard and the "Kyiv fleet" folder (40 devices) take more than one
// page at every window size up to a full-HD screen. The timestamp is the device's last contact,
// as the device server gives it: milliseconds since the epoch, as text.
struct AccountDevice {
    QString imei, hw, sw, mcu, description, folder;
    bool online;
    // Read only for offline devices; accountList dates an online device 12 s back whatever this
    // holds.
    qint64 silentMinutes;  // since the last contact
};

// The list is rebuilt on every call. accountList, accountImeis and instructions each call it, so
// they all see the same devices in the same order.
QList<AccountDevice> accountDevices() {
    QList<AccountDevice> out{
        {QStringLiteral("860000000000001"), QStringLiteral("TR10"), QStringLiteral("1.2.3"), QStringLiteral("0.9.1"),
         QStringLiteral("Van 12"), QStringLiteral("Kyiv fleet"), true, 0},
        {QStringLiteral("350000000000101"), QStringLiteral("TR10"), QStringLiteral("1.2.3"), QStringLiteral("0.9.1"),
         QStringLiteral("Вантажівка 7"), QStringLiteral("Kyiv fleet"), true, 0},
        {QStringLiteral("350000000000102"), QStringLiteral("TR20"), QStringLiteral("2.0.1"), QStringLiteral("1.1"),
         QStringLiteral("Tractor"), QStringLiteral("Lviv depot"), false, 14 * 60 + 32},
        {QStringLiteral("350000000000103"), QStringLiteral("TR20"), QStringLiteral("2.0.0"), QStringLiteral("1.0"),
         QStringLiteral("Refrigerator trailer"), QStringLiteral("Lviv depot"), true, 0},
    };
    // The rest: 38 more in "Kyiv fleet", 6 more in "Lviv depot", 12 in "Odesa port"; every seventh
    // one offline for a while, the TR20s on the newest firmware.
    struct Group {
        const char* folder;
        int count;
        const char* vehicleEn;
        const char* vehicleUk;
    };
    const Group groups[]{{"Kyiv fleet", 38, "Van", "Фургон"},
                         {"Lviv depot", 6, "Truck", "Вантажівка"},
                         {"Odesa port", 12, "Container carrier", "Контейнеровоз"}};
    // n runs across all three groups, so IMEIs, descriptions and the TR20/offline patterns
    // continue from one folder into the next. The first generated device (n = 0) is
    // 350000000001001, "Van 20".
    int n = 0;
    for (const Group& g : groups) {
        for (int i = 1; i <= g.count; ++i, ++n) {
            // Worked cases: n = 2 gives a TR20 on 2.0.1 / 1.1; n = 3 gives the Ukrainian name
            // "Фургон 23"; n = 6 is offline, with silentMinutes 60 + 6 × 37 = 282.
            const bool tr20 = n % 3 == 2;
            const bool offline = n % 7 == 6;
            // n + 1 is padded to three digits, so the 56 generated IMEIs run from 350000000001001
            // to 350000000001056; past 999 the IMEI would grow a digit.
            out << AccountDevice{
                QStringLiteral("350000000001%1").arg(n + 1, 3, 10, QLatin1Char('0')),
                tr20 ? QStringLiteral("TR20") : QStringLiteral("TR10"),
                tr20 ? QStringLiteral("2.0.1") : QStringLiteral("1.2.4"),
                tr20 ? QStringLiteral("1.1") : QStringLiteral("0.9.2"),
                QStringLiteral("%1 %2").arg(QString::fromUtf8(n % 4 == 3 ? g.vehicleUk : g.vehicleEn)).arg(20 + n),
                QString::fromLatin1(g.folder),
                !offline,
                offline ? qint64(60 + n * 37) : 0};
        }
    }
    return out;
}

// Timestamps are taken from the clock at the call. start calls this once for the canned route, so
// the reply freezes them at that moment. Example: Tractor, offline 14 × 60 + 32 = 872 minutes, is
// given now − 52,320,000 ms.
QByteArray accountList() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json list = Json::array();
    for (const AccountDevice& d : accountDevices()) {
        // An online device reported within its sending period; the device server keeps it current.
        list.push_back(deviceListEntry(d.imei, d.hw, d.sw, d.mcu, d.description, d.folder, d.online,
                                       now - (d.online ? 12'000 : d.silentMinutes * 60'000)));
    }
    return json::dump(list);
}

// One setting of the demo scheme. `value` is both the scheme's default and what a fresh
// tracker holds, except for the port password (secure), of which the scheme gives none: it is the
// tracker's own. Options are "value=label" pairs separated by "|".
struct SchemeEntry {
    const char* id;
    const char* key;
    const char* type;  // "int", "float", "select", "text"
    // For int and float entries this must be a number in text, because schemeValue parses it with
    // stoll or stod, which throw on anything else, including "".
    const char* value;
    const char* regex;
    int group;
    int order;
    const char* nameEn;
    const char* nameUk;
    const char* descEn;
    const char* descUk;
    // The optional texts default to null; texts then leaves out unit and options, and the scheme's
    // "unit" flag is true exactly when unitEn is set.
    const char* unitEn = nullptr;
    const char* unitUk = nullptr;
    const char* optionsEn = nullptr;
    const char* optionsUk = nullptr;
    bool secure = false;
    bool eye = false;
    bool needReboot = false;
    // Checked by inScheme; null puts the entry in every hardware's scheme. Only "0010", the LTE
    // band, is limited, to TR20.
    const char* onlyHw = nullptr;  // in the scheme of this hardware alone
};

// Group 1 the connection, 2 security, 3 motion, 9 the advanced group shown in PRO mode only.
const SchemeEntry kSchemeEntries[]{
    {"0001", "period", "int", "60", "^[0-9]+$", 1, 1, "Data sending period", "Період надсилання даних",
     "How often the tracker sends its data", "Як часто трекер надсилає дані", "s", "с"},
    {"0002", "server", "text", "gps.example.net", "^[A-Za-z0-9.-]+$", 1, 2, "Server address", "Адреса сервера",
     "Host name or IP address", "Ім'я хоста або IP-адреса"},
    {"0003", "port", "int", "21000", "^[0-9]{1,5}$", 1, 3, "Server port", "Порт сервера", "1 to 65535",
     "Від 1 до 65535"},
    {"0004", "apn", "text", "internet", "^[A-Za-z0-9._-]{1,32}$", 1, 4, "APN", "APN",
     "Access point of the mobile network", "Точка доступу мобільної мережі", nullptr, nullptr, nullptr, nullptr, false,
     false, true},
    {"0005", "protocol", "select", "0", "", 1, 5, "Transport protocol", "Транспортний протокол",
     "How the data travels to the server", "Як дані надходять на сервер", nullptr, nullptr, "x_0=TCP|x_1=UDP",
     "x_0=TCP|x_1=UDP"},
    {"0010", "lte_band", "select", "3", "", 1, 6, "LTE band", "Діапазон LTE", "Band of the 4G modem",
     "Діапазон модему 4G", nullptr, nullptr, "x_3=Band 3 (1800 MHz)|x_7=Band 7 (2600 MHz)|x_20=Band 20 (800 MHz)",
     "x_3=Діапазон 3 (1800 МГц)|x_7=Діапазон 7 (2600 МГц)|x_20=Діапазон 20 (800 МГц)", false, false, false, "TR20"},
    {"0012", "port_password", "text", "", "^[0-9]{4}$", 2, 1, "Port password", "Пароль порту",
     "Four digits that unlock the COM port", "Чотири цифри, що відмикають COM-порт", nullptr, nullptr, nullptr, nullptr,
     true, true},
    {"0006", "speed_limit", "float", "90.5", "^[0-9]+(\\.[0-9]+)?$", 3, 1, "Speed limit", "Обмеження швидкості",
     "Above it the tracker reports overspeed", "Понад нього трекер повідомляє про перевищення", "km/h", "км/год"},
    {"0007", "sensitivity", "select", "2", "", 3, 2, "Motion sensitivity", "Чутливість до руху",
     "How little movement wakes the tracker", "Який рух будить трекер", nullptr, nullptr, "x_1=Low|x_2=Medium|x_3=High",
     "x_1=Низька|x_2=Середня|x_3=Висока"},
    {"0009", "angle_filter", "int", "15", "^[0-9]{1,3}$", 3, 3, "Course change for a point", "Зміна курсу для точки",
     "Degrees of turn that add a track point", "Градуси повороту, що додають точку треку", "°", "°"},
    {"0020", "debug_output", "select", "0", "", 9, 1, "Debug output", "Налагоджувальний вивід",
     "Writes diagnostics to the COM port", "Пише діагностику в COM-порт", nullptr, nullptr, "x_0=Off|x_1=On",
     "x_0=Вимкнено|x_1=Увімкнено"},
    {"0021", "modem_watchdog", "int", "300", "^[0-9]+$", 9, 2, "Modem watchdog", "Сторож модему",
     "Restarts a silent modem after this time", "Перезапускає мовчазний модем після цього часу", "s", "с"},
};

// True for an entry without onlyHw, or one whose onlyHw equals hw exactly (case-sensitive).
bool inScheme(const SchemeEntry& e, const QString& hw) { return !e.onlyHw || hw == QLatin1String(e.onlyHw); }

// Splits on '|' and then at each pair's first '='. For example, "x_1=Low|x_2=Medium" gives
// {"x_1":"Low","x_2":"Medium"}.
Json options(const char* pairs) {
    Json out = Json::object();
    for (const QString& pair : QString::fromUtf8(pairs).split(QLatin1Char('|'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        out[json::toStd(pair.left(eq))] = json::toStd(pair.mid(eq + 1));
    }
    return out;
}

// One language's texts for a setting; unit and options are added only when given.
Json texts(const char* name, const char* desc, const char* unit, const char* optionPairs) {
    Json out{{"name", name}, {"desc", desc}};
    if (unit) out["unit"] = unit;
    if (optionPairs) out["options"] = options(optionPairs);
    return out;
}

// A secure entry gives JSON null, so the scheme never carries the port password. int gives an
// integer ("60" → 60), float gives a double ("90.5" → 90.5), and any other type gives the text as
// it stands.
Json schemeValue(const SchemeEntry& e) {
    if (e.secure) return nullptr;
    const std::string type = e.type;
    if (type == "int") return Json(std::stoll(e.value));
    if (type == "float") return Json(std::stod(e.value));
    return Json(e.value);
}

// The settings scheme of one hardware: every editor kind, names and group titles in both
// languages, an advanced group.
Json scheme(const QString& hw) {
    // Settings are keyed by their key name, not their id, and value and def_value come from the
    // same schemeValue. TR10 gets 11 settings and TR20 gets 12, the extra one being the LTE band.
    Json settings = Json::object();
    for (const SchemeEntry& e : kSchemeEntries) {
        if (!inScheme(e, hw)) continue;
        settings[e.key] = {{"id", e.id},
                           {"use", true},
                           {"key", e.key},
                           {"type", e.type},
                           {"value", schemeValue(e)},
                           {"def_value", schemeValue(e)},
                           {"secure", e.secure},
                           {"eye", e.eye},
                           {"val_regex", e.regex},
                           {"group", e.group},
                           {"order", e.order},
                           {"unit", e.unitEn != nullptr},
                           {"need_save", false},
                           {"need_reboot", e.needReboot},
                           {"i18n",
                            {{"en", texts(e.nameEn, e.descEn, e.unitEn, e.optionsEn)},
                             {"uk", texts(e.nameUk, e.descUk, e.unitUk, e.optionsUk)}}}};
    }
    // Only group 1's title carries the hardware name, for example "Connection TR20" / "З'єднання
    // TR20".
    const std::string name = json::toStd(hw);
    return Json{{"i18n",
                 {{"groups",
                   {{"en", {{"1", "Connection " + name}, {"2", "Security"}, {"3", "Motion"}, {"9", "Advanced"}}},
                    {"uk", {{"1", "З'єднання " + name}, {"2", "Безпека"}, {"3", "Рух"}, {"9", "Розширені"}}}}},
                  {"errors",
                   {{"en", {{"cant_be_empty", "Can't be empty"}, {"wrong_value", "Wrong value"}}},
                    {"uk", {{"cant_be_empty", "Не може бути порожнім"}, {"wrong_value", "Хибне значення"}}}}}}},
                {"settings", settings}};
}

// The hardware partition map: TR20 offers every sensor category, TR10 all but the second CAN
// bus and CAN-Log; the same for every firmware.
QByteArray partitionMap() {
    // Makes string ids from `from` to `to` inclusive; for example, ids(2800, 2802) gives "2800",
    // "2801", "2802".
    const auto ids = [](int from, int to) {
        Json list = Json::array();
        for (int id = from; id <= to; ++id) list.push_back(std::to_string(id));
        return list;
    };
    const Json standard{{"sensors", ids(1, 24)}};
    const Json empty{{"sensors", Json::array()}};
    const Json fls{{"sensors", ids(2800, 2802)}};
    const Json tacho{{"sensors", ids(6001, 6010)}};
    const Json tr10{{"standard", standard}, {"can", empty}, {"ble", empty}, {"fls", fls}, {"tacho", tacho}};
    // Beyond TR10's partitions, TR20 adds can2 and canlog; both are empty lists, so they appear
    // without fixed sensor ids.
    const Json tr20{{"standard", standard}, {"can", empty},    {"can2", empty}, {"ble", empty},
                    {"fls", fls},           {"canlog", empty}, {"tacho", tacho}};
    // Puts the partitions under the "default" CPU and MCU keys, so every firmware of a hardware
    // resolves to the same map.
    const auto everyVersion = [](const Json& partitions) {
        return Json{{"cpuMap", {{"default", {{"mcuMap", {{"default", {{"partitionMap", partitions}}}}}}}}}};
    };
    // The whole reply is keyed by hardware under hwMap; hardware other than TR10 and TR20 has no
    // entry.
    return json::dump(Json{{"hwMap", {{"TR10", everyVersion(tr10)}, {"TR20", everyVersion(tr20)}}}});
}

// The frames a bus scan finds, as the tracker reports them, and the sensors the decoder names in
// each. The beacon's payload holds 21.50 degrees (0x0866 from bit 56) and 40 % (0x28 from bit
// 72); the engine frame 1200 rpm (0x2580, little-endian from bit 24).
const QString kBeaconPayload = QStringLiteral("02010609FF5900086628");
const QString kEnginePayload = QStringLiteral("F07D7D8025FFFFFF");

// The tracker's answer to a BLE scan: one SCAN line with the beacon's id and payload, then the
// line that ends the scan. start ties it to the command "SENS:SCAN:5:20".
QStringList bleScanReply() {
    return {QStringLiteral("SCAN:%1:72:%2").arg(QLatin1String(DemoWorld::kBeaconMac), kBeaconPayload),
            QStringLiteral("SENS:SCAN:FINISH")};
}

// CAN frames leave the third field empty. The same reply answers both CAN scan commands in start.
QStringList canScanReply() {
    return {QStringLiteral("SCAN:%1::%2").arg(QLatin1String(DemoWorld::kEngineFrameId), kEnginePayload),
            QStringLiteral("SENS:SCAN:FINISH")};
}

// The CAN-Log interface reads the odometer: 100000 × 0.1 km (0x000186A0, little-endian from bit 0).
const QString kOdometerPayload = QStringLiteral("A0860100FFFFFFFF");

// Same layout as the CAN reply, with the odometer frame; start ties it to "SENS:SCAN:3:20".
QStringList canLogScanReply() {
    return {QStringLiteral("SCAN:%1::%2").arg(QLatin1String(DemoWorld::kOdometerFrameId), kOdometerPayload),
            QStringLiteral("SENS:SCAN:FINISH")};
}

// One sensor the decoder returns for a frame id under one decoder name. value is fixed here and is
// not computed from the payload.
struct DecodedSensor {
    const char* decoder;
    const char* frameId;
    int globalId;
    const char* ipsName;
    const char* nameEn;
    const char* nameUa;
    int viewFunction;
    int extNum;
    int transformFunction;
    int sensorFunction;
    const char* unit;
    double offset;
    double resolution;
    int pgn;
    int startPos;
    int length;
    double value;
};

// The engine frame is listed twice, under fmsdecoder and can2fmsdecoder, differing only in extNum
// (1 and 2). A frame scanned with a decoder not named here yields no sensor.
const DecodedSensor kDecodedSensors[]{
    {"bledecoder", DemoWorld::kBeaconMac, 9001, "bleTmp", "Temperature (BLE)", "Температура (BLE)", 26, 0, 1, 14, "°C",
     0, 0.01, 0, 56, 16, 21.5},
    {"bledecoder", DemoWorld::kBeaconMac, 9002, "bleHum", "Humidity (BLE)", "Вологість (BLE)", 0, 0, 0, 14, "%", 0, 1,
     0, 72, 8, 40},
    {"fmsdecoder", DemoWorld::kEngineFrameId, 3001, "rpm", "Engine speed", "Частота обертання двигуна", 2, 1, 1, 12,
     "rpm", 0, 0.125, 61444, 24, 16, 1200},
    {"can2fmsdecoder", DemoWorld::kEngineFrameId, 3001, "rpm", "Engine speed", "Частота обертання двигуна", 2, 2, 1, 12,
     "rpm", 0, 0.125, 61444, 24, 16, 1200},
    {"canlogdecoder", DemoWorld::kOdometerFrameId, 8001, "clDist", "Total mileage (CAN-Log)",
     "Загальний пробіг (CAN-Log)", 7, 3, 2, 12, "km", 0, 0.1, 0, 0, 32, 10000},
};

// The decoder's reply to the raw lines of one scan: the sensors of the frames it knows, in the
// order of the lines.
QByteArray decoded(const QString& decoder, const QByteArray& body) {
    // Any body that fails to parse, or that is not a JSON array, gets an empty array rather than
    // an error.
    Json reply = Json::array();
    Json lines;
    try {
        lines = Json::parse(body.toStdString());
    } catch (const std::exception&) {
        return json::dump(reply);
    }
    if (!lines.is_array()) return json::dump(reply);
    for (const Json& line : lines) {
        if (!line.is_string()) continue;
        const QStringList fields = QString::fromStdString(line.get<std::string>()).split(QLatin1Char(':'));
        // Skips non-SCAN lines such as the finish line, and lines with fewer than four ':' fields.
        // fields[1] is the frame id matched against the table; fields[3] is the payload, echoed as
        // hexValue.
        if (fields.size() < 4 || fields[0] != QLatin1String("SCAN")) continue;
        // Every table row that matches both the decoder and the frame is added. A beacon line
        // under bledecoder therefore gives two sensors, 9001 and 9002, in table order.
        for (const DecodedSensor& s : kDecodedSensors) {
            if (decoder != QLatin1String(s.decoder) || fields[1] != QLatin1String(s.frameId)) continue;
            reply.push_back(Json{{"globalID", s.globalId},
                                 {"ipsName", s.ipsName},
                                 {"sensorNameEN", s.nameEn},
                                 {"sensorNameUA", s.nameUa},
                                 {"viewFunction", s.viewFunction},
                                 {"extNum", s.extNum},
                                 {"transformFunction", s.transformFunction},
                                 {"sensorFunction", s.sensorFunction},
                                 {"unit", s.unit},
                                 {"offset", s.offset},
                                 {"resolution", s.resolution},
                                 {"pgn", s.pgn},
                                 {"startPos", s.startPos},
                                 {"lenth", s.length},
                                 {"fullPgn", s.frameId},
                                 {"hexValue", json::toStd(fields[3])},
                                 {"value", s.value},
                                 {"availableModeFunction", {0, 2, 3, 4, 5, 7}}});
        }
    }
    return json::dump(reply);
}

// Four hardware/firmware pairs under the "demo" key, covering the firmware the trackers and the
// fleet run. Both versions of a hardware share scheme(hw).
QByteArray allSchemes() {
    Json list = Json::array();
    for (const auto& [hw, sw] : {std::pair{"TR10", "1.2.3"}, std::pair{"TR10", "1.2.4"}, std::pair{"TR20", "2.0.1"},
                                 std::pair{"TR20", "2.0.0"}}) {
        list.push_back(Json{{"hw_version", hw},
                            {"sw_version", sw},
                            {"template", {{"error", "none"}, {"version", "1"}, {"response", scheme(hw)}}}});
    }
    return json::dump(Json{{"response", {{"demo", list}}}});
}

}  // namespace

// Returns the scheme's values for the hardware, with the secure port password replaced by
// portPassword, sorted by id as text. The TR10 order is 0001 to 0007, 0009, 0012, 0020, 0021; TR20
// adds 0010 before 0012.
QList<QPair<QString, QString>> DemoWorld::deviceSettings(const QString& hw, const QString& portPassword) {
    QList<QPair<QString, QString>> out;
    for (const SchemeEntry& e : kSchemeEntries) {
        if (!inScheme(e, hw)) continue;
        out.append({QString::fromLatin1(e.id), e.secure ? portPassword : QString::fromUtf8(e.value)});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

QStringList DemoWorld::accountImeis() {
    QStringList out;
    for (const AccountDevice& d : accountDevices()) out << d.imei;
    return out;
}

// The first four devices of the list, the hand-written ones the walks open.
QStringList DemoWorld::walkedImeis() { return accountImeis().mid(0, 4); }

QString DemoWorld::pagedFolder() { return QStringLiteral("Kyiv fleet"); }

// A null deviceServerAddress lets the device server pick a free loopback address. Each failure
// sets error and returns false before the later steps run.
bool DemoWorld::start(const QHostAddress& deviceServerAddress, const QHostAddress& servicesAddress) {
    if (deviceServerAddress.isNull() ? !device.start() : !device.start(deviceServerAddress)) {
        error = deviceServerAddress.isNull()
                    ? QStringLiteral("the fake device server found no free loopback address")
                    : QStringLiteral("the fake device server cannot listen on %1").arg(deviceServerAddress.toString());
        return false;
    }
    // Both services share servicesAddress. If the account server fails, the scheme server is not
    // started.
    if (!account.start(servicesAddress) || !scheme.start(servicesAddress)) {
        error = QStringLiteral("the fake account or scheme server cannot listen on %1").arg(servicesAddress.toString());
        return false;
    }
    const QByteArray token(kToken);
    // Sign-in gets a fixed ALLOW reply carrying kToken.
    account.setRoute(
        "POST", "/api.php",
        CannedReply::json(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":")" + token + R"(","jwt":"demo-jwt"})"));
    scheme.setRoute("POST", "/api_alien/new_era_settings/get_json_for_all.php", CannedReply::json(allSchemes()));

    // The main port serves the list, version table, add/remove and tachograph group routes; the
    // partition map lives on the config port.
    const int main = FakeDeviceServer::kMainPort;
    device.setRoute("GET", "/api/imeis", CannedReply::json(accountList()), main);
    device.setRoute("GET", "/version", CannedReply::json(versionTable()), main);
    device.setRoute("POST", "/api/device", CannedReply::json(R"({"status":"OK","body":[]})"), main);
    device.setRoute("DELETE", "/api/device", CannedReply::json(R"({"status":"OK"})"), main);
    device.setRoute("GET", "/tacho/tachogroup", CannedReply::json(R"({"uuid":""})"), main);
    device.setRoute("GET", "/config", CannedReply::json(partitionMap()), FakeDeviceServer::kConfigPort);
    // The decoder's reply depends on the request: it is routed as the request comes in, before
    // the server picks the route's reply.
    QObject::connect(
        &device, &FakeHttpServer::requestReceived, &device,
        [this](const RecordedRequest& request) { answerDecoder(request); }, Qt::DirectConnection);
    // The device and account servers' behaviour for the account's devices, from the routes above.
    const std::optional<CannedReply> schemes =
        scheme.route("POST", QStringLiteral("/api_alien/new_era_settings/get_json_for_all.php"));
    // The scheme document is read back from the route just set; if there is none, DemoDeviceServer
    // gets an empty document. The notice lambda checks notices at each call, so notices may be set
    // after start.
    serverSide = std::make_unique<DemoServers>(device, account, schemes ? schemes->body : QByteArray(),
                                               QString::fromLatin1(kUser), QString::fromLatin1(kPassword),
                                               QString::fromLatin1(kToken), [this](const QString& text) {
                                                   if (notices) notices(text);
                                               });

    // Trackers are appended to trackers and portNames together, in kTrackers order; tracker, ports
    // and instructions rely on index i matching across all three. A pseudo-terminal failure
    // returns false and keeps the trackers already added.
    for (const SimulatedTracker& t : kTrackers) {
        auto tracker = std::make_shared<FakeTracker>();
        if (!tracker->isOpen()) {
            error = QStringLiteral("a pseudo-terminal cannot be opened: ") + tracker->errorString();
            return false;
        }
        tracker->setStatusLine(statusLine(t));
        tracker->countsUptime();
        const QString password = QString::fromLatin1(t.locked ? kLockedPassword : kPortPassword);
        // The password setting id passed next, "0012", is the secure entry whose value
        // deviceSettings replaced with the port password.
        tracker->setSettings(deviceSettings(t.hw, password));
        tracker->setPasswordSetting(QStringLiteral("0012"));
        tracker->restartsLockedOnKill();
        // Hardware without a newer release gets no update; both TR10 and TR20 are listed.
        if (const FirmwareRelease* newest = newestFirmware(t.hw))
            tracker->updatesFirmware(QString::fromLatin1(newest->sw), QString::fromLatin1(newest->mcu));
        // Four scan commands; "2:10" and "8:30" both answer with the CAN frame.
        tracker->onLine(QStringLiteral("SENS:SCAN:5:20"), bleScanReply());
        tracker->onLine(QStringLiteral("SENS:SCAN:2:10"), canScanReply());
        tracker->onLine(QStringLiteral("SENS:SCAN:8:30"), canScanReply());
        tracker->onLine(QStringLiteral("SENS:SCAN:3:20"), canLogScanReply());
        // The lock is applied last, after the settings and the password setting id are in place.
        tracker->setLocked(t.locked);
        trackers << tracker;
        portNames << t.port;
    }
    return true;
}

// Runs on the device server's thread, through the direct connection, before the route's reply is
// chosen. Anything other than POST /scan on the decoder port is ignored.
void DemoWorld::answerDecoder(const RecordedRequest& request) {
    if (request.port != FakeDeviceServer::kDecoderPort || request.method != "POST" ||
        request.path != QLatin1String("/scan"))
        return;
    // The route is replaced on each request, so each scan gets the sensors for its own decoder
    // query value and body.
    device.setRoute("POST", QStringLiteral("/scan"),
                    CannedReply::json(decoded(request.queryValue(QStringLiteral("decoder")), request.body)),
                    FakeDeviceServer::kDecoderPort);
}

// Null for a port name start did not add.
FakeTracker* DemoWorld::tracker(const QString& port) const {
    const qsizetype i = portNames.indexOf(port);
    return i < 0 ? nullptr : trackers[i].get();
}

QList<QPair<QString, QString>> DemoWorld::ports() const {
    QList<QPair<QString, QString>> out;
    // Pairs each port name with its tracker's slave path, in start's order.
    for (qsizetype i = 0; i < trackers.size(); ++i) out << qMakePair(portNames[i], trackers[i]->slavePath());
    return out;
}

// The ports go out as one argument of name=path pairs joined by commas, for example
// "COM3=<path>,COM4=<path>,COM5=<path>", followed by the three server addresses.
QStringList DemoWorld::applicationArguments() const {
    QStringList ports;
    for (const auto& [name, path] : this->ports()) ports << name + QLatin1Char('=') + path;
    return {QStringLiteral("--ports"),          ports.join(QLatin1Char(',')),      QStringLiteral("--no-real-ports"),
            QStringLiteral("--account-server"), account.baseUrl().toString(),      QStringLiteral("--scheme-server"),
            scheme.baseUrl().toString(),        QStringLiteral("--device-server"), device.host()};
}

QString DemoWorld::instructions() const {
    QString text = QStringLiteral("Pavrin Morvel demo\n"
                                  "  Sign in as %1 / %2 (the demo account server admits any other name and password),\n"
                                  "  or choose \"Offline mode\" to work with the COM ports alone.\n"
                                  "  Simulated trackers:\n")
                       .arg(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    for (qsizetype i = 0; i < trackers.size(); ++i) {
        // kTrackers[i] describes trackers[i] only because start appends in kTrackers order.
        text += QStringLiteral("    %1  IMEI %2  %3 / %4%5\n")
                    .arg(portNames[i], kTrackers[i].imei, kTrackers[i].hw, kTrackers[i].sw,
                         kTrackers[i].locked
                             ? QStringLiteral("  locked, port password %1").arg(QString::fromLatin1(kLockedPassword))
                             : QStringLiteral("  port password %1").arg(QString::fromLatin1(kPortPassword)));
    }
    text += QStringLiteral("  A bus scan finds the BLE beacon %1 (temperature, humidity) and the CAN frame %2 "
                           "(engine speed).\n")
                .arg(QLatin1String(kBeaconMac), QLatin1String(kEngineFrameId));
    const QList<AccountDevice> fleet = accountDevices();
    // Counts the paged folder in the same list the account route serves: 2 hand-written devices
    // plus 38 generated ones make 40, out of 60 devices in all.
    const auto inPagedFolder =
        std::count_if(fleet.cbegin(), fleet.cend(), [](const AccountDevice& d) { return d.folder == pagedFolder(); });
    text += QStringLiteral("  Account devices: %1, more than a page of cards; %2 of them in the folder \"%3\", the "
                           "others in \"Lviv depot\" and \"Odesa port\".\n")
                .arg(fleet.size())
                .arg(inPagedFolder)
                .arg(pagedFolder());
    text += QStringLiteral("  Side menu: add %1 or %2 by IMEI (known to the device server, in no account); %3 "
                           "belongs to another company.\n")
                .arg(DemoDeviceServer::spareImeis().value(0), DemoDeviceServer::spareImeis().value(1),
                     QLatin1String(DemoDeviceServer::kForeignImei));
    text += QStringLiteral("  Registration admits a new name; password recovery for %1 prints its PIN here, and "
                           "the new password that signs in once it is set.\n")
                .arg(QLatin1String(DemoAccountServer::kDemoEmail));
    text += QStringLiteral("  Device server on %1, account server %2, scheme server %3.\n")
                .arg(device.host(), account.baseUrl().toString(), scheme.baseUrl().toString());
    return text;
}

}  // namespace morvel::testbed
