/*
 * Gives the demo's fake device and account servers behaviour with memory: each wrapper connects
 * its handle() directly to the server's requestReceived signal, so the answer is stored, during
 * the emission, as the canned route for the request's method, path and port. The device side keeps
 * the account's devices (settings, sensors, values, SIM, reboots) plus spare devices that can be
 * added; it seeds the account from the device list DemoWorld already serves and the settings from
 * the scheme document. The account side keeps accounts by lower-cased name and pending recovery
 * PINs by lower-cased email. Each change can be reported through an optional notice callback.
 */
#include "DemoServers.h"

#include "DemoWorld.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace morvel::testbed {

namespace {

constexpr int kMain = FakeDeviceServer::kMainPort;

QByteArray dumped(const Json& value) { return json::dump(value); }

// Any parse exception yields the fallback, so a missing or malformed body reads as empty.
Json parsedOr(const QByteArray& body, Json fallback) {
    try {
        return json::parse(body);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The text form of a member: strings as they are, numbers and booleans as text, "" otherwise.
QString textOf(const Json& obj, const char* key) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null() || it->is_structured()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    // Numbers and booleans come back as their JSON text, e.g. 21000 gives "21000" and true gives
    // "true"; null, arrays and objects give "".
    return QString::fromUtf8(json::dump(*it));
}

// The well-known settings of every demo device, with values a real fleet holds: the period (its
// value differs per device), the server, its port and the port password.
QString knownSetting(const QString& id, const QString& imei) {
    if (id == u"0001") {
        static const QStringList periods{QStringLiteral("60"), QStringLiteral("30"), QStringLiteral("120")};
        // Picked by the IMEI's hash, so one device keeps the same period each time it is asked
        // for.
        return periods[int(qHash(imei) % periods.size())];
    }
    if (id == u"0002") return QStringLiteral("gps.example.net");
    if (id == u"0003") return QStringLiteral("21000");
    if (id == u"0012") return QStringLiteral("4711");
    // An empty result leaves the scheme's value in place in makeDevice.
    return {};
}

// A value for a setting of the scheme: the scheme's value or default, else the first option, else
// a value of its kind; the first one the setting's pattern admits.
QString valueFor(const Json& setting) {
    QStringList candidates;
    for (const char* key : {"value", "def_value"}) {
        const QString v = textOf(setting, key);
        if (!v.isEmpty()) candidates << v;
    }
    // Takes the first key of the options of the first language that has a non-empty options
    // object.
    if (const auto i18n = setting.find("i18n"); i18n != setting.end() && i18n->is_object()) {
        for (const auto& [lang, texts] : i18n->items()) {
            if (!texts.is_object()) continue;
            const auto options = texts.find("options");
            if (options != texts.end() && options->is_object() && !options->empty()) {
                candidates << QString::fromStdString(options->begin().key());
                break;
            }
        }
    }
    // Fixed fallbacks of common kinds, ending with the empty string.
    candidates << QStringLiteral("0") << QStringLiteral("1") << QStringLiteral("1234") << QStringLiteral("demo")
               << QStringLiteral("00:00") << QStringLiteral("0.0.0.0") << QString();
    // With no val_regex the pattern is empty and the first candidate wins; the match is unanchored
    // unless the pattern anchors itself, e.g. "^[0-9]+$" with no value, default or options rejects
    // nothing before "0" and gives "0".
    const QRegularExpression pattern(textOf(setting, "val_regex"));
    for (const QString& c : candidates)
        if (!pattern.isValid() || pattern.pattern().isEmpty() || pattern.match(c).hasMatch()) return c;
    // When nothing matches, the setting's own value or default if it had one, else "0".
    return candidates.first();
}

// The standard sensors of every demo device, and an engine speed on the TR20s (their CAN bus).
// Values are what a tracker reports: the bus value before the catalogue's resolution, so the
// engine's 9600 is 1200 rpm at 0.125 rpm a step.
Json sensorEntry(int sensorId, int globalId, const char* ipsName, int view, int ext, int function, int mode,
                 const char* pgn = "", int startPos = 0, int length = 0) {
    // Transform, limits, hold time and averaging are always 0; sensors off the CAN bus keep an
    // empty pgn and zero position and length.
    return Json{{"globalId", globalId},
                {"sensorId", sensorId},
                {"viewFunction", view},
                {"extNum", ext},
                {"transformFunction", 0},
                {"sensorFunction", function},
                {"modeFunction", mode},
                {"ipsName", ipsName},
                {"lowerLimit", 0},
                {"upperLimit", 0},
                {"pgn", pgn},
                {"startPos", startPos},
                {"lenth", length},
                {"holdTime", 0},
                {"averaging", 0}};
}

// The form fields of a body as a server decodes them ("+" a blank, then percent-decoding).
QHash<QString, QString> formFields(const QByteArray& body) {
    // "user=a+b&pwd=x%26y" gives user "a b" and pwd "x&y"; a piece without "=" becomes a key with
    // an empty value, and a repeated key keeps its last value.
    QHash<QString, QString> fields;
    for (const QByteArray& piece : body.split('&')) {
        if (piece.isEmpty()) continue;
        const qsizetype eq = piece.indexOf('=');
        const auto decode = [](QByteArray text) {
            text.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
        };
        fields.insert(decode(eq < 0 ? piece : piece.left(eq)), eq < 0 ? QString() : decode(piece.mid(eq + 1)));
    }
    return fields;
}

}  // namespace

Json deviceListEntry(const QString& imei, const QString& hw, const QString& sw, const QString& mcu,
                     const QString& description, const QString& folder, bool online, qint64 lastContactMs) {
    // The last contact goes out as a string of milliseconds, and status is "online" or "offline".
    return Json{{"imei", json::toStd(imei)},
                {"hw", json::toStd(hw)},
                {"sw", json::toStd(sw)},
                {"mcu", json::toStd(mcu)},
                {"description", json::toStd(description)},
                {"folder", json::toStd(folder)},
                {"status", online ? "online" : "offline"},
                {"timestamp", std::to_string(lastContactMs)}};
}

// ---- device server ------------------------------------------------------------------------------

QStringList DemoDeviceServer::spareImeis() {
    // These devices stay outside the account until a POST to /api/device adds them.
    return {QStringLiteral("350000000000104"), QStringLiteral("350000000000105")};
}

QStringList DemoDeviceServer::fallbackSettingIds() {
    // Used as setting ids, with empty values, when the scheme has no template for a device's
    // hardware.
    return {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0012")};
}

DemoDeviceServer::DemoDeviceServer(FakeDeviceServer& server, const QByteArray& schemeDocument, NoticeCallback notice)
    : server(server), noticeCallback(std::move(notice)), schemes(schemeDocument) {
    // The account's devices, from the list DemoWorld serves.
    const std::optional<CannedReply> list = server.route("GET", QStringLiteral("/api/imeis"), kMain);
    // No route or an unparsable body gives an empty account.
    const Json entries = list ? parsedOr(list->body, Json::array()) : Json::array();
    // n counts only object entries, so the alternation below follows listed devices.
    int n = 0;
    for (const Json& e : entries) {
        if (!e.is_object()) continue;
        Device d = makeDevice(textOf(e, "imei"), textOf(e, "hw"), textOf(e, "sw"), textOf(e, "mcu"));
        d.description = textOf(e, "description");
        d.folder = textOf(e, "folder");
        d.status = textOf(e, "status").toLower();
        d.silentSinceMs = textOf(e, "timestamp").toLongLong();
        // Any status but "offline", the empty one included, counts as online.
        d.online = d.status != u"offline";
        // Every second account device has an emnify card and a tachograph group; the first one
        // (also on a COM port) keeps the SIM of its port's status line.
        if (n % 2 == 1) {
            // 19 characters whose first 18 serve as the ICCID in findByIccid: IMEI 350000000000102
            // gives "8988303000000000102" and ICCID "898830300000000010".
            d.imsi = QStringLiteral("8988303%1").arg(d.imei.right(12));
            Sim sim;
            // Usage grows with the position, e.g. n = 1 gives a volume of 88.65 and a sent volume
            // of 13.5.
            sim.volume = 87.65 + n, sim.volumeTx = 12.5 + n, sim.volumeRx = 75.15;
            sim.sms = 4 + n, sim.smsTx = 3, sim.smsRx = 1 + n;
            if (!d.online) sim.description = QStringLiteral("Offline");
            d.sim = sim;
            d.uuid = QStringLiteral("TG-%1").arg(d.imei.right(4));
        }
        // Only the second listed device carries keys.
        if (n == 1) d.keys = {QStringLiteral("0000A1B2C3D4E5F6"), QStringLiteral("00000000DEADBEEF")};
        account << d;
        ++n;
    }
    for (const QString& imei : spareImeis()) {
        // Of the spares, the IMEI ending in 5 is a TR20 and the other a TR10.
        const bool tr20 = imei.endsWith(u'5');
        Device d = makeDevice(imei, tr20 ? QStringLiteral("TR20") : QStringLiteral("TR10"),
                              tr20 ? QStringLiteral("2.0.0") : QStringLiteral("1.2.3"),
                              tr20 ? QStringLiteral("1.0") : QStringLiteral("0.9.1"));
        d.status = QStringLiteral("online");
        spares.emplace(imei, d);
    }
    // Direct, so the route is replaced inside the emission, before control returns to the server.
    QObject::connect(
        &server, &FakeHttpServer::requestReceived, &server, [this](const RecordedRequest& r) { handle(r); },
        Qt::DirectConnection);
}

DemoDeviceServer::Device DemoDeviceServer::makeDevice(const QString& imei, const QString& hw, const QString& sw,
                                                      const QString& mcu) const {
    Device d;
    d.imei = imei, d.hw = hw, d.sw = sw, d.mcu = mcu;
    // Every device gets this IMSI first; only account devices with a SIM replace it in the
    // constructor.
    d.imsi = QStringLiteral("25501%1").arg(imei.right(10));
    d.settings = schemeSettings(hw, sw);
    for (auto& [id, value] : d.settings)
        if (const QString known = knownSetting(id, imei); !known.isEmpty()) value = known;
    // sensors and values are parallel: the value at index i belongs to the sensor at index i, and
    // the sensor POST handler keeps that alignment.
    d.sensors = Json::array({sensorEntry(0, 1, "in1", 0, 1, 1, 3), sensorEntry(1, 5, "ain1", 2, 1, 2, 3),
                             sensorEntry(2, 7, "cnt1", 7, 1, 5, 3)});
    d.values = {QStringLiteral("1"), QStringLiteral("12650"), QStringLiteral("5321")};
    if (hw == u"TR20") {
        // The engine speed sits at bit 24, 16 bits long, in the frame DemoWorld's CAN scan
        // reports.
        d.sensors.push_back(sensorEntry(3, 3001, "rpm", 2, 1, 12, 3, DemoWorld::kEngineFrameId, 24, 16));
        d.values << QStringLiteral("9600");
    }
    // Running for a day and some hours.
    d.startedAtMs = QDateTime::currentMSecsSinceEpoch() - (93784 + qint64(qHash(imei) % 5000)) * 1000;
    return d;
}

QList<QPair<QString, QString>> DemoDeviceServer::schemeSettings(const QString& hw, const QString& sw) const {
    const Json doc = parsedOr(schemes, Json::object());
    const Json* chosen = nullptr;
    const Json* sameHardware = nullptr;
    // Walks every user's list of schemes; the first entry with the same hardware and software
    // wins, else the first with the same hardware.
    if (const auto response = doc.find("response"); response != doc.end() && response->is_object()) {
        for (const auto& [user, list] : response->items()) {
            if (!list.is_array()) continue;
            for (const Json& entry : list) {
                if (!entry.is_object() || textOf(entry, "hw_version") != hw) continue;
                if (!sameHardware) sameHardware = &entry;
                if (textOf(entry, "sw_version") == sw && !chosen) chosen = &entry;
            }
        }
    }
    if (!chosen) chosen = sameHardware;
    QList<QPair<QString, QString>> out;
    if (chosen) {
        const Json settings = chosen->value("template", Json::object())
                                  .value("response", Json::object())
                                  .value("settings", Json::object());
        for (const auto& [key, setting] : settings.items()) {
            const QString id = textOf(setting, "id");
            if (!id.isEmpty()) out << qMakePair(id, valueFor(setting));
        }
    }
    // No matching template, or one with no ids, falls back to the well-known ids with empty
    // values, which makeDevice then fills.
    if (out.isEmpty())
        for (const QString& id : fallbackSettingIds()) out << qMakePair(id, QString());
    return out;
}

const DemoDeviceServer::Device* DemoDeviceServer::device(const QString& imei) const {
    // Both lookups return the first account device with the IMEI and search only the account, not
    // the spares.
    for (const Device& d : account)
        if (d.imei == imei) return &d;
    return nullptr;
}

DemoDeviceServer::Device* DemoDeviceServer::find(const QString& imei) {
    for (Device& d : account)
        if (d.imei == imei) return &d;
    return nullptr;
}

DemoDeviceServer::Device* DemoDeviceServer::findByIccid(const QString& iccid) {
    for (Device& d : account)
        if (d.sim && d.imsi.left(d.imsi.size() - 1) == iccid) return &d;
    return nullptr;
}

QStringList DemoDeviceServer::accountImeis() const {
    QStringList out;
    for (const Device& d : account) out << d.imei;
    return out;
}

QString DemoDeviceServer::setting(const QString& imei, const QString& id) const {
    // Empty both for an unknown device and for an id the device lacks.
    if (const Device* d = device(imei))
        for (const auto& [i, v] : d->settings)
            if (i == id) return v;
    return {};
}

void DemoDeviceServer::notice(const QString& text) const {
    if (noticeCallback) noticeCallback(QStringLiteral("[device server] ") + text);
}

void DemoDeviceServer::reply(const RecordedRequest& request, const QByteArray& body, int status) {
    // Stores the JSON body as the canned reply for this request's method, path and port.
    server.setRoute(request.method, request.path, CannedReply::json(body, status), request.port);
}

qint64 DemoDeviceServer::lastContactMs(const Device& d, qint64 nowMs) const {
    // An offline device reports the timestamp read from DemoWorld's list.
    if (!d.online) return d.silentSinceMs;
    // The period is setting 0001 in seconds, at least 10; a non-numeric value reads as 0 and
    // becomes 10.
    const qint64 period = std::max<qint64>(setting(d.imei, QStringLiteral("0001")).toLongLong(), 10) * 1000;
    const qint64 phase = qint64(qHash(d.imei) % quint64(period));
    // The latest period boundary shifted by the device's phase, e.g. period 60000 ms, now 1000000,
    // phase 5000: 1005000 % 60000 = 45000, so 955000, less than one period ago.
    return nowMs - (nowMs + phase) % period;
}

QByteArray DemoDeviceServer::listBody() const {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Json list = Json::array();
    for (const Device& d : account)
        list.push_back(
            deviceListEntry(d.imei, d.hw, d.sw, d.mcu, d.description, d.folder, d.online, lastContactMs(d, now)));
    return dumped(list);
}

// The status in the codes a tracker reports, as the simulated trackers' status lines give them: SIM
// present (1), registered at home (GSM 1), data on (GPRS 1, 17 on the 4G hardware), clock
// synchronised (1), server connected (5), fix on the external antenna (3); an offline device has
// none of these.
QByteArray DemoDeviceServer::statusBody(const Device& d) const {
    // Defaults, replaced by non-empty settings 0002 and 0003.
    QString host = QStringLiteral("gps.example.net"), port = QStringLiteral("21000");
    for (const auto& [id, value] : d.settings) {
        if (id == u"0002" && !value.isEmpty()) host = value;
        if (id == u"0003" && !value.isEmpty()) port = value;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 seconds = (now - d.startedAtMs) / 1000;
    Json body{{"imei", json::toStd(d.imei)},
              {"imsi", json::toStd(d.imsi)},
              {"hwVer", json::toStd(d.hw + u'-' + d.sw)},
              {"mcuVer", json::toStd(d.mcu)},
              {"sim", "1"},
              {"rssi", d.online ? "-67" : "-101"},
              {"opName", d.sim ? json::toStd(d.sim->simOperator) : "Kyivstar"},
              {"gsm", d.online ? "1" : "0"},
              {"gprs", d.online ? (d.hw == u"TR20" ? "17" : "1") : "0"},
              {"gprsIp", json::toStd(QStringLiteral("10.0.%1.%2").arg(d.imei.mid(12, 1), d.imei.right(2)))},
              {"ntp", "1"},
              {"connect", d.online ? "5" : "0"},
              {"server", json::toStd(host + u':' + port)},
              {"date", json::toStd(QDateTime::fromMSecsSinceEpoch(lastContactMs(d, now))
                                       .toUTC()
                                       .toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")))},
              {"gpsSync", d.online ? "3" : "0"},
              {"gpsPos", "50.4501, 30.5234"},
              {"hdop", "0.9"},
              {"satt", d.online ? "9" : "0"},
              {"worktime", d.online ? json::toStd(QString::number(seconds)) : "offline"},
              {"upload", 2097152 + d.reboots * 4096},
              {"download", 1048576 + d.reboots * 2048}};
    return dumped(Json{{"status", d.online ? "OK" : "OFFLINE"}, {"body", body}});
}

// Only the BLE scan and the scan of CAN bus 1 return a frame; the CAN log and other buses return
// none.
QStringList DemoDeviceServer::rawScan(const QString& path, const QString& canNum) const {
    // The frames the simulated trackers see on their buses (DemoWorld's bus scan replies).
    if (path == u"/api/scanble")
        return {QStringLiteral("SCAN:%1:72:02010609FF5900086628").arg(QLatin1String(DemoWorld::kBeaconMac))};
    if (path == u"/api/scan" && canNum == u"1")
        return {QStringLiteral("SCAN:%1::F07D7D8025FFFFFF").arg(QLatin1String(DemoWorld::kEngineFrameId))};
    return {};
}

void DemoDeviceServer::handle(const RecordedRequest& r) {
    // Requests that match no branch below leave the routes unchanged.
    const QString imei = r.queryValue(QStringLiteral("imei"));
    const QString token = r.queryValue(QStringLiteral("token"));
    const QString path = r.path;
    const QByteArray notFound = R"({"status":"NOT FOUND"})";

    // The tachograph test port is checked before the main-port filter, since it answers on a port
    // of its own.
    if (r.port == FakeDeviceServer::kTachoTestPort && path == u"/tacho/testauth") {
        const Device* d = device(imei);
        if (!d) return reply(r, notFound, 404);
        Json body{{"CAN Activity", d->online ? "Yes" : "No"},
                  {"TachoID", json::toStd(QStringLiteral("UA%1").arg(d->imei.right(8)))},
                  {"Auth Status", d->uuid.isEmpty() ? "No tachograph group" : (d->online ? "OK" : "Device offline")}};
        notice(QStringLiteral("tachograph test of %1").arg(imei));
        return reply(r, dumped(Json{{"status", "OK"}, {"body", body}}));
    }
    if (r.port != kMain) return;
    // Left alone so that the route DemoWorld set for the firmware version table keeps answering.
    if (path == u"/version") return;  // DemoWorld's firmware version table answers
    // Any non-empty token passes here; only the device list checks which token it is.
    if (token.isEmpty()) return reply(r, "Error", 401);

    if (path == u"/api/imeis") {
        // Another account (one registered in the demo) holds no devices.
        return reply(r, token == QLatin1String(DemoWorld::kToken) ? listBody() : QByteArray("[]"));
    }
    if (path == u"/api/device") {
        if (r.method == "POST") {
            // Adding a device already in the account answers OK with the list, as a fresh add
            // does.
            if (find(imei)) return reply(r, dumped(Json{{"status", "OK"}, {"body", parsedOr(listBody(), {})}}));
            // The foreign IMEI is refused as if it belonged to another account.
            if (imei == QLatin1String(kForeignImei)) return reply(r, "Error", 401);
            const auto spare = spares.find(imei);
            if (spare == spares.end()) return reply(r, notFound, 404);
            // The spare moves into the account, so a second add of it takes the branch above.
            Device d = spare->second;
            spares.erase(spare);
            d.folder = QStringLiteral("New folder");
            account << d;
            notice(QStringLiteral("%1 added to the account").arg(imei));
            return reply(r, dumped(Json{{"status", "OK"}, {"body", parsedOr(listBody(), {})}}));
        }
        if (r.method == "DELETE") {
            for (qsizetype i = 0; i < account.size(); ++i) {
                if (account[i].imei != imei) continue;
                // A removed device goes back to the spares and can be added again.
                spares.insert_or_assign(imei, account.takeAt(i));
                notice(QStringLiteral("%1 removed from the account").arg(imei));
                return reply(r, R"({"status":"OK"})");
            }
            return reply(r, notFound, 404);
        }
    }
    if (path == u"/api/folder" && r.method == "POST") {
        const Json body = parsedOr(r.body, Json::object());
        // The IMEI comes from the JSON body here, not from the query.
        Device* d = find(textOf(body, "imei"));
        if (!d) return reply(r, notFound, 404);
        d->folder = textOf(body, "folder");
        d->description = textOf(body, "description");
        notice(QStringLiteral("%1 now in the folder \"%2\", described \"%3\"").arg(d->imei, d->folder, d->description));
        return reply(r, R"({"status":"OK"})");
    }
    if (path.startsWith(u"/emnify/")) {
        // The emnify routes find the device by ICCID; findByIccid returns only devices holding a
        // Sim, so d->sim is set below.
        Device* d = findByIccid(r.queryValue(QStringLiteral("iccid")));
        if (!d) return reply(r, "Error", 404);
        Sim& sim = *d->sim;
        if (path == u"/emnify/simdata") {
            Json doc{
                {"id", json::toStd(d->imsi.left(d->imsi.size() - 1))},
                {"status", json::toStd(sim.status)},
                {"connectivity",
                 {{"description", json::toStd(sim.status == u"Disabled" ? QStringLiteral("Blocked") : sim.description)},
                  {"operator", json::toStd(sim.simOperator)}}},
                {"current_month",
                 {{"volume", sim.volume},
                  {"volume_tx", sim.volumeTx},
                  {"volume_rx", sim.volumeRx},
                  {"sms", sim.sms},
                  {"sms_tx", sim.smsTx},
                  {"sms_rx", sim.smsRx}}}};
            return reply(r, dumped(doc));
        }
        if (path == u"/emnify/connectivity" && r.method == "PUT") {
            ++sim.resets;
            notice(QStringLiteral("the SIM card of %1 was reset").arg(d->imei));
            return reply(r, R"({"status":"OK"})");
        }
        if (path == u"/emnify/status" && r.method == "PUT") {
            const QString state = r.queryValue(QStringLiteral("status"));
            // Any status but Enabled or Disabled is refused with 400.
            if (state != u"Enabled" && state != u"Disabled") return reply(r, "Error", 400);
            sim.status = state;
            notice(QStringLiteral("the SIM card of %1 is now %2").arg(d->imei, state));
            return reply(r, R"({"status":"OK"})");
        }
        return reply(r, "Error", 404);
    }

    Device* d = find(imei);
    if (path == u"/tacho/tachogroup") {
        // Unlike the routes below, an unknown device gets a null group here rather than 404.
        if (!d) return reply(r, R"({"uuid":null})");
        if (r.method == "POST") {
            d->uuid = r.queryValue(QStringLiteral("uuid"));
            notice(QStringLiteral("the tachograph group of %1 is now \"%2\"").arg(d->imei, d->uuid));
        }
        Json doc{{"imei", json::toStd(d->imei)}};
        // An empty uuid, including one set by a POST without the parameter, is sent as JSON null.
        doc["uuid"] = d->uuid.isEmpty() ? Json() : Json(json::toStd(d->uuid));
        return reply(r, dumped(doc));
    }
    if (!d) return reply(r, notFound, 404);
    // Offline devices still answer with their data, only under the status "OFFLINE".
    const char* word = d->online ? "OK" : "OFFLINE";

    if (path == u"/api/status") return reply(r, statusBody(*d));
    if (path == u"/api/settings") {
        if (r.method == "POST") {
            // A non-array body is refused with 400; entries without an id are skipped, known ids
            // are overwritten and new ones appended in order.
            const Json sent = parsedOr(r.body, Json());
            if (!sent.is_array()) return reply(r, "Error", 400);
            int taken = 0;
            for (const Json& entry : sent) {
                const QString id = textOf(entry, "id");
                if (id.isEmpty()) continue;
                const QString value = textOf(entry, "value");
                auto it =
                    std::find_if(d->settings.begin(), d->settings.end(), [&](const auto& p) { return p.first == id; });
                if (it == d->settings.end())
                    d->settings << qMakePair(id, value);
                else
                    it->second = value;
                ++taken;
            }
            // Only the exact value "true" restarts the device, resetting uptime and adding one
            // reboot.
            const bool reboot = r.queryValue(QStringLiteral("reboot")) == u"true";
            if (reboot) {
                d->startedAtMs = QDateTime::currentMSecsSinceEpoch();
                ++d->reboots;
            }
            notice(QStringLiteral("%1 took %2 settings%3").arg(d->imei).arg(taken).arg(reboot ? " and restarts" : ""));
        }
        Json body = Json::array();
        for (const auto& [id, value] : d->settings)
            body.push_back(Json{{"id", json::toStd(id)}, {"value", json::toStd(value)}});
        // POST and GET both answer with the full settings list.
        return reply(r, dumped(Json{{"status", word}, {"body", body}}));
    }
    if (path == u"/api/sensors") {
        if (r.method == "POST") {
            const Json sent = parsedOr(r.body, Json());
            if (!sent.is_array()) return reply(r, "Error", 400);
            // A sensor kept keeps its value; a new one reads 0 until the device reports it.
            QHash<QString, QString> byName;
            for (qsizetype i = 0; i < qsizetype(d->sensors.size()); ++i)
                byName.insert(textOf(d->sensors[size_t(i)], "ipsName"), d->values.value(i, QStringLiteral("0")));
            d->sensors = Json::array();
            d->values.clear();
            for (const Json& entry : sent) {
                if (!entry.is_object()) continue;
                d->sensors.push_back(entry);
                // Non-object entries are dropped from both lists, keeping sensors and values
                // aligned.
                d->values << byName.value(textOf(entry, "ipsName"), QStringLiteral("0"));
            }
            notice(QStringLiteral("%1 took a table of %2 sensors").arg(d->imei).arg(d->sensors.size()));
        }
        return reply(r, dumped(Json{{"status", word}, {"body", d->sensors}}));
    }
    if (path == u"/api/values") {
        Json body = Json::array();
        for (qsizetype i = 0; i < qsizetype(d->sensors.size()); ++i) {
            QString value = d->values.value(i, QStringLiteral("0"));
            // The supply voltage moves a little from read to read, as a running vehicle's does.
            if (textOf(d->sensors[size_t(i)], "ipsName") == u"ain1" && d->online)
                value = QString::number(value.toInt() + int(QDateTime::currentSecsSinceEpoch() % 7) - 3);
            body.push_back(Json{{"sensorId", json::toStd(textOf(d->sensors[size_t(i)], "sensorId"))},
                                {"value", json::toStd(value)}});
        }
        return reply(r, dumped(Json{{"status", word}, {"body", body}}));
    }
    if (path == u"/api/keys") {
        Json body = Json::array();
        for (const QString& key : d->keys) body.push_back(json::toStd(key));
        // Keys are answered with "OK" even for an offline device.
        return reply(r, dumped(Json{{"status", "OK"}, {"body", body}}));
    }
    if (path == u"/api/kill") {
        // Counts as a reboot: uptime restarts and the traffic counters grow.
        d->startedAtMs = QDateTime::currentMSecsSinceEpoch();
        ++d->reboots;
        notice(QStringLiteral("%1 restarts").arg(d->imei));
        return reply(r, dumped(Json{{"status", word}}));
    }
    if (path == u"/api/fotacpu") {
        // Offline devices cannot update.
        if (!d->online) return reply(r, R"({"status":"NOT CONNECTED"})");
        // The newest versions, from the firmware version table DemoWorld serves.
        const std::optional<CannedReply> table = server.route("GET", QStringLiteral("/version"), kMain);
        const Json versions = table ? parsedOr(table->body, Json::object()) : Json::object();
        // Only the first table entry for the device's hardware ("hv") counts: equal versions end
        // the search and give "UP TO DATE", different ones are installed and count as an update
        // and a restart.
        for (const Json& entry : json::array(versions, "body")) {
            if (textOf(entry, "hv") != d->hw) continue;
            const QString sw = textOf(entry, "sw"), mcu = textOf(entry, "mcu");
            if (sw == d->sw && mcu == d->mcu) break;
            notice(QStringLiteral("%1 updates from %2 / %3 to %4 / %5").arg(d->imei, d->sw, d->mcu, sw, mcu));
            d->sw = sw;
            d->mcu = mcu;
            d->startedAtMs = QDateTime::currentMSecsSinceEpoch();
            ++d->updates;
            return reply(r, R"({"status":"OK"})");
        }
        return reply(r, R"({"status":"UP TO DATE"})");
    }
    if (path == u"/api/scan" || path == u"/api/scanble" || path == u"/api/canlog") {
        Json body = Json::array();
        // An offline device answers with an empty body.
        if (d->online)
            for (const QString& line : rawScan(path, r.queryValue(QStringLiteral("canNum"))))
                body.push_back(json::toStd(line));
        return reply(r, dumped(Json{{"status", word}, {"body", body}}));
    }
}

// ---- account server -----------------------------------------------------------------------------

DemoAccountServer::DemoAccountServer(FakeAccountServer& server, const QString& demoUser, const QString& demoPassword,
                                     const QString& demoToken, NoticeCallback notice)
    : server(server), noticeCallback(std::move(notice)), demoToken(demoToken) {
    // Accounts are keyed by lower-cased name; the demo account carries the demo email and the demo
    // token.
    accounts.emplace(demoUser.toLower(), Account{demoPassword, QString::fromLatin1(kDemoEmail), demoToken});
    QObject::connect(
        &server, &FakeHttpServer::requestReceived, &server, [this](const RecordedRequest& r) { handle(r); },
        Qt::DirectConnection);
}

const DemoAccountServer::Account* DemoAccountServer::account(const QString& user) const {
    // Lookup is case-insensitive, since keys and query are both lower-cased.
    const auto it = accounts.find(user.toLower());
    return it == accounts.end() ? nullptr : &it->second;
}

// Empty when no PIN is pending for the email.
QString DemoAccountServer::pendingPin(const QString& email) const { return pins.value(email.toLower()); }

QString DemoAccountServer::userOfEmail(const QString& email) const {
    // The first account whose email matches ignoring case; empty when none.
    for (const auto& [user, a] : accounts)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0) return user;
    return {};
}

void DemoAccountServer::answer(const QByteArray& body) {
    // Every answer goes to the one POST /api.php route, whatever the action.
    server.setRoute("POST", QStringLiteral("/api.php"), CannedReply::json(body));
}

void DemoAccountServer::handle(const RecordedRequest& r) {
    // Every other method or path is left unanswered.
    if (r.method != "POST" || r.path != u"/api.php") return;
    const QHash<QString, QString> f = formFields(r.body);
    const QString action = f.value(QStringLiteral("action"));
    const QString user = f.value(QStringLiteral("user")).trimmed();
    const QString password = f.value(QStringLiteral("pwd"));
    const QString email = f.value(QStringLiteral("email")).trimmed();
    const auto say = [this](const QString& text) {
        if (noticeCallback) noticeCallback(QStringLiteral("[account server] ") + text);
    };
    // A request without a secret is refused before its action is looked at.
    if (f.value(QStringLiteral("secret")).isEmpty()) return answer(R"({"RESULT":"PARAMS ERROR"})");

    if (action == u"user_auth") {
        if (user.isEmpty() || password.isEmpty()) return answer(R"({"RESULT":"DENY"})");
        const Account* known = account(user);
        // A name the server holds needs its password; any other name is admitted to the demo fleet.
        if (known && known->password != password) return answer(R"({"RESULT":"DENY"})");
        // Unknown names get the demo token, so they see the demo fleet.
        const QString token = known ? known->token : demoToken;
        return answer(dumped(
            Json{{"RESULT", "ALLOW"}, {"morvel_access", "ALLOW"}, {"TOKEN", json::toStd(token)}, {"jwt", "demo-jwt"}}));
    }
    if (action == u"user_register") {
        // The email only needs an "@"; a name or email already held gives USER EXIST.
        if (user.isEmpty() || password.isEmpty() || !email.contains(u'@'))
            return answer(R"({"RESULT":"PARAMS ERROR"})");
        if (account(user) || !userOfEmail(email).isEmpty()) return answer(R"({"RESULT":"USER EXIST"})");
        // The token is the hash of the lower-cased name in hex, so re-registering the same name
        // after a reset gives the same token.
        const QString token = QStringLiteral("token-%1").arg(QString::number(qHash(user.toLower()), 16));
        accounts.emplace(user.toLower(), Account{password, email, token});
        say(QStringLiteral("registered the account %1 (%2)").arg(user, email));
        return answer(dumped(Json{{"RESULT", "OK"}, {"TOKEN", json::toStd(token)}}));
    }
    if (action == u"user_recovery_new") {
        if (userOfEmail(email).isEmpty()) return answer(R"({"RESULT":"EMAIL NOT FOUND"})");
        // Six digits: bounded excludes the upper end, giving 100000 to 999999; a new request
        // replaces a pending PIN.
        const QString pin = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        pins.insert(email.toLower(), pin);
        say(QStringLiteral("the recovery PIN for %1 is %2").arg(email, pin));
        return answer(R"({"RESULT":"OK"})");
    }
    if (action == u"user_recovery_check_new") {
        const QString pin = f.value(QStringLiteral("pin")).trimmed();
        const QString name = userOfEmail(email);
        // A wrong or missing PIN, an unknown email or an empty new password all give WRONG PIN and
        // leave the PIN pending.
        if (name.isEmpty() || pin.isEmpty() || pins.value(email.toLower()) != pin || password.isEmpty())
            return answer(R"({"RESULT":"WRONG PIN"})");
        pins.remove(email.toLower());
        // name comes from userOfEmail, so this updates an existing account and adds none.
        accounts[name].password = password;
        // The old password no longer signs in: the terminal that showed the PIN says the new one.
        say(QStringLiteral("the password of %1 was reset: sign in as %1 / %2").arg(name, password));
        return answer(R"({"RESULT":"OK"})");
    }
    answer(R"({"RESULT":"UNKNOWN ACTION"})");
}

}  // namespace morvel::testbed
