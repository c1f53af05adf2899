#include "DemoWorld.h"

#include "Json.h"

namespace morvel::testbed {

namespace {

struct SimulatedTracker {
    QString port;
    QString imei;
    QString hw;
    QString sw;
    bool locked;
};

const QList<SimulatedTracker> kTrackers{
    {QStringLiteral("COM3"), QStringLiteral("860000000000001"), QStringLiteral("TR10"), QStringLiteral("1.2.3"), false},
    {QStringLiteral("COM4"), QStringLiteral("860000000000002"), QStringLiteral("TR20"), QStringLiteral("2.0.1"), false},
    {QStringLiteral("COM5"), QStringLiteral("860000000000003"), QStringLiteral("TR10"), QStringLiteral("1.2.3"), true},
};

QString statusLine(const SimulatedTracker& t) {
    return QStringLiteral("INFO:STAT:%1:255010000000001:%2:%3:0.9.1:0:READY:REG:23:Operator:OK:10.0.0.2:OK:OK:"
                          "gps.example.net:21000:2024-05-01 12.00.00:FIX:50.4501:30.5234:0.9:9:01d02h03m:2097152:"
                          "1048576")
        .arg(t.imei, t.hw, t.sw);
}

// The demo account's devices: two folders, one of them also on a COM port.
QByteArray accountList() {
    return QStringLiteral(R"([
  {"imei":"860000000000001","hw":"TR10","sw":"1.2.3","mcu":"0.9.1","description":"Van 12","folder":"Kyiv fleet",
   "status":"online","timestamp":"2026-12-15 09:12"},
  {"imei":"350000000000101","hw":"TR10","sw":"1.2.3","mcu":"0.9.1","description":"Вантажівка 7","folder":"Kyiv fleet",
   "status":"online","timestamp":"2026-12-15 09:10"},
  {"imei":"350000000000102","hw":"TR20","sw":"2.0.1","mcu":"1.1","description":"Tractor","folder":"Lviv depot",
   "status":"offline","timestamp":"2026-12-14 18:40"},
  {"imei":"350000000000103","hw":"TR20","sw":"2.0.0","mcu":"1.0","description":"Refrigerator trailer",
   "folder":"Lviv depot","status":"online","timestamp":"2026-12-15 08:55"}
])")
        .toUtf8();
}

// A small settings scheme: the period, the server and the port password.
Json scheme(const QString& hw) {
    Json settings = Json::object();
    settings["period"] = {{"id", "0001"},  {"use", true}, {"key", "period"},
                          {"type", "int"}, {"value", 60}, {"val_regex", "^[0-9]+$"},
                          {"group", 1},    {"order", 1},  {"need_reboot", false}};
    settings["server"] = {{"id", "0002"}, {"use", true},         {"key", "server"}, {"type", "string"},
                          {"value", ""},  {"val_regex", "^.+$"}, {"group", 1},      {"order", 2}};
    settings["port"] = {{"id", "0003"},  {"use", true}, {"key", "port"},
                        {"type", "int"}, {"value", 0},  {"val_regex", "^[0-9]{1,5}$"},
                        {"group", 1},    {"order", 3}};
    settings["port_password"] = {{"id", "0012"},     {"use", true},           {"key", "port_password"},
                                 {"type", "string"}, {"val_regex", "^.{4}$"}, {"group", 2},
                                 {"order", 1}};
    return Json{{"i18n",
                 {{"groups",
                   {{"en", {{"1", "Connection " + json::toStd(hw)}, {"2", "Security"}}},
                    {"uk", {{"1", "З'єднання " + json::toStd(hw)}, {"2", "Безпека"}}}}},
                  {"errors", {{"en", {{"wrong_value", "Wrong value"}}}, {"uk", {{"wrong_value", "Хибне значення"}}}}}}},
                {"settings", settings}};
}

// The hardware partition map: every hardware and firmware of the demo offers the standard
// sensors, the CAN bus and BLE.
QByteArray partitionMap() {
    Json standard = Json::array();
    for (int id = 1; id <= 24; ++id) standard.push_back(std::to_string(id));
    const Json partitions{{"standard", {{"sensors", standard}}},
                          {"can", {{"sensors", Json::array()}}},
                          {"ble", {{"sensors", Json::array()}}}};
    const Json everyVersion{{"cpuMap", {{"default", {{"mcuMap", {{"default", {{"partitionMap", partitions}}}}}}}}}};
    return json::dump(Json{{"hwMap", {{"TR10", everyVersion}, {"TR20", everyVersion}}}});
}

// The frames a bus scan finds, as the tracker reports them, and the sensors the decoder names in
// each. The beacon's payload holds 21.50 degrees (0x0866 from bit 56) and 40 % (0x28 from bit
// 72); the engine frame 1200 rpm (0x2580, little-endian from bit 24).
const QString kBeaconPayload = QStringLiteral("02010609FF5900086628");
const QString kEnginePayload = QStringLiteral("F07D7D8025FFFFFF");

QStringList bleScanReply() {
    return {QStringLiteral("SCAN:%1:72:%2").arg(QLatin1String(DemoWorld::kBeaconMac), kBeaconPayload),
            QStringLiteral("SENS:SCAN:FINISH")};
}

QStringList canScanReply() {
    return {QStringLiteral("SCAN:%1::%2").arg(QLatin1String(DemoWorld::kEngineFrameId), kEnginePayload),
            QStringLiteral("SENS:SCAN:FINISH")};
}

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

const DecodedSensor kDecodedSensors[]{
    {"bledecoder", DemoWorld::kBeaconMac, 9001, "bleTmp", "Temperature (BLE)", "Температура (BLE)", 26, 0, 1, 14, "°C",
     0, 0.01, 0, 56, 16, 21.5},
    {"bledecoder", DemoWorld::kBeaconMac, 9002, "bleHum", "Humidity (BLE)", "Вологість (BLE)", 0, 0, 0, 14, "%", 0, 1,
     0, 72, 8, 40},
    {"fmsdecoder", DemoWorld::kEngineFrameId, 3001, "rpm", "Engine speed", "Частота обертання двигуна", 2, 1, 1, 12,
     "rpm", 0, 0.125, 61444, 24, 16, 1200},
};

// The decoder's reply to the raw lines of one scan: the sensors of the frames it knows, in the
// order of the lines.
QByteArray decoded(const QString& decoder, const QByteArray& body) {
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
        if (fields.size() < 4 || fields[0] != QLatin1String("SCAN")) continue;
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

QByteArray allSchemes() {
    Json list = Json::array();
    for (const auto& [hw, sw] : {std::pair{"TR10", "1.2.3"}, std::pair{"TR20", "2.0.1"}, std::pair{"TR20", "2.0.0"}}) {
        list.push_back(Json{{"hw_version", hw},
                            {"sw_version", sw},
                            {"template", {{"error", "none"}, {"version", "1"}, {"response", scheme(hw)}}}});
    }
    return json::dump(Json{{"response", {{"demo", list}}}});
}

}  // namespace

QStringList DemoWorld::accountImeis() {
    return {QStringLiteral("860000000000001"), QStringLiteral("350000000000101"), QStringLiteral("350000000000102"),
            QStringLiteral("350000000000103")};
}

bool DemoWorld::start(const QHostAddress& deviceServerAddress, const QHostAddress& servicesAddress) {
    if (!device.start(deviceServerAddress)) {
        error = QStringLiteral("the fake device server cannot listen on %1").arg(deviceServerAddress.toString());
        return false;
    }
    if (!account.start(servicesAddress) || !scheme.start(servicesAddress)) {
        error = QStringLiteral("the fake account or scheme server cannot listen on %1").arg(servicesAddress.toString());
        return false;
    }
    const QByteArray token(kToken);
    account.setRoute(
        "POST", "/api.php",
        CannedReply::json(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":")" + token + R"(","jwt":"demo-jwt"})"));
    scheme.setRoute("POST", "/api_alien/new_era_settings/get_json_for_all.php", CannedReply::json(allSchemes()));

    const int main = FakeDeviceServer::kMainPort;
    device.setRoute("GET", "/api/imeis", CannedReply::json(accountList()), main);
    device.setRoute("GET", "/version",
                    CannedReply::json(R"({"status":"OK","body":[{"hv":"TR10","sw":"1.2.4","mcu":"0.9.2"},
                        {"hv":"TR20","sw":"2.0.1","mcu":"1.1"}]})"),
                    main);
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
    serverSide = std::make_unique<DemoServers>(
        device, account, schemes ? schemes->body : QByteArray(), QString::fromLatin1(kUser),
        QString::fromLatin1(kPassword), QString::fromLatin1(kToken), [this](const QString& text) {
            if (notices) notices(text);
        });

    for (const SimulatedTracker& t : kTrackers) {
        auto tracker = std::make_shared<FakeTracker>();
        if (!tracker->isOpen()) {
            error = QStringLiteral("a pseudo-terminal cannot be opened: ") + tracker->errorString();
            return false;
        }
        tracker->setStatusLine(statusLine(t));
        tracker->onLine(QStringLiteral("SENS:SCAN:5:20"), bleScanReply());
        tracker->onLine(QStringLiteral("SENS:SCAN:2:10"), canScanReply());
        if (t.locked) {
            tracker->setPassword(QString::fromLatin1(kLockedPassword));
            tracker->setLocked(true);
        }
        trackers << tracker;
        portNames << t.port;
    }
    return true;
}

void DemoWorld::answerDecoder(const RecordedRequest& request) {
    if (request.port != FakeDeviceServer::kDecoderPort || request.method != "POST" ||
        request.path != QLatin1String("/scan"))
        return;
    device.setRoute("POST", QStringLiteral("/scan"),
                    CannedReply::json(decoded(request.queryValue(QStringLiteral("decoder")), request.body)),
                    FakeDeviceServer::kDecoderPort);
}

FakeTracker* DemoWorld::tracker(const QString& port) const {
    const qsizetype i = portNames.indexOf(port);
    return i < 0 ? nullptr : trackers[i].get();
}

QList<QPair<QString, QString>> DemoWorld::ports() const {
    QList<QPair<QString, QString>> out;
    for (qsizetype i = 0; i < trackers.size(); ++i) out << qMakePair(portNames[i], trackers[i]->slavePath());
    return out;
}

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
        text += QStringLiteral("    %1  IMEI %2  %3 / %4%5\n")
                    .arg(portNames[i], kTrackers[i].imei, kTrackers[i].hw, kTrackers[i].sw,
                         kTrackers[i].locked
                             ? QStringLiteral("  locked, port password %1").arg(QString::fromLatin1(kLockedPassword))
                             : QString());
    }
    text += QStringLiteral("  A bus scan finds the BLE beacon %1 (temperature, humidity) and the CAN frame %2 "
                           "(engine speed).\n")
                .arg(QLatin1String(kBeaconMac), QLatin1String(kEngineFrameId));
    text += QStringLiteral("  Account devices: %1 in the folders \"Kyiv fleet\" and \"Lviv depot\".\n")
                .arg(accountImeis().size());
    text += QStringLiteral("  Side menu: add %1 or %2 by IMEI (known to the device server, in no account); %3 "
                           "belongs to another company.\n")
                .arg(DemoDeviceServer::spareImeis().value(0), DemoDeviceServer::spareImeis().value(1), QLatin1String(DemoDeviceServer::kForeignImei));
    text += QStringLiteral("  Registration admits a new name; password recovery for %1 prints its PIN here.\n")
                .arg(QLatin1String(DemoAccountServer::kDemoEmail));
    text += QStringLiteral("  Device server on %1, account server %2, scheme server %3.\n")
                .arg(device.host(), account.baseUrl().toString(), scheme.baseUrl().toString());
    return text;
}

}  // namespace morvel::testbed
