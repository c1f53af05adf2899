// The settings screen over scheme fixtures: groups in numeric order with their titles, the
// advanced group in and out of PRO mode, the banner of a scheme that is not the exact one, the
// rows a group gets, built at its first opening and kept across closing, opening and refreshes,
// a missing scheme downloaded once however often the screen refreshes, typing
// while the state notifies, and the editor rows of each kind: stored texts, messages, filters,
// drop-down picks, masking and the outline drawn in the error colour; for the keyboard and the
// screen reader, Tab in the order the list shows and the editors named by their settings; rows of
// a group longer than the view built as they come into it, and the mouse wheel's step.

#include "state/Data.h"
#include "model/Json.h"
#include "ScreenHarness.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/GlyphButton.h"
#include "ui/tools/settings/SettingWidget.h"
#include "ui/tools/settings/SettingsScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QCoroSignal>
#include <QTimer>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::ScreenHarness;

namespace {

const QString kOnePath = QStringLiteral("/api_alien/new_era_settings/get_json_for_device.php");

Json settingJson(const char* id, const char* type, int group, int order, const char* regex = "",
                 const Json& en = Json::object(), const Json& extra = Json::object()) {
    Json s{{"id", id},       {"use", true},    {"key", std::string("key_") + id}, {"type", type}, {"val_regex", regex},
           {"group", group}, {"order", order}, {"i18n", {{"en", en}, {"uk", en}}}};
    for (const auto& [k, v] : extra.items()) s[k] = v;
    return s;
}

// Groups 1 (two rows), 2 (untitled in English), 3 (Advanced) and 10; orders given out of turn.
Json schemeDocument() {
    Json settings = Json::object();
    const auto add = [&settings](const Json& s) { settings[s["id"].get<std::string>()] = s; };
    add(settingJson("0001", "text", 1, 5, "", {{"name", "Server"}, {"desc", "Host name"}}));
    add(settingJson("0002", "int", 1, 1, "^\\d{1,3}$", {{"name", "Period"}, {"desc", "Seconds"}, {"unit", "s"}},
                    {{"def_value", 60}}));
    add(settingJson("0003", "float", 1, 3, "", {{"name", "Ratio"}}, {{"def_value", 0.5}}));
    add(settingJson("0004", "select", 2, 1, "", {{"name", "Mode"}, {"options", {{"x_0", "Off"}, {"x_1", "On"}}}}));
    add(settingJson("0005", "select", 2, 2, "", {{"name", "Only Ukrainian"}}));
    add(settingJson("0006", "bool", 2, 3, "", {{"name", "Flag"}}));
    add(settingJson("0007", "text", 3, 1, "", {{"name", "Debug"}}));
    add(settingJson("0008", "text", 10, 1, "", {{"name", "Secret"}},
                    {{"secure", true}, {"eye", true}, {"def_value", "factory"}}));
    add(settingJson("0009", "text", 10, 2, "", {{"name", "Unused"}}, {{"use", false}}));
    add(settingJson("0010", "text", 10, 3, "", {{"name", "Not reported"}}));
    add(settingJson("0011", "text", 10, 4, "", {{"name", "Empty"}}));
    settings["0005"]["i18n"]["uk"]["options"] = {{"x_1", "Так"}};
    return Json{{"i18n",
                 {{"groups",
                   {{"en", {{"1", "Main"}, {"3", "Advanced"}, {"10", "Extra"}}},
                    {"uk", {{"1", "Основні"}, {"3", "Розширені"}, {"10", "Додаткові"}}}}},
                  {"errors", {{"en", {{"cant_be_empty", "Fill it in"}}}}}}},
                {"settings", settings}};
}

std::shared_ptr<FinalSettings> scheme(const QString& name) {
    auto s = std::make_shared<FinalSettings>(FinalSettings::fromJson(schemeDocument()));
    s->name = name;
    return s;
}

QByteArray oneReply(const QString& real) {
    return json::dump(
        Json{{"error", "none"},
             {"response", {{"real_sw_version", json::toStd(real)}, {"version", "4"}, {"response", schemeDocument()}}}});
}

QString valueOf(const SettingsMap& map, const QString& id) {
    const auto it = map.find(id);
    return it != map.end() ? it->second : QStringLiteral("(none)");
}

struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    QPointer<SettingsScreen> screen;

    // With `schemesLoaded`, the scheme comes with the schemes of start-up, which are still loading
    // when the screen opens and come in when that timer fires.
    explicit Rig(const QString& version = QStringLiteral("kite_hv2 / 1.2"),
                 const QString& language = QStringLiteral("en"), bool holdScheme = true,
                 QTimer* schemesLoaded = nullptr)
        : h({.language = language}) {
        if (schemesLoaded) {
            Data* state = &h.data();
            h.data()._loadSchemes = [state, schemesLoaded]() -> QCoro::Task<> {
                co_await qCoro(schemesLoaded, &QTimer::timeout);
                state->settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.2"), scheme("kite_hv2 / 1.2"));
            };
            QCoro::waitFor(h.data().initializeSystem());
        }
        device = TrackerData::create(
            {.imei = QStringLiteral("352000000000070"), .version = version, .source = QStringLiteral("COM")});
        for (const char* id : {"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008", "0009", "0011"})
            device->settings[QString::fromLatin1(id)] = QStringLiteral("1");
        device->settings[QStringLiteral("0001")] = QStringLiteral("host.example");
        device->settings[QStringLiteral("0008")] = QStringLiteral("s3cret");
        device->settings[QStringLiteral("0011")] = QString();
        device->settings[QStringLiteral("0077")] = QStringLiteral("unknown to the scheme");
        device->originalSettings = device->settings;
        h.data().devices().trackers << device;
        h.data().selectedTracker = device;
        if (holdScheme) h.data().settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.2"), scheme("kite_hv2 / 1.2"));
        screen = h.push(new SettingsScreen(h.data()));
    }
    SettingWidget* open(std::int64_t group, const QString& id) {
        screen->setExpanded(group, true);
        return screen->row(id);
    }
    QLineEdit* input(const QString& id) { return h.find<QLineEdit>(QStringLiteral("settingInput_") + id); }
    QString stored(const QString& id) const { return valueOf(device->settings, id); }
    QStringList titles() {
        QStringList out;
        for (std::int64_t n : screen->listedGroups()) out << screen->panel(n)->title();
        return out;
    }
};

// One group longer than the view: `rows` settings 0101, 0102, ... (every fifth one a drop-down
// set to On, the others text), and a second group with the one setting 0201.
void holdLongScheme(Rig& r, int rows) {
    Json settings = Json::object();
    const auto add = [&](const std::string& id, const char* type, int group, int order, const Json& en) {
        settings[id] = settingJson(id.c_str(), type, group, order, "", en);
        r.device->settings[QString::fromStdString(id)] =
            type == std::string("select") ? "1" : "value " + QString::fromStdString(id);
    };
    for (int i = 1; i <= rows; ++i) {
        const std::string id = "01" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        if (i % 5 == 2)
            add(id, "select", 1, i, {{"name", "Choice " + id}, {"options", {{"x_0", "Off"}, {"x_1", "On"}}}});
        else
            add(id, "text", 1, i, {{"name", "Setting " + id}, {"desc", "What " + id + " does"}});
    }
    add("0201", "text", 2, 1, {{"name", "After"}});
    auto s = std::make_shared<FinalSettings>(FinalSettings::fromJson(
        Json{{"i18n", {{"groups", {{"en", {{"1", "Long"}, {"2", "Short"}}}}}}}, {"settings", settings}}));
    s->name = QStringLiteral("kite_hv2 / 1.2");
    r.h.data().settingsSchemes.insert(s->name, s);
    r.h.data().notifyListeners();
}

QString longId(int i) { return QStringLiteral("01%1").arg(i, 2, 10, QChar(u'0')); }

// The object names the focus takes, pressing the key `count` times from where it stands.
QStringList focusPath(Qt::Key key, int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from) break;
        QTest::keyClick(from, key, modifiers);
        out << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)"));
    }
    return out;
}

// One notch of the mouse wheel, turned towards the user, over the middle of the widget; whether
// the widget took it (an event it leaves goes on to the widgets under it).
bool wheelNotch(QWidget* over) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent notch(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &notch);
    return notch.isAccepted();
}

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void groupsInOrder_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("pro");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("en") << "en" << false << QStringList{"Main", "Group 2", "Extra"};
        QTest::newRow("en, PRO") << "en" << true << QStringList{"Main", "Group 2", "Advanced", "Extra"};
        QTest::newRow("uk") << "uk" << false << QStringList{"Основні", "Група 2", "Додаткові"};
        QTest::newRow("uk, PRO") << "uk" << true << QStringList{"Основні", "Група 2", "Розширені", "Додаткові"};
    }
    void groupsInOrder() {
        QFETCH(QString, language);
        QFETCH(bool, pro);
        QFETCH(QStringList, titles);
        Rig r(QStringLiteral("kite_hv2 / 1.2"), language);
        r.h.data().proMode = pro;
        r.h.data().notifyListeners();
        QTRY_COMPARE(r.titles(), titles);
        // Every panel starts collapsed.
        for (std::int64_t n : r.screen->listedGroups()) QVERIFY(!r.screen->panel(n)->expanded());
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("settingsBanner"))->isVisible());
    }

    // Switching PRO mode adds and drops the advanced group at once, the open panels staying open.
    void proModeSwitch() {
        Rig r;
        SettingWidget* row = r.open(1, QStringLiteral("0001"));
        QVERIFY(row);
        QCOMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 10}));
        r.h.data().proMode = true;
        r.h.data().notifyListeners();
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 3, 10}));
        QCOMPARE(r.screen->row(QStringLiteral("0001")), row);
        r.h.data().proMode = false;
        r.h.data().notifyListeners();
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 10}));
        QCOMPARE(r.screen->row(QStringLiteral("0001")), row);
    }

    void banner_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("schemeKey");
        QTest::addColumn<QString>("schemeName");
        QTest::addColumn<bool>("banner");
        QTest::newRow("exact") << "kite_hv2 / 1.2"
                               << "kite_hv2 / 1.2"
                               << "kite_hv2 / 1.2" << false;
        QTest::newRow("case and blanks") << " Kite_HV2 / 1.2 "
                                         << "kite_hv2 / 1.2"
                                         << "kite_hv2 / 1.2 " << false;
        QTest::newRow("only the default scheme") << "kite_hv2 / 1.2"
                                                 << "kite_hv2 / default"
                                                 << "kite_hv2 / default" << true;
    }
    void banner() {
        QFETCH(QString, version);
        QFETCH(QString, schemeKey);
        QFETCH(QString, schemeName);
        QFETCH(bool, banner);
        Rig r(version, QStringLiteral("en"), false);
        r.h.data().settingsSchemes.insert(schemeKey, scheme(schemeName));
        r.h.data().notifyListeners();
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 10}));
        QCOMPARE(r.h.find<QWidget>(QStringLiteral("settingsBanner"))->isVisible(), banner);
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("settingsNoScheme"))->isVisible());
        if (banner) {
            QCOMPARE(r.h.find<QLabel>(QStringLiteral("settingsBannerTitle"))->text(),
                     QStringLiteral("Exact version not found"));
            // The settings of that scheme stay editable.
            r.open(1, QStringLiteral("0001"));
            QVERIFY(r.h.type(r.input(QStringLiteral("0001")), QStringLiteral("other.host")));
            QCOMPARE(r.stored(QStringLiteral("0001")), QStringLiteral("other.host"));
        }
    }

    // Only settings the device reports and the scheme has in use get a row.
    void rowsOfTheDevice() {
        Rig r;
        r.open(10, QStringLiteral("0008"));
        QStringList ids;
        for (SettingWidget* w : r.screen->panel(10)->rows()) ids << w->setting()->id;
        QCOMPARE(ids, (QStringList{"0008", "0011"}));
        r.open(1, QStringLiteral("0001"));
        ids.clear();
        for (SettingWidget* w : r.screen->panel(1)->rows()) ids << w->setting()->id;
        QCOMPARE(ids, (QStringList{"0002", "0003", "0001"}));
        // Collapsing hides the rows and keeps them; expanding shows them again.
        QVERIFY(r.h.click(QStringLiteral("settingsGroupHeader_1")));
        QTRY_VERIFY(!r.h.find<SettingWidget>(QStringLiteral("settingWidget_0001"))->isVisible());
        QCOMPARE(r.screen->panel(1)->rows().size(), 3);
        QVERIFY(!r.screen->row(QStringLiteral("0001")));
        QVERIFY(r.h.click(QStringLiteral("settingsGroupHeader_1")));
        QTRY_VERIFY(r.h.find<SettingWidget>(QStringLiteral("settingWidget_0001"))->isVisible());
    }

    // A group's rows are built at its first opening only, and are the same widgets from then on:
    // across closing and opening (by its header or by code), refreshes of the state while closed
    // or open, and a value changed elsewhere while closed, the text under edit and its cursor stay,
    // and the focus comes back to the row when the header opens the panel again.
    void rowsKeptAcrossCloseAndOpen_data() {
        QTest::addColumn<bool>("byHeader");
        QTest::addColumn<bool>("refreshClosed");
        QTest::addColumn<bool>("otherValueChanged");
        QTest::newRow("header, nothing in between") << true << false << false;
        QTest::newRow("header, refreshes while closed") << true << true << false;
        QTest::newRow("header, another value changed while closed") << true << true << true;
        QTest::newRow("by code, refreshes while closed") << false << true << false;
    }
    void rowsKeptAcrossCloseAndOpen() {
        QFETCH(bool, byHeader);
        QFETCH(bool, refreshClosed);
        QFETCH(bool, otherValueChanged);
        Rig r;
        for (std::int64_t n : r.screen->listedGroups()) QVERIFY(r.screen->panel(n)->rows().isEmpty());
        SettingWidget* row = r.open(1, QStringLiteral("0001"));
        QVERIFY(row);
        // Opening one group builds no other group's rows.
        QVERIFY(r.screen->panel(2)->rows().isEmpty());
        QVERIFY(r.screen->panel(10)->rows().isEmpty());
        const QList<SettingWidget*> built = r.screen->panel(1)->rows();
        QLineEdit* edit = r.input(QStringLiteral("0001"));
        QVERIFY(r.h.type(edit, QStringLiteral("edited.host")));
        edit->setCursorPosition(6);
        QVERIFY(edit->hasFocus());

        const auto toggle = [&](bool open) {
            if (byHeader) return r.h.click(QStringLiteral("settingsGroupHeader_1"));
            r.screen->setExpanded(1, open);
            return true;
        };
        QVERIFY(toggle(false));
        QTRY_VERIFY(!row->isVisible());
        if (otherValueChanged) r.device->settings[QStringLiteral("0002")] = QStringLiteral("42");
        if (refreshClosed) {
            const int before = r.screen->refreshCount();
            for (int i = 0; i < 3; ++i) {
                r.h.data().notifyListeners();
                ScreenHarness::wait(std::chrono::milliseconds(2));
            }
            QTRY_VERIFY(r.screen->refreshCount() > before);
        }
        QCOMPARE(r.screen->panel(1)->rows(), built);
        QVERIFY(toggle(true));
        QTRY_VERIFY(row->isVisible());
        QCOMPARE(r.screen->panel(1)->rows(), built);
        QCOMPARE(r.screen->row(QStringLiteral("0001")), row);
        QCOMPARE(r.input(QStringLiteral("0001")), edit);
        QCOMPARE(edit->text(), QStringLiteral("edited.host"));
        QCOMPARE(edit->cursorPosition(), 6);
        QCOMPARE(r.stored(QStringLiteral("0001")), QStringLiteral("edited.host"));
        if (byHeader) QTRY_VERIFY(edit->hasFocus());
        // A value changed while the panel was closed shows in the same row once it is open.
        QCOMPARE(r.input(QStringLiteral("0002"))->text(),
                 otherValueChanged ? QStringLiteral("42") : QStringLiteral("1"));
        // A refresh of the open panel keeps the rows too.
        r.h.data().notifyListeners();
        ScreenHarness::wait(std::chrono::milliseconds(5));
        QCOMPARE(r.screen->panel(1)->rows(), built);
        QCOMPARE(edit->text(), QStringLiteral("edited.host"));
    }

    // A row reads its language once: an open row keeps it through a change of language, and a
    // row opened again after the change is built anew in the new language.
    void languageOfKeptRows() {
        Rig r;
        SettingWidget* row = r.open(10, QStringLiteral("0008"));
        QVERIFY(row);
        r.h.data().locale = QStringLiteral("uk");
        r.h.data().notifyListeners();
        ScreenHarness::wait(std::chrono::milliseconds(5));
        QCOMPARE(r.screen->row(QStringLiteral("0008")), row);
        QCOMPARE(row->language(), QStringLiteral("en"));
        r.screen->setExpanded(10, false);
        r.screen->setExpanded(10, true);
        SettingWidget* again = r.screen->row(QStringLiteral("0008"));
        QVERIFY(again);
        QCOMPARE(again->language(), QStringLiteral("uk"));
        QCOMPARE(r.screen->panel(10)->rows().size(), 2);
    }

    void missingSchemeDownloadedOnce() {
        Rig r(QStringLiteral("Kite_HV2 / 1.2"), QStringLiteral("en"), false);
        r.h.schemeServer().setRoute("POST", kOnePath,
                                    CannedReply::json(oneReply("1.2")).after(std::chrono::milliseconds(400)));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("settingsNoScheme"))->text(),
                 QStringLiteral("There are no settings for this device"));
        QVERIFY(r.h.find<QWidget>(QStringLiteral("settingsNoScheme"))->isVisible());
        for (int i = 0; i < 20; ++i) {
            r.h.data().notifyListeners();
            ScreenHarness::wait(std::chrono::milliseconds(5));
        }
        // A second screen over the same state does not start the same download again.
        auto* other = r.h.push(new SettingsScreen(r.h.data()));
        other->refreshNow();
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 10}));
        QCOMPARE(r.h.schemeServer().requestsTo(kOnePath).size(), 1);
        const Json body = json::parse(r.h.schemeServer().requestsTo(kOnePath).first().body);
        QCOMPARE(json::str(body, "hw_version"), QStringLiteral("Kite_HV2"));
        QCOMPARE(json::str(body, "sw_version"), QStringLiteral("1.2"));
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("settingsNoScheme"), r.screen)->isVisible());
    }

    // Opened while the schemes of start-up load, the screen waits for them and shows the scheme it
    // finds among them; it downloads nothing.
    void theSchemesOfStartUpAreAwaitedNotDownloaded() {
        QTimer loaded;
        loaded.setSingleShot(true);
        Rig r(QStringLiteral("kite_hv2 / 1.2"), QStringLiteral("en"), false, &loaded);
        QVERIFY(r.h.data().schemesLoading());
        r.h.data().notifyListeners();
        ScreenHarness::wait(std::chrono::milliseconds(50));
        QVERIFY(r.screen->listedGroups().isEmpty());
        loaded.start(0);
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2, 10}));
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("settingsNoScheme"), r.screen)->isVisible());
        QVERIFY(r.h.schemeServer().requestsTo(kOnePath).isEmpty());
    }

    void noDownloadWithoutSlash() {
        Rig r(QStringLiteral("kite_hv2"), QStringLiteral("en"), false);
        r.h.data().notifyListeners();
        ScreenHarness::wait(std::chrono::milliseconds(200));
        QVERIFY(r.h.schemeServer().requestsTo(kOnePath).isEmpty());
        QVERIFY(r.h.find<QWidget>(QStringLiteral("settingsNoScheme"))->isVisible());
    }

    // The state notifies on every keystroke (and more): the row stays the same widget, keeps the
    // focus, the text and the cursor, and the device's map follows each keystroke.
    void typingWhileTheStateNotifies() {
        Rig r;
        SettingWidget* row = r.open(1, QStringLiteral("0001"));
        QLineEdit* edit = r.input(QStringLiteral("0001"));
        QVERIFY(row && edit);
        edit->setFocus();
        edit->setCursorPosition(4);  // "host|.example"
        const int before = r.screen->refreshCount();
        for (QChar c : QStringLiteral("name")) {
            QTest::keyClick(edit, c.toLatin1());
            r.h.data().notifyListeners();
            ScreenHarness::wait(std::chrono::milliseconds(2));
        }
        QTRY_VERIFY(r.screen->refreshCount() > before + 3);
        QCOMPARE(r.screen->row(QStringLiteral("0001")), row);
        QCOMPARE(r.input(QStringLiteral("0001")), edit);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QStringLiteral("hostname.example"));
        QCOMPARE(edit->cursorPosition(), 8);
        QCOMPARE(r.stored(QStringLiteral("0001")), QStringLiteral("hostname.example"));
        // The device keeps its values until an upload.
        QCOMPARE(valueOf(r.device->originalSettings, QStringLiteral("0001")), QStringLiteral("host.example"));
    }

    void numberRows_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole: leading zeros") << "0002" << false << "007"
                                              << "007"
                                              << "7"
                                              << "";
        QTest::newRow("whole: fourth digit stored, refused") << "0002" << false << "1234"
                                                             << "1234"
                                                             << "1234"
                                                             << "Wrong value";
        QTest::newRow("whole: letters typed") << "0002" << false << "4a-2"
                                              << "42"
                                              << "42"
                                              << "";
        QTest::newRow("whole: pasted with blanks") << "0002" << true << " 1 2 "
                                                   << "12"
                                                   << "12"
                                                   << "";
        QTest::newRow("whole: cleared, held as shown") << "0002" << false << ""
                                                       << ""
                                                       << ""
                                                       << "Fill it in";
        QTest::newRow("real: a lone point, held as shown") << "0003" << false << "."
                                                           << "."
                                                           << "."
                                                           << "Wrong value";
        QTest::newRow("real: 12") << "0003" << false << "12"
                                  << "12"
                                  << "12.0"
                                  << "";
        QTest::newRow("real: second point typed") << "0003" << false << "1.2.5"
                                                  << "1.25"
                                                  << "1.25"
                                                  << "";
        QTest::newRow("real: pasted, cut at the second point") << "0003" << true << "1.2.5"
                                                               << "1.2"
                                                               << "1.2"
                                                               << "";
        QTest::newRow("real: tiny") << "0003" << false << "0.0000001"
                                    << "0.0000001"
                                    << "1e-7"
                                    << "";
        QTest::newRow("text: empty stored") << "0001" << false << ""
                                            << ""
                                            << ""
                                            << "Fill it in";
    }
    void numberRows() {
        QFETCH(QString, id);
        QFETCH(bool, paste);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        // A Ukrainian desktop reads and writes numbers as any other.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        Rig r;
        SettingWidget* row = r.open(1, id);
        QVERIFY(row);
        if (paste) {
            r.input(id)->setFocus();
            r.input(id)->selectAll();
            r.input(id)->insert(typed);
        } else {
            QVERIFY(r.h.type(r.input(id), typed));
        }
        QLocale::setDefault(before);
        QCOMPARE(r.input(id)->text(), shown);
        QCOMPARE(r.stored(id), stored);
        QCOMPARE(row->errorText().value_or(QString()), message);
        auto* helper = r.h.find<QLabel>(QStringLiteral("settingHelper_") + id);
        if (!message.isEmpty()) QCOMPARE(helper->text(), message);
        // The upload check refuses a number row that shows an error, as the row does.
        if (id != "0001") QCOMPARE(r.h.data().validationData()[0], message.isEmpty());
    }

    void messageAtOnce() {
        Rig r;
        SettingWidget* row = r.open(10, QStringLiteral("0011"));
        QVERIFY(row);
        QCOMPARE(row->errorText().value_or(QString()), QStringLiteral("Fill it in"));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("settingHelper_0011"))->text(), QStringLiteral("Fill it in"));
    }

    void editorKinds() {
        Rig r;
        r.open(1, QStringLiteral("0002"));
        r.open(2, QStringLiteral("0004"));
        QCOMPARE(r.screen->row(QStringLiteral("0002"))->kind(), SettingEditorKind::wholeNumber);
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("settingUnit_0002"))->text(), QStringLiteral("s"));
        QCOMPARE(r.screen->row(QStringLiteral("0004"))->kind(), SettingEditorKind::dropDown);
        // Options only in Ukrainian: a text editor in English; an unknown type: text.
        QCOMPARE(r.screen->row(QStringLiteral("0005"))->kind(), SettingEditorKind::text);
        QCOMPARE(r.screen->row(QStringLiteral("0006"))->kind(), SettingEditorKind::text);
        QVERIFY(r.h.has<QLineEdit>(QStringLiteral("settingInput_0005")));
    }

    void dropDownPick() {
        Rig r;
        r.device->settings[QStringLiteral("0004")] = QStringLiteral("7");
        r.open(2, QStringLiteral("0004"));
        auto* combo = r.h.find<QComboBox>(QStringLiteral("settingDropDown_0004"));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        // No option has the value 7: nothing is selected and nothing stored.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(r.stored(QStringLiteral("0004")), QStringLiteral("7"));
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTRY_COMPARE(combo->currentText(), QStringLiteral("Off"));
        QCOMPARE(r.stored(QStringLiteral("0004")), QStringLiteral("0"));
        QTest::keyClick(combo, Qt::Key_Down);
        QTRY_COMPARE(r.stored(QStringLiteral("0004")), QStringLiteral("1"));
        QCOMPARE(combo->currentText(), QStringLiteral("On"));
        QVERIFY(r.screen->row(QStringLiteral("0004"))->setting()->value == Json("1"));
    }

    void masking() {
        Rig r;
        r.open(10, QStringLiteral("0008"));
        QLineEdit* edit = r.input(QStringLiteral("0008"));
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        auto* eye = r.h.find<GlyphButton>(QStringLiteral("settingEye_0008"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Show"));
        QVERIFY(r.h.click(eye));
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide"));
        QVERIFY(r.h.click(eye));
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(r.h.click(eye));
        // Reopening the panel keeps the choice.
        r.screen->setExpanded(10, false);
        QTRY_VERIFY(!edit->isVisible());
        r.open(10, QStringLiteral("0008"));
        QCOMPARE(r.input(QStringLiteral("0008")), edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        // The choice holds in the scheme entry: a row built by another screen shows the text.
        auto* other = r.h.push(new SettingsScreen(r.h.data()));
        other->setExpanded(10, true);
        QVERIFY(other->row(QStringLiteral("0008")));
        QLineEdit* otherEdit = other->row(QStringLiteral("0008"))->lineEdit();
        QVERIFY(otherEdit != edit);
        QCOMPARE(otherEdit->echoMode(), QLineEdit::Normal);
        QCOMPARE(otherEdit->text(), QStringLiteral("s3cret"));
    }

    // Tab goes through the list as it is shown: a header, the editors of its open group (also
    // those built after the headers that follow), then the next header; Shift+Tab goes back the
    // same way.
    void tabFollowsTheList_data() {
        QTest::addColumn<QList<std::int64_t>>("open");
        QTest::addColumn<bool>("proAfterwards");
        QTest::addColumn<QStringList>("path");
        const QStringList first{"settingsGroupHeader_1", "settingInput_0002",     "settingInput_0003",
                                "settingInput_0001",     "settingsGroupHeader_2", "settingDropDown_0004",
                                "settingInput_0005",     "settingInput_0006"};
        QTest::newRow("top down") << QList<std::int64_t>{1, 2} << false
                                  << (first + QStringList{"settingsGroupHeader_10"});
        QTest::newRow("bottom up") << QList<std::int64_t>{2, 1} << false
                                   << (first + QStringList{"settingsGroupHeader_10"});
        QTest::newRow("a group listed afterwards")
            << QList<std::int64_t>{1, 2, 3} << true
            << (first + QStringList{"settingsGroupHeader_3", "settingInput_0007", "settingsGroupHeader_10"});
        QTest::newRow("the show/hide button")
            << QList<std::int64_t>{10, 1} << false
            << QStringList{"settingsGroupHeader_1", "settingInput_0002",     "settingInput_0003",
                           "settingInput_0001",     "settingsGroupHeader_2", "settingsGroupHeader_10",
                           "settingInput_0008",     "settingEye_0008",       "settingInput_0011"};
    }
    void tabFollowsTheList() {
        QFETCH(QList<std::int64_t>, open);
        QFETCH(bool, proAfterwards);
        QFETCH(QStringList, path);
        Rig r;
        for (std::int64_t group : open) {
            if (group == 3) {
                r.h.data().proMode = proAfterwards;
                r.h.data().notifyListeners();
                QTRY_VERIFY(r.screen->panel(3));
            }
            QVERIFY(r.screen->panel(group));
            r.screen->setExpanded(group, true);
        }
        auto* first = r.h.find<QWidget>(path.first());
        QVERIFY(first);
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        const QStringList forward = path.mid(1);
        QCOMPARE(focusPath(Qt::Key_Tab, static_cast<int>(forward.size())), forward);
        QStringList backward(path.crbegin() + 1, path.crend());
        QCOMPARE(focusPath(Qt::Key_Backtab, static_cast<int>(backward.size()), Qt::ShiftModifier), backward);
    }

    // Every editor is named by its setting and gives its value as the value; a masked value is
    // not told. A field is described by the setting's description, else by its value (a masked
    // one by its name), never by its default value (the placeholder the toolkit would read).
    void accessibleNames_data() {
        QTest::addColumn<std::int64_t>("group");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("description");  // "-": not checked
        QTest::newRow("text") << std::int64_t(1) << "settingInput_0001"
                              << "Server"
                              << "host.example"
                              << "Host name";
        QTest::newRow("whole number with a default") << std::int64_t(1) << "settingInput_0002"
                                                     << "Period"
                                                     << "1"
                                                     << "Seconds";
        QTest::newRow("no description, a default") << std::int64_t(1) << "settingInput_0003"
                                                   << "Ratio"
                                                   << "1"
                                                   << "1";
        QTest::newRow("drop-down") << std::int64_t(2) << "settingDropDown_0004"
                                   << "Mode"
                                   << "On"
                                   << "-";
        QTest::newRow("masked, a default") << std::int64_t(10) << "settingInput_0008"
                                           << "Secret"
                                           << "******"
                                           << "Secret";
    }
    void accessibleNames() {
        QFETCH(std::int64_t, group);
        QFETCH(QString, editor);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, description);
        Rig r;
        r.screen->setExpanded(group, true);
        auto* widget = r.h.find<QWidget>(editor);
        QVERIFY(widget);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), value);
        if (description != "-") {
            // Focused, the field shows its default value as its hint.
            widget->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(widget->hasFocus());
            QCOMPARE(iface->text(QAccessible::Description), description);
            if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && editor == "settingInput_0003") {
                // Typed over, the field is described by what it holds now.
                edit->selectAll();
                QTest::keyClicks(edit, "2.5");
                QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("2.5"));
            }
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QCOMPARE(iface->role(), QAccessible::ComboBox);
            // Picking another entry changes the value, not the name.
            combo->setCurrentIndex(0);
            QCOMPARE(iface->text(QAccessible::Name), name);
            QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Off"));
        }
    }

    // A group longer than the view: opening it builds the rows the view shows; the others follow,
    // in order and each with its value, as the list scrolls or as Tab goes from row to row, and
    // Tab reaches every one of them in turn.
    void longGroup_data() {
        QTest::addColumn<bool>("tabFirst");
        QTest::newRow("scrolled, then tabbed through") << false;
        QTest::newRow("tabbed through, then scrolled") << true;
    }
    void longGroup() {
        QFETCH(bool, tabFirst);
        constexpr int kRows = 40;
        Rig r(QStringLiteral("kite_hv2 / 1.2"), QStringLiteral("en"), false);
        holdLongScheme(r, kRows);
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2}));
        r.screen->setExpanded(1, true);
        QVERIFY(r.screen->row(longId(1)));
        QVERIFY(r.screen->panel(1)->rows().size() < kRows);
        QScrollBar* bar = r.h.find<QScrollArea>(QStringLiteral("settingsList"))->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);

        auto* header = r.h.find<QWidget>(QStringLiteral("settingsGroupHeader_1"));
        auto* next = r.h.find<QWidget>(QStringLiteral("settingsGroupHeader_2"));
        const auto tabThrough = [&] {
            header->setFocus(Qt::TabFocusReason);
            QStringList expected;
            for (int i = 1; i <= kRows; ++i)
                expected << (i % 5 == 2 ? QStringLiteral("settingDropDown_") : QStringLiteral("settingInput_")) +
                                longId(i);
            expected << next->objectName();
            QCOMPARE(focusPath(Qt::Key_Tab, kRows + 1), expected);
        };
        const auto scrollToTheEnd = [&] {
            // The list grows as the rows under the view are built: down to its end, again and again.
            QTRY_VERIFY(
                (bar->setValue(bar->maximum()), r.screen->panel(1)->complete() && !next->visibleRegion().isEmpty()));
            QTRY_VERIFY(!r.screen->panel(1)->rows().last()->visibleRegion().isEmpty());
            QVERIFY(header->visibleRegion().isEmpty());
        };
        if (tabFirst) {
            tabThrough();
            scrollToTheEnd();
        } else {
            scrollToTheEnd();
            bar->setValue(0);
            tabThrough();
        }
        const QList<SettingWidget*> rows = r.screen->panel(1)->rows();
        QCOMPARE(rows.size(), kRows);
        for (int i = 0; i < kRows; ++i) QCOMPARE(rows[i]->setting()->id, longId(i + 1));
        QCOMPARE(r.input(longId(kRows))->text(), QStringLiteral("value ") + longId(kRows));
    }

    // A notch of the wheel moves the list by as many rows as the desktop's wheel setting gives
    // lines. A drop-down under the pointer leaves the notch to the list and keeps its value.
    void wheelStep() {
        Rig r(QStringLiteral("kite_hv2 / 1.2"), QStringLiteral("en"), false);
        holdLongScheme(r, 30);
        QTRY_COMPARE(r.screen->listedGroups(), (QList<std::int64_t>{1, 2}));
        r.screen->setExpanded(1, true);
        auto* list = r.h.find<QScrollArea>(QStringLiteral("settingsList"));
        QScrollBar* bar = list->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 1000);
        const int row = r.screen->row(longId(1))->height() + 1;
        const int lines = QApplication::wheelScrollLines();
        for (int notch = 1; notch <= 2; ++notch) {
            const int before = bar->value();
            QVERIFY(wheelNotch(list->viewport()));
            const int moved = bar->value() - before;
            QVERIFY2(std::abs(moved - lines * row) <= row / 2,
                     qPrintable(QStringLiteral("moved %1 for %2 rows of %3").arg(moved).arg(lines).arg(row)));
        }

        bar->setValue(0);
        auto* combo = r.h.find<QComboBox>(QStringLiteral("settingDropDown_0102"));
        QCOMPARE(combo->currentText(), QStringLiteral("On"));
        QVERIFY(!wheelNotch(combo));
        QCOMPARE(combo->currentText(), QStringLiteral("On"));
        QCOMPARE(r.stored(QStringLiteral("0102")), QStringLiteral("1"));
        QVERIFY(!combo->hasFocus());
    }

    // The outline is drawn in the outline colour at rest and in the error colour while the value
    // is invalid.
    void outlineColours() {
        Rig r;
        r.open(1, QStringLiteral("0002"));
        QWidget* frame = r.input(QStringLiteral("0002"))->parentWidget();
        const QColor error = AppStatusColors::of(&AppTheme::current()).error;
        const QColor outline = AppTheme::current().scheme.outline;
        const auto leftEdge = [&] {
            const QImage image = frame->grab().toImage();
            return image.pixelColor(0, image.height() / 2 + 3);
        };
        r.input(QStringLiteral("0002"))->clearFocus();
        QVERIFY(near(leftEdge(), outline));
        QVERIFY(r.h.type(r.input(QStringLiteral("0002")), QStringLiteral("1234")));
        r.input(QStringLiteral("0002"))->clearFocus();
        QTRY_VERIFY(near(leftEdge(), error));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
