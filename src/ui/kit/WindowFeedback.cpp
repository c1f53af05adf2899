/*
 * Carries out the Feedback calls on the shared LoadingScreen and ToastOverlayManager. Each anchor
 * is first turned into a widget by anchorWidget.
 */
#include "WindowFeedback.h"

#include "LayerHost.h"
#include "LoadingScreen.h"
#include "Toast.h"

#include <QApplication>
#include <QWidget>

namespace morvel {

WindowFeedback& WindowFeedback::shared() {
    static WindowFeedback instance;
    return instance;
}

void WindowFeedback::install() { Feedback::install(&shared()); }

QWidget* WindowFeedback::anchorWidget(QObject* anchor) {
    if (auto* widget = qobject_cast<QWidget*>(anchor)) return widget;
    QWidget* first = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only top-level windows that contain a LayerHost can hold the overlay or a toast.
        if (!top->findChild<LayerHost*>()) continue;
        if (top->isActiveWindow()) return top;
        if (!first) first = top;
    }
    return first;
}

void WindowFeedback::showOverlay(QObject* anchor, const QString& text) {
    LoadingScreen& overlay = LoadingScreen::shared();
    // An overlay already on screen only takes the new text; the anchor is ignored.
    if (overlay.isShown()) {
        overlay.show(nullptr, text);
        return;
    }
    // With no window found the overlay is not shown.
    if (QWidget* widget = anchorWidget(anchor)) overlay.show(widget, text);
}

void WindowFeedback::changeOverlayText(const QString& text) {
    if (LoadingScreen::shared().isShown()) LoadingScreen::shared().show(nullptr, text);
}

void WindowFeedback::hideOverlay() { LoadingScreen::shared().hide(); }

void WindowFeedback::showToast(QObject* anchor, const QString& text, ToastType type,
                               std::chrono::milliseconds duration) {
    // A null widget is passed on, and the manager then creates no toast.
    ToastOverlayManager::shared().show(anchorWidget(anchor), text, type, duration);
}

}  // namespace morvel
