/*
 * Shows at most one toast and draws it. ToastOverlayManager::show either reuses the visible
 * ToastWidget (new text and kind, replayed entry, full duration again) or drops a hidden one and
 * creates a new widget inserted over the screen in the toasts layer. One single-shot timer,
 * created on first use and parented to the application, ends each toast: it fades the pill out and
 * removes it once the fade finishes. ToastWidget runs two animations: entry turns a linear 0..1
 * into eased opacity and slide, and exit fades the opacity alone and then calls the callback given
 * to dismiss. The pill's size and place are worked out again from the widget's width and text on
 * every paint.
 */
#include "Toast.h"

#include "AppTheme.h"
#include "LayerHost.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace morvel {

namespace {

// Pixel sizes: the pill's inner padding, the gap between icon and text, the icon and text sizes,
// the pill bottom's distance above the widget's bottom edge, and the corner radius.
constexpr int kPadH = 24, kPadV = 12, kGap = 12, kIconSize = 22, kTextSize = 14, kBottom = 50, kRadius = 25;
// Room kept free on each side of the pill when the widget is narrower than the widest pill.
constexpr int kSideMargin = 16;
constexpr int kMaxPillWidth = 560;  // a longer text wraps

// The kind's status colour as the theme gives it.
QColor statusOf(ToastType type) {
    const AppStatusColors c = AppStatusColors::of(&AppTheme::current());
    switch (type) {
    case ToastType::success:
        return c.success;
    case ToastType::info:
        return c.info;
    case ToastType::warning:
        return c.warning;
    case ToastType::error:
        return c.error;
    }
    // Reached only for a value outside the four named kinds, which gets the info colour.
    return c.info;
}

Icon iconOf(ToastType type) {
    switch (type) {
    case ToastType::success:
        return Icon::check;
    case ToastType::info:
        return Icon::infoOutline;
    case ToastType::warning:
        return Icon::warningRounded;
    case ToastType::error:
        return Icon::close;
    }
    // Same fallback as the colour: a value outside the named kinds shows the info icon.
    return Icon::infoOutline;
}

// The text on the pill: white at 14, in the medium weight, whose fuller strokes hold up on the
// lighter status colours (success, info and warning).
QFont textFont() { return AppTheme::face(FontFace::medium, kTextSize); }

// The text and icon on the pill: white.
QColor inkColour() { return QColor(Qt::white); }

// The pill: the kind's status colour as the theme gives it, the colour of the product's badges
// and status texts too.
QColor colourOf(ToastType type) { return statusOf(type); }

}  // namespace

// --- manager ---

ToastOverlayManager& ToastOverlayManager::shared() {
    // Built on first call and kept until the program exits, so every window and screen shares the
    // one toast state.
    static ToastOverlayManager manager;
    return manager;
}

void ToastOverlayManager::show(QWidget* screen, const QString& text, ToastType type,
                               std::chrono::milliseconds duration) {
    // The pending dismissal is stopped first, so the old timer cannot fire while the toast is
    // being replaced.
    if (dismissTimer) dismissTimer->stop();
    // A toast that is fading out is still not hidden, so it is reused too: showMessage clears its
    // dismissing flag and callback, and the removal queued by the fade never runs.
    if (currentEntry && !currentEntry->isHidden()) {
        currentEntry->showMessage(text, type);
        startTimer(duration);
        return;
    }
    // A toast that exists but is hidden is removed before a new one is made.
    if (currentEntry) removeCurrent();
    showNew(screen, text, type, duration);
}

void ToastOverlayManager::showNew(QWidget* screen, const QString& text, ToastType type,
                                  std::chrono::milliseconds duration) {
    // Without a screen or a window nothing is created and no timer starts, so current() stays
    // null.
    if (!screen || !screen->window()) return;
    auto* toast = new ToastWidget(text, type);
    LayerHost::insertOver(screen, toast, Layer::toasts);
    // currentEntry is set only after the insertion, and the timer starts from this moment.
    currentEntry = toast;
    startTimer(duration);
}

void ToastOverlayManager::startTimer(std::chrono::milliseconds duration) {
    // Made once and parented to the application, so it outlives every window; dismissTimer is a
    // QPointer, so a deleted timer is simply made again. PreciseTimer keeps the shown time close
    // to the requested duration.
    if (!dismissTimer) {
        dismissTimer = new QTimer(QCoreApplication::instance());
        dismissTimer->setSingleShot(true);
        dismissTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(dismissTimer, &QTimer::timeout, [this] { dismissWithAnimation(); });
    }
    // start() on a running timer restarts it, so each message gets its full duration.
    dismissTimer->start(duration);
}

void ToastOverlayManager::dismissWithAnimation() {
    if (currentEntry && !currentEntry->isHidden()) {
        // The QPointer lets the callback notice a toast that has been deleted. The equality check
        // stops it from removing a different toast that became current during the fade.
        QPointer<ToastWidget> toast = currentEntry;
        toast->dismiss([this, toast] {
            if (currentEntry == toast) removeCurrent();
        });
        return;
    }
    // Nothing visible to fade: the state is cleared at once.
    removeCurrent();
}

void ToastOverlayManager::removeCurrent() {
    if (dismissTimer) dismissTimer->stop();
    if (currentEntry) {
        ToastWidget* toast = currentEntry;
        // The toast leaves its host only when its parent is a LayerHost; it is hidden either way.
        if (LayerHost* host = qobject_cast<LayerHost*>(toast->parentWidget())) host->remove(toast);
        toast->hide();
        // Deletion waits for the event loop because removeCurrent can run inside this toast's own
        // finished handler.
        toast->deleteLater();
    }
    currentEntry = nullptr;
}

// --- the toast ---

ToastWidget::ToastWidget(const QString& text, ToastType type, QWidget* parent)
    : QWidget(parent), title(text), kind(type), entry(new QVariantAnimation(this)), exit(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("toast"));
    // The layer covers the whole window, so it must let clicks through and never take focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    entry->setStartValue(0.0);
    entry->setEndValue(1.0);
    entry->setDuration(int(kToastEntryDuration.count()));
    // Entry runs linearly from 0 to 1; setProgress turns each value into eased opacity and slide.
    connect(entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
    exit->setStartValue(1.0);
    exit->setEndValue(0.0);
    exit->setDuration(int(kToastExitDuration.count()));
    // Exit animates opacity alone; slide keeps its last value, so the pill fades where it stands.
    exit->setEasingCurve(QEasingCurve::InQuad);
    connect(exit, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        currentOpacity = v.toDouble();
        update();
    });
    connect(exit, &QVariantAnimation::finished, this, [this] {
        if (!dismissing) return;
        // The callback is moved out and cleared before it is called, so a callback that dismisses
        // or replaces this toast again finds whenGone empty.
        auto done = std::move(whenGone);
        whenGone = nullptr;
        if (done) done();
    });
    // Starting from 0 makes the first paint fully transparent and 0.2 of the pill's height lower
    // than its place.
    setProgress(0);
    entry->start();
}

void ToastWidget::setProgress(double linear) {
    // Example at linear 0.5: OutQuad gives 1-(0.5)^2 = 0.75 opacity and OutCubic gives 1-(0.5)^3 =
    // 0.875 slide, so the pill arrives faster than it becomes opaque.
    currentOpacity = QEasingCurve(QEasingCurve::OutQuad).valueForProgress(linear);
    slide = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(linear);
    update();
}

void ToastWidget::showMessage(const QString& text, ToastType type) {
    title = text;
    kind = type;
    // The flag and callback are cleared before exit stops, so a fade-out in progress can never
    // remove the reused toast.
    dismissing = false;
    whenGone = nullptr;
    exit->stop();
    entry->stop();
    setProgress(0);
    entry->start();
}

void ToastWidget::dismiss(std::function<void()> done) {
    entry->stop();
    dismissing = true;
    whenGone = std::move(done);
    // The fade starts from the present opacity. A toast dismissed halfway through its entry, say
    // at 0.6, fades from 0.6 to 0 over the full 200 ms.
    exit->setStartValue(currentOpacity);
    exit->start();
}

QSize ToastWidget::pillSize() const {
    // Example: a 1000 wide widget gives room = min(968, 560) = 560 and maxText = 560 - 48 - 22 -
    // 12 = 478. Text wider than that wraps, and the pill is 82 plus the text's width.
    const int room = std::min(width() - 2 * kSideMargin, kMaxPillWidth);
    // On a 100 wide widget room is 68 and 68 - 82 is negative, so the text still gets 40 and the
    // pill is wider than the room.
    const int maxText = std::max(40, room - 2 * kPadH - kIconSize - kGap);
    const QFontMetrics fm(textFont());
    // The tall rectangle leaves the height unbounded, so every wrapped line is measured.
    const QRect textBox = fm.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap, title);
    const int w = 2 * kPadH + kIconSize + kGap + textBox.width();
    // Vertical padding plus the taller of the icon and the text: one line of 14-point text still
    // gives the 22 icon height plus 24.
    const int h = 2 * kPadV + std::max(kIconSize, textBox.height());
    return {w, h};
}

QRect ToastWidget::pillRect() const {
    const QSize s = pillSize();
    // Example: a 46 high pill with slide 0 sits int(9.2) = 9 lower, and with slide 1 it sits at
    // offset 0.
    const int offset = int(0.2 * s.height() * (1.0 - slide));
    return QRect((width() - s.width()) / 2, height() - kBottom - s.height() + offset, s.width(), s.height());
}

void ToastWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(currentOpacity, 0.0, 1.0));
    const QRect pill = pillRect();
    // The radius is capped at half the height, so the ends stay round: a 46 high pill gets 23, not
    // 25.
    const double radius = std::min<double>(kRadius, pill.height() / 2.0);

    // Shadow: black at alpha 34, 3 down, blurred over 8.
    p.setPen(Qt::NoPen);
    // Eight black layers, each moved 3 down and i/2 larger on every side. 34/8 is integer
    // division, which gives alpha 4 per layer, so under the pill all eight stack and the edge
    // fades outward.
    for (int i = 8; i >= 1; --i) {
        QColor shade(0, 0, 0, 34 / 8);
        p.setBrush(shade);
        const QRectF r = QRectF(pill).translated(0, 3).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0);
        p.drawRoundedRect(r, radius + i / 2.0, radius + i / 2.0);
    }

    p.setBrush(colourOf(kind));
    p.drawRoundedRect(pill, radius, radius);

    p.setPen(inkColour());
    // The text column is the inner width less icon and gap, which is the measured text width in
    // the same font, so the painted wrap matches pillSize.
    const QRect inner = pill.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    QFont icon = AppTheme::face(FontFace::icons, kIconSize);
    p.setFont(icon);
    p.drawText(QRect(inner.left(), inner.top(), kIconSize, inner.height()), Qt::AlignCenter,
               AppTheme::iconText(iconOf(kind)));
    p.setFont(textFont());
    const QRect textRect(inner.left() + kIconSize + kGap, inner.top(), inner.width() - kIconSize - kGap,
                         inner.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, title);
}

}  // namespace morvel
