// Renders the Tools tab of an account device, in both languages and at the initial and the smallest
// window, to <build>/gallery/tools/ to look at: a device whose hardware has a tachograph (its token
// and the test's result), one without (the folder and the description alone), and the folder
// drop-down opened, with the entry that creates a new folder first.

#include "state/Data.h"
#include "DeviceFixture.h"
#include "Gallery.h"
#include "model/Json.h"
#include "ui/kit/AppWindow.h"
#include "ui/tools/CategoriesWidget.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;

namespace {

TrackerDataPtr galleryDevice(const QString& hw) {
    auto d = TrackerData::create({.imei = QStringLiteral("352000000000074"),
                                  .version = hw + QStringLiteral(" / 2.2"),
                                  .source = QStringLiteral("SERVER"),
                                  .description = QStringLiteral("Truck 7"),
                                  .folder = QStringLiteral("Kyiv fleet"),
                                  .status = QStringLiteral("online"),
                                  .timestamp = QString::number(QDateTime::currentMSecsSinceEpoch() - 93'784'000),
                                  .uuid = QStringLiteral("AB12CD34")});
    d->statuses.imei = d->imei;
    d->statuses.hwVer = d->version;
    d->statuses.mcuVer = QStringLiteral("1.0");
    d->tachoTest = TachoTest{.canActivity = QStringLiteral("Yes"),
                             .tachoId = QStringLiteral("Stoneridge"),
                             .authStatus = QStringLiteral("OK")};
    return d;
}

// Only the hardware "tacho_hw" offers a tachograph.
Config partitionMap() {
    return Config::fromJson(Json::parse("{\"hwMap\": {\"tacho_hw\": {\"cpuMap\": {\"default\": {\"mcuMap\": "
                                        "{\"default\": {\"partitionMap\": {\"tacho\": {}}}}}}}}}"));
}

}  // namespace

class TestToolsGallery : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        for (const QString& hw : {QStringLiteral("tacho_hw"), QStringLiteral("plain_hw")}) {
            const bool tacho = hw == u"tacho_hw";
            DeviceFixture f(galleryDevice(hw), {.language = language, .window = AppWindow::kInitialSize});
            Data& data = f.h.data();
            data.config = partitionMap();
            // The other folders of the account, and the simulated trackers' own group.
            const std::pair<const char*, const char*> others[]{
                {"Lviv depot", "SERVER"}, {"Odesa port", "SERVER"}, {"USB", "COM"}};
            for (const auto& [folder, source] : others)
                data.devices().trackers << TrackerData::create(
                    {.imei = QStringLiteral("3520000000001%1").arg(data.devices().trackers.size()),
                     .source = QString::fromLatin1(source),
                     .folder = QString::fromLatin1(folder)});
            data.refreshFolders();
            auto* page = f.openTab<CategoriesWidget>(SidebarTab::categories);
            QVERIFY(page);
            const QString name = tacho ? QStringLiteral("tools_tacho") : QStringLiteral("tools");
            QVERIFY(tools.save(f.h.window(), name, language));
            f.h.window().resize(AppWindow::kMinimumSize);
            QVERIFY(tools.save(f.h.window(), name + QStringLiteral("_min"), language));
            if (tacho) continue;
            auto* folders = f.h.find<QComboBox>(QStringLiteral("toolsFolderField"));
            QVERIFY(folders);
            folders->showPopup();
            QWidget* list = folders->view()->window();
            QTRY_VERIFY(list->isVisible());
            QVERIFY(tools.save(f.h.window(), QStringLiteral("tools_folders_min"), language));
            folders->hidePopup();
        }
    }

private:
    const Gallery tools{QStringLiteral("tools")};
};

QTEST_MAIN(TestToolsGallery)
#include "tst_toolsgallery.moc"
