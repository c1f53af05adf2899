// Renders the settings tab, in both languages, to <build>/gallery/settings/ to look at: every group
// closed, the groups open with a row of each editor kind (text, masked text with the show/hide
// button, whole number with its unit, real number, drop-down) and one invalid value, the banner
// of a scheme that is not the exact one, values typed that the editors mark, the open groups at the
// smallest window, and the screen without a scheme.

#include "state/Data.h"
#include "model/Json.h"
#include "DeviceFixture.h"
#include "Gallery.h"
#include "ui/kit/AppWindow.h"
#include "ui/tools/settings/SettingsScreen.h"

#include <QLineEdit>
#include <QTest>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;
using namespace std::chrono_literals;

namespace {

Json entry(const char* id, const char* type, int group, int order, const Json& en, const Json& uk,
           const Json& extra = Json::object()) {
    Json s{{"id", id},       {"use", true},    {"key", std::string("key_") + id}, {"type", type},
           {"group", group}, {"order", order}, {"i18n", {{"en", en}, {"uk", uk}}}};
    // Extra fields are written after the base fields, so a key such as "use" in extra replaces the
    // default set above instead of being ignored.
    for (const auto& [k, v] : extra.items()) s[k] = v;
    return s;
}

// Builds a scheme of nine settings spread over groups 1, 2, 3 and 5, parses it into FinalSettings
// and then sets the name. Group 1 holds one row of each editor kind. Only groups 1 to 3 have
// titles, so group 5 stays untitled.
std::shared_ptr<FinalSettings> galleryScheme(const QString& name) {
    Json settings = Json::object();
    // Settings are keyed by their id, so adding a second entry with the same id would replace the
    // first.
    const auto add = [&settings](const Json& s) { settings[s["id"].get<std::string>()] = s; };
    add(entry("0001", "text", 1, 1, {{"name", "Server address"}, {"desc", "Host name or IP"}},
              {{"name", "Адреса сервера"}, {"desc", "Ім'я хоста або IP"}}, {{"def_value", "gps.example.net"}}));
    // The pattern allows one to five digits, so the device value 20500 passes and the 999999 typed
    // later fails.
    add(entry("0002", "int", 1, 2, {{"name", "Server port"}, {"desc", "1 to 65535"}, {"unit", "port"}},
              {{"name", "Порт сервера"}, {"desc", "Від 1 до 65535"}, {"unit", "порт"}}, {{"val_regex", "^\\d{1,5}$"}}));
    add(entry("0003", "float", 1, 3,
              {{"name", "Speed threshold"}, {"desc", "Above it the trip starts"}, {"unit", "km/h"}},
              {{"name", "Поріг швидкості"}, {"desc", "Вище нього починається поїздка"}, {"unit", "км/год"}}));
    add(entry("0004", "select", 1, 4,
              {{"name", "Data mode"},
               {"desc", "How records are sent"},
               {"options", {{"x_0", "Off"}, {"x_1", "Online"}, {"x_2", "Buffered"}}}},
              {{"name", "Режим даних"},
               {"desc", "Як надсилаються записи"},
               {"options", {{"x_0", "Вимкнено"}, {"x_1", "Онлайн"}, {"x_2", "Буфер"}}}}));
    add(entry("0012", "text", 1, 5, {{"name", "Port password"}, {"desc", "Password of the port"}},
              {{"name", "Пароль порту"}, {"desc", "Пароль порту"}}, {{"secure", true}, {"eye", true}}));
    // The pattern allows one to three digits, so the device value 1200 for this id is the invalid
    // value shown in the settings_invalid picture.
    add(entry("0005", "int", 2, 1, {{"name", "Record period"}, {"desc", "Seconds between records"}, {"unit", "s"}},
              {{"name", "Період запису"}, {"desc", "Секунд між записами"}, {"unit", "с"}},
              {{"val_regex", "^\\d{1,3}$"}}));
    add(entry("0006", "text", 2, 2, {{"name", "APN"}, {"desc", "Access point"}},
              {{"name", "APN"}, {"desc", "Точка доступу"}}));
    // Group 3 is titled Advanced in both languages, which ties it to the pro-mode check further
    // down.
    add(entry("0007", "text", 3, 1, {{"name", "Debug"}}, {{"name", "Налагодження"}}));
    add(entry("0008", "text", 5, 1, {{"name", "Driver card"}}, {{"name", "Картка водія"}}));
    // Group titles are keyed by the group number as text, per language. Only wrong_value is given
    // as a scheme error, so the empty-field message comes from the screen's own fallback.
    const Json document{
        {"i18n",
         {{"groups",
           {{"en", {{"1", "Connection"}, {"2", "Tracking"}, {"3", "Advanced"}}},
            {"uk", {{"1", "З'єднання"}, {"2", "Трекінг"}, {"3", "Розширені"}}}}},
          {"errors", {{"en", {{"wrong_value", "Wrong value"}}}, {"uk", {{"wrong_value", "Невірне значення"}}}}}}},
        {"settings", settings}};
    // The name is set after parsing, so it is the name the caller passes that labels the scheme.
    // The tests pass the same text they use as the map key.
    auto s = std::make_shared<FinalSettings>(FinalSettings::fromJson(document));
    s->name = name;
    return s;
}

}  // namespace

class TestSettingsGallery : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        // The version equals the key of the first scheme inserted below, so the first pictures
        // show an exact scheme, with no banner.
        auto device = TrackerData::create({.imei = QStringLiteral("352000000000071"),
                                           .version = QStringLiteral("kite_hv2 / 1.2"),
                                           .source = QStringLiteral("COM"),
                                           .status = QStringLiteral("online")});
        device->statuses.imei = device->imei;
        const QList<std::pair<QString, QString>> values{{"0001", "gps.example.net"},
                                                        {"0002", "20500"},
                                                        {"0003", "12.5"},
                                                        {"0004", "1"},
                                                        {"0012", "s3cret"},
                                                        {"0005", "1200"},
                                                        {"0006", "internet"},
                                                        {"0007", "0"},
                                                        {"0008", "0"}};
        // These are the values held by the device. Each id matches one in galleryScheme, so every
        // row of the scheme has a value to show.
        for (const auto& [id, value] : values) device->settings[id] = value;
        DeviceFixture f(device, {.language = language, .window = QSize(1280, 740)});
        ScreenHarness& h = f.h;
        // The scheme is inserted before the tab is opened, so the screen finds it when it first
        // builds.
        h.data().settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.2"),
                                        galleryScheme(QStringLiteral("kite_hv2 / 1.2")));

        auto* screen = f.openTab<SettingsScreen>(SidebarTab::settings);
        QVERIFY(screen);
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_closed"), language));
        // Group 1 is opened for the next two pictures, first at the initial size and then at the
        // minimum size.
        screen->setExpanded(1, true);
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_open"), language));
        h.window().resize(AppWindow::kMinimumSize);
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_open_min"), language));
        // The window goes back to its initial size so the later pictures are taken at the usual
        // size.
        h.window().resize(AppWindow::kInitialSize);
        // Values typed that the scheme refuses: the editors mark them.
        for (const auto& [id, typed] : {std::pair("0002", "999999"), std::pair("0001", "")}) {
            auto* edit = h.find<QLineEdit>(QStringLiteral("settingInput_") + QLatin1String(id));
            QVERIFY2(edit, id);
            edit->setFocus();
            // Select-all followed by Backspace empties the field first, so the typed text replaces
            // the value instead of being appended. For id 0001 nothing is typed, which leaves the
            // field empty.
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClicks(edit, QLatin1String(typed));
        }
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_error_marks"), language));
        // Restores the valid values. Typing over the selection replaces it, so no Backspace is
        // needed here. The edits were already checked for null in the loop above.
        for (const auto& [id, value] : {std::pair("0002", "20500"), std::pair("0001", "gps.example.net")}) {
            auto* edit = h.find<QLineEdit>(QStringLiteral("settingInput_") + QLatin1String(id));
            edit->selectAll();
            QTest::keyClicks(edit, QLatin1String(value));
        }
        screen->setExpanded(1, false);
        // Only group 2 is open now, so the settings_invalid picture shows the 1200 value that the
        // three-digit pattern refuses.
        screen->setExpanded(2, true);
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_invalid"), language));

        h.data().proMode = true;
        // The only scheme left has a key that differs from the device version, which makes the
        // screen show the banner for a scheme that is not the exact one.
        h.data().settingsSchemes.clear();
        h.data().settingsSchemes.insert(QStringLiteral("kite_hv2 / default"),
                                        galleryScheme(QStringLiteral("kite_hv2 / default")));
        // The fields above were changed directly, so listeners have to be told before the screen
        // rebuilds.
        h.data().notifyListeners();
        // The picture is taken only once group 3, the Advanced one, is listed, which shows the
        // screen has rebuilt under proMode with the new scheme.
        QTRY_VERIFY(screen->listedGroups().contains(3));
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_banner"), language));

        h.data().settingsSchemes.clear();
        // With no scheme stored and a version that matches none, the screen is left with no
        // groups, which is the last picture.
        device->version = QStringLiteral("unknown_hw");
        h.data().notifyListeners();
        QTRY_VERIFY(screen->listedGroups().isEmpty());
        QVERIFY(settings.save(h.window(), QStringLiteral("settings_none"), language));
    }

private:
    // The name passed here is the folder under gallery that the pictures are saved to.
    const Gallery settings{QStringLiteral("settings")};
};

QTEST_MAIN(TestSettingsGallery)
#include "tst_settingsgallery.moc"
