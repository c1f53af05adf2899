#pragma once
// The main window: 1280 × 740 at start, centred on the screen, never smaller than 940 × 510.

#include <QMainWindow>
#include <QSize>
#include <QString>

namespace morvel {

class QuitGuard;

// "Pavrin Morvel v" directly followed by the version.
QString appWindowTitle(const QString& version);

class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1280, 740};
    static constexpr QSize kMinimumSize{940, 510};

    explicit AppWindow(const QString& title, QWidget* parent = nullptr);

    // Centres the window on the screen it is on (the primary screen before it is shown); on a
    // screen smaller than the window, its top left corner stays on the screen.
    void centreOnScreen();

    // What decides whether the window may close while a device write runs.
    QuitGuard* quitGuard() const { return guard; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool placed = false;
    QuitGuard* guard;
};

}  // namespace morvel
