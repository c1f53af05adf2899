// The rules of the settings screen and its editor rows, without widgets: the editor kind of each
// type, the filters on typed and pasted text, the message and the stored text of each kind, the
// real number forms, the drop-down entries and selection, and the groups and rows of a scheme.

#include "model/Json.h"
#include "model/SchemePattern.h"
#include "ui/tools/settings/SettingsRules.h"

#include <QLocale>
#include <QTest>

using namespace morvel;

// Registering the enum with the meta-type system lets it be used as a QTest data column and
// compared with QCOMPARE.
Q_DECLARE_METATYPE(SettingEditorKind)

namespace {

// These texts are used when the scheme gives no error texts: the first for an empty value, the
// second for a refused one.
const FallbackMessages kFallback{QStringLiteral("Can't be empty"), QStringLiteral("Wrong value")};

// A later pair with the same key overwrites an earlier one.
SchemeTextMap texts(std::initializer_list<std::pair<QString, QString>> entries) {
    SchemeTextMap map;
    for (const auto& [k, v] : entries) map[k] = v;
    return map;
}

// Sets only the id, group, order and use flag, which are the fields the grouping and row rules
// below read.
std::shared_ptr<SettingModel> setting(const QString& id, std::int64_t group, std::int64_t order, bool use = true) {
    auto s = std::make_shared<SettingModel>();
    s->id = id;
    s->group = group;
    s->order = order;
    s->use = use;
    return s;
}

// The ids keep the list's order, so comparing them checks the order of the settings as well as
// which ones are there.
QStringList ids(const QList<std::shared_ptr<SettingModel>>& settings) {
    QStringList out;
    for (const auto& s : settings) out << s->id;
    return out;
}

}  // namespace

class TestSettingsRules : public QObject {
    Q_OBJECT
private slots:
    // When hasOptions is false, the options are absent altogether. emptyOptions stands for options
    // that are present but hold no entry. Only select with at least one option gives a drop-down.
    // Type names must match exactly, and any other type falls back to text.
    void kindOfType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("hasOptions");
        QTest::addColumn<bool>("emptyOptions");
        QTest::addColumn<SettingEditorKind>("kind");
        QTest::newRow("text") << "text" << false << false << SettingEditorKind::text;
        QTest::newRow("int") << "int" << false << false << SettingEditorKind::wholeNumber;
        QTest::newRow("float") << "float" << false << false << SettingEditorKind::realNumber;
        QTest::newRow("select with options") << "select" << true << false << SettingEditorKind::dropDown;
        QTest::newRow("select, no options in this language") << "select" << false << false << SettingEditorKind::text;
        QTest::newRow("select, empty options") << "select" << true << true << SettingEditorKind::text;
        QTest::newRow("unknown type") << "bool" << false << false << SettingEditorKind::text;
        // Options do not matter for a type other than select: an empty type with options is still
        // text.
        QTest::newRow("no type") << "" << true << false << SettingEditorKind::text;
        QTest::newRow("case counts") << "Int" << false << false << SettingEditorKind::text;
    }
    void kindOfType() {
        QFETCH(QString, type);
        QFETCH(bool, hasOptions);
        QFETCH(bool, emptyOptions);
        QFETCH(SettingEditorKind, kind);
        std::optional<SchemeTextMap> options;
        // Absent options and an empty map are two different inputs, and the rows check that both
        // give a text editor for select.
        if (hasOptions) options = emptyOptions ? SchemeTextMap{} : texts({{"x_1", "On"}});
        QCOMPARE(editorKind(type, options), kind);
    }

    // A drop-down falls back by the language the row reads: options only in the other language
    // give a text editor.
    void optionsOfTheRowLanguage() {
        SettingModel s = SettingModel::fromJson(Json::parse(
            "{\"id\": \"0101\", \"type\": \"select\", \"i18n\": {\"uk\": {\"options\": {\"x_1\": \"Так\"}}}}"));
        // getOptions reads the options of the given language only. With the uk options present the
        // setting is a drop-down, and for en it falls back to text.
        QCOMPARE(editorKind(s.type, s.getOptions(QStringLiteral("uk"))), SettingEditorKind::dropDown);
        QCOMPARE(editorKind(s.type, s.getOptions(QStringLiteral("en"))), SettingEditorKind::text);
    }

    // Whole numbers drop every character that is not an ASCII digit and go on past it, so "-1
    // 2.5x" keeps 125. Real numbers keep only the leading run of digits with at most one point and
    // stop at the first other character: "1.2.34" keeps "1.2" and "-3" keeps nothing. Text and
    // drop-down input are left unchanged.
    void filters_data() {
        QTest::addColumn<SettingEditorKind>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("whole: digits kept") << SettingEditorKind::wholeNumber << "0123"
                                            << "0123";
        QTest::newRow("whole: pasted sign, blanks, point") << SettingEditorKind::wholeNumber << "-1 2.5x"
                                                           << "125";
        // A digit outside ASCII is removed like any other character.
        QTest::newRow("whole: other digits of the world dropped")
            << SettingEditorKind::wholeNumber << QString::fromUtf8("1\u0663") << "1";
        QTest::newRow("real: one point") << SettingEditorKind::realNumber << "12.5"
                                         << "12.5";
        QTest::newRow("real: second point cuts the rest") << SettingEditorKind::realNumber << "1.2.34"
                                                          << "1.2";
        QTest::newRow("real: leading point") << SettingEditorKind::realNumber << ".5"
                                             << ".5";
        QTest::newRow("real: no sign") << SettingEditorKind::realNumber << "-3"
                                       << "";
        QTest::newRow("real: no exponent") << SettingEditorKind::realNumber << "1e5"
                                           << "1";
        QTest::newRow("real: comma cuts") << SettingEditorKind::realNumber << "12,5"
                                          << "12";
        QTest::newRow("text: everything") << SettingEditorKind::text << " a-b.1 "
                                          << " a-b.1 ";
        QTest::newRow("drop-down: nothing to filter") << SettingEditorKind::dropDown << "x"
                                                      << "x";
    }
    void filters() {
        QFETCH(SettingEditorKind, kind);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(filterInput(kind, typed), kept);
    }

    // The cursor after filtering is the count of kept characters before it. In "12a34" with the
    // cursor at 3, only "12" stays before it, giving 2. In "1.2.3" with the cursor at 5, the kept
    // "1.2" gives 3.
    void cursorAfterFilter_data() {
        QTest::addColumn<SettingEditorKind>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("after");
        QTest::newRow("whole: a letter typed in the middle") << SettingEditorKind::wholeNumber << "12a34" << 3 << 2;
        QTest::newRow("whole: at the end") << SettingEditorKind::wholeNumber << "1-2" << 3 << 2;
        QTest::newRow("real: cut before the cursor") << SettingEditorKind::realNumber << "1.2.3" << 5 << 3;
        QTest::newRow("real: kept") << SettingEditorKind::realNumber << "1.23" << 2 << 2;
    }
    void cursorAfterFilter() {
        QFETCH(SettingEditorKind, kind);
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(int, after);
        QCOMPARE(filteredCursor(kind, typed, cursor), after);
    }

    // An empty value gets the empty-value message before any pattern is tried. An empty pattern
    // accepts anything. A pattern may match anywhere unless it is anchored, case counts, and a
    // pattern that cannot be compiled refuses the value. The number kinds add their own checks: a
    // whole number above 9223372036854775807, the largest signed 64-bit value, is refused even
    // with an empty pattern, and so are a lone point and a comma in a real number.
    void messages_data() {
        QTest::addColumn<SettingEditorKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("schemeTexts");
        QTest::addColumn<QString>("message");  // "" for none
        QTest::newRow("empty text") << SettingEditorKind::text << ""
                                    << "" << false << "Can't be empty";
        QTest::newRow("empty, the scheme's text") << SettingEditorKind::text << ""
                                                  << "" << true << "Пусто";
        QTest::newRow("empty pattern takes all") << SettingEditorKind::text << "anything"
                                                 << "" << false << "";
        QTest::newRow("match anywhere") << SettingEditorKind::text << "ab12cd"
                                        << "\\d\\d" << false << "";
        QTest::newRow("no match") << SettingEditorKind::text << "abcd"
                                  << "\\d" << false << "Wrong value";
        QTest::newRow("no match, the scheme's text") << SettingEditorKind::text << "abcd"
                                                     << "\\d" << true << "Хибно";
        QTest::newRow("case counts") << SettingEditorKind::text << "ABC"
                                     << "^abc$" << false << "Wrong value";
        QTest::newRow("invalid pattern refuses") << SettingEditorKind::text << "a"
                                                 << "(" << false << "Wrong value";
        QTest::newRow("one to three digits: three") << SettingEditorKind::wholeNumber << "123"
                                                    << "^\\d{1,3}$" << false << "";
        QTest::newRow("one to three digits: four") << SettingEditorKind::wholeNumber << "1234"
                                                   << "^\\d{1,3}$" << false << "Wrong value";
        QTest::newRow("whole beyond 64 bits") << SettingEditorKind::wholeNumber << "9223372036854775808"
                                              << "" << false << "Wrong value";
        QTest::newRow("whole at the 64-bit limit") << SettingEditorKind::wholeNumber << "9223372036854775807"
                                                   << "" << false << "";
        QTest::newRow("real with a point") << SettingEditorKind::realNumber << "12.5"
                                           << "" << false << "";
        QTest::newRow("real: point alone") << SettingEditorKind::realNumber << "."
                                           << "" << false << "Wrong value";
        QTest::newRow("real: trailing point") << SettingEditorKind::realNumber << "12."
                                              << "" << false << "";
        QTest::newRow("real: a comma is no decimal point") << SettingEditorKind::realNumber << "12,5"
                                                           << "" << false << "Wrong value";
    }
    void messages() {
        QFETCH(SettingEditorKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, schemeTexts);
        QFETCH(QString, message);
        // The scheme's cant_be_empty and wrong_value texts replace the two fallback texts when
        // present.
        const SchemeTextMap errors =
            schemeTexts ? texts({{"cant_be_empty", "Пусто"}, {"wrong_value", "Хибно"}}) : SchemeTextMap{};
        QCOMPARE(validationMessage(kind, text, pattern, errors, kFallback).value_or(QString()), message);
        // The row and the check before an upload read the pattern alike.
        if (!text.isEmpty() && kind == SettingEditorKind::text)
            QCOMPARE(message.isEmpty(), SchemePattern::matches(pattern, text));
    }

    // "-" stands for no stored value. Whole numbers are stored in their plain decimal form without
    // leading zeros, so "007" is stored as 7. Empty input and input past 64 bits store nothing.
    // Real numbers are stored in their shortest exact form, always with a point or an exponent:
    // "12" becomes "12.0" and ".5" becomes "0.5". Text is stored exactly as typed, including
    // blanks and the empty string.
    void storedTexts_data() {
        QTest::addColumn<SettingEditorKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");  // "-" for nothing stored
        QTest::newRow("whole: leading zeros go") << SettingEditorKind::wholeNumber << "007"
                                                 << "7";
        QTest::newRow("whole: zero") << SettingEditorKind::wholeNumber << "000"
                                     << "0";
        QTest::newRow("whole: empty stores nothing") << SettingEditorKind::wholeNumber << ""
                                                     << "-";
        QTest::newRow("whole: beyond 64 bits stores nothing")
            << SettingEditorKind::wholeNumber << "99999999999999999999"
            << "-";
        QTest::newRow("real: whole gets .0") << SettingEditorKind::realNumber << "12"
                                             << "12.0";
        QTest::newRow("real: trailing zero goes") << SettingEditorKind::realNumber << "3.10"
                                                  << "3.1";
        QTest::newRow("real: leading point") << SettingEditorKind::realNumber << ".5"
                                             << "0.5";
        QTest::newRow("real: trailing point") << SettingEditorKind::realNumber << "7."
                                              << "7.0";
        QTest::newRow("real: shortest round trip") << SettingEditorKind::realNumber << "0.1"
                                                   << "0.1";
        // An exponent is used below 1e-6: 0.0000001 becomes "1e-7", while 0.000001 is written out
        // in full.
        QTest::newRow("real: below 1e-6 has an exponent") << SettingEditorKind::realNumber << "0.0000001"
                                                          << "1e-7";
        QTest::newRow("real: 1e-6 has none") << SettingEditorKind::realNumber << "0.000001"
                                             << "0.000001";
        // 1e21 and above take an exponent with a plus sign. 1e20 is written in full, followed by
        // ".0".
        QTest::newRow("real: from 1e21 an exponent") << SettingEditorKind::realNumber << "1000000000000000000000"
                                                     << "1e+21";
        QTest::newRow("real: below 1e21 none") << SettingEditorKind::realNumber << "100000000000000000000"
                                               << "100000000000000000000.0";
        QTest::newRow("real: point alone stores nothing") << SettingEditorKind::realNumber << "."
                                                          << "-";
        QTest::newRow("real: empty stores nothing") << SettingEditorKind::realNumber << ""
                                                    << "-";
        QTest::newRow("text: as it stands") << SettingEditorKind::text << " 007 "
                                            << " 007 ";
        QTest::newRow("text: empty too") << SettingEditorKind::text << ""
                                         << "";
    }
    void storedTexts() {
        QFETCH(SettingEditorKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const std::optional<QString> got = storedText(kind, text);
        QCOMPARE(got.value_or(QStringLiteral("-")), stored);
    }

    // Numbers are read and written alike whatever the language of the desktop.
    void storedTextsIgnoreTheLocale() {
        // The default locale is put back before any QCOMPARE, because a failing QCOMPARE returns
        // from the test at once and would leave the Ukrainian locale in place for the tests after
        // it.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        const auto real = storedText(SettingEditorKind::realNumber, QStringLiteral("12.5"));
        const auto whole = storedText(SettingEditorKind::wholeNumber, QStringLiteral("1234567"));
        // An empty pattern and no scheme texts mean only the real-number check decides. "12.5"
        // must pass even where the locale's decimal mark is not a point.
        const auto message =
            validationMessage(SettingEditorKind::realNumber, QStringLiteral("12.5"), {}, {}, kFallback);
        QLocale::setDefault(before);
        QCOMPARE(real.value_or(QString()), QStringLiteral("12.5"));
        QCOMPARE(whole.value_or(QString()), QStringLiteral("1234567"));
        QVERIFY(!message.has_value());
    }

    // settingRealText uses the same forms as the stored text: an exponent with an explicit sign
    // ("1.25e+22"), ".0" after whole values including zero, and the shortest text that reads back
    // as the same double. For 0.1 + 0.2 that needs 17 significant digits.
    void realForms_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5e-7") << 1.5e-7 << "1.5e-7";
        QTest::newRow("1.25e+22") << 1.25e22 << "1.25e+22";
        QTest::newRow("1e+300") << 1e300 << "1e+300";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void realForms() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(settingRealText(value), text);
    }

    // valueText turns a JSON value into the text an editor shows. A string loses its quotes,
    // numbers keep their integer or real form ("12.0" stays "12.0"), a boolean becomes "true", and
    // null becomes empty.
    void valueTexts_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << "\"0012\""
                                << "0012";
        QTest::newRow("integer") << "42"
                                 << "42";
        QTest::newRow("negative integer") << "-3"
                                          << "-3";
        QTest::newRow("real") << "12.0"
                              << "12.0";
        QTest::newRow("boolean") << "true"
                                 << "true";
        QTest::newRow("null") << "null"
                              << "";
    }
    void valueTexts() {
        QFETCH(QString, document);
        QFETCH(QString, text);
        QCOMPARE(valueText(json::parse(document)), text);
    }

    // initialText prefers the device's value, then the default value, and is empty when neither is
    // set. A numeric default of 5 shows as "5".
    void startingValue() {
        SettingModel s;
        QCOMPARE(initialText(s), QString());
        s.defValue = 5;
        QCOMPARE(initialText(s), QStringLiteral("5"));
        s.value = "9";
        QCOMPARE(initialText(s), QStringLiteral("9"));
    }

    void dropDown() {
        // dropDownEntries removes the "x_" prefix from option keys to get each entry's value, so
        // "x_0" gives "0" and "x_" gives an empty value. A key without the prefix, like "fast", is
        // kept whole. The list comparison also checks the entries' order.
        const QList<DropDownEntry> entries =
            dropDownEntries(texts({{"x_0", "Off"}, {"x_1", "On"}, {"fast", "Fast"}, {"x_", "Blank"}}));
        const QList<DropDownEntry> expected{{"0", "Off"}, {"1", "On"}, {"fast", "Fast"}, {"", "Blank"}};
        QCOMPARE(entries, expected);
        // selectedEntry compares with the entry values exactly and returns the entry's index.
        QCOMPARE(selectedEntry(entries, QStringLiteral("1")), 1);
        QCOMPARE(selectedEntry(entries, QStringLiteral("fast")), 2);
        // No entry matches: none is selected.
        QCOMPARE(selectedEntry(entries, QStringLiteral("x_1")), -1);
        // The comparison is on text, not numbers, so "01" does not select the entry whose value is
        // "1".
        QCOMPARE(selectedEntry(entries, QStringLiteral("01")), -1);
    }

    void groupsInNumericOrder() {
        FinalSettings scheme;
        scheme.groups = Json::parse("{\"en\": {\"1\": \"Main\", \"2\": \"Network\", \"10\": \"Extra\", \"3\": "
                                    "\"Advanced\"}, \"uk\": {\"1\": \"Основні\", \"3\": \"Розширені\"}}");
        // Settings fall into groups 1, 2, 3, 7 and 10. The catalogue has en titles for 1, 2, 3 and
        // 10, and uk titles only for 1 and 3. Group 2 lists its settings out of order and has two
        // settings with order 3, a3 before a3bis.
        scheme.settings = {setting("a5", 2, 5), setting("a1", 2, 1),    setting("b", 10, 0), setting("c", 1, 0),
                           setting("a3", 2, 3), setting("a3bis", 2, 3), setting("d", 3, 0),  setting("e", 7, 0)};
        const auto untitled = [](std::int64_t n) { return QStringLiteral("Group %1").arg(n); };

        QList<SettingsGroup> off =
            settingsGroups(scheme, QStringLiteral("en"), false, QStringLiteral("Advanced"), untitled);
        QList<std::int64_t> numbers;
        QStringList titles;
        // The comma operator appends to both lists in one statement.
        for (const auto& g : off) numbers << g.number, titles << g.title;
        // Groups come in numeric order, so 10 comes after 7. Group 3 is missing because its title
        // equals the advanced title passed in while the flag is off. Group 7 has no catalogue
        // title, so it takes the untitled text.
        QCOMPARE(numbers, (QList<std::int64_t>{1, 2, 7, 10}));
        QCOMPARE(titles, (QStringList{"Main", "Network", "Group 7", "Extra"}));
        // By order; equal orders keep the scheme's order.
        QCOMPARE(ids(off[1].settings), (QStringList{"a1", "a3", "a3bis", "a5"}));

        const QList<SettingsGroup> on =
            settingsGroups(scheme, QStringLiteral("en"), true, QStringLiteral("Advanced"), untitled);
        // With the flag on, group 3 is listed as well, taking third place among the five groups.
        QCOMPARE(on.size(), 5);
        QCOMPARE(on[2].title, QStringLiteral("Advanced"));

        // In Ukrainian the Ukrainian title is compared with the Ukrainian catalogue text.
        const QList<SettingsGroup> uk =
            settingsGroups(scheme, QStringLiteral("uk"), false, QStringLiteral("Розширені"), untitled);
        numbers.clear();
        for (const auto& g : uk) numbers << g.number;
        QCOMPARE(numbers, (QList<std::int64_t>{1, 2, 7, 10}));
        // There is no fallback to the English title: group 2 has no Ukrainian title, so it shows
        // the untitled text. Group 3 is again left out because its Ukrainian title matches.
        QCOMPARE(uk[1].title, QStringLiteral("Group 2"));
    }

    // A row appears only for a setting that is in use and has a device value. 0001 has no value,
    // 0002 is not in use, and 0099 is only on the device, so only 0003 remains.
    void rowsOfAGroup() {
        SettingsGroup group;
        group.settings = {setting("0001", 1, 1), setting("0002", 1, 2, false), setting("0003", 1, 3)};
        SettingsMap device;
        device[QStringLiteral("0003")] = QStringLiteral("x");
        device[QStringLiteral("0002")] = QStringLiteral("y");
        device[QStringLiteral("0099")] = QStringLiteral("unknown to the scheme");
        QCOMPARE(ids(rowSettings(group, device)), QStringList{"0003"});
    }

    // isExactScheme ignores surrounding blanks and case, and otherwise needs the whole text to be
    // equal, so a default scheme or another firmware is not exact.
    void exactVersion_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("exact");
        QTest::newRow("same") << "kite_hv2 / 1.2"
                              << "kite_hv2 / 1.2" << true;
        QTest::newRow("case and blanks") << " Kite_HV2 / 1.2 "
                                         << "kite_hv2 / 1.2" << true;
        QTest::newRow("default scheme") << "kite_hv2 / 1.2"
                                        << "kite_hv2 / default" << false;
        QTest::newRow("other firmware") << "kite_hv2 / 1.2"
                                        << "kite_hv2 / 1.3" << false;
    }
    void exactVersion() {
        QFETCH(QString, device);
        QFETCH(QString, scheme);
        QFETCH(bool, exact);
        QCOMPARE(isExactScheme(device, scheme), exact);
    }

    // What a reader hears besides the field's name and value: what the row shows under the field,
    // else the value held (never a secret's), else the name; never nothing, which would let the
    // toolkit read the placeholder, the default value, in its place.
    void fieldDescriptions_data() {
        QTest::addColumn<QString>("error");  // "-": none
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QString>("described");
        QTest::newRow("its description") << "-"
                                         << "Seconds between points"
                                         << "75" << false << "Seconds between points";
        QTest::newRow("an error before the description") << "Wrong value"
                                                         << "Seconds between points"
                                                         << "7x" << false << "Wrong value";
        QTest::newRow("no description: the value held") << "-"
                                                        << ""
                                                        << "75" << false << "75";
        QTest::newRow("a blank description counts as none") << "-"
                                                            << "  "
                                                            << "75" << false << "75";
        QTest::newRow("a secret's value is never read") << "-"
                                                        << ""
                                                        << "hunter2" << true << "Password";
        QTest::newRow("an empty field: the name") << "-"
                                                  << ""
                                                  << "" << false << "Password";
        QTest::newRow("an empty error counts as none") << ""
                                                       << ""
                                                       << "75" << false << "75";
    }
    void fieldDescriptions() {
        QFETCH(QString, error);
        QFETCH(QString, description);
        QFETCH(QString, text);
        QFETCH(bool, secret);
        QFETCH(QString, described);
        // "-" becomes an absent error, while an empty string becomes a present but empty error.
        // The last data row checks that the empty error is treated as none.
        const std::optional<QString> shown = error == "-" ? std::nullopt : std::optional<QString>(error);
        QCOMPARE(settingFieldDescription(shown, description, text, secret, QStringLiteral("Password")), described);
    }

    // schemeDownloadVersions splits the version at "/" and trims the parts. The first part is the
    // hardware and the last part is the software, so " H /x/ 1.2 " gives H and 1.2. A version
    // without a slash gives nothing to download.
    void downloadVersions_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("download");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<QString>("software");
        QTest::newRow("plain") << "H / 1.2" << true << "H"
                               << "1.2";
        QTest::newRow("first and last part") << " H /x/ 1.2 " << true << "H"
                                             << "1.2";
        QTest::newRow("no slash") << "H 1.2" << false << ""
                                  << "";
    }
    void downloadVersions() {
        QFETCH(QString, version);
        QFETCH(bool, download);
        QFETCH(QString, hardware);
        QFETCH(QString, software);
        const auto v = schemeDownloadVersions(version);
        QCOMPARE(v.has_value(), download);
        // Without a result there are no parts to compare, so the test ends here.
        if (!v) return;
        QCOMPARE(v->hardware, hardware);
        QCOMPARE(v->software, software);
    }
};

QTEST_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
