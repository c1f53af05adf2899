#include "AppWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace morvel {

QString appWindowTitle(const QString& version) { return QStringLiteral("Pavrin Morvel v") + version; }

AppWindow::AppWindow(const QString& title, QWidget* parent) : QMainWindow(parent) {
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
