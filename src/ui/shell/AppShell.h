#pragma once
// The whole application behind its window: the main window, the one application state, the
// bridge between the two and the root view with its screens. It is built in the order the start
// needs and torn down in the order that leaves nothing behind: the screens first (their flows,
// dialogs and overlays with them) while the state still stands, then the bridge the state calls
// the screens through, then the state, then the window; and the serial worker is stopped between
// two exchanges, so that no line is cut and no thread outlives the objects it reports to.
//
// A flow suspended at quitting (an upload waiting for the device, a dialog waiting for its answer)
// is never resumed afterwards: what it waits for goes with the screens and the state, and nothing
// that it touches is deleted while it runs.

#include "state/Data.h"
#include "kit/RootView.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace morvel {

class AppWindow;
class DataLocaleSource;
class ShellDataUi;

class AppShell {
public:
    explicit AppShell(const DataEndpoints& endpoints);
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    AppWindow& window() const { return *_window; }
    Data& data() const { return *_data; }
    RootView* root() const { return _root; }
    ShellDataUi& bridge() const { return *_ui; }

    // Reads the UI language, then opens the start-up gateway; when the files are kept in another
    // folder than the executable's (it cannot be written), the user is told where, once.
    void start(std::optional<QString> filesMovedTo = std::nullopt);
    // Shows the window once the event loop runs, and gives it the focus.
    void showWhenRunning();

private:
    std::unique_ptr<AppWindow> _window;
    std::unique_ptr<Data> _data;
    std::unique_ptr<DataLocaleSource> _locale;
    std::unique_ptr<ShellDataUi> _ui;
    QPointer<RootView> _root;
};

}  // namespace morvel
