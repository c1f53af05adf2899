/*
 * Helpers for tests that walk through the application against a DemoWorld: keep preferences apart,
 * start the world on a free loopback address, log in, unlock the locked tracker, and read back
 * device cards, setting fields and dialogs. They act through ScreenHarness by object name and
 * return false or null when a wait runs out, so a test can stop at the first step that fails.
 */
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
    // User-scope settings go under the given folder and are cleared, so each run starts with no
    // stored preferences.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings().clear();
}

bool startWorld(DemoWorld& world) {
    // On failure, qFail records a test failure with the world's error text; the caller must still
    // return on false.
    if (world.start(QHostAddress(), freeLoopbackAddress())) return true;
    QTest::qFail(qPrintable(QStringLiteral("the demo world did not start: ") + world.errorString()), __FILE__,
                 __LINE__);
    return false;
}

// Visible cards that have a tracker are listed as imei/source and sorted, so the result does not
// depend on widget order.
QStringList cardImeis(ScreenHarness& h) {
    QStringList shown;
    for (auto* card : h.window().findChildren<DeviceCard*>())
        if (card->isVisible() && card->tracker())
            shown << card->tracker()->imei + QLatin1Char('/') + card->tracker()->source;
    shown.sort();
    return shown;
}

void prepareWalk(ScreenHarness& h, const QString& assetRoot) {
    // A fixed window size makes layouts that depend on width come out the same on every run.
    h.window().resize(1280, 800);
    Data& data = h.data();
    // Secrets are encoded through a FakeSecretProtector instead of the platform's protector.
    data.setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
    data.setAssetRoot(assetRoot);
}

bool logInAsDemo(ScreenHarness& h, const QString& password, std::chrono::milliseconds timeout) {
    if (!h.type(QStringLiteral("loginAccountInput"), QString::fromLatin1(DemoWorld::kUser))) return false;
    if (!h.type(QStringLiteral("loginPasswordInput"), password)) return false;
    if (!h.click(QStringLiteral("logInButton"))) return false;
    // Succeeds only once the current screen is the dashboard; otherwise the wait runs out and
    // false is returned.
    return h.waitUntil([&] { return h.current() && h.current()->objectName() == u"dashboard"; }, timeout);
}

bool unlockLockedTracker(ScreenHarness& h, DemoWorld& world, std::chrono::milliseconds timeout) {
    using namespace std::chrono_literals;
    const QString input = QStringLiteral("appDialogInput");
    // Waits for the password prompt of the locked tracker to appear.
    if (!h.waitUntil([&] { return h.has<QLineEdit>(input); }, timeout)) return false;
    // A command queued behind the locked one may ask once more before the unlock is through.
    for (int round = 0; round < 4 && h.has<QLineEdit>(input); ++round) {
        if (!h.type(input, QString::fromLatin1(DemoWorld::kLockedPassword))) return false;
        QPushButton* ok = dialogButton(h, QStringLiteral("appDialogSecondButton"));
        // The click goes through QTest at the button's centre, so it passes through the button's
        // normal mouse handling.
        if (ok && ok->isVisible()) QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        h.waitUntil([&] { return h.dialogCount() == 0 && !h.overlayShown(); }, 5s);
    }
    const bool gone = h.waitUntil([&] { return h.dialogCount() == 0 && !h.overlayShown(); }, timeout);
    // The warning gives the dialog count, the overlay state and its text to explain the time-out.
    if (!gone) qWarning() << "dialogs" << h.dialogCount() << "overlay" << h.overlayShown() << h.overlayText();
    const QString locked = QStringLiteral("COM5");
    // Success also needs the world's locked tracker to report unlocked and the application's
    // device list to hold a COM device with that IMEI.
    return gone && h.waitUntil(
                       [&] {
                           return !world.tracker(locked)->isLocked() &&
                                  std::any_of(h.data().devices().trackers.cbegin(), h.data().devices().trackers.cend(),
                                              [&](const TrackerDataPtr& d) {
                                                  return d->source == u"COM" &&
                                                         d->imei == QStringLiteral("860000000000003");
                                              });
                       },
                       timeout);
}

QLineEdit* settingField(ScreenHarness& h, int group, const QString& id, std::chrono::milliseconds timeout) {
    const QString header = QStringLiteral("settingsGroupHeader_%1").arg(group);
    const QString name = QStringLiteral("settingInput_") + id;
    if (!h.waitUntil([&] { return h.has<QWidget>(header); }, timeout)) return nullptr;
    // The group header is clicked only when no field of that name exists yet.
    if (!h.has<QLineEdit>(name)) h.click(header);
    QLineEdit* field = nullptr;
    // Exactly one visible field of that name is accepted; none or several leave the result null
    // until the wait runs out.
    h.waitUntil([&] {
        const auto all = h.window().findChildren<QLineEdit*>(name);
        field = all.size() == 1 && all.first()->isVisible() ? all.first() : nullptr;
        return field != nullptr;
    });
    return field;
}

QString setting(const TrackerDataPtr& device, const QString& id) {
    // The two markers show in a failed comparison whether the device or the setting was missing.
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
    // Null unless exactly one visible button matches; an empty name matches any button, so it then
    // returns the dialog's only visible button.
    return shown.size() == 1 ? shown.first() : nullptr;
}

}  // namespace morvel::testbed
