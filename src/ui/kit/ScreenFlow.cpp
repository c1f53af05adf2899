/*
 * Runs a screen's flow inside its frame. run builds a ScreenFlow, whose start takes the gate's
 * shared busy flag and shows the overlay; it then awaits the steps and settles the flow on every
 * way out, and the destructor settles it too. An Ended thrown by the steps ends the flow silently.
 * Any other exception is kept, logged with the frame's prefix, and answered by a dialog or toast
 * only while the screen is still shown. The busy flag is shared, so it is cleared even when the
 * screen holding the gate is deleted first.
 */
#include "ScreenFlow.h"

#include "AppLocalizations.h"
#include "Dialogs.h"
#include "Navigator.h"

#include "model/Log.h"

#include <exception>

namespace morvel {

QString flowErrorLog(const QString& operation) { return QLatin1Char('[') + operation + QStringLiteral("] ERROR: "); }

ScreenFlow::ScreenFlow(QPointer<QWidget> screen, const FlowFrame& frame)
    : _screen(std::move(screen)), _shown(frame.shown), _busyChanged(frame.busyChanged) {}

ScreenFlow::~ScreenFlow() { settle(); }

bool ScreenFlow::start(const FlowFrame& frame) {
    if (frame.gate) {
        // A busy gate refuses before anything changes, so the running flow keeps its flag and its
        // overlay.
        if (*frame.gate->busy) return false;
        _busy = frame.gate->busy;
    }
    // The overlay first: it keeps the focused control to give the focus back to, before a busy
    // control is disabled.
    if (frame.overlay) showOverlay(*frame.overlay);
    if (_busy) {
        *_busy = true;
        if (_screen && _busyChanged) _busyChanged();
    }
    return true;
}

bool ScreenFlow::isShown() const {
    if (!_screen) return false;
    return _shown == FlowShown::visible ? _screen->isVisible() : Navigator::isStillShown(_screen.data());
}

void ScreenFlow::endIfGone() const {
    if (!_screen) throw Ended{};
}

void ScreenFlow::endUnlessShown() const {
    if (!isShown()) throw Ended{};
}

void ScreenFlow::showOverlay(const QString& text) {
    if (_overlay)
        _overlay->setText(text);
    else
        _overlay.emplace(_screen.data(), text);
}

void ScreenFlow::hideOverlay() { _overlay.reset(); }

void ScreenFlow::settle() {
    if (_settled) return;
    _settled = true;
    if (_busy) {
        *_busy = false;
        // The screen shows its controls free again while the overlay still holds the focus it
        // gives back.
        if (_screen && _busyChanged) _busyChanged();
    }
    hideOverlay();
}

QCoro::Task<> ScreenFlow::run(QPointer<QWidget> screen, FlowFrame frame, FlowSteps steps) {
    ScreenFlow flow(screen, frame);
    if (!flow.start(frame)) co_return;
    std::exception_ptr error;
    try {
        QCoro::Task<> running = steps(flow);
        co_await std::move(running);
    } catch (const Ended&) {
    } catch (...) {
        error = std::current_exception();
    }
    // Settling before the answer frees the gate and hides the overlay while an error dialog is
    // awaited.
    flow.settle();
    if (!error) co_return;
    if (!frame.errorLog.isEmpty()) log(frame.errorLog + exceptionText(error));
    // A screen that is gone still gets its log line; only the answer to the user is skipped.
    if (!flow.isShown()) co_return;
    const AppLocalizations& t = AppLocalizations::current();
    switch (frame.failure) {
    case FlowFailure::errorDialog: {
        const QString message = t.errorTryAgain(), title = t.errorTitle();
        co_await AppDialogs::error(screen, message, title);
        break;
    }
    case FlowFailure::toast:
        showToast(screen.data(), frame.failureText ? frame.failureText() : t.errorTryAgain(), ToastType::error,
                  frame.failureToastDuration);
        break;
    case FlowFailure::none:
        break;
    }
}

QCoro::Task<> runScreenFlow(QWidget* screen, FlowFrame frame, FlowSteps steps) {
    return ScreenFlow::run(screen, std::move(frame), std::move(steps));
}

QCoro::Task<> runScreenFlow(QWidget* screen, QString operation, QCoro::Task<> flow) {
    // The flow runs already; the frame only awaits it.
    auto running = std::make_shared<QCoro::Task<>>(std::move(flow));
    FlowFrame frame;
    frame.errorLog = flowErrorLog(operation);
    FlowSteps steps = [running](ScreenFlow&) { return std::move(*running); };
    return ScreenFlow::run(screen, std::move(frame), std::move(steps));
}

}  // namespace morvel
