#include "AppWindow.h"

#include "QuitGuard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace morvel {

QString appWindowTitle(const QString& version) { return QStringLiteral("Pavrin Morvel v") + version; }

AppWindow::AppWindow(const QString& title, QWidget* parent) : QMainWindow(parent), guard(new QuitGuard(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(title);
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    centreOnScreen();
}

void AppWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Once shown, the frame is known: centre the whole frame.
    if (!placed) {
        placed = true;
        centreOnScreen();
    }
}

void AppWindow::closeEvent(QCloseEvent* event) {
    // A device write is never cut short unasked.
    if (!guard->allowClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void AppWindow::centreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // On a screen smaller than the window, the title bar stays reachable.
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    move(frame.topLeft());
}

}  // namespace morvel
