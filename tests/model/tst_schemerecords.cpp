/*
 * Tests how scheme documents become SettingModel records and a FinalSettings collection. It covers
 * the defaults for missing or null members, and JsonTypeError for members of the wrong type, both
 * from a single setting and from a whole scheme. It also covers per-language lookups and their
 * fallbacks, translations that read back exactly as their source JSON, text sharing through a
 * SchemeTextPool, backup entries built by toJson, and the parser's depth limit. Cases read either
 * small inline documents or the scheme.json fixture. FinalSettings holds its records through
 * shared pointers, so copies of a scheme, and records kept apart from it, share state with it,
 * which the last cases check.
 */
#include "model/SettingModel.h"

#include <QtTest>

using namespace morvel;

namespace {

// Parses an inline literal through the same json::parse that the code under test uses.
Json doc(const char* text) { return json::parse(QByteArray(text)); }

// Flattens a SchemeTextMap into "key=value" strings in the map's own iteration order, so a
// comparison checks contents and order together; options {"b":"Second","a":"First"} give
// {"b=Second","a=First"}.
QStringList keys(const SchemeTextMap& m) {
    QStringList l;
    for (const auto& [k, v] : m) l << k + "=" + v;
    return l;
}

// A scheme with settings out of key order, members of other kinds, and ill-formed translations.
Json schemeFixture() {
    // MORVEL_TEST_DATA comes from the build. qFatal stops the whole run when the fixture is
    // absent, instead of letting every case that uses it fail on its own.
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/model-a/scheme.json"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("fixture missing");
    return json::parse(f.readAll());
}

}  // namespace

// QtTest runs each private slot as a test function; a slot named X_data supplies the rows, and X
// runs once for each row.
class TestSchemeRecords : public QObject {
    Q_OBJECT

private slots:
    // A setting with only id, key and type reads use as false, group and order as 0, value and
    // def_value as null, and i18n as an empty object. getName falls back to the key "server",
    // while the description, unit and options lookups give no value at all.
    void settingDefaults() {
        const SettingModel s = SettingModel::fromJson(doc(R"({"id": "0001", "key": "server", "type": "string"})"));
        QCOMPARE(s.id, "0001");
        QVERIFY(!s.use);
        QCOMPARE(s.group, 0);
        QCOMPARE(s.order, 0);
        QVERIFY(s.value.is_null());
        QVERIFY(s.defValue.is_null());
        QVERIFY(s.i18n.is_object() && s.i18n.empty());
        QCOMPARE(s.getName("en"), "server");
        QVERIFY(!s.getDescription("en"));
        QVERIFY(!s.getUnit("en"));
        QVERIFY(!s.getOptions("en"));
        // Nulls count as missing.
        const SettingModel n = SettingModel::fromJson(doc(R"({"id": null, "use": null, "group": null, "i18n": null})"));
        // An id given as null reads as the empty string, not as an error, and an i18n given as
        // null becomes an empty object.
        QCOMPARE(n.id, "");
        QVERIFY(!n.use);
        QVERIFY(n.i18n.is_object() && n.i18n.empty());
    }

    // Each row sets one member to a JSON type the reader refuses. "order fraction" shows that
    // group and order take only integers, so 1.5 is refused rather than truncated.
    void settingWrongTypes_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::newRow("id number") << QByteArray(R"({"id": 4})");
        QTest::newRow("use string") << QByteArray(R"({"use": "true"})");
        QTest::newRow("use number") << QByteArray(R"({"use": 1})");
        QTest::newRow("key boolean") << QByteArray(R"({"key": false})");
        QTest::newRow("type object") << QByteArray(R"({"type": {}})");
        QTest::newRow("val_regex number") << QByteArray(R"({"val_regex": 5})");
        QTest::newRow("group string") << QByteArray(R"({"group": "1"})");
        QTest::newRow("order fraction") << QByteArray(R"({"order": 1.5})");
        QTest::newRow("need_reboot string") << QByteArray(R"({"need_reboot": "yes"})");
    }
    // The same bad member also becomes setting "b", placed after a valid setting "a".
    // FinalSettings::fromJson must then throw, so one bad setting is not silently skipped.
    void settingWrongTypes() {
        QFETCH(QByteArray, setting);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, SettingModel::fromJson(json::parse(setting)));
        // ... and the failure reaches the reader of the whole scheme.
        const QByteArray scheme = "{\"settings\": {\"a\": {\"id\": \"0001\"}, \"b\": " + setting + "}}";
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, FinalSettings::fromJson(json::parse(scheme)));
    }

    void settingValuesKeptAsGiven_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("string") << QByteArray(R"("abc")");
        QTest::newRow("integer") << QByteArray("42");
        QTest::newRow("real") << QByteArray("2.5");
        QTest::newRow("boolean") << QByteArray("true");
        QTest::newRow("null") << QByteArray("null");
    }
    // value and def_value keep the JSON exactly as given. type_name is compared too, so a value
    // stored under another JSON type would fail even if it compared equal.
    void settingValuesKeptAsGiven() {
        QFETCH(QByteArray, value);
        const Json v = json::parse(value);
        const SettingModel s =
            SettingModel::fromJson(json::parse("{\"value\": " + value + ", \"def_value\": " + value + "}"));
        QCOMPARE(s.value, v);
        QCOMPARE(s.defValue, v);
        QCOMPARE(s.value.type_name(), v.type_name());
    }

    // The fixture's settings come back in document order ("0015" before "0004"), not sorted, and
    // members that are not settings are dropped, leaving two. find returns the very pointer held
    // in settings; an unknown id gives a null pointer.
    void schemeReading() {
        const FinalSettings f = FinalSettings::fromJson(schemeFixture());
        QCOMPARE(f.name, "default");
        QCOMPARE(f.version, "1.0.0");
        // Document order, members of other kinds skipped.
        QCOMPARE(f.settings.size(), 2);
        QCOMPARE(f.settings[0]->id, "0015");
        QCOMPARE(f.settings[1]->id, "0004");
        const SettingModel& a = *f.settings[1];
        QVERIFY(a.use && a.secure && a.eye && a.unit && a.needSave && !a.needReboot);
        QCOMPARE(a.valRegex, "^[0-9]+$");
        QCOMPARE(a.group, 1);
        QCOMPARE(a.order, 5);
        QCOMPARE(a.value, Json(30));
        QCOMPARE(f.find("0004"), f.settings[1]);
        QVERIFY(!f.find("9999"));
    }

    // In English, an empty unit comes back as an empty string, which is not the same as no unit.
    // For "uk" and "fr", getName falls back to the key "apn" and the other lookups give nothing.
    // Scheme-level groups keep document order ("2" before "1"), and an unknown language gives an
    // empty map.
    void languageLookups() {
        const FinalSettings f = FinalSettings::fromJson(schemeFixture());
        const SettingModel& z = *f.settings[0];
        QCOMPARE(z.getName("en"), "APN");
        QCOMPARE(z.getDescription("en"), std::optional<QString>("Access point"));
        QCOMPARE(z.getUnit("en"), std::optional<QString>(""));
        QCOMPARE(keys(*z.getOptions("en")), (QStringList{"b=Second", "a=First", "n=3"}));
        // An entry that is not an object, or a language that is missing, gives the fallbacks.
        for (const char* lang : {"uk", "fr"}) {
            QCOMPARE(z.getName(lang), "apn");
            QVERIFY(!z.getDescription(lang));
            QVERIFY(!z.getOptions(lang));
        }
        QCOMPARE(keys(f.getGroups("en")), (QStringList{"2=Network", "1=General"}));
        QCOMPARE(keys(f.getGroups("uk")), QStringList{"1=Загальні"});
        QVERIFY(f.getGroups("fr").empty());
        QCOMPARE(f.getErrors("en").at("wrong_value"), "Wrong value");
        QVERIFY(f.getErrors("de").empty());
    }

    // Members of the wrong type inside a translation count as absent rather than throwing, unlike
    // wrong-typed members of the setting itself. A numeric name falls back to the key "k", and a
    // list for desc or options gives no value.
    void lookupsOfIllFormedTexts() {
        const SettingModel s = SettingModel::fromJson(
            doc(R"({"key": "k", "i18n": {"en": {"name": 5, "desc": ["x"], "options": ["a"]}}})"));
        QCOMPARE(s.getName("en"), "k");
        QVERIFY(!s.getDescription("en"));
        QVERIFY(!s.getOptions("en"));
    }

    // Translations are kept as records, not as the JSON they came from; whatever its shape, a
    // setting's translations read back as that JSON, member for member and in order, and every
    // lookup gives what that JSON gives.
    void translationsReadBackAsTheirDocument_data() {
        QTest::addColumn<QByteArray>("i18n");
        QTest::addColumn<QString>("name");         // getName("en"); the key is "k"
        QTest::addColumn<QString>("desc");         // "-" for none
        QTest::addColumn<QString>("unit");         // "-" for none
        QTest::addColumn<QStringList>("options");  // {"-"} for none
        // A single "-" marks a lookup that must give no value, so one column can hold both an
        // empty text and no text.
        const QStringList none{"-"};
        QTest::newRow("plain texts") << QByteArray(R"({"en":{"name":"Period","desc":"How often","unit":"s"},)"
                                                   R"("uk":{"name":"Період"}})")
                                     << "Period"
                                     << "How often"
                                     << "s" << none;
        // Translation members may come in any order, and options keep their own key order, "1"
        // before "0".
        QTest::newRow("options first, out of key order")
            << QByteArray(R"({"en":{"options":{"1":"On","0":"Off"},"unit":"","name":"Mode"}})") << "Mode"
            << "-"
            << "" << QStringList{"1=On", "0=Off"};
        // An option label that is a number reads back as its text, so 5 gives "1=5".
        QTest::newRow("a label that is a number") << QByteArray(R"({"en":{"options":{"1":5},"name":"N"}})") << "N"
                                                  << "-"
                                                  << "-" << QStringList{"1=5"};
        // A null name falls back to the key while the rest of the entry still applies.
        QTest::newRow("a name that is null") << QByteArray(R"({"en":{"name":null,"desc":"d"}})") << "k"
                                             << "d"
                                             << "-" << none;
        QTest::newRow("a member of another kind") << QByteArray(R"({"en":{"hint":"h","name":"N"}})") << "N"
                                                  << "-"
                                                  << "-" << none;
        // A text in place of the "en" object gives every English fallback, while "uk" still reads.
        QTest::newRow("an entry that is a text") << QByteArray(R"({"en":"Period","uk":{"name":"П"}})") << "k"
                                                 << "-"
                                                 << "-" << none;
        QTest::newRow("only another language") << QByteArray(R"({"uk":{"name":"Період"}})") << "k"
                                               << "-"
                                               << "-" << none;
        QTest::newRow("an empty entry") << QByteArray(R"({"en":{}})") << "k"
                                        << "-"
                                        << "-" << none;
        QTest::newRow("no languages") << QByteArray("{}") << "k"
                                      << "-"
                                      << "-" << none;
    }

    // Each row is read twice, first without a pool and then through one, and both reads must pass
    // the same checks. i18n.toJson and the "i18n" member of toJson must dump byte for byte like
    // the source, so member order and types survive the change into records. Emptiness must match,
    // and "fr" never gives a description.
    void translationsReadBackAsTheirDocument() {
        QFETCH(QByteArray, i18n);
        QFETCH(QString, name);
        QFETCH(QString, desc);
        QFETCH(QString, unit);
        QFETCH(QStringList, options);
        Json setting = doc(R"({"key": "k"})");
        setting["i18n"] = json::parse(i18n);
        SchemeTextPool pool;
        // The cast gives the initializer list one element type, so the null pointer and &pool can
        // share it.
        for (SchemeTextPool* p : {static_cast<SchemeTextPool*>(nullptr), &pool}) {
            const SettingModel s = SettingModel::fromJson(setting, p);
            QCOMPARE(json::dump(s.i18n.toJson()), json::dump(setting["i18n"]));
            QCOMPARE(json::dump(s.toJson("v").at("i18n")), json::dump(setting["i18n"]));
            QCOMPARE(s.i18n.empty(), setting["i18n"].empty());
            QCOMPARE(s.getName("en"), name);
            QCOMPARE(s.getDescription("en").value_or("-"), desc);
            QCOMPARE(s.getUnit("en").value_or("-"), unit);
            const auto o = s.getOptions("en");
            QCOMPARE(o ? keys(*o) : QStringList{"-"}, options);
            QVERIFY(!s.getDescription("fr"));
        }
    }

    void textsAreSharedThroughAPool() {
        // Two versions with the same texts, read through one pool, hold each text once; their
        // setting records stay their own.
        const Json document = doc(R"({"settings": {
            "a": {"id": "0004", "key": "period", "val_regex": "^[0-9]+$",
                  "i18n": {"en": {"name": "Period", "desc": "How often"}, "uk": {"name": "Період"}}},
            "b": {"id": "0005", "key": "mode", "i18n": {"en": {"name": "Mode", "options": {"0": "Off"}}}}}})");
        SchemeTextPool pool;
        const FinalSettings a = FinalSettings::fromJson(document, &pool);
        const FinalSettings b = FinalSettings::fromJson(document, &pool);
        const FinalSettings own = FinalSettings::fromJson(document);
        QVERIFY(a.settings.size() >= 2);
        for (qsizetype i = 0; i < a.settings.size(); ++i) {
            const SettingModel& x = *a.settings[i];
            const SettingModel& y = *b.settings[i];
            // Pooled and unpooled records compare equal. The constData pointers show where texts
            // are stored: the key and the translated names of a and b share one buffer, while own
            // keeps a key buffer of its own.
            QCOMPARE(x, y);
            QCOMPARE(x, *own.settings[i]);
            QCOMPARE(x.key.constData(), y.key.constData());
            QCOMPARE(x.getName("en").constData(), y.getName("en").constData());
            QCOMPARE(x.getName("uk").constData(), y.getName("uk").constData());
            QVERIFY(x.key.constData() != own.settings[i]->key.constData());
        }
        // A change made through a's record is not seen in b, whose value still matches the
        // unpooled record's.
        a.settings[0]->value = "changed";
        QCOMPARE(b.settings[0]->value, own.settings[0]->value);
    }

    // Ill-formed parts are ignored rather than thrown. A settings member that is not an object
    // gives no settings. A non-object i18n, or groups and errors of the wrong type, leave both
    // maps empty. Only the "i18n is a list" row keeps its setting "a".
    void illFormedSchemeParts_data() {
        QTest::addColumn<QByteArray>("scheme");
        QTest::addColumn<int>("settings");
        QTest::newRow("empty document") << QByteArray("{}") << 0;
        QTest::newRow("settings is a list") << QByteArray(R"({"settings": [{"id": "0001"}]})") << 0;
        QTest::newRow("settings is a string") << QByteArray(R"({"settings": "x"})") << 0;
        QTest::newRow("i18n is a list") << QByteArray(R"({"i18n": [], "settings": {"a": {}}})") << 1;
        QTest::newRow("groups is a string") << QByteArray(R"({"i18n": {"groups": "g", "errors": 3}})") << 0;
        QTest::newRow("i18n null") << QByteArray(R"({"i18n": null, "settings": null})") << 0;
    }
    void illFormedSchemeParts() {
        QFETCH(QByteArray, scheme);
        QFETCH(int, settings);
        const FinalSettings f = FinalSettings::fromJson(json::parse(scheme));
        QCOMPARE(f.settings.size(), settings);
        QVERIFY(f.groups.is_object() && f.groups.empty());
        QVERIFY(f.errors.is_object() && f.errors.empty());
        QVERIFY(f.getGroups("en").empty());
    }

    void nestingDepthIsBounded_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        // arrays(d) nests d brackets; objects(d) wraps an empty object in d-1 "a" members, so
        // objects(3) is {"a":{"a":{}}}. Both therefore reach a depth of exactly d.
        const auto arrays = [](int depth) { return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth); };
        const auto objects = [](int depth) {
            return QByteArray("{\"a\":").repeated(depth - 1) + "{}" + QByteArray("}").repeated(depth - 1);
        };
        QTest::newRow("arrays at the limit") << arrays(int(json::kMaxDepth)) << true;
        QTest::newRow("arrays one past the limit") << arrays(int(json::kMaxDepth) + 1) << false;
        QTest::newRow("objects at the limit") << objects(int(json::kMaxDepth)) << true;
        QTest::newRow("objects one past the limit") << objects(int(json::kMaxDepth) + 1) << false;
        QTest::newRow("100000 levels, about 180 KB") << objects(100000) << false;
        QTest::newRow("100000 levels, unclosed") << QByteArray("[").repeated(100000) << false;
        // 50001 elements of depth three show that the limit counts depth, not size.
        QTest::newRow("wide and shallow")
            << (QByteArray("[") + QByteArray("[[1]],").repeated(50000) + "[[2]]]") << true;
    }
    void nestingDepthIsBounded() {
        // Records copy, dump and walk documents recursively: a document deeper than the limit is
        // refused as malformed before anything is built from it.
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        // An accepted text must also survive a dump and a second parse unchanged.
        if (accepted) {
            const Json parsed = json::parse(text);
            QCOMPARE(json::parse(json::dump(parsed)), parsed);
        } else {
            QVERIFY_THROWS_EXCEPTION(JsonTypeError, json::parse(text));
        }
    }

    // Unlike the ill-formed parts above, a top level that is not an object throws.
    void schemeDocumentMustBeObject() { QVERIFY_THROWS_EXCEPTION(JsonTypeError, FinalSettings::fromJson(doc("[]"))); }

    // Keys are collected in iteration order, so the fixed member order of toJson is checked as
    // well. def_value, secure and i18n come from the record itself. A default-constructed record
    // still writes a def_value member, as null.
    void backupEntry() {
        const FinalSettings f = FinalSettings::fromJson(schemeFixture());
        const Json e = f.settings[1]->toJson("45");
        QStringList members;
        for (const auto& [k, v] : e.items()) members << QString::fromStdString(k);
        QCOMPARE(members, (QStringList{"id", "type", "key", "value", "def_value", "secure", "eye", "val_regex", "unit",
                                       "need_save", "need_reboot", "i18n"}));
        // The given text, not the scheme's own value (30), and as a string.
        QCOMPARE(e["value"], Json("45"));
        QCOMPARE(e["def_value"], Json(60));
        QCOMPARE(e["secure"], Json(true));
        QCOMPARE(e["i18n"], f.settings[1]->i18n);
        // A setting without a default writes null.
        QVERIFY(SettingModel().toJson("").at("def_value").is_null());
    }

    void sharedEntries() {
        // Copies of a scheme refer to the very same setting records.
        FinalSettings f = FinalSettings::fromJson(schemeFixture());
        // Copying FinalSettings copies the pointers, not the records, so the change made through f
        // after the copy shows in copy.
        const FinalSettings copy = f;
        f.settings[0]->value = "changed";
        QCOMPARE(copy.settings[0]->value, Json("changed"));
    }

    void settingOutlivesItsScheme() {
        // The records of one scheme stand together; one held on its own stays whole when the
        // scheme and its other records are gone.
        std::shared_ptr<SettingModel> kept;
        {
            const FinalSettings f = FinalSettings::fromJson(schemeFixture());
            // kept shares ownership of the record, so it stays readable and writable after f is
            // destroyed at the end of the block.
            kept = f.settings[1];
        }
        QCOMPARE(kept->id, "0004");
        QCOMPARE(kept->valRegex, "^[0-9]+$");
        kept->value = "changed";
        QCOMPARE(kept->value, Json("changed"));
    }

    void textForms() {
        const FinalSettings f = FinalSettings::fromJson(schemeFixture());
        // A setting's text form separates its fields with " | ", and the fixture's second setting
        // has 14 separators.
        QCOMPARE(f.settings[1]->toString().count(" | "), 14);
        QVERIFY(f.toString().startsWith("FinalSettings{settings: ["));
    }
};

// QTEST_APPLESS_MAIN builds main without creating an application object; none of these cases needs
// one.
QTEST_APPLESS_MAIN(TestSchemeRecords)
#include "tst_schemerecords.moc"
