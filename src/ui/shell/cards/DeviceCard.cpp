/*
 * Builds the tile that shows one device, from three parts that the card owns and fills.
 * StatusBadge paints a coloured circle with a source glyph. DeviceImage places the picture with
 * the badge at its lower right. DeviceDetails holds the IMEI and subtitle labels. DeviceCard hands
 * each field of its tracker to these parts in setTracker, lays them out on resize and paints its
 * rounded background with a hover or press tint and a focus ring. It turns clicks and keys into
 * opening the device through Data, using screenOf to find the outermost Screen around it, or into
 * showing a copy menu.
 */
#include "DeviceCard.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "shell/ShellIcons.h"
#include "shell/ShellRules.h"
#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Pictures.h"
#include "kit/PopupShape.h"
#include "kit/Screen.h"
#include "kit/Seams.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QPointer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

namespace {
// Both helpers look up current() on every call instead of storing it, so the code here always uses
// whatever theme and localizations are current at that moment.
const AppTheme& theme() { return AppTheme::current(); }
const AppLocalizations& l10n() { return AppLocalizations::current(); }

// The style of the copy menu: a menu draws its icons at the small icon size (16), which no
// style sheet rule changes; its entries' icons are 20.
class CopyMenuStyle : public QProxyStyle {
public:
    // Wraps the Fusion style, and the override below changes only the small icon size.
    CopyMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style is shared by every copy menu. The QPointer becomes null if the style is ever deleted,
// and then a new one is made. Parenting it to qApp gives the style an owner, since a widget's
// setStyle does not take ownership.
QStyle* copyMenuStyle() {
    static QPointer<QStyle> style;
    if (!style) style = new CopyMenuStyle;
    if (!style->parent()) style->setParent(qApp);
    return style;
}
}  // namespace

// Walks the whole parent chain and keeps the last Screen it meets, so nested screens resolve to
// the outermost one. For example, a card inside a Screen that is itself inside another Screen
// yields the outer one. With no Screen above it, the widget itself is returned.
QObject* screenOf(QWidget* widget) {
    QObject* found = nullptr;
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<Screen*>(w)) found = w;
    return found ? found : widget;
}

// ---- StatusBadge ----

StatusBadge::StatusBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusBadge"));
    setFixedSize(kSide, kSide);
    // Presses on the badge fall through to the card beneath it, so clicking the badge still opens
    // the device.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusBadge::setState(const QString& status, const QString& source) {
    // An unchanged status and source pair returns before update(), so no repaint happens.
    if (status == _status && source == _source) return;
    _status = status;
    _source = source;
    update();
}

QColor StatusBadge::circleColor() const {
    // Any status that isOnlineStatus rejects, including an empty one, draws the fixed grey.
    return isOnlineStatus(_status) ? theme().scheme.primary : QColor(0x9e, 0x9e, 0x9e);
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(circleColor());
    p.drawEllipse(rect());
    p.setPen(Qt::white);
    p.setFont(AppTheme::face(FontFace::icons, 20));
    // The glyph depends only on the source: a server source gets the globe, and anything else gets
    // the USB plug.
    p.drawText(rect(), Qt::AlignCenter,
               glyph::text(TrackerData::isServerSource(_source) ? glyph::publicGlobe : glyph::usb));
}

// ---- DeviceImage ----

DeviceImage::DeviceImage(QWidget* parent)
    : QWidget(parent), _picture(new PictureView({}, this)), _badge(new StatusBadge(this)) {
    setObjectName(QStringLiteral("deviceImage"));
    _picture->setObjectName(QStringLiteral("devicePicture"));
    _picture->setFallback(PictureFallback::logo);
    _picture->setFit(PictureFit::contain);
    // Like the badge, the whole image lets the mouse through, so presses anywhere on the picture
    // reach the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DeviceImage::setDevice(const QString& imagePath, const QString& status, const QString& source) {
    _picture->setPicture(imagePath);
    _badge->setState(status, source);
}

void DeviceImage::resizeEvent(QResizeEvent*) {
    _picture->setGeometry(rect());
    // The badge is kSide (40) square, or the smaller side of the image if that is less, and sits
    // in the lower right corner. For example, a 137 by 109 image puts a 40 badge at (97, 69), and
    // a 30-tall image gets a 30 badge.
    const int side = std::min(StatusBadge::kSide, std::min(width(), height()));
    _badge->setFixedSize(side, side);
    _badge->move(width() - side, height() - side);
}

// ---- DeviceDetails ----

DeviceDetails::DeviceDetails(QWidget* parent) : QWidget(parent), _imei(new QLabel(this)), _subtitle(new QLabel(this)) {
    setObjectName(QStringLiteral("deviceDetails"));
    _imei->setObjectName(QStringLiteral("deviceImei"));
    _subtitle->setObjectName(QStringLiteral("deviceSubtitle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(2);
    // Plain text makes an IMEI or description that contains markup characters show exactly as
    // typed.
    for (QLabel* label : {_imei, _subtitle}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    _imei->setFont(theme().font(TextStyle::bodyMedium));
    _subtitle->setFont(theme().font(TextStyle::bodySmall));
    // Only the IMEI label ignores the mouse. The subtitle keeps mouse events, which its tooltip
    // needs in order to show on hover.
    _imei->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DeviceDetails::setDevice(const QString& imei, const QString& modelName, const QString& description) {
    // A label repaints on every setText: an unchanged text is left alone.
    if (_imei->text() != imei) _imei->setText(imei);
    // The whole text is the description, or the model name when the description is empty. The
    // tooltip carries it only when cardSubtitle shortened it; otherwise the tooltip is set empty,
    // which clears an earlier one.
    const QString whole = description.isEmpty() ? modelName : description;
    const QString shown = cardSubtitle(description, modelName);
    if (_subtitle->text() != shown) _subtitle->setText(shown);
    const QString tip = shown == whole ? QString() : whole;
    if (_subtitle->toolTip() != tip) _subtitle->setToolTip(tip);
}

// ---- DeviceCard ----

DeviceCard::DeviceCard(Data& data, QWidget* parent)
    : QWidget(parent), _data(data), _image(new DeviceImage(this)), _details(new DeviceDetails(this)) {
    setObjectName(QStringLiteral("deviceCard"));
    setAttribute(Qt::WA_Hover);
    // StrongFocus lets Tab and clicks focus the card. keyPressEvent and the focus ring in
    // paintEvent rely on this.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void DeviceCard::setTracker(TrackerDataPtr tracker) {
    _tracker = std::move(tracker);
    // With a null tracker, the image, details and accessible name keep the values of the last
    // device set.
    if (!_tracker) return;
    _image->setDevice(_tracker->iconPath(), _tracker->status, _tracker->source);
    _details->setDevice(_tracker->imei, _tracker->displayModelName(), _tracker->description);
    const QString name = cardAccessibleName(_tracker->imei, _tracker->displayModelName(), _tracker->description,
                                            _tracker->status, _tracker->source);
    // The name is set only when it changed.
    if (accessibleName() != name) setAccessibleName(name);
}

void DeviceCard::resizeEvent(QResizeEvent*) {
    // Worked example: with a 200 by 200 tile and 40-high details, room is 200-40-10-8 = 142. Scale
    // is min(1, 184/137, 142/109) = 1, so the image is 137 by 109 at (31, 20) and the details
    // start at y 139. Here 10 is the gap between image and details and 16 is the horizontal
    // margin. Because scale is capped at 1, the picture never grows past its box.
    const int detailsHeight = _details->sizeHint().height();
    const int room = std::max(0, height() - detailsHeight - 10 - 8);
    // The picture keeps its proportions and shrinks with the tile.
    const double scale = std::min({1.0, (width() - 16.0) / DeviceImage::kWidth, double(room) / DeviceImage::kHeight});
    const int w = std::max(0, int(DeviceImage::kWidth * scale)), h = std::max(0, int(DeviceImage::kHeight * scale));
    const int top = std::max(0, (height() - h - 10 - detailsHeight) / 2);
    _image->setGeometry((width() - w) / 2, top, w, h);
    _details->setGeometry(0, top + h + 10, width(), detailsHeight);
}

void DeviceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = theme().scheme;
    // Falls back to surface when the scheme has no valid surfaceContainerLowest.
    QColor fill = s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(shape, fill);
    if (_hovered || _pressed) {
        QColor tint = s.primary;
        // A press tints twice as strongly (alpha 40) as a hover (alpha 20).
        tint.setAlpha(_pressed ? 40 : 20);
        p.fillPath(shape, tint);
    }
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.drawPath(shape);
    }
}

void DeviceCard::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void DeviceCard::leaveEvent(QEvent*) {
    _hovered = false;
    // Leaving clears the press along with the hover. The tint goes away, and mouseReleaseEvent
    // then returns early, so the release does not open the device.
    _pressed = false;
    update();
}

void DeviceCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    } else if (event->button() == Qt::RightButton) {
        // A right press only opens the menu at the pointer. It sets no press state, so its release
        // does nothing.
        showDeviceMenu(event->globalPosition().toPoint());
    }
}

void DeviceCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    update();
    // A release outside the card's rect cancels, so dragging off the card before letting go does
    // not open the device.
    if (rect().contains(event->position().toPoint())) open();
}

void DeviceCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    if (event->key() == Qt::Key_Menu) {
        showDeviceMenu(mapToGlobal(rect().center()));
        return;
    }
    // Other keys go to QWidget, which ignores them, so the parent widget gets a chance to handle
    // them.
    QWidget::keyPressEvent(event);
}

void DeviceCard::open() {
    // The task returned by tapDevice is discarded and is not awaited here.
    if (!_tracker) return;
    // The flow runs on by itself; it checks that the screen is still there after each wait.
    (void)_data.tapDevice(screenOf(this), _tracker);
}

void DeviceCard::copy(const QString& value, const QString& copiedText) {
    Seams::clipboard().setText(value);
    showToast(this, copiedText, ToastType::info);
}

// Returns null when there is no tracker. A fresh menu is built on every call, with colours taken
// from the theme at that moment, and WA_DeleteOnClose frees it once closed.
QMenu* DeviceCard::showDeviceMenu(const QPoint& globalPosition) {
    if (!_tracker) return nullptr;
    const ColorScheme& s = theme().scheme;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("deviceCardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowFlag(Qt::FramelessWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    keepRoundedShape(menu, 15);  // no black corners where nothing blends the translucent ones
    const QColor fill = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
    menu->setStyle(copyMenuStyle());
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border-radius: 15px; padding: 6px 0; }"
                                       "QMenu::item { min-height: 48px; padding: 0 20px 0 12px; color: %2; }"
                                       "QMenu::item:selected { background: %3; }"
                                       "QMenu::icon { padding-left: 12px; }")
                            .arg(fill.name(), s.onPrimaryContainer.name(), s.primary.lighter(170).name()));
    menu->setFont(theme().font(TextStyle::bodyLarge));
    // Draws an icon-font glyph into a transparent 20 by 20 pixmap in the menu's text colour. This
    // matches the 20-pixel small icon size that CopyMenuStyle reports.
    const auto glyphIcon = [&](char16_t code) {
        QPixmap pm(20, 20);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(s.onPrimaryContainer);
        p.setFont(AppTheme::face(FontFace::icons, 20));
        p.drawText(pm.rect(), Qt::AlignCenter, glyph::text(code));
        return QIcon(pm);
    };
    // Each action captures this copy by value. The actions therefore copy from the device shown
    // when the menu opened, even if setTracker replaces _tracker while the menu is open.
    const TrackerDataPtr device = _tracker;
    QAction* imei = menu->addAction(glyphIcon(glyph::fingerprint), l10n().copyImei());
    imei->setObjectName(QStringLiteral("copyImei"));
    connect(imei, &QAction::triggered, this, [this, device] { copy(device->imei, l10n().imeiCopied()); });
    QAction* version = menu->addAction(glyphIcon(glyph::info), l10n().copyVersion());
    version->setObjectName(QStringLiteral("copyVersion"));
    connect(version, &QAction::triggered, this, [this, device] { copy(device->version, l10n().versionCopied()); });
    QAction* description = menu->addAction(glyphIcon(glyph::description), l10n().copyDescription());
    description->setObjectName(QStringLiteral("copyDescription"));
    connect(description, &QAction::triggered, this, [this, device] {
        // An empty description shows a warning toast and leaves the clipboard untouched.
        if (device->description.isEmpty()) {
            showToast(this, l10n().descriptionEmpty(), ToastType::warning);
            return;
        }
        copy(device->description, l10n().descriptionCopied());
    });
    // popup() does not block, so the menu is returned while still open.
    menu->popup(globalPosition);
    return menu;
}

}  // namespace morvel
