#include "DemoWalk.h"

#include "state/Data.h"
#include "DemoWorld.h"
#include "LoopbackAddress.h"
#include "platform/SecretProtection.h"
#include "ui/shell/cards/DeviceCard.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>

#include <memory>

namespace morvel::testbed {

void keepPreferencesIn(const QString& folder, const QString& application) {
    QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
    QCoreApplication::setApplicationName(application);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings().clear();
}

bool startWorld(DemoWorld& world) {
    if (world.start(QHostAddress(), freeLoopbackAddress())) return true;
    QTest::qFail(qPrintable(QStringLiteral("the demo world did not start: ") + world.errorString()), __FILE__,
                 __LINE__);
    return false;
}

QStringList cardImeis(ScreenHarness& h) {
    QStringList shown;
    for (auto* card : h.window().findChildren<DeviceCard*>())
        if (card->isVisible() && card->tracker())
            shown << card->tracker()->imei + QLatin1Char('/') + card->tracker()->source;
    shown.sort();
    return shown;
}

void prepareWalk(ScreenHarness& h, const QString& assetRoot) {
    h.window().resize(1280, 800);
    Data& data = h.data();
    data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
    data.setAssetRoot(assetRoot);
}

bool logInAsDemo(ScreenHarness& h, const QString& password, std::chrono::milliseconds timeout) {
    if (!h.type(QStringLiteral("loginAccountInput"), QString::fromLatin1(DemoWorld::kUser))) return false;
    if (!h.type(QStringLiteral("loginPasswordInput"), password)) return false;
    if (!h.click(QStringLiteral("logInButton"))) return false;
    return h.waitUntil([&] { return h.current() && h.current()->objectName() == u"dashboard"; }, timeout);
}

QLineEdit* settingField(ScreenHarness& h, int group, const QString& id, std::chrono::milliseconds timeout) {
    const QString header = QStringLiteral("settingsGroupHeader_%1").arg(group);
    const QString name = QStringLiteral("settingInput_") + id;
    if (!h.waitUntil([&] { return h.has<QWidget>(header); }, timeout)) return nullptr;
    if (!h.has<QLineEdit>(name)) h.click(header);
    QLineEdit* field = nullptr;
    h.waitUntil([&] {
        const auto all = h.window().findChildren<QLineEdit*>(name);
        field = all.size() == 1 && all.first()->isVisible() ? all.first() : nullptr;
        return field != nullptr;
    });
    return field;
}

QString setting(const TrackerDataPtr& device, const QString& id) {
    if (!device) return QStringLiteral("<no device>");
    const auto it = device->settings.find(id);
    return it == device->settings.end() ? QStringLiteral("<none>") : it->second;
}

QString dialogText(ScreenHarness& h) {
    QWidget* dialog = h.topDialog();
    if (!dialog) return QStringLiteral("no dialog");
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog) && !label->text().isEmpty()) texts << label->text();
    return dialog->objectName() + QStringLiteral(": ") + texts.join(QStringLiteral(" / "));
}

QPushButton* dialogButton(ScreenHarness& h, const QString& name) {
    QWidget* dialog = h.topDialog();
    if (!dialog) return nullptr;
    QList<QPushButton*> shown;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->isVisibleTo(dialog) && (name.isEmpty() || b->objectName() == name)) shown << b;
    return shown.size() == 1 ? shown.first() : nullptr;
}

}  // namespace morvel::testbed
