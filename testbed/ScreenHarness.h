#pragma once
// The screen harness: the real main window (window, root view, navigator, layers and the state's
// bridge) over a real Data pointed at the test bed's fake servers and fake trackers, with the
// desktop seams (file dialogs, URL opener, clipboard, lifecycle notices, poll period) answered by
// the test. One harness per test function (or per test case); it puts every seam back, hides the
// overlay and removes the toast when it goes.
//
//     ScreenHarness h({.deviceServer = true});
//     auto* screen = h.push(new SomeScreen(h.data()));
//     h.files().answerNext("/tmp/backup.json");
//     QVERIFY(h.click("saveButton"));
//     QVERIFY(h.waitUntil([&] { return h.toastText() == "Saved"; }));

#include "state/Data.h"
#include "FakeServers.h"
#include "FakeTracker.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/LayerHost.h"
#include "ui/kit/Navigator.h"
#include "ui/kit/RootView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/Seams.h"
#include "ui/shell/AppShell.h"
#include "ui/shell/ShellBridge.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace morvel::testbed {

class DemoWorld;

// File dialogs answered from a queue: each dialog takes the next answer (a path, or none for
// cancel); a dialog with no answer queued is cancelled. Every request is recorded.
class ScriptedFileDialogs final : public FileDialogs {
public:
    void answerNext(std::optional<QString> path) { answers.push_back(std::move(path)); }
    QList<FileDialogRequest> requests() const { return asked; }
    int pendingAnswers() const { return int(answers.size()); }

    QCoro::Task<std::optional<QString>> choose(QWidget* parent, FileDialogRequest request) override;

private:
    std::deque<std::optional<QString>> answers;
    QList<FileDialogRequest> asked;
};

// Records the addresses opened; `canOpen` decides what the system answers.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool canOpen = true;
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        if (!canOpen) return false;
        opened << url;
        return true;
    }
};

// A clipboard of the test's own, so tests never touch the desktop's.
class MemoryClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { content = text; }
    QString text() const override { return content; }

private:
    QString content;
};

// A screen with nothing on it, for tests that need one to stand on (a dialog's screen, the screen
// under the one tested).
class EmptyScreen : public Screen {
    Q_OBJECT
public:
    explicit EmptyScreen(const QString& name = QStringLiteral("emptyScreen")) { setObjectName(name); }

protected:
    void refresh() override {}
};

struct HarnessOptions {
    // Whether a fake device server runs, on a loopback address of its own (FakeDeviceServer::start());
    // without one the state points at an address where nothing listens.
    bool deviceServer = false;
    QString language = QStringLiteral("en");
    // How long one second of the device server's deadlines lasts.
    std::chrono::milliseconds serverSecond{50};
    // Whether the window is shown (and exposed) at once.
    bool show = true;
    // A started demo world to run in, in place of the harness's own servers (deviceServer is then
    // ignored): the state uses its servers, and the serial worker sees its simulated trackers
    // alone, as the application started by the demo launcher does. It must outlive the harness.
    DemoWorld* world = nullptr;
};

class ScreenHarness {
public:
    explicit ScreenHarness(HarnessOptions options = {});
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    // ---- the world ----
    AppWindow& window() { return *mainWindow; }
    RootView& root() { return *rootView; }
    Navigator& navigator() { return *rootView->navigator(); }
    LayerHost& layers() { return *rootView->layers(); }
    Data& data() { return *state; }
    ShellDataUi& bridge() { return *ui; }
    // Null when no device server was asked for (and no demo world was given).
    FakeDeviceServer* deviceServer() { return deviceInUse; }
    FakeAccountServer& accountServer() { return *accountInUse; }
    FakeSchemeServer& schemeServer() { return *schemeInUse; }
    // The folder that stands for the executable's (settings, logs, caches), emptied afterwards.
    QString folder() const { return dir.path(); }

    // A fake tracker behind the port, reached by the state's serial worker and known to the
    // facade by the IMEI of its status line (as a port scan would leave it). Null when the
    // pseudo-terminal could not be opened or the facade did not take the port.
    FakeTracker* addTracker(const QString& port = QStringLiteral("COM3"),
                            const QString& statusLine = FakeTracker::defaultStatusLine());

    // ---- screens ----
    // Pushes the screen onto the navigator and waits until it is current and refreshed once.
    template <typename S>
    S* push(S* screen) {
        pushScreen(screen);
        return screen;
    }
    Screen* current() { return navigator().current(); }
    // Waits until the current screen is an S; gives it, or null (with a failure naming the
    // screen that is current) when the wait ends.
    template <typename S>
    S* waitForScreen(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        S* found = nullptr;
        waitUntil([&] { return (found = qobject_cast<S*>(current())) != nullptr; }, timeout);
        if (!found) failMissing(S::staticMetaObject.className(), QString(), currentScreenName());
        return found;
    }

    // ---- finding ----
    // The widget or object of the type with the object name, anywhere in the window (screens,
    // dialogs, overlay, toasts); when `under` is given, only below it. When there is none (or
    // several), records a test failure that names what is missing, which screen is current and
    // the object names that are there, and gives null: write `auto* b = h.find<X>("name");
    // QVERIFY(b);`.
    template <typename T = QWidget>
    T* find(const QString& objectName, const QObject* under = nullptr) {
        const QObject* root = under ? under : static_cast<QObject*>(mainWindow);
        const QList<T*> all = root->findChildren<T*>(objectName);
        if (all.size() == 1) return all.first();
        failMissing(T::staticMetaObject.className(), objectName,
                    all.isEmpty() ? namesBelow(root) : QStringLiteral("%1 of them").arg(all.size()));
        return nullptr;
    }
    // Whether exactly one object of the type has the name (no failure recorded).
    template <typename T = QWidget>
    bool has(const QString& objectName) const {
        return mainWindow->findChildren<T*>(objectName).size() == 1;
    }

    // ---- acting (each false, with a failure recorded, when the widget is missing) ----
    // A left click in the middle of the widget (waiting first until it is visible and enabled).
    bool click(const QString& objectName);
    bool click(QWidget* widget);
    // Focuses the field, selects what it holds and types the text in its place.
    bool type(const QString& objectName, const QString& text);
    bool type(QWidget* widget, const QString& text);
    // One key press and release on the widget (or on the one with the focus).
    bool key(const QString& objectName, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool keyOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Runs the event loop until the condition holds; false when the time runs out.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Runs the event loop for a while.
    static void wait(std::chrono::milliseconds time);

    // ---- what the window shows above the screens ----
    bool overlayShown() const;
    QString overlayText() const;
    // The text of the toast on screen ("" when none).
    QString toastText() const;
    // The dialogs open in the window, and the topmost one's card (null when none).
    int dialogCount() const;
    QWidget* topDialog() const;

    // ---- seams ----
    ScriptedFileDialogs& files() { return fileDialogs; }
    RecordingUrlOpener& urls() { return urlOpener; }
    MemoryClipboard& clipboard() { return memoryClipboard; }
    // Sends an application lifecycle notice to every screen that listens.
    void lifecycle(AppLifecycleState state) { Seams::lifecycle().notify(state); }
    void setPollPeriod(std::chrono::milliseconds period) { Seams::setPollPeriod(period); }

private:
    void pushScreen(Screen* screen);
    void failMissing(const char* type, const QString& name, const QString& detail);
    QString currentScreenName();
    static QString namesBelow(const QObject* root);

    QTemporaryDir dir;
    std::unique_ptr<FakeDeviceServer> device;
    FakeAccountServer account;
    FakeSchemeServer scheme;
    // The servers the state talks to: the harness's own, or the demo world's.
    FakeDeviceServer* deviceInUse = nullptr;
    FakeAccountServer* accountInUse = &account;
    FakeSchemeServer* schemeInUse = &scheme;
    // The application as main() builds it, and its parts.
    std::unique_ptr<AppShell> shell;
    Data* state = nullptr;
    AppWindow* mainWindow = nullptr;
    RootView* rootView = nullptr;
    ShellDataUi* ui = nullptr;
    QList<std::shared_ptr<FakeTracker>> trackers;
    QList<QPair<QString, QString>> trackerPorts;
    ScriptedFileDialogs fileDialogs;
    RecordingUrlOpener urlOpener;
    MemoryClipboard memoryClipboard;
};

}  // namespace morvel::testbed
