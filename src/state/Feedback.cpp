/*
 * Keeps the Feedback in use in a file-local pointer, starting at a silent implementation whose
 * calls do nothing. The free showToast and OverlayGuard forward each call to whichever one is
 * current at that moment, so an install between calls redirects them.
 */
#include "Feedback.h"

namespace morvel {

namespace {

class SilentFeedback final : public Feedback {
public:
    void showOverlay(QObject*, const QString&) override {}
    void changeOverlayText(const QString&) override {}
    void hideOverlay() override {}
    void showToast(QObject*, const QString&, ToastType, std::chrono::milliseconds) override {}
};

SilentFeedback silent;
Feedback* installed = &silent;

}  // namespace

Feedback& Feedback::current() { return *installed; }

Feedback* Feedback::install(Feedback* feedback) {
    Feedback* previous = installed;
    // Null puts back the silent one, so current() never dereferences null.
    installed = feedback ? feedback : &silent;
    return previous;
}

void showToast(QObject* anchor, const QString& text, ToastType type, std::chrono::milliseconds duration) {
    Feedback::current().showToast(anchor, text, type, duration);
}

OverlayGuard::OverlayGuard(QObject* anchor, const QString& text) { Feedback::current().showOverlay(anchor, text); }

OverlayGuard::~OverlayGuard() { release(); }

void OverlayGuard::setText(const QString& text) {
    if (held) Feedback::current().changeOverlayText(text);
}

void OverlayGuard::release() {
    if (!held) return;
    held = false;
    Feedback::current().hideOverlay();
}

}  // namespace morvel
