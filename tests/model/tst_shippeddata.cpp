// The data files that ship with the application: the five sensor catalogues and the operator list,
// read with the program's own readers, and the rules their entries must keep so that every screen
// that offers, builds or looks up a sensor from them works.

#include "model/DutSensorFactory.h"
#include "model/Operators.h"
#include "model/Sensors.h"
#include "model/TrackerData.h"
#include "model/ViewFunctions.h"

#include <QtTest>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <map>

using namespace morvel;

namespace {

const QString kSourceAssets = QStringLiteral(MORVEL_TEST_DATA "/../../assets");

// How the entries of one catalogue are read from the bus.
struct CatalogueKind {
    QString file;
    int payloadBits;  // the longest payload of the source (the raw editor's bound for BLE)
    bool ble;         // every entry is a BLE sensor (function 14)
    bool busFrames;   // entries read a frame whose id is in fullPgn
    bool j1939;       // the frame id is a J1939 identifier carrying the entry's "pgn"
};

const QList<CatalogueKind>& kinds() {
    static const QList<CatalogueKind> k = {
        {"sensorsUnit.json", 64, false, false, false}, {"fmsUnit.json", 64, false, true, true},
        {"TachoUnit.json", 64, false, true, true},     {"bleUnit.json", 256, true, false, false},
        {"canlogUnit.json", 128, false, true, false},
    };
    return k;
}

const CatalogueKind& kindOf(const QString& file) {
    for (const auto& k : kinds())
        if (k.file == file) return k;
    qFatal("unknown catalogue %s", qPrintable(file));
}

// Templates that the raw-data editor and the fuel-level constructor look up by id.
bool isTemplate(std::int64_t id) {
    return (id >= 2800 && id <= 2802) || (id >= 4997 && id <= 5000) || id == 8500 || id == 9999 || id == 10000;
}

QByteArray readAsset(const QString& root, const QString& name) {
    QFile f(root + "/json/" + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(f.fileName()));
    return f.readAll();
}

Json document(const QString& name) { return json::parse(readAsset(kSourceAssets, name)); }

// Each entry with its raw JSON object (for the keys the record does not keep).
struct Entry {
    Sensors s;
    Json raw;
};

QList<Entry> catalogue(const QString& name) {
    const Json doc = document(name);
    json::requireArray(doc);
    QList<Entry> list;
    for (const Json& obj : doc) list.append({Sensors::fromJson(obj), obj});
    return list;
}

bool signedView(ViewFunction v) {
    switch (v.value()) {
    case ViewFunction::s8:
    case ViewFunction::s16:
    case ViewFunction::s32:
    case ViewFunction::s64:
    case ViewFunction::s16_div100:
    case ViewFunction::s16_div1000:
    case ViewFunction::s32_div100:
    case ViewFunction::s32_div1000:
    case ViewFunction::sf16:
    case ViewFunction::sf16_div100:
    case ViewFunction::sf16_div1000:
        return true;
    default:
        return false;
    }
}

// The raw integers that `bits` bits hold, signed or not.
std::pair<double, double> rawRange(std::int64_t bits, bool isSigned) {
    const double span = std::ldexp(1.0, static_cast<int>(bits));
    return isSigned ? std::pair{-span / 2, span / 2 - 1} : std::pair{0.0, span - 1};
}

const QSet<std::int64_t> kLabelledModes = {0, 1, 2, 3, 4, 5, 7};

bool hasCyrillic(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

}  // namespace

class TestShippedData : public QObject {
    Q_OBJECT

private slots:
    void catalogues_data() {
        QTest::addColumn<QString>("file");
        for (const auto& k : kinds()) QTest::newRow(qPrintable(k.file)) << k.file;
    }

    // Every entry reads with the catalogue reader and keeps the rules of the screens that use it.
    void catalogues() {
        QFETCH(QString, file);
        const CatalogueKind& kind = kindOf(file);
        const QList<Entry> entries = catalogue(file);
        QVERIFY(entries.size() >= 5);

        static const QRegularExpression ipsPattern(QStringLiteral("^[A-Za-z0-9_]{1,7}$"));
        static const QRegularExpression frameId(QStringLiteral("^[0-9A-F]{8}$"));
        static const QRegularExpression russianOnly(QStringLiteral("[ЫыЭэЪъЁё]"));
        for (const auto& [s, raw] : entries) {
            const QByteArray what = s.toString().toUtf8();
            // Names: the IPS name the device accepts, both display names filled in their language.
            QVERIFY2(ipsPattern.match(s.ipsName).hasMatch(), what);
            QVERIFY2(!s.sensorNameEN.trimmed().isEmpty() && !hasCyrillic(s.sensorNameEN), what);
            QVERIFY2(hasCyrillic(s.sensorNameUA) && !russianOnly.match(s.sensorNameUA).hasMatch(), what);
            QVERIFY2(!s.unit.contains(u'\n'), what);

            // Bits: a transform that fits the length, a view the transform offers, inside the payload.
            QVERIFY2(s.lenth >= 1 && s.lenth <= 64, what);
            QVERIFY2(s.startPos >= 0 && s.startPos + s.lenth <= kind.payloadBits, what);
            const TransformFunction transform = TransformFunction::getEnum(s.transformFunction);
            QVERIFY2(TransformFunction::listbyLength(s.lenth).contains(transform.name()), what);
            const ViewFunction view = ViewFunction::getEnum(s.viewFunction);
            QVERIFY2(ViewFunction::getAvailableViewFunctions(transform).contains(view), what);

            // Scaling: the physical range lies within what the raw bits can hold.
            QVERIFY2(s.resolution > 0, what);
            QVERIFY2(s.dataRangeDown < s.dataRangeUp, what);
            const auto [rawLo, rawHi] = rawRange(s.lenth, signedView(view));
            const double eps = 1e-9 * std::max(1.0, std::abs(s.dataRangeUp));
            QVERIFY2(s.dataRangeDown >= rawLo * s.resolution + s.offset - eps, what);
            QVERIFY2(s.dataRangeUp <= rawHi * s.resolution + s.offset + eps, what);
            for (const auto& [value, label] : s.valeNames) {
                bool ok = false;
                const qlonglong v = value.toLongLong(&ok);
                QVERIFY2(ok && v >= rawLo && v <= rawHi && !label.isEmpty(), what);
            }

            // Modes: "Monitoring" (the mode of every new sensor) is offered; only labelled codes.
            QVERIFY2(s.availableModeFunction.contains(3), what);
            QSet<std::int64_t> modes;
            for (std::int64_t m : s.availableModeFunction) {
                QVERIFY2(kLabelledModes.contains(m) && !modes.contains(m), what);
                modes.insert(m);
            }

            // Values the sensor editor would refuse, and texts that would break the device's line.
            QVERIFY2(s.holdTime == 0 || s.holdTime >= 5, what);
            QVERIFY2(s.averaging >= 0, what);
            static const QRegularExpression lineBreakers(QStringLiteral("[:;\\r\\n]"));
            QVERIFY2(!lineBreakers.match(s.ipsName + s.fullPgn).hasMatch(), what);

            // Source: BLE only in the BLE catalogue; bus entries name their frame.
            QCOMPARE(s.sensorFunction == 14, kind.ble);
            if (kind.busFrames && !isTemplate(s.globalID)) {
                QVERIFY2(frameId.match(s.fullPgn).hasMatch(), what);
                if (kind.j1939) {
                    const std::int64_t pgn = json::integer(raw, "pgn");
                    QCOMPARE((s.fullPgn.toLongLong(nullptr, 16) >> 8) & 0x3FFFF, pgn);
                }
            }
        }
    }

    // One id and one IPS name per entry across all catalogues: the sensor list takes the first
    // entry of an id, the sensor editor the last, and the tachograph table keeps catalogue names.
    void idsAndNamesAreUniqueAcrossCatalogues() {
        std::map<std::int64_t, QString> ids;
        std::map<QString, QString> names;
        for (const auto& k : kinds()) {
            for (const auto& [s, raw] : catalogue(k.file)) {
                QVERIFY2(s.globalID > 0, qPrintable(s.toString()));
                const auto [idIt, newId] = ids.emplace(s.globalID, k.file);
                QVERIFY2(newId, qPrintable(s.toString() + " also in " + idIt->second));
                const auto [nameIt, newName] = names.emplace(s.ipsName.trimmed().toLower(), k.file);
                QVERIFY2(newName, qPrintable(s.toString() + " name also in " + nameIt->second));
            }
        }
    }

    void idRanges_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<qint64>>("templates");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        // Simple entries lie below 2800 (the simple table hides everything from 2800 on).
        QTest::newRow("simple") << "sensorsUnit.json" << QList<qint64>{2800, 2801, 2802} << 1LL << 2799LL;
        QTest::newRow("CAN") << "fmsUnit.json" << QList<qint64>{4997, 4998, 4999, 5000} << 3000LL << 3999LL;
        QTest::newRow("tacho") << "TachoUnit.json" << QList<qint64>{} << 6000LL << 6999LL;
        QTest::newRow("CAN-Log") << "canlogUnit.json" << QList<qint64>{8500} << 8000LL << 8499LL;
        QTest::newRow("BLE") << "bleUnit.json" << QList<qint64>{9999, 10000} << 9000LL << 9998LL;
    }
    // Each catalogue holds the templates looked up in it, and its other entries in its own range.
    void idRanges() {
        QFETCH(QString, file);
        QFETCH(QList<qint64>, templates);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QSet<qint64> found;
        for (const auto& [s, raw] : catalogue(file)) {
            if (templates.contains(s.globalID)) {
                found.insert(s.globalID);
                continue;
            }
            QVERIFY2(s.globalID >= low && s.globalID <= high, qPrintable(s.toString()));
        }
        QCOMPARE(found, QSet<qint64>(templates.begin(), templates.end()));
    }

    // The fuel-level constructor builds each kind from its template, and the built sensors count
    // against the ten fuel-level slots.
    void fuelLevelTemplatesBuild() {
        std::map<std::int64_t, Sensors> byId;
        for (const auto& [s, raw] : catalogue("sensorsUnit.json")) byId[s.globalID] = s;
        SensorList built;
        for (DutSensorType type :
             {DutSensorType::fuelLevel, DutSensorType::fuelLevelFiltered, DutSensorType::temperature}) {
            QVERIFY(byId.count(dutGlobalId(type)));
            const DutBuildResult r = DutSensorFactory::build({.address = 7, .type = type}, byId.at(dutGlobalId(type)));
            QVERIFY(r.ok());
            built << r.sensor;
        }
        QCOMPARE(DutSensorFactory::availableSlots(built), DutSensorFactory::kMaxDutSensors - 3);
    }

    // The tachograph table adds entries under their catalogue names: all of them fit one device.
    void tachographEntriesFitOneDevice() {
        TrackerData device({.imei = "123456789012345",
                            .version = "x / 1",
                            .statuses = {},
                            .sensors = {},
                            .source = "COM",
                            .description = {},
                            .folder = {},
                            .status = {},
                            .timestamp = {},
                            .uuid = {}});
        for (const auto& [s, raw] : catalogue("TachoUnit.json"))
            QCOMPARE(device.addSensor(*TrackerSensors::fromCatalogSensor(s)), AddSensorResult::success);
    }

    void operators() {
        const Json doc = document("operators.json");
        const QList<Operators> list = Operators::listFromJson(doc);
        QVERIFY(list.size() > 500);

        QSet<QString> codes;
        static const QRegularExpression code(QStringLiteral("^[2-7][0-9]{2}[0-9]{2,3}$"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Operators& op = list[i];
            const Json& raw = doc[static_cast<std::size_t>(i)];
            // Whole numbers only: a fraction would be cut silently by the reader.
            QVERIFY2(raw.at("MCC").is_number_integer() && raw.at("MNC").is_number_integer(), qPrintable(op.toString()));
            QVERIFY2(code.match(op.mccMnc).hasMatch(), qPrintable(op.toString()));
            QVERIFY2(!codes.contains(op.mccMnc), qPrintable(op.toString()));
            codes.insert(op.mccMnc);
            QVERIFY2(!op.network.trimmed().isEmpty() && op.network != "Unknown", qPrintable(op.toString()));
            QVERIFY2(!op.network.contains(u'\n') && !op.network.contains(u'\r'), qPrintable(op.toString()));
        }
        // Ukrainian networks, the ones most trackers of ours report.
        QVERIFY(Operators::networkOf(list, "25501").value_or("").contains("MTS"));
        QVERIFY(Operators::networkOf(list, "25503").value_or("").contains("kyivstar", Qt::CaseInsensitive));
        QVERIFY(Operators::networkOf(list, "25506").has_value());
        // A three-digit MNC keeps its digits.
        QVERIFY(Operators::networkOf(list, "310410").value_or("").contains("AT&T"));
    }

    // The build copies the assets beside the executables; the copy must be the committed one.
    void stagedCopyMatchesSource_data() {
        QTest::addColumn<QString>("file");
        for (const auto& k : kinds()) QTest::newRow(qPrintable(k.file)) << k.file;
        QTest::newRow("operators.json") << "operators.json";
    }
    void stagedCopyMatchesSource() {
#ifdef MORVEL_ASSETS_STAGED
        QFETCH(QString, file);
        const QString staged = QCoreApplication::applicationDirPath() + "/assets";
        QVERIFY2(QFile::exists(staged + "/json/" + file), qPrintable(staged));
        QCOMPARE(readAsset(staged, file), readAsset(kSourceAssets, file));
#else
        QSKIP("this build does not stage the assets (cmake/Assets.cmake is not included)");
#endif
    }
};

QTEST_GUILESS_MAIN(TestShippedData)
#include "tst_shippeddata.moc"
