#pragma once
// Toasts: a short message in a coloured pill near the bottom of the window, which fades and
// slides in, stays for its duration and fades out. At most one toast is on screen: a new one
// takes the place of the visible one, which shows the new text and kind, replays its entry and
// starts a new full duration. Screens and the state show toasts with showToast (Feedback.h).

#include "state/Feedback.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QTimer;
class QVariantAnimation;

namespace morvel {

inline constexpr std::chrono::milliseconds kToastEntryDuration{350};
inline constexpr std::chrono::milliseconds kToastExitDuration{200};

class ToastWidget;

// The program-wide state of the toast on screen (UI thread only).
class ToastOverlayManager {
public:
    static ToastOverlayManager& shared();

    void show(QWidget* screen, const QString& text, ToastType type, std::chrono::milliseconds duration);
    // The toast on screen, or nullptr.
    ToastWidget* current() const { return currentEntry; }

private:
    void showNew(QWidget* screen, const QString& text, ToastType type, std::chrono::milliseconds duration);
    void startTimer(std::chrono::milliseconds duration);
    void dismissWithAnimation();
    void removeCurrent();

    QPointer<ToastWidget> currentEntry;
    QPointer<QTimer> dismissTimer;
};

// The toast's layer: covers the window, lets every mouse event through, and paints the pill
// at the bottom centre, 50 above the bottom edge.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    ToastWidget(const QString& text, ToastType type, QWidget* parent = nullptr);

    // Shows a new text and kind and replays the entry from its start (stopping a fade-out).
    void showMessage(const QString& text, ToastType type);
    // Fades out in 200 ms, then calls done.
    void dismiss(std::function<void()> done);

    const QString& text() const { return title; }
    ToastType type() const { return kind; }
    bool isDismissing() const { return dismissing; }
    double opacity() const { return currentOpacity; }
    // Where the pill is drawn, in this widget's coordinates.
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize pillSize() const;
    void setProgress(double linear);

    QString title;
    ToastType kind;
    QVariantAnimation* entry;
    QVariantAnimation* exit;
    std::function<void()> whenGone;
    bool dismissing = false;
    double currentOpacity = 0;
    double slide = 0;  // 0 at the start of the entry, 1 in place
};

}  // namespace morvel
