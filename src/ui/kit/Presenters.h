#pragma once
// What the application state may ask of the interface: the loading overlay with a text, and
// toasts. The state declares its own narrow interfaces; these are what the interface supplies
// for them, bound to a window.

#include "Toast.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

namespace morvel {

class OverlayPresenter {
public:
    virtual ~OverlayPresenter() = default;
    // Shows the overlay with the text, or changes the text of the one shown.
    virtual void showOverlay(const QString& text) = 0;
    // Removes the overlay; safe when none is shown.
    virtual void hideOverlay() = 0;
};

class ToastPresenter {
public:
    virtual ~ToastPresenter() = default;
    virtual void showToast(const QString& text, ToastType type,
                           std::chrono::milliseconds duration = kToastDefaultDuration) = 0;
};

// Both, over the window of an anchor widget (the main window or its root view). Does nothing
// once the anchor is gone.
class WindowPresenter final : public OverlayPresenter, public ToastPresenter {
public:
    explicit WindowPresenter(QWidget* anchor) : anchor(anchor) {}

    void showOverlay(const QString& text) override;
    void hideOverlay() override;
    void showToast(const QString& text, ToastType type,
                   std::chrono::milliseconds duration = kToastDefaultDuration) override;

private:
    QPointer<QWidget> anchor;
};

// Holds the overlay for one operation: shown on construction, hidden on every way out.
class OverlayGuard {
public:
    OverlayGuard(OverlayPresenter& presenter, const QString& text) : presenter(&presenter) {
        presenter.showOverlay(text);
    }
    ~OverlayGuard() { release(); }
    OverlayGuard(const OverlayGuard&) = delete;
    OverlayGuard& operator=(const OverlayGuard&) = delete;

    void setText(const QString& text) {
        if (presenter) presenter->showOverlay(text);
    }
    // Hides the overlay now (the destructor then does nothing).
    void release() {
        if (presenter) presenter->hideOverlay();
        presenter = nullptr;
    }

private:
    OverlayPresenter* presenter;
};

}  // namespace morvel
