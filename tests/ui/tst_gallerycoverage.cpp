// The gallery shows every screen of the application in every language. The screens are found in
// the interface's sources: each class that derives from Screen (directly or through another
// screen), each view of the sensors page and each dialog with an opener or a class of its own.
// Each of them is listed below with the gallery pictures that show it (or with why it has none),
// and each picture is there in every language (once, when drawn without words), written since the
// gallery tests were last built; no two pictures are the same.
// Runs after the gallery tests (the fixture morvel_gallery in tests/CMakeLists.txt).

#include "Gallery.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/shell/ShellRules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace morvel;
using morvel::testbed::Gallery;

namespace {

struct Picture {
    Gallery area;
    QString name;
    // Drawn without words, once for every language (Gallery::path with no language).
    bool wordless = false;
};

const Gallery kit = Gallery::prefixed({}, QStringLiteral("kit"));
const Gallery dialogs = Gallery::prefixed({}, QStringLiteral("dialog"));
const Gallery login = Gallery::prefixed({}, QStringLiteral("login"));
const Gallery top;
const Gallery shell(QStringLiteral("shell"));
const Gallery tools(QStringLiteral("tools"));
const Gallery settings(QStringLiteral("settings"));
const Gallery sensors(QStringLiteral("sensors"));
const Gallery raw(QStringLiteral("sensors_raw"));

QList<Picture> in(const Gallery& area, std::initializer_list<const char*> names) {
    QList<Picture> out;
    for (const char* name : names) out.append({area, QString::fromLatin1(name)});
    return out;
}

QList<Picture> wordless(const Gallery& area, const char* name) { return {{area, QString::fromLatin1(name), true}}; }

// The management screen with one of its tabs, wide, narrow and at the smallest window.
QList<Picture> managementTab(SidebarTab tab) {
    return {{shell, QStringLiteral("management_wide_%1").arg(int(tab))},
            {shell, QStringLiteral("management_narrow_%1").arg(int(tab))},
            {shell, QStringLiteral("management_min_%1").arg(int(tab))}};
}

// The sensors page in one of its views, at the window's first size and at its smallest; the list
// also without the device's sensors (the other views show none of them).
QList<Picture> sensorsView(SensorsViewMode mode) {
    const QList<Picture> smallest{{sensors, QStringLiteral("min_%1").arg(int(mode))}};
    if (mode == SensorsViewMode::editSensor) return in(sensors, {"2_editor", "2_editor_small"}) + smallest;
    if (mode == SensorsViewMode::mainList) return in(sensors, {"0_sensors", "0_empty"}) + smallest;
    return QList<Picture>{{sensors, QStringLiteral("%1_sensors").arg(int(mode))}} + smallest;
}

// Each screen and the pictures that show it.
QMap<QString, QList<Picture>> shownScreens() {
    QMap<QString, QList<Picture>> m;
    // Signing in.
    m["AuthGateway"] = wordless(login, "gateway");
    m["LoginPage"] = in(
        login, {"login", "login_suggestions", "login_no_match", "login_narrow", "login_min", "register", "recovery"});
    m["showRecoveryDialog"] = in(login, {"recovery_dialog"});
    m["CredentialsForm"] =
        in(login, {"credentials", "credentials_offline", "credentials_offline_min"}) + in(top, {"dashboard_account"});
    m["showCredentialsForm"] = in(login, {"credentials", "credentials_revealed", "credentials_pro_code",
                                          "credentials_offline", "credentials_offline_min"});
    m["showAlertDialog"] = in(dialogs, {"password"});
    m["AppDialog"] = in(dialogs, {"error", "info", "warning", "input"});
    // The dashboard and its side menu.
    // Offline, a COM device's card alone: no words.
    m["Dashboard"] = in(top, {"dashboard_devices", "dashboard_folders", "dashboard_empty", "dashboard_devices_min",
                              "dashboard_folders_min", "dashboard_empty_min", "dashboard_toast", "dashboard_loading",
                              "dashboard_copy_menu"}) +
                     wordless(top, "dashboard_offline");
    m["openAccountDialog"] = in(top, {"dashboard_account"});
    m["NavDrawer"] = in(top, {"dashboard_menu", "dashboard_menu_min"});
    m["ImeiDialog"] = in(top, {"dashboard_menu_add_dialog", "dashboard_menu_delete_dialog"});
    // At the first size the fleet fits one page: the cards alone, without the bar.
    m["TrackerGridView"] =
        wordless(shell, "devices") + in(shell, {"devices_min"}) + in(top, {"dashboard_devices", "dashboard_copy_menu"});
    m["PaginationBar"] = in(shell, {"devices_min"}) + in(top, {"dashboard_devices", "dashboard_devices_min"});
    m["EmptyStateView"] = in(shell, {"no_devices", "no_folders", "no_devices_min", "no_folders_min"});
    m["NoDevices"] = in(shell, {"no_devices", "no_devices_min"});
    m["NoFolders"] = in(shell, {"no_folders", "no_folders_min"});
    m["FolderGridView"] = in(shell, {"folders", "folders_min"}) + in(top, {"dashboard_folders"});
    // At the first size the folder fits one page: its cards alone, without the paging row.
    m["FolderScreen"] = wordless(shell, "folder_screen") + in(shell, {"folder_screen_min", "folder_screen_page_2_min"});
    // The device management screen and its tabs.
    QList<Picture> everyTab;
    for (SidebarTab tab : visibleTabs(QStringLiteral("SERVER"), true)) everyTab += managementTab(tab);
    m["Management"] = everyTab + in(shell, {"management_com", "management_online"});
    m["StatusScreen"] = managementTab(SidebarTab::status) +
                        in(tools, {"status_two_columns", "status_one_column", "status_min", "status_offline",
                                   "status_restart_dialog", "status_update_dialog"});
    m["SettingsScreen"] = managementTab(SidebarTab::settings) +
                          in(settings, {"settings_closed", "settings_open", "settings_open_min", "settings_error_marks",
                                        "settings_invalid", "settings_banner", "settings_none"});
    m["CategoriesWidget"] = managementTab(SidebarTab::categories) + in(shell, {"tools_no_tacho", "tools_new_folder"});
    m["UploadScreen"] = managementTab(SidebarTab::upload) + in(tools, {"sync", "sync_min", "sync_invalid"});
    m["EmnifyScreen"] =
        managementTab(SidebarTab::emnify) + in(tools, {"sim", "sim_offline", "sim_narrow", "sim_offline_min"});
    m["BackUpScreen"] = managementTab(SidebarTab::backup) + in(tools, {"backup_tab", "backup_tab_min"});
    m["showBackUpDialog"] = in(tools, {"backup_dialog", "backup_dialog_min", "backup_dialog_min_rows",
                                       "backup_dialog_some", "backup_dialog_none"});
    m["showVersionMismatchDialog"] = in(tools, {"restore_mismatch"});
    m["showRestoreConfirmDialog"] = in(tools, {"restore_confirm"});
    m["showSensorsConflictDialog"] = in(tools, {"restore_conflict"});
    m["showRestoreSuccessDialog"] = in(tools, {"restore_success"});
    // The sensors page: each of its views, and the screens that make them.
    m["SensorsScreen"] = managementTab(SidebarTab::sensors);
    for (int mode = 0; mode <= int(SensorsViewMode::tachoSensors); ++mode)
        m[sensorsViewModeText(SensorsViewMode(mode))] = sensorsView(SensorsViewMode(mode));
    m["SensorsMainListView"] = sensorsView(SensorsViewMode::mainList) + in(sensors, {"0_ticked", "0_delete_ticked"});
    m["EditSensor"] = sensorsView(SensorsViewMode::editSensor);
    m["AddSensorCategoryView"] =
        sensorsView(SensorsViewMode::addCategoryMenu) + in(sensors, {"add_menu", "add_menu_empty"});
    m["CatalogueTableView"] = in(sensors, {"simple_table", "tacho_table"});
    m["SimpleSensorsTableView"] = sensorsView(SensorsViewMode::simpleSensors) + in(sensors, {"simple_table"});
    m["TachoSensorsTableView"] = sensorsView(SensorsViewMode::tachoSensors) + in(sensors, {"tacho_table"});
    m["ScannedSensorsView"] =
        sensorsView(SensorsViewMode::scannedSensors) +
        in(sensors, {"scanned_empty", "scanned_can", "scanned_ble", "scanned_no_match", "4_results", "min_4_results"});
    m["ConstructorDUT"] =
        sensorsView(SensorsViewMode::constructorDut) + in(raw, {"constructor_wide", "constructor_min"});
    m["RawSensors"] = sensorsView(SensorsViewMode::rawSensors) + in(raw, {"raw_empty", "raw_ble"}) +
                      wordless(raw, "raw_can") + in(sensors, {"6_lines", "min_6_lines"});
    m["EditRawSensor"] =
        sensorsView(SensorsViewMode::editRawSensor) + in(raw, {"edit_raw_can_wide", "edit_raw_ble_narrow"});
    return m;
}

// Screens that are never shown as they are, and why.
const QMap<QString, QString> kNotShown{
    {"TabPlaceholder", "the page of a management tab without a screen; every tab has one"},
    {"SensorsViewPlaceholder", "the view of a sensors page mode without one; every mode has one"},
};

// What the interface's sources say: every class with its bases, the views of the sensors page,
// and the openers of dialogs.
struct Sources {
    QMap<QString, QSet<QString>> bases;  // class -> the classes it derives from
    QStringList viewModes;               // sensorsViewModeText of each SensorsViewMode value
    QSet<QString> dialogOpeners;         // show...Dialog, show...Form, open...Dialog
    QMap<QString, QString> fileOf;       // each name above -> the file it stands in

    static Sources read(const QString& folder) {
        Sources s;
        static const QRegularExpression classes(QStringLiteral(
            R"(\bclass\s+(\w+)\s*(?:final\s*)?:\s*((?:(?:public|protected|private)\s+[\w:<>]+\s*,?\s*)+)\{)"));
        static const QRegularExpression baseName(QStringLiteral(R"((?:public|protected|private)\s+(?:\w+::)*(\w+))"));
        static const QRegularExpression openers(QStringLiteral(R"(\b((?:show|open)\w*(?:Dialog|Form))\s*\()"));
        static const QRegularExpression modes(QStringLiteral(R"(enum\s+class\s+SensorsViewMode\s*\{([^}]*)\})"));
        static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
        QDirIterator files(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll()).remove(comment);
            const QString file = QDir(folder).relativeFilePath(f.fileName());
            for (const QRegularExpressionMatch& c : classes.globalMatch(text)) {
                for (const QRegularExpressionMatch& b : baseName.globalMatch(c.captured(2)))
                    s.bases[c.captured(1)].insert(b.captured(1));
                s.fileOf.insert(c.captured(1), file);
            }
            // Dialogs are opened from headers' declarations; calls in the .cpp files name them again.
            if (file.endsWith(u".h"))
                for (const QRegularExpressionMatch& o : openers.globalMatch(text)) {
                    s.dialogOpeners.insert(o.captured(1));
                    s.fileOf.insert(o.captured(1), file);
                }
            if (const QRegularExpressionMatch e = modes.match(text); e.hasMatch())
                for (QString value : e.captured(1).split(u',')) {
                    value = value.section(u'=', 0, 0).trimmed();
                    if (value.isEmpty()) continue;
                    s.viewModes << QStringLiteral("SensorsViewMode.") + value;
                    s.fileOf.insert(s.viewModes.last(), file);
                }
        }
        return s;
    }

    bool derivesFromScreen(const QString& name, int depth = 0) const {
        if (depth > 16) return false;
        for (const QString& base : bases.value(name))
            if (base == u"Screen" || derivesFromScreen(base, depth + 1)) return true;
        return false;
    }

    // The screens: Screen classes, the views of the sensors page, the dialogs.
    QStringList screens() const {
        QStringList out;
        for (auto it = bases.cbegin(); it != bases.cend(); ++it)
            if (derivesFromScreen(it.key()) || (it.key().endsWith(u"Dialog") && it.value().contains("QWidget")))
                out << it.key();
        out += viewModes;
        out += dialogOpeners.values();
        out.sort();
        return out;
    }
};

// The newest of the gallery tests' executables (they sit next to this one), or an invalid time.
QDateTime newestGalleryBuild() {
    QDateTime newest;
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QFileInfo& exe : here.entryInfoList({QStringLiteral("*gallery")}, QDir::Files | QDir::Executable))
        if (!newest.isValid() || exe.lastModified() > newest) newest = exe.lastModified();
    return newest;
}

}  // namespace

Q_DECLARE_METATYPE(QList<Picture>)

class TestGalleryCoverage : public QObject {
    Q_OBJECT

    Sources sources;
    QMap<QString, QList<Picture>> shown = shownScreens();

private slots:
    void initTestCase() {
        sources = Sources::read(QStringLiteral(MORVEL_UI_SOURCES));
        // The reading itself holds: it finds what stands in the sources today.
        const QStringList found = sources.screens();
        for (const char* name : {"Management", "SensorsMainListView", "SimpleSensorsTableView", "ImeiDialog",
                                 "showBackUpDialog", "SensorsViewMode.mainList"})
            QVERIFY2(found.contains(QLatin1String(name)), name);
        QVERIFY(!found.contains(QStringLiteral("SensorSelectionTable")));  // a widget of a dialog
    }

    // A screen added to the application gets its row here (and its pictures in a gallery test).
    void everyScreenIsListed() {
        QStringList unlisted;
        for (const QString& screen : sources.screens())
            if (!shown.contains(screen) && !kNotShown.contains(screen))
                unlisted << QStringLiteral("%1 (%2)").arg(screen, sources.fileOf.value(screen));
        QVERIFY2(unlisted.isEmpty(),
                 qPrintable(QStringLiteral("screens with no pictures listed: ") + unlisted.join(QStringLiteral(", "))));
    }

    // A row for a screen that is gone (or renamed) goes too.
    void everyListedScreenIsInTheSources() {
        QStringList gone;
        for (const QString& screen : shown.keys() + kNotShown.keys())
            if (!sources.fileOf.contains(screen)) gone << screen;
        QVERIFY2(gone.isEmpty(),
                 qPrintable(QStringLiteral("listed, but not in the sources: ") + gone.join(QStringLiteral(", "))));
    }

    void everyScreenHasItsPictures_data() {
        QTest::addColumn<QList<Picture>>("pictures");
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) QTest::newRow(qPrintable(it.key())) << it.value();
    }
    void everyScreenHasItsPictures() {
        QFETCH(QList<Picture>, pictures);
        QVERIFY(!pictures.isEmpty());
        const QDateTime built = newestGalleryBuild();
        QStringList problems;
        for (const QString& language : Gallery::languages())
            for (const Picture& p : pictures) {
                if (p.wordless && language != Gallery::languages().first()) continue;
                const QFileInfo file(p.area.path(p.name, p.wordless ? QString() : language));
                const QString name = QDir(Gallery::top()).relativeFilePath(file.filePath());
                if (!file.exists() || file.size() == 0)
                    problems << QStringLiteral("%1: %2 missing").arg(language, name);
                else if (built.isValid() && file.lastModified() < built)
                    problems << QStringLiteral("%1: %2 older than the gallery tests").arg(language, name);
            }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Each picture shows a state of its own: two files with the same bytes are one state drawn
    // twice (a view that ignores what tells the two apart, a language without words on screen)
    // and keep one picture. Files older than the gallery tests are left from earlier builds.
    void noTwoPicturesAlike() {
        const QDateTime built = newestGalleryBuild();
        QMap<QByteArray, QStringList> byContent;
        QDirIterator files(Gallery::top(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo info(files.next());
            if (built.isValid() && info.lastModified() < built) continue;
            QFile f(info.filePath());
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(info.filePath()));
            byContent[QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)]
                << QDir(Gallery::top()).relativeFilePath(info.filePath());
        }
        QVERIFY(byContent.size() > 100);
        QStringList alike;
        for (QStringList names : byContent) {
            if (names.size() < 2) continue;
            names.sort();
            alike << names.join(QStringLiteral(" = "));
        }
        QVERIFY2(alike.isEmpty(),
                 qPrintable(QStringLiteral("pictures with the same bytes: ") + alike.join(QStringLiteral("; "))));
    }
};

QTEST_GUILESS_MAIN(TestGalleryCoverage)
#include "tst_gallerycoverage.moc"
