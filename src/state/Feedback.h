#pragma once
// The program's one loading overlay and its toasts, as the state and every screen use them.
//
// There is one overlay in the program: showing it while it is shown changes its text, and the
// first hide removes it. A flow holds it with an OverlayGuard, which shows it on construction and
// hides it on every way out of the flow. A toast is shown with showToast; a new one takes the
// place of the one on screen. The interface installs what draws them at start-up; until then
// (and in tests of the state) nothing is drawn.

#include <QObject>
#include <QString>

#include <chrono>

namespace morvel {

enum class ToastType { success, info, warning, error };

inline constexpr std::chrono::milliseconds kToastDefaultDuration{1500};

// What draws the overlay and the toasts over the window of an anchor (a screen or any widget in
// it; none: the main window).
class Feedback {
public:
    virtual ~Feedback() = default;
    // Shows the overlay with the text, or changes the text of the one shown.
    virtual void showOverlay(QObject* anchor, const QString& text) = 0;
    // Changes the text of the overlay when one is shown; does nothing otherwise.
    virtual void changeOverlayText(const QString& text) = 0;
    // Removes the overlay; safe when none is shown.
    virtual void hideOverlay() = 0;
    virtual void showToast(QObject* anchor, const QString& text, ToastType type,
                           std::chrono::milliseconds duration) = 0;

    // The one in use.
    static Feedback& current();
    // Makes `feedback` the one in use (it must outlive its use); null puts back the silent one.
    // Gives the one that was in use.
    static Feedback* install(Feedback* feedback);
};

// The one toast call: the text as a toast of the kind over the anchor's window, for the duration.
void showToast(QObject* anchor, const QString& text, ToastType type,
               std::chrono::milliseconds duration = kToastDefaultDuration);

// Holds the overlay for one flow: shown on construction, hidden when the guard goes (every way
// out of the flow, exceptions and early returns included) or at release().
class OverlayGuard {
public:
    explicit OverlayGuard(QObject* anchor, const QString& text = {});
    ~OverlayGuard();
    OverlayGuard(const OverlayGuard&) = delete;
    OverlayGuard& operator=(const OverlayGuard&) = delete;

    // Shows another text while the guard holds the overlay.
    void setText(const QString& text);
    // Hides the overlay now; the guard then does nothing more.
    void release();
    bool isHeld() const { return held; }

private:
    bool held = true;
};

}  // namespace morvel
