// The message catalogue through its accessors: plural forms by the CLDR rules of each language,
// placeholders, the language choice and the fallback to English.

#include "ui/kit/AppLocalizations.h"

#include <QLabel>
#include <QTest>

using namespace morvel;

class TestLocalizations : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a language and a count with the full delete question and the word the
    // conflict message must use.
    void plurals_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("deleteText");
        QTest::addColumn<QString>("conflictWord");
        auto en =
            [](qint64 n, const char* form, const char* word) {
                QTest::addRow("en %lld", n)
                    << QStringLiteral("en") << n
                    << QStringLiteral("Are you sure you want to delete %1 %2?").arg(n).arg(QLatin1String(form))
                    << QString::fromUtf8(word);
            };
        // English takes the singular only for 1, so 0, 11, 21, 101 and a million are plural.
        // arg(n) writes digits with no group separators, so the catalogue must insert counts
        // ungrouped.
        for (qint64 n : {0, 2, 5, 11, 21, 22, 101, 1000000}) en(n, "selected sensors", "configured sensors");
        en(1, "selected sensor", "configured sensor");
        // Ukrainian uses three CLDR forms: one when n%10 is 1 and n%100 is not 11; few when n%10
        // is 2–4 and n%100 is not 12–14; many otherwise.
        auto uk =
            [](qint64 n, const char* form, const char* word) {
                QTest::addRow("uk %lld", n)
                    << QStringLiteral("uk") << n
                    << QStringLiteral("Ви дійсно бажаєте видалити %1 %2?").arg(n).arg(QString::fromUtf8(form))
                    << QString::fromUtf8(word);
            };
        uk(1, "обраний сенсор", "сенсор");
        uk(2, "обрані сенсори", "сенсори");
        uk(4, "обрані сенсори", "сенсори");
        uk(5, "обраних сенсорів", "сенсорів");
        // 11 and 111 end in 1 but fall into "many" through the teens exception.
        uk(11, "обраних сенсорів", "сенсорів");
        // 12 and 14 end in 2–4, yet as teens they also take "many".
        uk(12, "обраних сенсорів", "сенсорів");
        uk(14, "обраних сенсорів", "сенсорів");
        uk(21, "обраний сенсор", "сенсор");
        uk(22, "обрані сенсори", "сенсори");
        uk(0, "обраних сенсорів", "сенсорів");
        uk(101, "обраний сенсор", "сенсор");
        uk(111, "обраних сенсорів", "сенсорів");
        uk(1000000, "обраних сенсорів", "сенсорів");
    }
    // One count drives two messages. The conflict text must hold, for example, "1 configured
    // sensor." and show the second argument as "(7)".
    void plurals() {
        QFETCH(QString, language);
        QFETCH(qint64, count);
        QFETCH(QString, deleteText);
        QFETCH(QString, conflictWord);
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        QCOMPARE(t.confirmDeleteSelectedSensors(count), deleteText);
        const QString conflict = t.sensorsConflictMessage(count, 7);
        QVERIFY2(conflict.contains(QString::number(count) + QLatin1Char(' ') + conflictWord + QLatin1Char('.')),
                 qPrintable(conflict));
        QVERIFY2(conflict.contains(QStringLiteral("(7)")), qPrintable(conflict));
    }

    // The expected strings show each argument's place in English and Ukrainian.
    void placeholders() {
        const AppLocalizations& en = AppLocalizations::forLanguage(QStringLiteral("en"));
        const AppLocalizations& uk = AppLocalizations::forLanguage(QStringLiteral("uk"));
        QCOMPARE(en.pageOfTotal(1, 3), QStringLiteral("Page 1 of 3"));
        QCOMPARE(uk.pageOfTotal(1, 3), QStringLiteral("Сторінка 1 із 3"));
        QCOMPARE(en.deviceCount(12345), QStringLiteral("The number of devices: 12345"));
        QCOMPARE(uk.uptimeDays(3, QStringLiteral("01:02:03")), QStringLiteral("3 д. 01:02:03"));
        QCOMPARE(en.windowTitle(QStringLiteral("1.0.0")), QStringLiteral("Pavrin Morvel v1.0.0"));
        QCOMPARE(en.bitsRange(0, 7, 8), QStringLiteral("Bits 0 → 7 (8 bits)"));
        // Values are inserted as they stand: braces and '#' inside a value are not read again.
        QCOMPARE(en.groupTitle(QStringLiteral("{x} #")), QStringLiteral("Group {x} #"));
        // Large counts stay ungrouped, and a negative count keeps its sign.
        QCOMPARE(en.confirmDeleteSelectedSensors(123456789),
                 QStringLiteral("Are you sure you want to delete 123456789 selected sensors?"));
        QCOMPARE(en.deviceCount(-5), QStringLiteral("The number of devices: -5"));
    }

    // Every pattern is formatted in English with the single argument n = 3. Malformed patterns
    // come back exactly as written.
    void formatter_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // With no argument named b, the placeholder stays, braces included.
        QTest::newRow("missing value stays") << "a {b} c"
                                             << "a {b} c";
        // The "=3" branch wins over the category; without it, 3 is "other" in English and would
        // give "3 more".
        QTest::newRow("exact branch") << "{n, plural, =3 {three} one {one} other {# more}}"
                                      << "three";
        QTest::newRow("unclosed") << "x {n"
                                  << "x {n";
        QTest::newRow("lone closing brace") << "x } y"
                                            << "x } y";
        // 3 is "other" in English, and with no such branch the result is empty.
        QTest::newRow("no other branch") << "{n, plural, one {one}}"
                                         << "";
        // "#" is literal outside a plural, while {n} still becomes 3.
        QTest::newRow("hash outside plural") << "# {n}"
                                             << "# 3";
    }
    void formatter() {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(AppLocalizations::formatMessage(pattern, QStringLiteral("en"), {L10nArg{u"n", L10nValue(3)}}),
                 expected);
    }

    // The text must hold exactly one newline. A plain-text QLabel breaks there, so it must be
    // taller than 1.5 lines; with integer division, a 17 px line gives a limit of 25.
    void lineBreakShowsAsTwoLines() {
        const QString text = AppLocalizations::forLanguage(QStringLiteral("en")).emptyCredentials();
        QCOMPARE(text.count(QLatin1Char('\n')), 1);
        QLabel label(text);
        QLabel one(text.section(QLatin1Char('\n'), 0, 0));
        QVERIFY(label.sizeHint().height() > one.sizeHint().height() * 3 / 2);
    }

    // Region suffixes with "_" or "-" reduce to the base language. Unsupported, empty, "C" and
    // malformed names give an empty canonical name.
    void languages_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("en") << "en"
                            << "en";
        QTest::newRow("uk") << "uk"
                            << "uk";
        QTest::newRow("uk_UA") << "uk_UA"
                               << "uk";
        QTest::newRow("uk-UA") << "uk-UA"
                               << "uk";
        QTest::newRow("en_GB") << "en_GB"
                               << "en";
        QTest::newRow("de") << "de"
                            << "";
        QTest::newRow("ru") << "ru"
                            << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("C") << "C"
                           << "";
        QTest::newRow("garbage") << "??"
                                 << "";
    }
    // Four views must agree. isSupported holds exactly when a canonical name exists, and
    // forLanguage falls back to "en". lookup returns null and fills the error, quoting the asked
    // string as given.
    void languages() {
        QFETCH(QString, asked);
        QFETCH(QString, canonical);
        QCOMPARE(AppLocalizations::canonicalLanguage(asked), canonical);
        QCOMPARE(AppLocalizations::isSupported(asked), !canonical.isEmpty());
        const QString shown = canonical.isEmpty() ? QStringLiteral("en") : canonical;
        QCOMPARE(AppLocalizations::forLanguage(asked).languageCode(), shown);
        QString error;
        const AppLocalizations* found = AppLocalizations::lookup(asked, &error);
        QCOMPARE(found != nullptr, !canonical.isEmpty());
        if (!found)
            QVERIFY(error.startsWith(
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\".").arg(asked)));
    }

    // Each key name must resolve to a non-empty text in both catalogues. An unknown key gives an
    // empty string.
    void everyKeyHasATextInBothLanguages() {
        for (const char* lang : {"en", "uk"}) {
            const AppLocalizations& t = AppLocalizations::forLanguage(QLatin1String(lang));
            for (const char* key : kAppLocalizationKeyNames)
                QVERIFY2(!t.textByName(QString::fromLatin1(key)).isEmpty(), key);
        }
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("en")).textByName(u"add"), QStringLiteral("Add"));
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("uk")).textByName(u"add"), QStringLiteral("Додати"));
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("uk")).textByName(u"noSuchKey"), QString());
        // One catalogue per language, created once.
        QCOMPARE(&AppLocalizations::forLanguage(QStringLiteral("uk")),
                 &AppLocalizations::forLanguage(QStringLiteral("uk_UA")));
    }

    // The language switch names each language in that language, whatever the current one.
    void languageNames() {
        // The name in each language's own script must not depend on the installed language;
        // "uk_UA" is accepted and an unsupported code gives an empty name.
        for (const char* current : {"en", "uk"}) {
            AppLocalizations::install(QLatin1String(current));
            QCOMPARE(AppLocalizations::languageName(QStringLiteral("en")), QStringLiteral("English"));
            QCOMPARE(AppLocalizations::languageName(QStringLiteral("uk_UA")), QString::fromUtf8("Українська"));
            QCOMPARE(AppLocalizations::languageName(QStringLiteral("de")), QString());
        }
        // Leaves English installed for the slots that run after this one.
        AppLocalizations::install(QStringLiteral("en"));
    }

    // Restarting and rebooting the device are one action and one word in Ukrainian.
    void restartIsReboot() {
        const AppLocalizations& en = AppLocalizations::forLanguage(QStringLiteral("en"));
        const AppLocalizations& uk = AppLocalizations::forLanguage(QStringLiteral("uk"));
        // Counts the keys whose English mentions restart or reboot. Requiring at least 4 keeps the
        // loop from passing with nothing checked.
        int checked = 0;
        for (const char* key : kAppLocalizationKeyNames) {
            const QString english = en.textByName(QString::fromLatin1(key));
            if (!english.contains(QStringLiteral("restart"), Qt::CaseInsensitive) &&
                !english.contains(QStringLiteral("reboot"), Qt::CaseInsensitive))
                continue;
            const QString ukrainian = uk.textByName(QString::fromLatin1(key));
            // The Ukrainian must use the "reboot" stem and never the "restart" stem.
            QVERIFY2(ukrainian.contains(QString::fromUtf8("перезавантаж"), Qt::CaseInsensitive), key);
            QVERIFY2(!ukrainian.contains(QString::fromUtf8("перезапус"), Qt::CaseInsensitive), key);
            ++checked;
        }
        QVERIFY(checked >= 4);
    }
};

// QTEST_MAIN creates the application and runs every private slot in declaration order.
QTEST_MAIN(TestLocalizations)
#include "tst_localizations.moc"
