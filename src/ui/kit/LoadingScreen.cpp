/*
 * Shows one dimming overlay with a spinner and a text over a window while work runs, and holds
 * back that window's input under it. LoadingScreen::shared() keeps at most one controller: show()
 * reuses an open one to change the text, or closes it and builds a new overlay through
 * showOverlay(), which inserts it into the loading layer and then activates it. An active overlay
 * filters the application's events and takes back focus that moves under it, remembering that
 * widget. The controller owns the ending: it takes the overlay out of its host, lets deactivate()
 * hand focus back, and deletes it later.
 */
#include "LoadingScreen.h"

#include "AppLocalizations.h"
#include "AppTheme.h"
#include "LayerHost.h"
#include "Spinner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

namespace {

// The dim fades in from 0 to this alpha.
constexpr int kDimAlpha = 150;
constexpr int kBoxMinWidth = 160;
constexpr int kBoxMaxWidth = 300;
constexpr int kBoxMaxHeight = 150;  // past which the column scrolls
constexpr int kWindowMargin = 48;
constexpr int kBoxPadding = 16;
constexpr int kSpinnerSize = 36;

// The types the overlay swallows for widgets under it; paint, resize and focus events are not
// among them, so those widgets still draw and lay out.
bool isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

// --- controller ---

LoadingScreenController::LoadingScreenController(LoadingOverlay* overlay) : layer(overlay) {}

// A dropped controller thus never leaves its overlay on screen.
LoadingScreenController::~LoadingScreenController() { close(); }

bool LoadingScreenController::close() {
    open = false;
    if (layer) {
        LoadingOverlay* overlay = layer;
        // Cleared first; a later close() finds no overlay and only resets open.
        layer = nullptr;
        if (LayerHost* host = qobject_cast<LayerHost*>(overlay->parentWidget())) host->remove(overlay);
        overlay->deactivate();
        overlay->hide();
        overlay->deleteLater();
    }
    // Always true, whether or not an overlay was still there.
    return true;
}

bool LoadingScreenController::update(const QString& text) {
    // A closed controller refuses, which makes show() build a new overlay.
    if (!open) return false;
    if (!layer) {
        // The overlay went with its window: nothing shows the text any more.
        open = false;
        return false;
    }
    layer->setText(text);
    return true;
}

bool LoadingScreenController::isOpen() const { return open && layer; }

// --- the one overlay ---

LoadingScreen& LoadingScreen::shared() {
    static LoadingScreen instance;
    return instance;
}

void LoadingScreen::show(QWidget* screen, const QString& text) {
    // While the held controller is open only the text changes; the overlay, its fade and the
    // remembered focus stay.
    if (held && held->update(text)) return;
    hide();
    // Stays empty when the screen is null or has no window.
    held = showOverlay(screen, text);
}

void LoadingScreen::hide() {
    if (held) {
        held->close();
        held.reset();
    }
}

std::unique_ptr<LoadingScreenController> LoadingScreen::showOverlay(QWidget* screen, const QString& text) {
    if (!screen || !screen->window()) return nullptr;
    auto* overlay = new LoadingOverlay;
    overlay->setText(text);
    // Inserted before activate(), which compares focus with the overlay's window and so needs the
    // overlay placed in it first.
    LayerHost::insertOver(screen, overlay, Layer::loading);
    overlay->activate();
    return std::make_unique<LoadingScreenController>(overlay);
}

// --- the layer ---

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : QWidget(parent), box(new QWidget(this)), content(new QWidget), label(new QLabel),
      dim(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("loadingOverlay"));
    // Keeps mouse events on the overlay from passing to its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    // The overlay must be able to hold focus so keys end at it.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(AppLocalizations::current().pleaseWait());

    const AppTheme& theme = AppTheme::current();
    box->setObjectName(QStringLiteral("loadingBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // An invalid container colour falls back to the primary colour.
    const QColor fill = theme.scheme.primaryContainer.isValid() ? theme.scheme.primaryContainer : theme.scheme.primary;
    box->setStyleSheet(
        QStringLiteral("#loadingBox { background-color: %1; border-radius: 10px; }").arg(fill.name(QColor::HexArgb)));

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("loadingScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar takes the application's one look.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > #qt_scrollarea_viewport, QScrollArea > #qt_scrollarea_viewport > QWidget"
        " { background: transparent; }"));
    scrollArea = scroll;
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
    boxLayout->addWidget(scroll);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    auto* spinner = new Spinner({.side = kSpinnerSize}, content);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    label->setObjectName(QStringLiteral("loadingText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(theme.font(TextStyle::bodyMedium));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme.scheme.onSurface);
    label->setPalette(pal);
    // Hidden until setText(); placeBox() then sizes the box for the spinner alone.
    label->hide();
    column->addWidget(label);
    scroll->setWidget(content);

    dim->setStartValue(0);
    dim->setEndValue(kDimAlpha);
    dim->setDuration(200);
    // Each step of the 200 ms fade stores the alpha and repaints.
    connect(dim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        dimAlpha = v.toInt();
        update();
    });
    dim->start();
}

// Removes the application filter and focus watch even when the overlay is deleted without close().
LoadingOverlay::~LoadingOverlay() { deactivate(); }

void LoadingOverlay::deactivate() {
    if (filtering) {
        qApp->removeEventFilter(this);
        disconnect(focusWatch);
        filtering = false;
    }
    QWidget* focused = QApplication::focusWidget();
    // Focus goes back only when it is nowhere, on the overlay or inside it; focus the user moved
    // elsewhere, as to a question above the overlay, is left alone.
    if (previousFocus && (!focused || focused == this || isAncestorOf(focused)))
        previousFocus->setFocus(Qt::OtherFocusReason);
    previousFocus = nullptr;
}

void LoadingOverlay::setText(const QString& text) {
    label->setText(text);
    setAccessibleName(text);
    label->setVisible(true);
    placeBox();
}

QString LoadingOverlay::text() const { return label->text(); }

void LoadingOverlay::activate() {
    QWidget* focused = QApplication::focusWidget();
    // Remembers only a widget of the overlay's own window and outside the overlay.
    if (focused && focused != this && !isAncestorOf(focused) && focused->window() == window()) previousFocus = focused;
    setFocus(Qt::OtherFocusReason);
    if (!filtering) {
        qApp->installEventFilter(this);
        filtering = true;
        // Focus given to a widget under the overlay (by code, or by a press delivered to it) is
        // taken back; that widget gets it when the overlay goes.
        focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now || now == this || isAncestorOf(now) || now->window() != window()) return;
            // Questions above the loading layer may take focus.
            if (LayerHost::aboveLoading(now)) return;
            previousFocus = now;
            setFocus(Qt::OtherFocusReason);
        });
    }
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Returning true drops the event before it reaches watched.
    if (!isVisible() || !isInputEvent(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        // Shortcuts go to their QShortcut or QAction, not to a widget.
        return event->type() == QEvent::Shortcut;
    }
    if (widget == this || isAncestorOf(widget) || LayerHost::aboveLoading(widget)) return false;
    // Widgets of other windows keep their input.
    return widget->window() == window();
}

bool LoadingOverlay::event(QEvent* event) {
    // Input that reaches the overlay itself is accepted and ends here instead of passing on; other
    // events, MouseMove and touch among them, take the normal path.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        // Keys stop here: no focus change by Tab, nothing for the widgets under the overlay.
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // dimAlpha follows the fade, so the dim deepens from clear to its full alpha.
    p.fillRect(rect(), QColor(0, 0, 0, dimAlpha));
}

void LoadingOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBox();
}

// For a text whose longest line is 200 px in a window 800 by 600: width 200 + 2 + 32 = 234, inside
// 160 to 300; limit min(150, 600 - 96) = 150. A column 100 high at 202 gives height 132 and no
// scrolling; in a window 200 high the limit is 104.
void LoadingOverlay::placeBox() {
    // As wide as the longest line of the text on one line (and the spinner), within the box's
    // limits; as high as the whole column at that width up to the box's highest (less in a window
    // too low for it), past which the column scrolls.
    const int padding = 2 * kBoxPadding;
    int line = kSpinnerSize;
    // Before the first setText() only the spinner counts.
    if (!label->isHidden()) {
        const QFontMetrics metrics(label->font());
        for (const QString& part : label->text().split(QLatin1Char('\n')))
            line = std::max(line, metrics.horizontalAdvance(part) + 2);  // 2: rounding of the wrapping
    }
    // The inner max keeps the upper bound at least kBoxMinWidth in an overlay narrower than that,
    // so the bounds of std::clamp stay ordered.
    const int width =
        std::clamp(line + padding, kBoxMinWidth, std::min(kBoxMaxWidth, std::max(kBoxMinWidth, this->width())));
    QLayout* column = content->layout();
    auto heightAt = [&](int inner) {
        // A wrapping label gives the column a height that depends on its width, so the height is
        // asked at the inner width.
        return column->hasHeightForWidth() ? column->totalHeightForWidth(inner) : content->sizeHint().height();
    };
    // In a very low window the box keeps at least the room for its padding and the spinner.
    const int limit = std::max(padding + kSpinnerSize, std::min(kBoxMaxHeight, this->height() - 2 * kWindowMargin));
    const bool scrolls = heightAt(width - padding) + padding > limit;
    scrollArea->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int height = scrolls ? limit : heightAt(width - padding) + padding;
    // Centred in the overlay.
    box->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

}  // namespace morvel
