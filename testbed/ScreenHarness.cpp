/*
 * Builds a whole application shell for a screen test, with servers taken from a shared demo world
 * or started here, and drives it as a user would. It clicks, types and presses keys on widgets
 * found by object name, polls with waitUntil, and reads the overlay, toast and dialog state. The
 * constructor points the file dialogs, URL opener, clipboard and serial back end at test doubles.
 * The destructor tears the shell down and then restores them. Failures go through QTest::qFail
 * with the current screen's name.
 */
#include "ScreenHarness.h"

#include "DemoWorld.h"
#include "model/FilePathManager.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/LoadingScreen.h"
#include "ui/kit/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <QPlainTextEdit>

namespace morvel::testbed {

// Records every request and hands out the queued answers in order; once they run out, each request
// gets an empty optional.
QCoro::Task<std::optional<QString>> ScriptedFileDialogs::choose(QWidget*, FileDialogRequest request) {
    asked << request;
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    co_return answer;
}

ScreenHarness::ScreenHarness(HarnessOptions options) {
    // The theme is applied once per process, however many harnesses are built.
    static bool themed = false;
    if (!themed) {
        AppTheme::current().apply(*qApp);
        themed = true;
    }
    FilePathManager::setExecutableDirectory(dir.path());
    Data::showErrorDialog = false;

    QString host;
    // With a world, its three servers and ports are used and none is owned here. Otherwise the
    // account and scheme fakes start here, and the device fake only when asked for; without one,
    // the host is an address where connections are refused.
    if (options.world) {
        deviceInUse = &options.world->deviceServer();
        accountInUse = &options.world->accountServer();
        schemeInUse = &options.world->schemeServer();
        host = deviceInUse->host();
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makeCompositeBackend(options.world->ports(), false)));
    } else {
        if (options.deviceServer) {
            device = std::make_unique<FakeDeviceServer>();
            if (!device->start())
                QTest::qFail("the fake device server found no free loopback address", __FILE__, __LINE__);
            deviceInUse = device.get();
            host = device->host();
        } else {
            host = nowhereAddress().toString();
        }
        account.start();
        scheme.start();
    }

    shell = std::make_unique<AppShell>(
        DataEndpoints{accountInUse->baseUrl().toString(), schemeInUse->baseUrl().toString(), host});
    state = &shell->data();
    mainWindow = &shell->window();
    rootView = shell->root();
    ui = &shell->bridge();
    state->ip = host;
    state->locale = options.language;
    // One option, serverSecond, sets the second length of the device, scheme and account sides
    // alike.
    state->deviceServer().setSecondLength(options.serverSecond);
    state->schemeSecondLength = options.serverSecond;
    state->setAccountSecondLength(options.serverSecond);
    // The root view takes the language of the test.
    state->notifyListeners();

    // The seams point at members of this harness, so they are valid only while it lives; the
    // destructor restores the defaults.
    Seams::setFileDialogs(&fileDialogs);
    Seams::setUrlOpener(&urlOpener);
    Seams::setClipboard(&memoryClipboard);
    Seams::lifecycle().followApplication(false);

    if (options.show) {
        mainWindow->show();
        // qFail records the failure and returns, so construction carries on with the unexposed
        // window.
        if (!QTest::qWaitForWindowExposed(mainWindow))
            QTest::qFail("the harness window was not exposed", __FILE__, __LINE__);
        mainWindow->activateWindow();
    }
}

ScreenHarness::~ScreenHarness() {
    // The loading screen and the toast manager are shared beyond this harness, so the overlay is
    // hidden and the current toast deleted before the next test.
    LoadingScreen::shared().hide();
    if (ToastOverlayManager::shared().current()) {
        ToastWidget* toast = ToastOverlayManager::shared().current();
        toast->hide();
        delete toast;
    }
    if (deviceInUse) deviceInUse->releaseSilent();
    // The application's own teardown: the screens, then the bridge, the serial worker and the state.
    shell.reset();
    state = nullptr;
    mainWindow = nullptr;
    rootView = nullptr;
    ui = nullptr;
    // An empty POSIX back end replaces this test's ports, so a later test cannot reach its fake
    // trackers.
    SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    trackers.clear();
    Data::showErrorDialog = false;
    Seams::restoreDefaults();
}

FakeTracker* ScreenHarness::addTracker(const QString& port, const QString& statusLine) {
    auto tracker = std::make_shared<FakeTracker>();
    // A tracker that could not open fails the test and yields null.
    if (!tracker->isOpen()) {
        QTest::qFail(qPrintable(QStringLiteral("fake tracker: ") + tracker->errorString()), __FILE__, __LINE__);
        return nullptr;
    }
    tracker->setStatusLine(statusLine);
    // Each port keeps one tracker path: an earlier pair for the port is dropped, then the back end
    // is rebuilt from the whole list.
    trackerPorts.removeIf([&](const QPair<QString, QString>& p) { return p.first == port; });
    trackerPorts << qMakePair(port, tracker->slavePath());
    trackers << tracker;
    SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend(trackerPorts)));
    // waitFor runs the registration to its end; a result with no value fails the test and yields
    // null.
    if (!QCoro::waitFor(state->driver->registerScannedPort(port, {tracker->statusLine()})).has_value()) {
        QTest::qFail(qPrintable(QStringLiteral("the facade did not take the fake tracker on ") + port), __FILE__,
                     __LINE__);
        return nullptr;
    }
    // The trackers list holds the tracker, so this raw pointer stays valid until the harness is
    // destroyed.
    return tracker.get();
}

void ScreenHarness::pushScreen(Screen* screen) {
    navigator().push(screen);
    // A pushed screen counts as shown only when it is current, visible and refreshed at least
    // once.
    if (!waitUntil([&] { return current() == screen && screen->isVisible() && screen->refreshCount() > 0; }))
        failMissing(screen->metaObject()->className(), screen->objectName(), QStringLiteral("pushed, never shown"));
}

bool ScreenHarness::click(const QString& objectName) {
    QWidget* widget = find<QWidget>(objectName);
    return widget && click(widget);
}

bool ScreenHarness::click(QWidget* target) {
    if (!target) return false;
    // The widget may go away during the wait (a dialog closed meanwhile).
    const QPointer<QWidget> widget = target;
    // Waits up to two seconds for the widget to be visible and enabled. The QPointer turns null if
    // the widget is deleted meanwhile, and the failure message says which of the three held it
    // back.
    if (!waitUntil([&] { return widget && widget->isVisible() && widget->isEnabled(); }, std::chrono::seconds(2))) {
        if (!widget) {
            failMissing("QWidget", QString(), QStringLiteral("gone before it could be clicked"));
            return false;
        }
        failMissing(widget->metaObject()->className(), widget->objectName(),
                    widget->isVisible() ? QStringLiteral("disabled") : QStringLiteral("not visible"));
        return false;
    }
    // The click lands on the centre of the widget's own rectangle.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    return true;
}

bool ScreenHarness::type(const QString& objectName, const QString& text) {
    QWidget* widget = find<QWidget>(objectName);
    return widget && type(widget, text);
}

bool ScreenHarness::type(QWidget* widget, const QString& text) {
    if (!widget) return false;
    // A field wrapped in a widget of its own takes the text in its line edit.
    QWidget* target = widget;
    // A wrapper with exactly one QLineEdit inside passes the text to that edit; with none or
    // several, the wrapper itself gets the keys.
    if (!qobject_cast<QLineEdit*>(target) && !qobject_cast<QTextEdit*>(target) &&
        !qobject_cast<QPlainTextEdit*>(target)) {
        const QList<QLineEdit*> edits = widget->findChildren<QLineEdit*>();
        if (edits.size() == 1) target = edits.first();
    }
    target->setFocus(Qt::OtherFocusReason);
    // The present text is selected first so the typing replaces it; an empty text is entered as
    // Delete on that selection, which clears the field.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    else
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(target, Qt::Key_Delete);
    else
        QTest::keyClicks(target, text);
    return true;
}

bool ScreenHarness::key(const QString& objectName, Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QWidget* widget = find<QWidget>(objectName);
    return widget && key(widget, k, modifiers);
}

bool ScreenHarness::key(QWidget* widget, Qt::Key k, Qt::KeyboardModifiers modifiers) {
    if (!widget) return false;
    QTest::keyClick(widget, k, modifiers);
    return true;
}

bool ScreenHarness::keyOnFocus(Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QWidget* focused = QApplication::focusWidget();
    // With no focused widget, the key goes to the main window.
    return key(focused ? focused : static_cast<QWidget*>(mainWindow), k, modifiers);
}

bool ScreenHarness::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    // Events, deferred deletions among them, are pumped between checks, so a condition waiting on
    // a widget's deletion can come true. At the timeout the condition gets one last check.
    while (!condition()) {
        if (clock.elapsed() >= timeout.count()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qSleep(2);
    }
    return true;
}

void ScreenHarness::wait(std::chrono::milliseconds time) { QTest::qWait(int(time.count())); }

bool ScreenHarness::overlayShown() const { return LoadingScreen::shared().isShown(); }

QString ScreenHarness::overlayText() const {
    LoadingScreenController* controller = LoadingScreen::shared().controller();
    return controller && controller->overlay() ? controller->overlay()->text() : QString();
}

QString ScreenHarness::toastText() const {
    ToastWidget* toast = ToastOverlayManager::shared().current();
    return toast && !toast->isHidden() ? toast->text() : QString();
}

int ScreenHarness::dialogCount() const { return AppDialogs::openCount(rootView); }

QWidget* ScreenHarness::topDialog() const {
    // The topmost dialog is the last widget of the dialogs layer; null when that layer is empty.
    const QList<QWidget*> open = rootView->layers()->widgets(Layer::dialogs);
    return open.isEmpty() ? nullptr : open.last();
}

QString ScreenHarness::currentScreenName() {
    Screen* screen = current();
    if (!screen) return QStringLiteral("no screen");
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(screen->metaObject()->className()), screen->objectName());
}

void ScreenHarness::failMissing(const char* type, const QString& name, const QString& detail) {
    // failMissing("QPushButton", "save", "disabled") gives 'QPushButton "save": disabled (current
    // screen: …)'. An empty name adds nothing, and an empty detail reads "none".
    const QString message =
        QStringLiteral("%1%2: %3 (current screen: %4)")
            .arg(QString::fromLatin1(type), name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name),
                 detail.isEmpty() ? QStringLiteral("none") : detail, currentScreenName());
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

QString ScreenHarness::namesBelow(const QObject* root) {
    QStringList names;
    for (const QObject* o : root->findChildren<QObject*>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(u"qt_")) names << o->objectName();
    names.removeDuplicates();
    names.sort();
    return QStringLiteral("none; named here: ") + names.join(QStringLiteral(", "));
}

}  // namespace morvel::testbed
