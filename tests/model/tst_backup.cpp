// Backups: the document writer (member order, groups, selection), masking, saving and reading
// files of both layouts, damaged and foreign files, and the restore rules (device ids and scheme
// only, tokens never from a backup, all-or-nothing, merge and replace).

#include "FullDisk.h"
#include "HostileFiles.h"
#include "model/Backup.h"
#include "model/Sensors.h"
#include "model/SettingModel.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <QDir>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <memory>

using namespace morvel;

// Lets SensorRestoreStrategy travel in a QTest data column, which restoreMergeAndReplace_data
// needs for its strategy column.
Q_DECLARE_METATYPE(morvel::SensorRestoreStrategy)

namespace {

// Six bytes long; unmaskRefusesOtherBytes masks by hand with kTestKey[i % 6], so that loop relies
// on this length.
const QByteArray kTestKey = "k3Y!#9";

// MORVEL_TEST_DATA is a string literal, so the fixture folder is joined at compile time and the
// file name is appended at run time.
QString fixture(const QString& name) { return QStringLiteral(MORVEL_TEST_DATA "/backup/") + name; }

// Gives an empty array when the file cannot be opened, so a missing file compares as empty bytes
// instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// QVERIFY and QCOMPARE return only from this helper on failure; the failure is still recorded for
// the running test, which goes on to its next line.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Keys come back in the order items() yields them, and the tests compare ordered lists. The
// expected {"meta","settings","sensors"} is not alphabetical, so these checks test member order as
// written.
QStringList keysOf(const Json& obj) {
    QStringList keys;
    for (const auto& [k, v] : obj.items()) keys << QString::fromStdString(k);
    return keys;
}

// Every field has a fixed value except globalId, ipsName and sensorId. lowerLimit "-3,5" uses a
// comma, and the written entries carry it as -4 (documentLayout and legacyWriterReadsBack both
// expect -4). value "12" shows up in the new layout but not in legacy text.
TrackerSensorsPtr sensor(const QString& globalId, const QString& ipsName, const QString& sensorId = "0") {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = globalId;
    s->sensorId = sensorId;
    s->viewFunction = "1";
    s->extNum = "2";
    s->transformFunction = "0";
    s->sensorFunction = "3";
    s->modeFunction = "3";
    s->ipsName = ipsName;
    s->lowerLimit = "-3,5";
    s->upperLimit = "100";
    s->pgn = "FEEF";
    s->startPos = "0";
    s->lenth = "8";
    s->holdTime = "0";
    s->averaging = "1";
    s->value = "12";
    return s;
}

// The default goes in as Json, so callers can pass a string, a number or null; documentLayout
// checks how each of these turns into the written "value" text. The group decides which "g_<n>"
// list the entry lands in.
std::shared_ptr<SettingModel> setting(const QString& id, std::int64_t group, Json defValue, const QString& regex = {}) {
    auto m = std::make_shared<SettingModel>();
    m->id = id;
    m->type = "text";
    m->key = "key_" + id;
    m->defValue = std::move(defValue);
    m->valRegex = regex;
    m->group = group;
    m->i18n = Json::parse(R"({"en":{"name":"Name )" + id.toStdString() + R"("}})");
    return m;
}

// Only globalID decides which device sensors match this entry. The other fields are copied into
// the written sensor, for example value 2.25 becomes "serverValue" and sensorNameUA becomes
// "sensorsNameUA".
Sensors catalogueEntry(std::int64_t globalId) {
    Sensors c;
    c.globalID = globalId;
    c.ipsName = "cat";
    c.sensorNameUA = "Паливо";
    c.sensorNameEN = "Fuel";
    c.unit = "л";
    c.offset = -1.5;
    c.resolution = 0.5;
    c.dataRangeDown = 0;
    c.dataRangeUp = 125;
    c.fullPgn = "FEEF";
    c.value = 2.25;
    c.hexValue = "0x1F";
    c.valeNames.insert({"0", "off"});
    c.availableModeFunction = {1, 3};
    return c;
}

// The version "kite_hv1 / 2.1.0" is split at " / " into meta "hw" and "sw". The settings cover the
// three ids schemeHost checks, plus 0008 and 0009, which the restore tests expect to keep the
// device's own values.
std::shared_ptr<TrackerData> device() {
    TrackerStatuses st;
    st.hwVer = "kite_hv1 / 2.1.0 / beta";
    auto d = TrackerData::create({.imei = "860000000000001",
                                  .version = "kite_hv1 / 2.1.0",
                                  .statuses = st,
                                  .sensors = {},
                                  .source = "COM",
                                  .description = "",
                                  .folder = "USB",
                                  .status = "online",
                                  .timestamp = "",
                                  .uuid = ""});
    d->settings["0004"] = "device.example.org";
    d->settings["0008"] = "device-token";
    d->settings["0009"] = "device-owner";
    d->settings["0015"] = "30";
    d->settings["0020"] = "10";
    return d;
}

// The device's own scheme: 0004 any host name, 0015 and 0020 digits only. A backup's own pattern
// is never asked.
FunctionBackupHost schemeHost(bool obfuscate = false) {
    return FunctionBackupHost(
        [](const TrackerData&, const QString& id, const QString& value) {
            // The 0004 pattern accepts only lower-case ASCII letters and dots. So
            // "gps.example.org" passes, while a Cyrillic host name would fail if it were restored.
            if (id == "0004") return QRegularExpression(R"(^[a-z.]+$)").match(value).hasMatch();
            if (id == "0015" || id == "0020") return QRegularExpression(R"(^[0-9]+$)").match(value).hasMatch();
            return false;
        },
        obfuscate, ExportObfuscation(kTestKey));
}

// QCoro::waitFor runs an event loop until the coroutine finishes, so each test can read the result
// synchronously.
ParsedBackupResult parseFile(const QString& path, const BackupHost& host) {
    return QCoro::waitFor(BackupRestoreService::parseBackupFile(path, host));
}

// The default token "account-token" matters only for a device without 0008.
// tokenOfADeviceWithoutOne shows it is written there just in that case.
RestoreResult restore(const BackupHost& host, TrackerData& d, const ParsedBackupResult& parsed,
                      SensorRestoreStrategy strategy = SensorRestoreStrategy::replace,
                      const QString& token = "account-token") {
    return QCoro::waitFor(BackupRestoreService::applyRestore(host, d, parsed, strategy, token));
}

}  // namespace

// Every slot builds its own device, scheme and temporary folder, and the class has no members, so
// the slots share no state and can run in any order.
class TestBackup : public QObject {
    Q_OBJECT

private slots:
    // --- writer -----------------------------------------------------------------------------

    void documentLayout() {
        auto d = device();
        // Both sensors are selected, but the catalogue passed below holds only 1001, so "rpm"
        // (1002) is expected to be dropped.
        d->sensors = {sensor("1001", "fuel"), sensor("1002", "rpm")};
        FinalSettings scheme;
        scheme.version = "1.4.2";
        // Groups 10, 1, 2, 1, 10 give g_1 = [0008, 0031], g_2 = [0030], g_10 = [0004, 0015].
        // Sorted as text, "g_10" would come before "g_2"; the expected order is numeric.
        scheme.settings = {setting("0004", 10, "x"), setting("0008", 1, ""), setting("0030", 2, nullptr),
                           setting("0031", 1, 42), setting("0015", 10, 30)};
        // Fixed milliseconds: meta.time.unix must equal this number exactly. The human form is
        // compared against now.toString, so the check does not depend on the machine's time zone.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1709647629123);
        const Json doc =
            toJsonNew(*d, true, true, scheme, {catalogueEntry(1001)}, {{"fuel", true}, {"rpm", true}}, now);

        QCOMPARE(keysOf(doc), QStringList({"meta", "settings", "sensors"}));
        const Json& meta = doc["meta"];
        QCOMPARE(keysOf(meta), QStringList({"sw", "hw", "schema", "table_uuid", "imei", "time"}));
        // "sw" is the text after " / " in the device version and "hw" the text before it. The beta
        // suffix in statuses.hwVer is not expected anywhere.
        QCOMPARE(meta["sw"], "2.1.0");
        QCOMPARE(meta["hw"], "kite_hv1");
        QCOMPARE(meta["schema"], "1.4.2");
        // Expected as "desktop" even though the device was created with an empty uuid.
        QCOMPARE(meta["table_uuid"], "desktop");
        QCOMPARE(meta["imei"], "860000000000001");
        QCOMPARE(meta["time"]["unix"], 1709647629123);
        QCOMPARE(QString::fromStdString(meta["time"]["human"]), now.toString("yyyy-MM-dd_HH-mm-ss"));

        // Numeric group order, scheme order inside a group.
        const Json& settings = doc["settings"];
        QCOMPARE(keysOf(settings), QStringList({"g_1", "g_2", "g_10"}));
        // Within g_1, 0008 comes before 0031 because the scheme lists 0008 first.
        QCOMPARE(settings["g_1"][0]["id"], "0008");
        QCOMPARE(settings["g_1"][1]["id"], "0031");
        QCOMPARE(settings["g_10"][0]["id"], "0004");
        QCOMPARE(settings["g_10"][1]["id"], "0015");
        // Fixes the member order of each setting entry, id first and i18n last.
        QCOMPARE(keysOf(settings["g_10"][0]), QStringList({"id", "type", "key", "value", "def_value", "secure", "eye",
                                                           "val_regex", "unit", "need_save", "need_reboot", "i18n"}));
        // The device's value; the default as text when the device lacks the id; the token never.
        QCOMPARE(settings["g_10"][0]["value"], "device.example.org");
        // The device holds "30" and the default is the number 30; the device's text is written.
        QCOMPARE(settings["g_10"][1]["value"], "30");
        // 0030 is absent from the device and its default is null, so the written value is the text
        // "null". Likewise 0031's default 42 becomes "42".
        QCOMPARE(settings["g_2"][0]["value"], "null");
        QCOMPARE(settings["g_1"][1]["value"], "42");
        // 0008 is written as empty text although the device holds "device-token". The dump check
        // below makes sure the token appears nowhere in the document.
        QCOMPARE(settings["g_1"][0]["value"], "");
        QVERIFY(json::dump(doc).indexOf("device-token") < 0);

        // The sensor without a catalogue entry is left out.
        const Json& sensors = doc["sensors"];
        QCOMPARE(sensors.size(), 1u);
        // The device's own fields come first, then the derived and catalogue fields, ending with
        // ipsNameIsUnique.
        QCOMPARE(keysOf(sensors[0]), QStringList({"globalId",
                                                  "sensorId",
                                                  "viewFunction",
                                                  "extNum",
                                                  "transformFunction",
                                                  "sensorFunction",
                                                  "modeFunction",
                                                  "ipsName",
                                                  "lowerLimit",
                                                  "upperLimit",
                                                  "pgn",
                                                  "startPos",
                                                  "lenth",
                                                  "holdTime",
                                                  "averaging",
                                                  "value",
                                                  "sensorIdPlusOne",
                                                  "globalID",
                                                  "sensorsNameUA",
                                                  "sensorsNameEN",
                                                  "unit",
                                                  "offset",
                                                  "resolution",
                                                  "dataRangeDown",
                                                  "dataRangeUp",
                                                  "fullPgn",
                                                  "serverValue",
                                                  "hexValue",
                                                  "valeNames",
                                                  "availableModeFunction",
                                                  "ipsNameIsUnique"}));
        const Json& e = sensors[0];
        // The record's globalId text "1001" is written as a number, and globalID comes from the
        // catalogue entry.
        QCOMPARE(e["globalId"], 1001);
        QCOMPARE(e["globalID"], 1001);
        // The record's "-3,5" is written as the number -4.
        QCOMPARE(e["lowerLimit"], -4);
        QCOMPARE(e["value"], "12");
        // sensorId "0" plus one gives 1.
        QCOMPARE(e["sensorIdPlusOne"], 1);
        QCOMPARE(e["sensorsNameUA"], "Паливо");
        QCOMPARE(e["serverValue"], 2.25);
        QCOMPARE(e["valeNames"], Json::parse(R"({"0":"off"})"));
        QCOMPARE(e["availableModeFunction"], Json::parse("[1,3]"));
        // Only one entry is written, so its name is unique.
        QCOMPARE(e["ipsNameIsUnique"], true);
    }

    void leftOutPartsAreEmptyLists() {
        auto d = device();
        d->sensors = {sensor("1001", "fuel")};
        FinalSettings scheme;
        scheme.settings = {setting("0004", 1, "")};
        // With a part switched off, that part becomes an empty JSON array, not a missing member or
        // null. Settings also turn into an array when switched off, though they are an object of
        // groups when present.
        const Json onlySettings = toJsonNew(*d, true, false, scheme, {catalogueEntry(1001)}, {{"fuel", true}});
        QCOMPARE(onlySettings["sensors"], Json::array());
        const Json onlySensors = toJsonNew(*d, false, true, scheme, {catalogueEntry(1001)}, {{"fuel", true}});
        QCOMPARE(onlySensors["settings"], Json::array());
        QCOMPARE(onlySensors["sensors"].size(), 1u);
    }

    void sensorSelection_data() {
        QTest::addColumn<QStringList>("globalIds");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<QList<bool>>("expectedUnique");
        // "b" is not in the selection, so it is dropped and both written names stay unique.
        QTest::newRow("unselected and missing names are left out")
            << QStringList{"1001", "1001", "1001"} << QStringList{"a", "b", "c"} << QStringList{"a", "c"}
            << QStringList{"a", "c"} << QList<bool>{true, true};
        // Two entries both named "a" are both marked not unique; "b" stays unique.
        QTest::newRow("same name twice: both not unique")
            << QStringList{"1001", "1001", "1001"} << QStringList{"a", "a", "b"} << QStringList{"a", "b"}
            << QStringList{"a", "a", "b"} << QList<bool>{false, false, true};
        // Uniqueness compares names with case, so "a" and "A" count as different.
        QTest::newRow("names differing in case are unique")
            << QStringList{"1001", "1001"} << QStringList{"a", "A"} << QStringList{"a", "A"} << QStringList{"a", "A"}
            << QList<bool>{true, true};
        // "9999" has no catalogue entry and "10x" is not an integer, so both are dropped even
        // though selected.
        QTest::newRow("unknown catalogue id and non-integer id are left out")
            << QStringList{"1001", "9999", "10x"} << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"}
            << QStringList{"a"} << QList<bool>{true};
    }
    void sensorSelection() {
        QFETCH(QStringList, globalIds);
        QFETCH(QStringList, names);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, expectedNames);
        QFETCH(QList<bool>, expectedUnique);
        auto d = device();
        // sensorId is set to the index, so the records differ only by globalId and name.
        for (int i = 0; i < names.size(); ++i) d->sensors << sensor(globalIds[i], names[i], QString::number(i));
        QHash<QString, bool> selection;
        for (const QString& n : selected) selection[n] = true;
        // A selected name that no sensor has adds nothing to the output.
        selection["never"] = true;
        const Json out = sensorsToJsonNew(*d, {catalogueEntry(1001)}, selection);
        QCOMPARE(int(out.size()), expectedNames.size());
        for (int i = 0; i < expectedNames.size(); ++i) {
            QCOMPARE(QString::fromStdString(out[i]["ipsName"]), expectedNames[i]);
            QCOMPARE(out[i]["ipsNameIsUnique"].get<bool>(), expectedUnique[i]);
        }
    }

    // --- masking ----------------------------------------------------------------------------

    void maskRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii") << QStringLiteral(R"({"a":"b"})");
        QTest::newRow("non-ascii") << QStringLiteral(R"({"name":"Датчик палива ї € 𝄞"})");
        // "ab" is two bytes, so its Base64 is four characters ending in one "=", and masking has
        // to carry that padding through.
        QTest::newRow("one byte short of a block") << QStringLiteral("ab");
    }
    void maskRoundTrip() {
        QFETCH(QString, text);
        const ExportObfuscation mask(kTestKey);
        // The mask works on the Base64 text byte by byte, so the masked length equals the plain
        // Base64 length.
        const QByteArray masked = mask.encode(text);
        QCOMPARE(mask.decode(masked), std::optional<QString>(text));
        // Empty text has empty Base64, and masking it gives the same empty bytes, so the
        // difference checks are skipped.
        if (!text.isEmpty()) {
            QVERIFY(masked != text.toUtf8().toBase64());
            QCOMPARE(masked.size(), text.toUtf8().toBase64().size());
        }
    }

    void maskIsBase64XorKey() {
        // "Hi" -> Base64 "SGk=" -> each character xor the key byte at its position.
        const ExportObfuscation mask(QByteArray("\x01\x02\x03\x04\x05\x06"));
        QByteArray expected;
        // "SGk=" is four characters, so only the first four key bytes are used; the key's last two
        // bytes are never reached.
        expected.append(char('S' ^ 1)).append(char('G' ^ 2)).append(char('k' ^ 3)).append(char('=' ^ 4));
        QCOMPARE(mask.encode("Hi"), expected);
    }

    void unmaskRefusesOtherBytes() {
        const ExportObfuscation mask(kTestKey);
        const QByteArray masked = mask.encode(QStringLiteral(R"({"meta":{"hw":"kite_hv1"}})"));
        // Decoding with a different key may fail or may produce some text; either result passes as
        // long as it is not the original.
        const auto other = ExportObfuscation("zzzzzz").decode(masked);
        QVERIFY(!other || *other != QStringLiteral(R"({"meta":{"hw":"kite_hv1"}})"));
        QVERIFY(!mask.decode(readAll(fixture("corrupt.bin"))));
        // Valid Base64 of bytes that are not UTF-8.
        QByteArray notUtf8 = QByteArray("\xff\xfe\xfd").toBase64();
        // This masks the bytes by hand the same way the mask does, so the Base64 step succeeds and
        // only the UTF-8 check can refuse the result.
        for (qsizetype i = 0; i < notUtf8.size(); ++i) notUtf8[i] = char(notUtf8[i] ^ kTestKey[i % 6]);
        QVERIFY(!mask.decode(notUtf8));
    }

    // --- saving and reading -----------------------------------------------------------------

    void saveAndReadBack_data() {
        QTest::addColumn<bool>("obfuscate");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("masked") << true << "backup.bin";
        // Covers a masked file whose name and extension are upper case.
        QTest::newRow("masked, capital extension") << true << "BACKUP.BIN";
        QTest::newRow("plain") << false << "backup.json";
    }
    void saveAndReadBack() {
        QFETCH(bool, obfuscate);
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        // The older content is longer than the new backup. In the plain row the file must equal
        // the dump exactly, which shows no tail of the old bytes is left behind.
        writeAll(path, "an older file that is replaced as a whole, with more bytes than the new one ......"
                       "..................................................................................."
                       "...................................................................................");
        auto d = device();
        // A Cyrillic sensor name and host name carry non-ASCII text through the save and the read.
        // In the masked rows the name's UTF-8 bytes must not appear in the file.
        d->sensors = {sensor("1001", "Палив1")};
        FinalSettings scheme;
        scheme.settings = {setting("0004", 1, ""), setting("0015", 2, 30)};
        // schemeHost's 0004 pattern would refuse this value. The round trip below still has to
        // return it unchanged.
        d->settings["0004"] = "сервер.укр";
        const Json doc = toJsonNew(*d, true, true, scheme, {catalogueEntry(1001)}, {{"Палив1", true}});
        const auto host = schemeHost(obfuscate);

        QVERIFY(QCoro::waitFor(BackupRestoreService::saveBackup(host, doc, path)).success);
        const QByteArray bytes = readAll(path);
        QCOMPARE(bytes.contains("Палив1"), !obfuscate);
        // A plain backup is exactly json::dump of the document, with nothing added.
        if (!obfuscate) QCOMPARE(bytes, json::dump(doc));

        const ParsedBackupResult parsed = parseFile(path, host);
        QVERIFY2(!parsed.error, qPrintable(parsed.error.value_or("")));
        QCOMPARE(*parsed.data, doc);
        QCOMPARE(parsed.hw, std::optional<QString>("kite_hv1"));
        // Two scheme settings (0004, 0015) and one selected sensor with a catalogue entry.
        QCOMPARE(parsed.settingsCount, 2);
        QCOMPARE(parsed.sensorsCount, 1);
        QVERIFY(parsed.isNewFormat);
    }

    void saveOnFullDiskKeepsTheOldBackup() {
        // A full disk: the backup is not saved, and the good file it would replace stays whole.
        QTemporaryDir dir;
        const QString path = dir.filePath("backup.json");
        const QByteArray old = R"({"meta":{"hw":"kite_hv1"},"settings":[],"sensors":[]})";
        writeAll(path, old);
        const auto host = schemeHost();
        BackupResult result;
        {
            // Kept in its own block so the full-disk condition ends before the old file is read
            // back for comparison.
            testbed::FullDisk full;
            QVERIFY(full.isFull());
            // Even this tiny document must fail to save while the disk is full.
            result = QCoro::waitFor(BackupRestoreService::saveBackup(host, Json::parse(R"({"meta":{}})"), path));
        }
        QVERIFY(!result.success);
        QCOMPARE(readAll(path), old);
    }

    void saveFailsOnUnwritablePath() {
        QTemporaryDir dir;
        const auto host = schemeHost();
        // The parent folder does not exist, so the save has to fail without creating the file.
        const QString path = dir.filePath("missing-folder/backup.json");
        QVERIFY(!QCoro::waitFor(BackupRestoreService::saveBackup(host, Json::object(), path)).success);
        QVERIFY(!QFile::exists(path));
    }

    void parseFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("hw");  // "-" for none
        QTest::addColumn<int>("settingsCount");
        QTest::addColumn<int>("sensorsCount");
        QTest::addColumn<bool>("isNewFormat");
        QTest::newRow("new layout: hw before the first /, 0008 and 0009 not counted")
            << "new_layout.json" << true << "kite_hv1" << 4 << 2 << true;
        // Legacy files have no meta, yet "hw" is still expected as "kite_hv1".
        QTest::newRow("legacy layout: no meta") << "legacy.json" << true << "kite_hv1" << 3 << 3 << false;
        // Reading accepts other hardware; matching against the device is left to isVersionMatch.
        QTest::newRow("foreign hardware") << "foreign_hw.json" << true << "anvil_hv2" << 1 << 0 << true;
        // Each failing row expects no hw, zero counts and isNewFormat true.
        QTest::newRow("truncated") << "truncated.json" << false << "-" << 0 << 0 << true;
        QTest::newRow("not an object") << "not_object.json" << false << "-" << 0 << 0 << true;
        QTest::newRow("masked file that is not masked") << "corrupt.bin" << false << "-" << 0 << 0 << true;
        QTest::newRow("missing file") << "no_such_file.json" << false << "-" << 0 << 0 << true;
    }
    void parseFiles() {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        QFETCH(QString, hw);
        QFETCH(int, settingsCount);
        QFETCH(int, sensorsCount);
        QFETCH(bool, isNewFormat);
        const ParsedBackupResult r = parseFile(fixture(file), schemeHost());
        // A readable file gives data and no error, and a failed read gives the reverse; the rows
        // never expect both.
        QCOMPARE(!r.error, ok);
        QCOMPARE(r.data.has_value(), ok);
        QCOMPARE(r.hw, hw == "-" ? std::nullopt : std::optional<QString>(hw));
        QCOMPARE(r.settingsCount, settingsCount);
        QCOMPARE(r.sensorsCount, sensorsCount);
        QCOMPARE(r.isNewFormat, isNewFormat);
    }

    // What a user may pick in place of a backup: each is refused as unreadable, promptly, with no
    // thread left waiting on it; the application's shared pool still runs work afterwards.
    void hostilePathsAreRefusedPromptly_data() {
        QTest::addColumn<QString>("kind");
        // One row for each kind the testbed offers, named after the kind.
        for (const QString& kind : testbed::hostileFileKinds()) QTest::newRow(qPrintable(kind)) << kind;
    }
    void hostilePathsAreRefusedPromptly() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        QVERIFY(testbed::makeHostileFile(path, kind));
        QElapsedTimer clock;
        clock.start();
        // Eight in a row: none of them may hold a thread of the shared pool.
        for (int i = 0; i < 8; ++i) {
            const ParsedBackupResult r = parseFile(path, schemeHost());
            QVERIFY(r.error);
            QVERIFY(!r.data);
        }
        // On average each of the eight reads must finish within one kReadTimeout.
        QVERIFY2(clock.elapsed() < 8 * BackupRestoreService::kReadTimeout.count(),
                 qPrintable(QString::number(clock.elapsed())));
        // A trivial job on the global pool has to complete, so the reads above cannot have left
        // its threads waiting.
        QFuture<int> still = QtConcurrent::run([] { return 7; });
        still.waitForFinished();
        QCOMPARE(still.result(), 7);
    }

    void deeplyNestedFileIsRefused() {
        // About 180 KB nested 100000 levels deep, in a member that the reader walks.
        const int depth = 100000;
        // Each level opens with `{"a":` and closes with "}", with the number 1 at the centre.
        const QByteArray nested = QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray("}").repeated(depth);
        const QByteArray text = R"({"meta":{"hw":"kite_hv1/1.0"},"settings":)" + nested + "}";
        // false is passed with plain JSON text here, as in the other direct calls in this file.
        const ParsedBackupResult r = BackupRestoreService::parseBackupBytes(text, false, ExportObfuscation(kTestKey));
        QVERIFY(r.error);
        QVERIFY(!r.data);
    }

    void maskedWithoutMetaIsNewLayoutWithoutHw() {
        QTemporaryDir dir;
        const auto host = schemeHost(true);
        const QString path = dir.filePath("nometa.bin");
        // Masks the fixture's text with the host's own key and writes it under a .bin name.
        writeAll(path,
                 host.exportObfuscation().encode(QString::fromUtf8(readAll(fixture("no_meta_masked_source.json")))));
        const ParsedBackupResult r = parseFile(path, host);
        QVERIFY(!r.error);
        // Without meta, this masked file is still expected to count as the new layout, with no hw
        // and one setting.
        QVERIFY(r.isNewFormat);
        QCOMPARE(r.hw, std::nullopt);
        QCOMPARE(r.settingsCount, 1);

        // The same file read by a build with another key.
        const ParsedBackupResult other = parseFile(path, FunctionBackupHost({}, true, ExportObfuscation("other!")));
        QVERIFY(other.error);
        QVERIFY(!other.data);
    }

    void legacyCounts_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("settingsCount");
        QTest::addColumn<int>("sensorsCount");
        QTest::newRow("empty sensors text")
            << QByteArray(R"({"version":"x","settings":{"0008":"t","0009":""},"sensors":""})") << 0 << 0;
        QTest::newRow("no sensors, no settings") << QByteArray(R"({"version":"x"})") << 0 << 0;
        // Settings given as an array count as zero, and reading still succeeds.
        QTest::newRow("settings not an object") << QByteArray(R"({"version":"x","settings":[1,2]})") << 0 << 0;
    }
    void legacyCounts() {
        QFETCH(QByteArray, document);
        QFETCH(int, settingsCount);
        QFETCH(int, sensorsCount);
        const auto r = BackupRestoreService::parseBackupBytes(document, false, ExportObfuscation(kTestKey));
        QVERIFY(!r.error);
        QVERIFY(!r.isNewFormat);
        QCOMPARE(r.settingsCount, settingsCount);
        QCOMPARE(r.sensorsCount, sensorsCount);
    }

    void versionMatch_data() {
        QTest::addColumn<QString>("deviceVersion");
        QTest::addColumn<QString>("hw");  // "-" for none
        QTest::addColumn<bool>("match");
        // hw must equal the device version's part before " / " exactly, with case. So "KITE_HV1",
        // the longer "kite_hv12", and a match inside the firmware part all fail, as do a missing
        // and an empty code.
        QTest::newRow("same hardware") << "kite_hv1 / 2.1.0"
                                       << "kite_hv1" << true;
        QTest::newRow("device version without /") << "kite_hv1"
                                                  << "kite_hv1" << true;
        QTest::newRow("other letter case") << "kite_hv1 / 2.1.0"
                                           << "KITE_HV1" << false;
        QTest::newRow("foreign hardware") << "kite_hv1 / 2.1.0"
                                          << "anvil_hv2" << false;
        QTest::newRow("no hardware code") << "kite_hv1 / 2.1.0"
                                          << "-" << false;
        QTest::newRow("empty hardware code") << "kite_hv1 / 2.1.0"
                                             << "" << false;
        QTest::newRow("part of another code") << "kite_hv12 / 2.1.0"
                                              << "kite_hv1" << false;
        QTest::newRow("code that appears in the firmware part") << "anvil_hv2 / kite_hv1"
                                                                << "kite_hv1" << false;
    }
    void versionMatch() {
        QFETCH(QString, deviceVersion);
        QFETCH(QString, hw);
        QFETCH(bool, match);
        QCOMPARE(
            BackupRestoreService::isVersionMatch(deviceVersion, hw == "-" ? std::nullopt : std::optional<QString>(hw)),
            match);
    }

    void fileName() {
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
        // The name is export_<imei>_<date>_<time>, ending in .bin when masked and .json otherwise.
        QCOMPARE(BackupFileName::make("860000000000001", true, t), "export_860000000000001_2024-03-05_14-07-09.bin");
        QCOMPARE(BackupFileName::make("860000000000001", false, t), "export_860000000000001_2024-03-05_14-07-09.json");
        // The six characters of "../../" each become "_", and so does the "/" before "x", giving
        // "______etc_x" after "export_".
        QCOMPARE(BackupFileName::make("../../etc/x", false, t), "export_______etc_x_2024-03-05_14-07-09.json");
    }

    // A file name takes at most 255 bytes: an IMEI too long for that is cut, the rest of the name
    // stays whole. "export_" and "_<time>.json" take 32 bytes, with ".bin" 31.
    void fileNameFitsOneNameOfTheFileSystem_data() {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<bool>("obfuscate");
        QTest::addColumn<QString>("kept");  // the IMEI part of the name
        QTest::newRow("a usual IMEI") << "860000000000001" << false << "860000000000001";
        // 255 minus the 32 bytes around the IMEI leaves 223 for .json; with .bin's 31 bytes, 224
        // remain.
        QTest::newRow("filling 255 bytes, .json") << QString(223, '8') << false << QString(223, '8');
        QTest::newRow("one byte too long, .json") << QString(223, '8') + '9' << false << QString(223, '8');
        QTest::newRow("filling 255 bytes, .bin") << QString(224, '8') << true << QString(224, '8');
        QTest::newRow("one byte too long, .bin") << QString(224, '8') + '9' << true << QString(224, '8');
        QTest::newRow("5000 digits, .json") << QString(5000, '7') << false << QString(223, '7');
        QTest::newRow("5000 digits, .bin") << QString(5000, '7') << true << QString(224, '7');
        // Each becomes "_" first; a character outside the BMP is two.
        QTest::newRow("5000 letters that are not plain") << QString(5000, QChar(0x00E9)) << false << QString(223, '_');
        // Each emoji is two UTF-16 units, so 2500 become 5000 "_" before the cut to 224.
        QTest::newRow("2500 emoji") << QString::fromUtf8("\xF0\x9F\x9B\xB0").repeated(2500) << true
                                    << QString(224, '_');
        // All 3000 characters of "../" repeated turn into "_", so the cut keeps 223 of them and
        // "etc/x" is lost.
        QTest::newRow("a long path") << QString("../").repeated(1000) + "etc/x" << false << QString(223, '_');
    }
    void fileNameFitsOneNameOfTheFileSystem() {
        QFETCH(QString, imei);
        QFETCH(bool, obfuscate);
        QFETCH(QString, kept);
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
        const QString name = BackupFileName::make(imei, obfuscate, t);
        QCOMPARE(name, "export_" + kept + "_2024-03-05_14-07-09" + (obfuscate ? ".bin" : ".json"));
        // Checks the length both in the local file name encoding and in UTF-8.
        QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(QString::number(name.size())));
        QVERIFY(name.toUtf8().size() <= 255);
    }

    // --- restore ----------------------------------------------------------------------------

    void restoreNewLayout() {
        auto d = device();
        // Under replace, this device record has to be gone after the restore.
        const TrackerSensorsPtr kept = sensor("1", "old");
        d->sensors = {kept};
        const auto host = schemeHost();
        const ParsedBackupResult parsed = parseFile(fixture("new_layout.json"), host);
        const RestoreResult r = restore(host, *d, parsed, SensorRestoreStrategy::replace);
        QVERIFY2(r.success, qPrintable(r.error.value_or("")));
        QCOMPARE(r.settingsCount, 3);
        QCOMPARE(r.sensorsCount, 2);
        QCOMPARE(r.error, std::nullopt);

        SettingsMap expected;
        expected["0004"] = "gps.example.org";  // valid for the device's scheme
        expected["0015"] = "30";               // "abc" fails the device's scheme (the backup's ".*" is not asked)
        expected["0020"] = "15";
        expected["0008"] = "device-token";  // never from the backup
        expected["0009"] = "device-owner";
        QCOMPARE(d->settings, expected);  // 00FF, which the device lacks, is not added

        // Replace leaves just the backup's two sensors. sensorId follows the list position, and
        // the restored value "12" is kept.
        QCOMPARE(d->sensors.size(), 2);
        QCOMPARE(d->sensors[0]->ipsName, "Палив1");
        QCOMPARE(d->sensors[0]->value, "12");
        QCOMPARE(d->sensors[1]->sensorId, "1");
        QCOMPARE(d->sensors[1]->pgn, "F004");
    }

    void tokenOfADeviceWithoutOne_data() {
        QTest::addColumn<QString>("accountToken");
        QTest::addColumn<QString>("expected");  // "-" for no 0008
        // Only a device without 0008 takes the account token. A device that has one keeps it, as
        // restoreNewLayout shows.
        QTest::newRow("account token") << "account-token"
                                       << "account-token";
        // "OFFLINE", empty text and text with a line break are not written, so 0008 stays absent.
        QTest::newRow("offline") << "OFFLINE"
                                 << "-";
        QTest::newRow("empty token") << ""
                                     << "-";
        QTest::newRow("token with a line break") << "abc\r\nSETT:0012:0"
                                                 << "-";
    }
    void tokenOfADeviceWithoutOne() {
        QFETCH(QString, accountToken);
        QFETCH(QString, expected);
        auto d = device();
        d->settings.erase("0008");
        d->settings.erase("0009");
        const auto host = schemeHost();
        const RestoreResult r = restore(host, *d, parseFile(fixture("new_layout.json"), host),
                                        SensorRestoreStrategy::replace, accountToken);
        QVERIFY(r.success);
        if (expected == "-")
            QVERIFY(!d->settings.contains("0008"));
        else
            QCOMPARE(d->settings.at("0008"), expected);
        // 0009 is not added from the backup either.
        QVERIFY(!d->settings.contains("0009"));
    }

    void restoreMergeAndReplace_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SensorRestoreStrategy>("strategy");
        QTest::addColumn<QStringList>("expectedNames");
        // Merge appends the backup's sensors after the device's a, b, c; replace keeps only the
        // backup's.
        QTest::newRow("new layout, merge")
            << "new_layout.json" << SensorRestoreStrategy::merge << QStringList{"a", "b", "c", "Палив1", "rpm"};
        QTest::newRow("new layout, replace")
            << "new_layout.json" << SensorRestoreStrategy::replace << QStringList{"Палив1", "rpm"};
        // The legacy fixture parses as three sensors, but one has 14 fields instead of the 15 that
        // legacy text carries, so two are restored.
        QTest::newRow("legacy, merge (14-field entry skipped)")
            << "legacy.json" << SensorRestoreStrategy::merge << QStringList{"a", "b", "c", "fuel", "rpm"};
        QTest::newRow("legacy, replace") << "legacy.json" << SensorRestoreStrategy::replace
                                         << QStringList{"fuel", "rpm"};
    }
    void restoreMergeAndReplace() {
        QFETCH(QString, file);
        QFETCH(SensorRestoreStrategy, strategy);
        QFETCH(QStringList, expectedNames);
        auto d = device();
        d->sensors = {sensor("1", "a", "7"), sensor("2", "b", "8"), sensor("3", "c", "9")};
        // Copies the pointers so merge can be checked to keep the same record objects.
        const SensorList before = d->sensors;
        const auto host = schemeHost();
        const RestoreResult r = restore(host, *d, parseFile(fixture(file), host), strategy);
        QVERIFY2(r.success, qPrintable(r.error.value_or("")));
        QCOMPARE(r.sensorsCount, 2);
        QCOMPARE(d->sensors.size(), expectedNames.size());
        for (int i = 0; i < expectedNames.size(); ++i) {
            QCOMPARE(d->sensors[i]->ipsName, expectedNames[i]);
            // The device's records started with sensorIds 7, 8, 9. After either strategy the ids
            // equal the positions 0 to n-1.
            QCOMPARE(d->sensors[i]->sensorId, QString::number(i));
        }
        // Merging keeps the device's own records, which other code refers to.
        if (strategy == SensorRestoreStrategy::merge)
            for (int i = 0; i < before.size(); ++i) QCOMPARE(d->sensors[i].get(), before[i].get());
        // Legacy text has no value field (see legacyWriterReadsBack), so the last restored
        // sensor's value is "0".
        if (file == "legacy.json") QCOMPARE(d->sensors.last()->value, "0");
    }

    void restoreLegacySettings() {
        auto d = device();
        const auto host = schemeHost();
        const RestoreResult r = restore(host, *d, parseFile(fixture("legacy.json"), host));
        QVERIFY(r.success);
        // The expected map has no 0020, so after this legacy restore the device's 0020 "10" is
        // gone while 0008 and 0009 keep the device's values.
        QCOMPARE(r.settingsCount, 2);
        SettingsMap expected;
        expected["0004"] = "old.example.org";
        expected["0015"] = "60";
        expected["0008"] = "device-token";
        expected["0009"] = "device-owner";
        QCOMPARE(d->settings, expected);
    }

    void partsLeftOutStayAsTheyAre() {
        auto d = device();
        d->sensors = {sensor("1", "a")};
        const SettingsMap settingsBefore = d->settings;
        const auto host = schemeHost();
        FinalSettings scheme;
        scheme.settings = {setting("0004", 1, "")};

        // Settings left out: settings unchanged.
        const Json noSettings = toJsonNew(*d, false, true, scheme, {catalogueEntry(1)}, {{"a", true}});
        auto parsed = BackupRestoreService::parseBackupBytes(json::dump(noSettings), false, host.exportObfuscation());
        RestoreResult r = restore(host, *d, parsed);
        QVERIFY(r.success);
        QCOMPARE(r.settingsCount, 0);
        QCOMPARE(d->settings, settingsBefore);

        // Sensors left out: the table is not emptied, whichever strategy.
        d->settings["0004"] = "before.example.org";
        const Json noSensors = toJsonNew(*d, true, false, scheme, {}, {});
        d->settings["0004"] = "now.example.org";
        parsed = BackupRestoreService::parseBackupBytes(json::dump(noSensors), false, host.exportObfuscation());
        r = restore(host, *d, parsed, SensorRestoreStrategy::replace);
        QVERIFY(r.success);
        QCOMPARE(r.sensorsCount, 0);
        QCOMPARE(d->sensors.size(), 1);
        QCOMPARE(d->settings.at("0004"), "before.example.org");
    }

    void failedRestoreChangesNothing_data() {
        QTest::addColumn<QString>("file");
        // Each fixture parses without error but holds one bad value; some follow good settings or
        // a good sensor.
        QTest::newRow("setting value with CR LF") << "line_break_value.json";
        QTest::newRow("sensor field with LF after a good sensor") << "line_break_sensor.json";
        QTest::newRow("legacy sensor field with LF") << "legacy_line_break.json";
        QTest::newRow("sensor field with a \";\" after a good sensor") << "separator_sensor.json";
        QTest::newRow("legacy sensor field with a \":\"") << "legacy_separator.json";
        QTest::newRow("sensors not a list, after good settings") << "sensors_not_list.json";
    }
    void failedRestoreChangesNothing() {
        QFETCH(QString, file);
        auto d = device();
        d->sensors = {sensor("1", "a", "5")};
        const SettingsMap settingsBefore = d->settings;
        // Copied by value so the fields can be compared even if the record object is reused.
        const TrackerSensors sensorBefore = *d->sensors[0];
        const auto host = schemeHost();
        const ParsedBackupResult parsed = parseFile(fixture(file), host);
        QVERIFY(!parsed.error);
        // Both strategies are tried on the same device, and after each the settings and the sensor
        // must equal their earlier state.
        for (const auto strategy : {SensorRestoreStrategy::replace, SensorRestoreStrategy::merge}) {
            const RestoreResult r = restore(host, *d, parsed, strategy);
            QVERIFY(!r.success);
            QVERIFY(r.error && !r.error->isEmpty());
            QCOMPARE(r.settingsCount, 0);
            QCOMPARE(r.sensorsCount, 0);
            QCOMPARE(d->settings, settingsBefore);
            QCOMPARE(d->sensors.size(), 1);
            QCOMPARE(*d->sensors[0], sensorBefore);
        }
    }

    void invalidParsedData() {
        auto d = device();
        const SettingsMap before = d->settings;
        const auto host = schemeHost();
        const RestoreResult fromError = restore(host, *d, parseFile(fixture("truncated.json"), host));
        QVERIFY(!fromError.success);
        // A failed parse reaches restore as this fixed message.
        QCOMPARE(fromError.error, std::optional<QString>("Invalid parsed data"));
        // Data is present but the error is set as well; the error still decides, and the device's
        // settings stay as they were.
        ParsedBackupResult withError;
        withError.data = Json::parse(R"({"meta":{},"settings":{"g_1":[{"id":"0004","value":"x"}]}})");
        withError.error = "read failed";
        QCOMPARE(restore(host, *d, withError).error, std::optional<QString>("Invalid parsed data"));
        QCOMPARE(d->settings, before);
    }

    void legacyWriterReadsBack() {
        auto d = device();
        // The space and the brackets in these names are expected to be gone in the legacy text
        // ("fuel", "rpm").
        d->sensors = {sensor("1001", "fu el"), sensor("1002", "[rpm]")};
        const Json doc = toJsonLegacy(*d);
        QCOMPARE(keysOf(doc), QStringList({"version", "settings", "sensors"}));
        // Legacy settings are a flat object keyed by id, holding 0004, 0015 and 0020 but not 0008
        // or 0009.
        QCOMPARE(keysOf(doc["settings"]), QStringList({"0004", "0015", "0020"}));
        // Sensors are joined by "," and fields by ";", with 15 fields each. lowerLimit is -4 and
        // the value "12" is left out.
        QCOMPARE(doc["sensors"], "1001;0;1;2;0;3;3;fuel;-4;100;FEEF;0;8;0;1,1002;0;1;2;0;3;3;rpm;-4;100;FEEF;0;8;0;1");
        const SensorList back = legacySensorsFromText(QString::fromStdString(doc["sensors"]));
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[1]->ipsName, "rpm");
        // Reading the text back gives value "0", since the text has no value field.
        QCOMPARE(back[1]->value, "0");
    }
};

// Creates a QCoreApplication and runs each private slot, with each _data slot supplying the rows
// of the slot of the same name.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
