#pragma once
// What draws the program's loading overlay (LoadingScreen) and its toasts (ToastOverlayManager)
// over a window: the Feedback that the root view installs for the state and every screen.

#include "state/Feedback.h"

class QWidget;

namespace morvel {

class WindowFeedback final : public Feedback {
public:
    static WindowFeedback& shared();
    // Makes the shared one the program's Feedback.
    static void install();

    void showOverlay(QObject* anchor, const QString& text) override;
    void changeOverlayText(const QString& text) override;
    void hideOverlay() override;
    void showToast(QObject* anchor, const QString& text, ToastType type, std::chrono::milliseconds duration) override;

    // The widget whose window an anchor stands for: the anchor itself when it is a widget, else
    // the main window (the active window holding a root view, else the first one); null when
    // there is no window.
    static QWidget* anchorWidget(QObject* anchor);
};

}  // namespace morvel
