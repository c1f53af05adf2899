#pragma once
// The frame every flow of a screen runs in: a flow is what one press starts and awaits (a read,
// an upload, a dialog, a file choice). The frame gives each flow the same guarantees:
//
// - one flow at a time: while a flow of a gate runs, a second start on that gate does nothing;
// - the loading overlay, when the flow asks for it, is hidden on every way out of the flow;
// - after an await, a flow whose screen is gone ends silently (ScreenFlow::endIfGone and
//   endUnlessShown), touching neither the screen nor the user;
// - an exception that a flow lets out is logged and answered, while the screen is still shown,
//   by the error dialog or a toast; it never reaches the event loop.
//
// Where a flow needs a frame that differs from the common one, it says so in its FlowFrame.

#include "state/Feedback.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace morvel {

class ScreenFlow;
// A flow's steps, given the running flow.
using FlowSteps = std::function<QCoro::Task<>(ScreenFlow&)>;

// The busy flag of a screen (or of one control of it whose flows exclude only one another): one
// flow at a time runs on a gate.
class FlowGate {
public:
    bool isBusy() const { return *busy; }

private:
    friend class ScreenFlow;
    // Shared with the flow that runs, which may outlive the screen that holds the gate.
    std::shared_ptr<bool> busy = std::make_shared<bool>(false);
};

// What the user is told when a flow ends by an exception (only while its screen is still shown).
enum class FlowFailure {
    errorDialog,  // the error dialog with the general "try again" text
    toast,        // an error toast with FlowFrame::failureText
    none,         // nothing: the log line only
};

// How a flow tells that its screen is still shown.
enum class FlowShown {
    navigator,  // the window's navigator still holds it (a screen covered by another still is)
    visible,    // it is visible (the content of a dialog, which no navigator holds)
};

struct FlowFrame {
    // The gate of the flow; none: the flow excludes no other one.
    const FlowGate* gate = nullptr;
    // The overlay's text for the whole flow; none: the flow shows it itself where it needs it
    // (ScreenFlow::showOverlay), or not at all.
    std::optional<QString> overlay{};
    // The log line of an exception is this text followed by the error; empty: none is written.
    QString errorLog{};
    FlowFailure failure = FlowFailure::errorDialog;
    // The toast's text, read when the flow has failed, and how long the toast stays.
    std::function<QString()> failureText{};
    std::chrono::milliseconds failureToastDuration = kToastDefaultDuration;
    FlowShown shown = FlowShown::navigator;
    // Runs while the screen exists, each time the gate's flag changes (the screen shows a busy
    // control): after the overlay is shown at the start, before it goes at the end.
    std::function<void()> busyChanged{};
};

// The log prefix of a flow named by its operation: "[<operation>] ERROR: ".
QString flowErrorLog(const QString& operation);

// The running flow, as its steps see it.
class ScreenFlow {
public:
    // The runner behind runScreenFlow.
    static QCoro::Task<> run(QPointer<QWidget> screen, FlowFrame frame, FlowSteps steps);

    ScreenFlow(QPointer<QWidget> screen, const FlowFrame& frame);
    ~ScreenFlow();
    ScreenFlow(const ScreenFlow&) = delete;
    ScreenFlow& operator=(const ScreenFlow&) = delete;

    QWidget* screen() const { return _screen.data(); }
    // The screen still exists and is shown (by the frame's rule).
    bool isShown() const;
    // After an await: the flow ends silently here when its screen has been deleted.
    void endIfGone() const;
    // After an await: the flow ends silently here when its screen has been deleted or is no
    // longer shown.
    void endUnlessShown() const;

    // Shows the overlay with the text over the screen's window, or changes the text of the one
    // shown; it goes at settle() or when the flow ends, whichever comes first.
    void showOverlay(const QString& text);
    void hideOverlay();

    // The frame's part of the flow is over: the gate is free again and the overlay goes. What
    // the flow does after it only tells the user the outcome. The runner settles every flow at
    // its end; settling twice does nothing.
    void settle();

    // Thrown by endIfGone and endUnlessShown; the runner ends the flow silently on it.
    struct Ended {};

private:
    // Takes the gate and shows the frame's overlay; false (nothing done) when the gate is busy.
    bool start(const FlowFrame& frame);

    QPointer<QWidget> _screen;
    FlowShown _shown;
    std::function<void()> _busyChanged;
    std::shared_ptr<bool> _busy;
    std::optional<OverlayGuard> _overlay;
    bool _settled = false;
};

// Runs `steps` for `screen` in the frame and awaits them to their end. With a gate that is busy,
// nothing runs. Never lets an exception out.
QCoro::Task<> runScreenFlow(QWidget* screen, FlowFrame frame, FlowSteps steps);

// The frame of a flow that is already running (started by its caller): no gate, no overlay; an
// exception is logged as "[<operation>] ERROR: <error>" and answered by the error dialog while
// the screen is still shown.
QCoro::Task<> runScreenFlow(QWidget* screen, QString operation, QCoro::Task<> flow);

}  // namespace morvel
