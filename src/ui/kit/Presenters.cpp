/*
 * Forwards overlay and toast requests for the anchor's window to the shared loading screen and the
 * toast helper.
 */
#include "Presenters.h"

#include "LoadingScreen.h"

namespace morvel {

void WindowPresenter::showOverlay(const QString& text) {
    if (anchor) LoadingScreen::shared().show(anchor, text);
}

void WindowPresenter::hideOverlay() { LoadingScreen::shared().hide(); }

void WindowPresenter::showToast(const QString& text, ToastType type, std::chrono::milliseconds duration) {
    if (anchor) morvel::showToast(anchor, text, type, duration);
}

}  // namespace morvel
