/*
 * Builds the add-sensor menu: the cards for the offered categories sit in a grid inside a scroll
 * area, with a label for when there are none and a back button beneath. Each card widget paints
 * itself and runs its tap callback on a click, Enter or Space. The view routes every tap through
 * AddSensorCategoryActions::of by the card's way. placeCards works out the column count again on
 * each resize or show, and moves the cards only when that count changes. refresh rewrites the
 * texts of the cards it already has, in order, and never adds or removes a card.
 */
#include "AddSensorCategoryView.h"

#include "kit/Glyphs.h"

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Buttons.h"
#include "sensors/SensorsButtons.h"
#include "kit/Pictures.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace morvel {

namespace {

constexpr int kSpacing = kAddSensorCardSpacing;
// Positions in card coordinates: the picture's top, the number's offsets from the picture's
// top-left corner, and the point sizes of the three fonts.
constexpr int kPictureTop = 16;
constexpr int kNumberLeft = 130;
constexpr int kNumberTop = 60;
constexpr int kNumberSize = 50;
constexpr int kTitleSize = 17;
constexpr int kSubtitleSize = 13;

// Gives each way its own object name, so each card can be looked up by name. A value outside the
// enum falls through the switch to an empty name.
QString objectNameOf(AddSensorWay way) {
    switch (way) {
    case AddSensorWay::simple:
        return QStringLiteral("addSensorCardSimple");
    case AddSensorWay::can:
        return QStringLiteral("addSensorCardCan");
    case AddSensorWay::can2:
        return QStringLiteral("addSensorCardCan2");
    case AddSensorWay::ble:
        return QStringLiteral("addSensorCardBle");
    case AddSensorWay::canLog:
        return QStringLiteral("addSensorCardCanLog");
    case AddSensorWay::constructor:
        return QStringLiteral("addSensorCardConstructor");
    case AddSensorWay::tacho:
        return QStringLiteral("addSensorCardTacho");
    }
    return {};
}

}  // namespace

// The reference points into this struct, so it stays valid only while the actions object lives. A
// value outside the enum falls through to onBack.
const std::function<void()>& AddSensorCategoryActions::of(AddSensorWay way) const {
    switch (way) {
    case AddSensorWay::simple:
        return onSimple;
    case AddSensorWay::can:
        return onCan;
    case AddSensorWay::can2:
        return onCan2;
    case AddSensorWay::ble:
        return onBle;
    case AddSensorWay::canLog:
        return onCanLog;
    case AddSensorWay::constructor:
        return onConstructor;
    case AddSensorWay::tacho:
        return onTacho;
    }
    return onBack;
}

// n cards need n*card + (n-1)*spacing <= row, which gives n <= (row + spacing) / (card + spacing).
// For example, a row of 840 gives (840+8)/208 = 4. A row narrower than one card still gets 1, and
// a card width of zero or less returns 1 before the division.
int addSensorCardColumns(int rowWidth, int cardWidth, int spacing) {
    if (cardWidth <= 0) return 1;
    return std::max(1, (rowWidth + spacing) / (cardWidth + spacing));
}

// ---- card -------------------------------------------------------------------------------------

AddSensorCardWidget::AddSensorCardWidget(AddSensorCard card, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    // The size is fixed so the grid never stretches a card; leftover width goes to the stretch
    // column instead.
    setFixedSize(kWidth, kHeight);
    // Strong focus lets Tab reach the card, and keyPressEvent relies on that to receive Enter and
    // Space.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setCard(std::move(card));
}

// The accessible name is the title, followed by the number when there is one (title + " 2" for the
// second CAN bus). update() repaints the card with the new texts.
void AddSensorCardWidget::setCard(AddSensorCard card) {
    _card = std::move(card);
    setObjectName(objectNameOf(_card.way));
    QString name = _card.title;
    if (_card.number) name += QLatin1Char(' ') + QString::number(*_card.number);
    setAccessibleName(name);
    setAccessibleDescription(_card.subtitle);
    update();
}

// The picture is centred horizontally: (200 - 140) / 2 = 30, which gives the rect (30, 16, 140,
// 120).
QRect AddSensorCardWidget::pictureRect() {
    return QRect((kWidth - kPictureWidth) / 2, kPictureTop, kPictureWidth, kPictureHeight);
}

void AddSensorCardWidget::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Falls back to the primary colour when the theme's primaryContainer is invalid.
    p.fillPath(shape, theme.scheme.primaryContainer.isValid() ? theme.scheme.primaryContainer : theme.scheme.primary);
    if (hasFocus()) {
        p.setPen(QPen(theme.focusRing, 2));
        // The rect is inset by 1, so the 2-pixel ring stays inside the card's rounded edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    const QRect picture = pictureRect();
    pictures::paint(p, _card.image, picture);
    if (_card.number) {
        QFont number = AppTheme::face(FontFace::regular, kNumberSize);
        p.setFont(number);
        p.setPen(theme.scheme.primary);
        const QFontMetrics fm(number);
        // The box starts 130 right of the picture's left (x = 160) and is 40 wide. Its top is 76 -
        // ascent/2, so with top alignment the digit's ascent is centred on y = 76.
        const QRect box(picture.left() + kNumberLeft, picture.top() + kNumberTop - fm.ascent() / 2,
                        kWidth - picture.left() - kNumberLeft, fm.height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::number(*_card.number));
    }

    // QRect::bottom() is top + height - 1 = 135, so the title starts at y = 151. The title and
    // subtitle both keep an 8-pixel inset on each side (width 184).
    const int textTop = picture.bottom() + 16;
    p.setPen(theme.scheme.onPrimaryContainer);
    const QFont title = AppTheme::face(FontFace::medium, kTitleSize);
    p.setFont(title);
    const int titleHeight = QFontMetrics(title).height();
    p.drawText(QRect(8, textTop, kWidth - 16, titleHeight), Qt::AlignHCenter | Qt::AlignTop, _card.title);
    const QFont subtitle = AppTheme::face(FontFace::regular, kSubtitleSize);
    p.setFont(subtitle);
    // The subtitle starts 4 below the title and word-wraps into the height that is left, less 12
    // at the bottom.
    p.drawText(QRect(8, textTop + titleHeight + 4, kWidth - 16, kHeight - textTop - titleHeight - 12),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _card.subtitle);
}

void AddSensorCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The tap runs only if the release is still inside the card, so dragging off before letting go
    // cancels it. An empty callback is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void AddSensorCardWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        if (_onTap) _onTap();
        return;
    }
    // Any other key goes on to QWidget's default handling.
    QWidget::keyPressEvent(event);
}

// ---- menu -------------------------------------------------------------------------------------

AddSensorCategoryView::AddSensorCategoryView(AddSensorCategories categories, AddSensorCategoryActions actions,
                                             int height, int width, QWidget* parent)
    : Screen(parent), _categories(categories), _actions(std::move(actions)), _height(height), _width(width) {
    setObjectName(QStringLiteral("addSensorCategoryView"));
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("addSensorCategoryScroll"));
    // A resizable widget makes the box take the viewport's width, and the grid's stretch column
    // soaks up what the cards leave.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->installEventFilter(this);
    // The box has no parent until setWidget, which reparents it under the scroll area.
    _box = new QWidget;
    _box->setObjectName(QStringLiteral("addSensorCategoryBox"));
    _grid = new QGridLayout(_box);
    _grid->setContentsMargins(kSpacing, kSpacing, kSpacing, kSpacing);
    _grid->setSpacing(kSpacing);
    _scroll->setWidget(_box);
    // The rows follow the width the cards really get: the view's, less a vertical scroll bar.
    _scroll->viewport()->installEventFilter(this);

    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("addSensorCategoryEmpty"));
    // Plain text keeps a localised string from being read as rich text.
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(AppTheme::current().font(TextStyle::titleLarge));

    // The cards are built once from the categories given at construction. Each callback captures
    // the card's way rather than its index, so a tap always reaches that way's action.
    const QList<AddSensorCard> cards = addSensorCards(_categories, AppLocalizations::current());
    for (const AddSensorCard& card : cards) {
        const AddSensorWay way = card.way;
        _cards << new AddSensorCardWidget(
            card,
            [this, way] {
                // An action left empty makes the tap do nothing.
                if (const auto& action = _actions.of(way)) action();
            },
            _box);
    }

    _back = sensorsui::roundButton(
        QStringLiteral("addSensorCategoryBack"), glyph::arrowBack,
        [this] {
            if (_actions.onBack) _actions.onBack();
        },
        this);

    QHBoxLayout* buttons = sensorsui::buttonRow();
    buttons->addStretch();
    buttons->addWidget(_back);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_scroll, 1);
    column->addWidget(_empty, 1);
    column->addLayout(buttons);
    // Only one of the scroll area and the empty label is ever visible. Both take stretch 1, so
    // whichever is shown fills the space above the buttons.
    _scroll->setVisible(!_cards.isEmpty());
    _empty->setVisible(_cards.isEmpty());
    // This first placement runs before layout, so it uses the height and width passed to the
    // constructor.
    placeCards();
    refresh();
}

void AddSensorCategoryView::refresh() {
    const AppLocalizations& t = AppLocalizations::current();
    _empty->setText(t.noAvailableSensors());
    _back->setAccessibleName(t.backButton());
    // The cards come out of addSensorCards in the same order for the same categories, so index i
    // is the same card. The loop stops at the shorter of the two lists.
    const QList<AddSensorCard> cards = addSensorCards(_categories, t);
    for (int i = 0; i < _cards.size() && i < cards.size(); ++i) _cards[i]->setCard(cards[i]);
}

QSize AddSensorCategoryView::sizeHint() const {
    // The view asks for the size it was built for only when both dimensions are positive.
    if (_width > 0 && _height > 0) return {_width, _height};
    return QWidget::sizeHint();
}

void AddSensorCategoryView::placeCards() {
    // Until the view is laid out, the size it was made for; from then on the scroll area's own.
    // The width is the one without a scroll bar when the rows at that width fit the height (the
    // bar then goes), and the one beside the bar otherwise.
    const bool laidOut = _scroll->width() > 0 && isVisible();
    const int whole = laidOut ? _scroll->width() : (_width > 0 ? _width : width());
    const int high = laidOut ? _scroll->height() : (_height > 0 ? _height : height());
    int columns = addSensorCardColumns(whole - 2 * kSpacing);
    const int rows = int((_cards.size() + columns - 1) / columns);
    // The test uses the rows at the full width. For example, 7 cards in 4 columns make 2 rows,
    // which need 16 + 500 + 8 = 524. If the height is less, the bar will show, and the columns are
    // counted again on the width less the bar's extent.
    if (2 * kSpacing + rows * AddSensorCardWidget::kHeight + std::max(0, rows - 1) * kSpacing > high)
        columns = addSensorCardColumns(whole - AppTheme::kScrollBarExtent - 2 * kSpacing);
    // _columns starts at 0 and columns is always at least 1, so the first call always lays out.
    // Later calls re-lay only when the count changes.
    if (columns == _columns) return;
    _columns = columns;
    for (AddSensorCardWidget* card : _cards) _grid->removeWidget(card);
    // Row-major placement: with 4 columns, index 4 goes to row 1, column 0.
    for (int i = 0; i < _cards.size(); ++i) _grid->addWidget(_cards[i], i / columns, i % columns, Qt::AlignTop);
    // The cards keep their size; what is left of the row and of the box stays empty.
    for (int c = 0; c <= columns; ++c) _grid->setColumnStretch(c, 0);
    _grid->setColumnStretch(columns, 1);
    // The row after the last row of cards takes the spare height, so the cards stay packed at the
    // top.
    _grid->setRowStretch(int((_cards.size() + columns - 1) / columns), 1);
}

void AddSensorCategoryView::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    placeCards();
}

void AddSensorCategoryView::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    placeCards();
}

bool AddSensorCategoryView::eventFilter(QObject* watched, QEvent* event) {
    // A resize of the viewport (the scroll bar coming or going) or of the scroll area changes the
    // width the cards get, so the placement runs again. The event then goes on to the base filter.
    if ((watched == _scroll->viewport() || watched == _scroll) && event->type() == QEvent::Resize) placeCards();
    return Screen::eventFilter(watched, event);
}

}  // namespace morvel
