// Consistency of the message catalogue files l10n/en.json and l10n/uk.json: the two languages
// hold the same keys in the same order with the same placeholders, plural choices carry the
// categories of their language, and only the agreed texts read the same in both.

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Catalogue = std::vector<std::pair<QString, QString>>;

// Resolves to the l10n folder two levels above the compile-time MORVEL_TEST_DATA path; cleanPath
// folds away the "..".
QString catalogueFolder() { return QDir::cleanPath(QStringLiteral(MORVEL_TEST_DATA) + QStringLiteral("/../../l10n")); }

// Reads a catalogue file in its own order; empty when it cannot be read.
Catalogue readCatalogue(const QString& lang) {
    QFile file(catalogueFolder() + QLatin1Char('/') + lang + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // ordered_json keeps the keys in file order, which sameKeysInSameOrder relies on; with
    // exceptions off, bad JSON yields a discarded value that is not an object, so the next line
    // returns empty.
    const auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!doc.is_object()) return {};
    Catalogue out;
    for (const auto& [key, value] : doc.items()) {
        // One non-string value empties the whole catalogue, so initTestCase fails instead of later
        // tests comparing a partial list.
        if (!value.is_string()) return {};
        out.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return out;
}

// Linear search where the first match wins; an absent key gives an empty string, which
// pluralBranches then reports as nullopt.
QString textOf(const Catalogue& cat, const QString& key) {
    for (const auto& [k, v] : cat)
        if (k == key) return v;
    return {};
}

// A placeholder is "{name}" or the head of a choice "{name, plural, ...}".
QSet<QString> placeholders(const QString& text) {
    QSet<QString> names;
    // Visits every '{', including those nested inside plural branches: in "{count, plural, one {#
    // item}}" only "count" is taken, since "{#" has no name before a '}' or ','.
    for (qsizetype i = text.indexOf(QLatin1Char('{')); i >= 0; i = text.indexOf(QLatin1Char('{'), i + 1)) {
        qsizetype j = i + 1;
        while (j < text.size() && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_'))) ++j;
        // The name must be non-empty and end in '}' or ','; "{ x}" and a name running to the end
        // of the text are skipped.
        if (j > i + 1 && j < text.size() && (text[j] == QLatin1Char('}') || text[j] == QLatin1Char(',')))
            names.insert(text.mid(i + 1, j - i - 1));
    }
    return names;
}

// The branches of the plural choice on arg, in order, as (category, text); nullopt when the
// text holds no well-formed choice on arg.
std::optional<std::vector<std::pair<QString, QString>>> pluralBranches(const QString& text, const QString& arg) {
    // The head must be spelled with exactly one space after each comma, so "{count,plural," is not
    // found.
    const QString head = QLatin1Char('{') + arg + QStringLiteral(", plural,");
    qsizetype i = text.indexOf(head);
    if (i < 0) return std::nullopt;
    i += head.size();
    std::vector<std::pair<QString, QString>> branches;
    while (true) {
        while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
        if (i >= text.size()) return std::nullopt;
        // A '}' where a category would start closes the choice; the list may be empty if the
        // choice has no branches.
        if (text[i] == QLatin1Char('}')) return branches;
        const qsizetype open = text.indexOf(QLatin1Char('{'), i);
        if (open < 0) return std::nullopt;
        // The category is whatever lies between the previous branch and the next '{', trimmed;
        // explicit forms such as "=0" pass as categories too.
        const QString category = text.mid(i, open - i).trimmed();
        int depth = 1;
        qsizetype j = open + 1;
        // Brace matching stops with j one past the branch's closing brace: for "one {# x}" with
        // open at 4 and the close at 8, j is 9 and the text taken is 9-4-2 = 3 characters, "# x".
        for (; j < text.size() && depth > 0; ++j) {
            if (text[j] == QLatin1Char('{'))
                ++depth;
            else if (text[j] == QLatin1Char('}'))
                --depth;
        }
        // An unclosed branch or a missing category makes the whole choice count as malformed.
        if (depth != 0 || category.isEmpty()) return std::nullopt;
        branches.emplace_back(category, text.mid(open + 1, j - open - 2));
        i = j;
    }
}

// Compared as a list with the keys found identical, so it must follow catalogue order.
const QStringList kSameInBoth = {
    "unknownSensorName",
    "unknownOperator",
    "newFolderDefault",
    "dialogOkButton",
    "emailLabel",
    "imeiLabel",
    "proCodeHint",
    "windowTitle",
    "backupSaveDialogTitle",
    "mbSuffix",
    "smsSuffix",
    "dbmSuffix",
    "deviceOfflineSentinel",
    "satSuffix",
    "codeValue",
    "iccidSimLabel",
    "settingCantBeEmptyFallback",
    "settingWrongValueFallback",
    "bitIndexHeader",
    "bitLabel",
    "pgnLabel",
    "valHeader",
    "dataByteLabel",
    "dataColumn",
    "rssiColumn",
    "rowNumberHeader",
    "monitoringCell",
};

}  // namespace

// en and uk are filled once by initTestCase and shared read-only by every test.
class TestCatalogue : public QObject {
    Q_OBJECT

    Catalogue en;
    Catalogue uk;

private slots:
    void initTestCase() {
        en = readCatalogue(QStringLiteral("en"));
        uk = readCatalogue(QStringLiteral("uk"));
        // A failure in initTestCase makes QtTest skip the remaining tests.
        QVERIFY2(!en.empty(), "l10n/en.json is missing or not an object of texts");
        QVERIFY2(!uk.empty(), "l10n/uk.json is missing or not an object of texts");
    }

    void sameKeysInSameOrder() {
        // The key count is fixed, so adding or removing a key means changing this number.
        QCOMPARE(en.size(), size_t(361));
        QCOMPARE(uk.size(), en.size());
        QSet<QString> seen;
        for (size_t i = 0; i < en.size(); ++i) {
            // Keys must match index by index; a repeated key is reported by name on the next
            // check.
            QCOMPARE(uk[i].first, en[i].first);
            QVERIFY2(!seen.contains(en[i].first), qPrintable(en[i].first));
            seen.insert(en[i].first);
        }
    }

    void placeholdersAgree() {
        // The min bound keeps indexing in range even if the sizes differ, which
        // sameKeysInSameOrder reports separately.
        for (size_t i = 0; i < std::min(en.size(), uk.size()); ++i) {
            const QString& key = en[i].first;
            // Compared as sets, so the order and repetition of placeholders may differ between the
            // languages.
            QVERIFY2(placeholders(en[i].second) == placeholders(uk[i].second), qPrintable(key));
            for (const QString* text : {&en[i].second, &uk[i].second}) {
                // Only the counts of '{' and '}' are compared, not their nesting.
                QVERIFY2(text->count(QLatin1Char('{')) == text->count(QLatin1Char('}')), qPrintable(key));
                // An apostrophe right before a brace or '#' would start an ICU quote.
                for (const char* quote : {"'{", "'}", "'#"})
                    QVERIFY2(!text->contains(QLatin1String(quote)), qPrintable(key));
                // Line breaks are real ones, not an escape left in the text.
                QVERIFY2(!text->contains(QLatin1String("\\n")), qPrintable(key));
            }
        }
    }

    void onlyTheAgreedTextsReadTheSame() {
        QStringList same;
        for (size_t i = 0; i < std::min(en.size(), uk.size()); ++i)
            if (en[i].second == uk[i].second) same << en[i].first;
        QCOMPARE(same, kSameInBoth);
    }

    void pluralCategories_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("arg");
        for (const char* lang : {"en", "uk"}) {
            QTest::addRow("%s sensorsConflictMessage", lang)
                << QString("sensorsConflictMessage") << QString("existingCount");
            QTest::addRow("%s confirmDeleteSelectedSensors", lang)
                << QString("confirmDeleteSelectedSensors") << QString("count");
        }
    }
    void pluralCategories() {
        QFETCH(QString, key);
        QFETCH(QString, arg);
        // The language comes from the data tag prefix set by addRow, "en …" or "uk …".
        const bool ukrainian = QByteArray(QTest::currentDataTag()).startsWith("uk");
        const auto branches = pluralBranches(textOf(ukrainian ? uk : en, key), arg);
        QVERIFY(branches.has_value());
        QStringList categories;
        for (const auto& branch : *branches) {
            categories << branch.first;
            // Every branch has to show the number through '#'.
            QVERIFY2(branch.second.contains(QLatin1Char('#')), qPrintable(branch.first));
        }
        // English expects one/other; Ukrainian expects one/few/many/other, and in that order.
        const QStringList wanted = ukrainian ? QStringList{"one", "few", "many", "other"} : QStringList{"one", "other"};
        QCOMPARE(categories, wanted);
    }

    // The word forms chosen by count: one for 1 and 21, few for 2 and 22, many for 5 and 11.
    void pluralWordForms_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("branch");
        QTest::newRow("en one") << "en"
                                << "one"
                                << "# selected sensor";
        QTest::newRow("en other") << "en"
                                  << "other"
                                  << "# selected sensors";
        QTest::newRow("uk one") << "uk"
                                << "one"
                                << "# обраний сенсор";
        QTest::newRow("uk few") << "uk"
                                << "few"
                                << "# обрані сенсори";
        QTest::newRow("uk many") << "uk"
                                 << "many"
                                 << "# обраних сенсорів";
        QTest::newRow("uk other") << "uk"
                                  << "other"
                                  << "# обраних сенсорів";
    }
    void pluralWordForms() {
        QFETCH(QString, lang);
        QFETCH(QString, category);
        QFETCH(QString, branch);
        // Only confirmDeleteSelectedSensors is checked; a category absent from it leaves found
        // empty and the comparison fails.
        const auto branches = pluralBranches(textOf(lang == "uk" ? uk : en, "confirmDeleteSelectedSensors"), "count");
        QVERIFY(branches.has_value());
        QString found;
        for (const auto& b : *branches)
            if (b.first == category) found = b.second;
        QCOMPARE(found, branch);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
