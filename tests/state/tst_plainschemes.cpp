// The schemes read straight from the text of a reply or a cache file give exactly what the parsed
// documents give: the same records, the same skipped entries and errors, the same cache files. Text
// out of the plain form (escapes, repeated keys, reals, odd shapes) is read through the parser and
// must come out the same way too.
#include "model/PlainJson.h"
#include "state/Schemes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;

namespace {

// A plain document with every member a setting has, two languages, options and group titles.
const char* const kPlain =
    R"({"i18n":{"groups":{"en":{"1":"General"},"uk":{"1":"Загальні"}},"errors":{"en":{"bad":"Bad"}}},)"
    R"("settings":{"period":{"id":"0004","use":true,"key":"period","type":"select","value":"30","def_value":60,)"
    R"("secure":false,"eye":null,"val_regex":"^\\d{1,5}$","group":1,"order":-2,"unit":true,"need_save":true,)"
    R"("need_reboot":false,"i18n":{"en":{"name":"Period",)"
    "\"desc\":\"Line one\\nline \\\"two\\\"\",\"unit\":\"s\","
    R"("options":{"0":"Off","1":"On"}},"uk":{"name":"Період","options":{}}}},)"
    R"("server":{"id":"0008","key":"server","type":"string","value":null,"i18n":{}}}})";

// Builds an all-schemes reply of two entries. The first carries the row's document, version and
// extra members under hardware " Kite " and firmware "1.0". The second always carries kPlain under
// "kite" / "2.0" and has no version member, so every reply also holds one entry that both
// decodings can read.
QByteArray replyOf(const QByteArray& document, const QByteArray& version = "1",
                   const QByteArray& extra = QByteArray()) {
    // The extra text is spliced in just before "template", so a row's extra must end with its own
    // comma, as the "entry member with an object" row does.
    return R"({"response":{"all":[{"hw_version":" Kite ","sw_version":"1.0",)" + extra +
           R"("template":{"error":"none","version":)" + version + R"(,"response":)" + document +
           R"(}},{"hw_version":"kite","sw_version":"2.0","template":{"error":"none","response":)" + kPlain + R"(}}]}})";
}

// Everything a scheme holds, with the kinds of the setting values (an unsigned and a signed number
// compare equal as values).
QString describe(const schemes::DecodedScheme& entry) {
    QString out = entry.hw + u'|' + entry.sw + u'|' + entry.version.value_or(QStringLiteral("<none>")) + u'|' +
                  entry.scheme->name + u'|' + entry.scheme->version + u'|' + entry.scheme->toString();
    // Settings are walked in the scheme's own order, so the two decodings must also agree on the
    // order of the settings.
    for (const auto& s : entry.scheme->settings)
        out += QStringLiteral("|%1:%2").arg(int(s->value.type())).arg(int(s->defValue.type()));
    return out;
}

// Gives the text of one cache file. A file that cannot be opened gives "<missing>", which no
// dumped document equals, so a cache file that was never written fails the comparison.
QString cacheFile(const QString& folder, const QString& name) {
    QFile f(QDir(folder).filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

}  // namespace

// Each row checks the plain reader's verdict on the bare document. It then checks that the parsed
// reply, the reply read straight from its text, and the cache files all give the same result.
class TestPlainSchemes : public QObject {
    Q_OBJECT

private slots:
    // The plain column is true when the document alone is read to its end by the plain reader. It
    // is false when the document must go through the parser or is refused outright.
    void sameAsParsed_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("plain");  // read straight from the text
        const QByteArray p(kPlain);
        QTest::newRow("plain") << p << QByteArray("1") << QByteArray() << true;
        // These version rows, and the extra-member row after them, change only the entry around
        // the document. The plain flag still describes the document, and both paths must read the
        // version of any kind in the same way.
        QTest::newRow("version as text") << p << QByteArray(R"("1.2")") << QByteArray() << true;
        QTest::newRow("version null") << p << QByteArray("null") << QByteArray() << true;
        QTest::newRow("version object") << p << QByteArray(R"({"a":1})") << QByteArray() << true;
        QTest::newRow("entry member with an object")
            << p << QByteArray("1") << QByteArray(R"("extra":{"x":[1,{"y":2}]},)") << true;
        // Blanks between tokens keep a document in the plain form.
        QTest::newRow("spaces") << QByteArray(R"({ "settings" : { "a" : { "id" : "1" , "group" : 2 } } })")
                                << QByteArray("1") << QByteArray() << true;
        // Values of every kind stay plain: minus zero, a real, an array, an object, a null inside
        // an object, and 18446744073, which is larger than 2^32. The kinds that describe() prints
        // must come out alike on both paths.
        QTest::newRow("value kinds")
            << QByteArray(
                   R"({"settings":{"a":{"value":-0,"def_value":1.5},"b":{"value":[1,"x"],"def_value":{"k":null}},)"
                   R"("c":{"value":18446744073,"def_value":-7},"d":{"value":true}}})")
            << QByteArray("1") << QByteArray() << true;
        // Members of "settings" that are not objects are passed over, and so is the unknown
        // top-level member "other". Neither sends the document to the parser.
        QTest::newRow("not an object setting skipped")
            << QByteArray(R"({"settings":{"a":5,"b":{"id":"2"},"c":[{"d":1}]},"other":{"x":1}})") << QByteArray("1")
            << QByteArray() << true;
        // A "settings" that is an array and an "i18n" that is a text are still read by the plain
        // reader.
        QTest::newRow("settings not an object")
            << QByteArray(R"({"settings":[1,2],"i18n":"x"})") << QByteArray("1") << QByteArray() << true;
        QTest::newRow("unknown setting member") << QByteArray(R"({"settings":{"a":{"id":"1","note":{"n":1},"x":2}}})")
                                                << QByteArray("1") << QByteArray() << true;
        QTest::newRow("i18n not an object")
            << QByteArray(R"({"settings":{"a":{"id":"1","i18n":[1]}}})") << QByteArray("1") << QByteArray() << true;
        QTest::newRow("escaped quotes and backslashes")
            << QByteArray("{\"settings\":{\"a\":{\"id\":\"x\\\\\",\"key\":\"q\\\\\\\"z\\\"\"}}}") << QByteArray("1")
            << QByteArray() << true;
        // Out of the plain form: read through the parser.
        QTest::newRow("unicode escape") << QByteArray(R"({"settings":{"a":{"id":"\u0031"}}})") << QByteArray("1")
                                        << QByteArray() << false;
        // An escape inside a setting's key, not only inside a value, also leaves the plain form.
        QTest::newRow("escaped key") << QByteArray(R"({"settings":{"a\/b":{"id":"1"}}})") << QByteArray("1")
                                     << QByteArray() << false;
        // A repeated key among the scheme's own members, at any level from settings down to
        // options, leaves the plain form. Both paths must then keep the same copy of the member.
        QTest::newRow("repeated setting") << QByteArray(R"({"settings":{"a":{"id":"1"},"a":{"id":"2"}}})")
                                          << QByteArray("1") << QByteArray() << false;
        QTest::newRow("repeated member") << QByteArray(R"({"settings":{"a":{"id":"1","id":"2"}}})") << QByteArray("1")
                                         << QByteArray() << false;
        QTest::newRow("repeated language")
            << QByteArray(R"({"settings":{"a":{"i18n":{"en":{"name":"A"},"en":{"name":"B"}}}}})") << QByteArray("1")
            << QByteArray() << false;
        QTest::newRow("repeated text") << QByteArray(R"({"settings":{"a":{"i18n":{"en":{"name":"A","name":"B"}}}}})")
                                       << QByteArray("1") << QByteArray() << false;
        QTest::newRow("repeated option") << QByteArray(
                                                R"({"settings":{"a":{"i18n":{"en":{"options":{"1":"A","1":"B"}}}}}})")
                                         << QByteArray("1") << QByteArray() << false;
        // A translation that is not an object, or a name that is not a text, goes to the parser.
        QTest::newRow("translations of another shape")
            << QByteArray(R"({"settings":{"a":{"i18n":{"en":"A","uk":{"name":5,"extra":"x"}}}}})") << QByteArray("1")
            << QByteArray() << false;
        // A number written as a real or with an exponent goes to the parser, even when its value
        // is whole.
        QTest::newRow("group as a whole real")
            << QByteArray(R"({"settings":{"a":{"group":3.0}}})") << QByteArray("1") << QByteArray() << false;
        QTest::newRow("exponent") << QByteArray(R"({"settings":{"a":{"value":1e3}}})") << QByteArray("1")
                                  << QByteArray() << false;
        // A repeated key inside a setting's value stays plain, unlike a repeated key among the
        // scheme's own members above. Both paths must still store the same value.
        QTest::newRow("repeated key inside a value")
            << QByteArray(R"({"settings":{"a":{"value":{"k":1,"k":2}}}})") << QByteArray("1") << QByteArray() << true;
        // Entries that cannot be read: the other entry stays, with the same error.
        QTest::newRow("wrong kind") << QByteArray(R"({"settings":{"a":{"id":5}}})") << QByteArray("1") << QByteArray()
                                    << false;
        QTest::newRow("wrong kind of flag")
            << QByteArray(R"({"settings":{"a":{"use":"yes"}}})") << QByteArray("1") << QByteArray() << false;
        // A document that is not an object fails the plain reader at once, and the reply's other
        // entry must still come out the same on both paths.
        QTest::newRow("not an object document") << QByteArray("[1]") << QByteArray("1") << QByteArray() << false;
        // Text the parser refuses: the whole reply is refused either way.
        QTest::newRow("control character")
            << QByteArray("{\"settings\":{\"a\":{\"id\":\"a\tb\"}}}") << QByteArray("1") << QByteArray() << false;
        // Each of these rows is refused by the parser, so the whole reply fails. The checks below
        // then also require that no cache file was left behind.
        QTest::newRow("ill-formed UTF-8")
            << QByteArray("{\"settings\":{\"a\":{\"id\":\"\xC0\xAF\"}}}") << QByteArray("1") << QByteArray() << false;
        QTest::newRow("surrogate in UTF-8") << QByteArray("{\"settings\":{\"a\":{\"id\":\"\xED\xA0\x80\"}}}")
                                            << QByteArray("1") << QByteArray() << false;
        QTest::newRow("leading zero") << QByteArray(R"({"settings":{"a":{"order":01}}})") << QByteArray("1")
                                      << QByteArray() << false;
        QTest::newRow("trailing comma") << QByteArray(R"({"settings":{"a":{"id":"1",}}})") << QByteArray("1")
                                        << QByteArray() << false;
        QTest::newRow("bad escape") << QByteArray(R"({"settings":{"a":{"id":"\x"}}})") << QByteArray("1")
                                    << QByteArray() << false;
    }

    // Compares the plain reader's verdict, the two whole-reply decodings, their cache files, and a
    // cache file read back. Every part must match the parsed result.
    void sameAsParsed() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, extra);
        QFETCH(bool, plain);

        // The reader views the row's bytes in place; its length comes from the QByteArray, so the
        // bytes need no terminating NUL.
        plainjson::Reader reader(std::string_view(document.constData(), static_cast<std::size_t>(document.size())));
        // A document counts as plain only when readScheme succeeds and the reader stands at the
        // end. Anything left after a readable scheme makes it not plain.
        QCOMPARE(plainjson::readScheme(reader).has_value() && reader.atEnd(), plain);

        // The same reply goes to both decoders. decodeAllSchemes only parses.
        // decodeAndCacheAllSchemes reads the text straight when it can and writes into a fresh
        // temporary folder.
        const QByteArray reply = replyOf(document, version, extra);
        const schemes::AllSchemesDecoding parsed = schemes::decodeAllSchemes(reply);
        QTemporaryDir dir;
        const schemes::AllSchemesDecoding read = schemes::decodeAndCacheAllSchemes(reply, dir.path());
        // The decoded flag, the error list and the number of schemes must all match before the
        // schemes are compared one by one.
        QCOMPARE(read.decoded, parsed.decoded);
        QCOMPARE(read.errors, parsed.errors);
        QCOMPARE(read.schemes.size(), parsed.schemes.size());
        for (qsizetype i = 0; i < parsed.schemes.size(); ++i) {
            // Schemes are compared position by position, so the two decodings must also keep the
            // reply's order of entries.
            QCOMPARE(describe(read.schemes[i]), describe(parsed.schemes[i]));
            // The cache file is the parsed document as the writer gives it.
            QCOMPARE(cacheFile(dir.path(), schemes::cacheFileName(parsed.schemes[i].hw, parsed.schemes[i].sw)),
                     QString::fromUtf8(json::dump(parsed.schemes[i].document)));
        }
        // A reply that is refused as a whole leaves no file in the folder at all.
        if (!parsed.decoded) QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

        // A cache file holding the document reads as the parsed document does.
        if (!parsed.schemes.isEmpty() && parsed.schemes[0].sw == "1.0") {
            // This runs only when the first scheme is the row's own entry (firmware "1.0"). When
            // that entry failed, schemes[0] is the kPlain entry, which has nothing to do with the
            // row's document.
            const QString path = QDir(dir.path()).filePath(QStringLiteral("as_sent.json"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(document);
            f.close();
            // The pool receives the texts of the scheme read from the file. Here only the scheme's
            // printed form is compared with the parsed one.
            SchemeTextPool pool;
            const auto cached = schemes::readCacheFile(path, &pool);
            QCOMPARE(cached->toString(), parsed.schemes[0].scheme->toString());
        }
    }

    // The texts of entries read straight from the text are shared as the parsed ones are.
    void sharedTexts() {
        // The reply holds kPlain in both entries, so the same setting texts come up twice. An
        // empty folder is passed, and only the decoded schemes are examined.
        const schemes::AllSchemesDecoding read = schemes::decodeAndCacheAllSchemes(replyOf(kPlain), QString());
        QCOMPARE(read.schemes.size(), 2);
        const auto a = read.schemes[0].scheme->find("0004");
        const auto b = read.schemes[1].scheme->find("0004");
        QVERIFY(a && b);
        QCOMPARE(a->getName("uk"), "Період");
        // Equal texts must share one storage, not merely compare equal: the data pointers of the
        // key and of the English description are the same in both schemes.
        QVERIFY(a->key.constData() == b->key.constData());
        QVERIFY(a->getDescription("en")->constData() == b->getDescription("en")->constData());
    }
};

QTEST_GUILESS_MAIN(TestPlainSchemes)
#include "tst_plainschemes.moc"
