/*
 * Makes up the dashboard's device area: the paged grid of device cards, the bar that moves between
 * pages, and the help page shown when there is nothing to list. TrackerGridView keeps its own list
 * of shown trackers, lets a TileGrid create DeviceCards on demand and fill each one by index from
 * that list, and turns page turns from the grid into Data page changes. PaginationBar shows the
 * page position and four buttons that call Data::changeCurrentPage. Both watch Data and the search
 * text, skip work while dashboardType is not 0 by marking themselves behind, and catch up in
 * showEvent. EmptyStateView builds a scrolling page once from a text function, fills its labels on
 * refresh and sizes its two boxes to the page width; NoDevices is that page with device-specific
 * texts.
 */
#include "DeviceGrid.h"

#include "state/Data.h"
#include "DeviceCard.h"
#include "shell/ShellIcons.h"
#include "shell/dashboard/DashboardRules.h"
#include "TileGrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

// ---- TrackerGridView ----

TrackerGridView::TrackerGridView(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("trackerGridView"));
    // The filler reads _devices by index. QList::value returns a null pointer for an index past
    // the end, so a tile beyond the list gets no tracker.
    _grid = new TileGrid(
        [this](QWidget* parent) { return new DeviceCard(_data, parent); },
        [this](QWidget* tile, int index) { static_cast<DeviceCard*>(tile)->setTracker(_devices.value(index)); }, this);
    _grid->setObjectName(QStringLiteral("trackerGrid"));
    // A page is shown whole; the arrow keys go on to the page before or after.
    _grid->setFitsRows(true);
    // Returning false tells the grid that no page was turned. For example, a step of -1 on page 0
    // gives -1 and is refused, as is a step past totalPages() - 1.
    _grid->setPageTurn([this](int step) {
        const int page = _data.devices().currentPage + step;
        if (page < 0 || page >= _data.totalPages()) return false;
        _data.changeCurrentPage(page);
        return true;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_grid);
    // Any change to Data or to the search text leads to a refresh.
    watch(&data, &Data::changed);
    watch(&data.devices().searchController, &TextController::textChanged);
}

void TrackerGridView::refresh() {
    // Behind the folder view the grid neither walks nor matches the list: it catches up when it is
    // shown again.
    if (_data.dashboardType != 0) {
        // _behind records the skipped refresh so that showEvent can run it.
        _behind = true;
        return;
    }
    _behind = false;
    // A focused card keeps the focus: on the card of its device when the device moved on the page,
    // on the card now at its place when the device left it.
    const int focused = _grid->focusedIndex();
    const TrackerDataPtr focusedDevice = focused >= 0 ? _devices.value(focused) : nullptr;
    _devices = _data.shownTrackers(_data.devices().searchController.text());
    const int moved = focusedDevice ? int(_devices.indexOf(focusedDevice)) : -1;
    _grid->setCount(int(_devices.size()));
    if (focused < 0 || _devices.isEmpty()) return;
    const int target = moved >= 0 ? moved : std::min(focused, int(_devices.size()) - 1);
    if (target != _grid->focusedIndex()) _grid->focusIndex(target);
}

// ---- PaginationBar ----

QToolButton* pagingButton(char16_t icon, const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(glyph::text(icon));
    button->setFont(AppTheme::face(FontFace::icons, 24));
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    // The icon stands out of the bar's container colour; a disabled one is faded.
    const ColorScheme& s = AppTheme::current().scheme;
    QColor faded = s.onSurface;
    faded.setAlpha(97);
    QColor hover = s.onPrimaryContainer;
    hover.setAlpha(20);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: none; border-radius: "
                       "20px; } QToolButton:hover { background: %2; } QToolButton:disabled { color: "
                       "%3; }")
            .arg(s.onPrimaryContainer.name(), hover.name(QColor::HexArgb), faded.name(QColor::HexArgb)));
    return button;
}

namespace {

// The page position as one text: its name, with nothing under it.
class PagePositionAccessible : public QAccessibleWidget {
public:
    // Reports the widget as static text with no children, so a screen reader announces its one
    // accessible name ("page 1 of 3" style) instead of the four labels inside it.
    explicit PagePositionAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Returns null for every other class, which leaves Qt's default interfaces in place for them.
QAccessibleInterface* pagePositionInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(PagePosition::staticMetaObject.className()))
        if (auto* widget = qobject_cast<PagePosition*>(object)) return new PagePositionAccessible(widget);
    return nullptr;
}

}  // namespace

PagePosition::PagePosition(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pagePosition"));
    // The static initialiser runs once per process, so the factory is installed by the first
    // PagePosition and never again.
    static const bool installed = (QAccessible::installFactory(&pagePositionInterface), true);
    (void)installed;
}

PaginationBar::PaginationBar(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("paginationBar"));
    // Made in the order in which they stand, which is the order a reader finds them in.
    _first = pagingButton(glyph::firstPage, QStringLiteral("firstPageButton"), this);
    _previous = pagingButton(glyph::chevronLeft, QStringLiteral("previousPageButton"), this);
    _position = new PagePosition(this);
    _next = pagingButton(glyph::chevronRight, QStringLiteral("nextPageButton"), this);
    _last = pagingButton(glyph::lastPage, QStringLiteral("lastPageButton"), this);
    // The labels are children of _position, so its accessible interface, which reports no
    // children, hides them from screen readers.
    _pageWord = new QLabel(_position);
    _page = new QLabel(_position);
    _ofWord = new QLabel(_position);
    _total = new QLabel(_position);
    _page->setObjectName(QStringLiteral("currentPageLabel"));
    _total->setObjectName(QStringLiteral("totalPagesLabel"));
    QFont bold = theme().font(TextStyle::bodyLarge);
    bold.setBold(true);
    for (QLabel* l : {_pageWord, _page, _ofWord, _total}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(theme().font(TextStyle::bodyLarge));
    }
    _page->setFont(bold);
    _total->setFont(bold);

    auto* row = new QHBoxLayout(this);
    // 16 from the sides, 12 from the grid above and the window's edge below, and the card's own padding.
    row->setContentsMargins(16 + 8, 12 + 4, 16 + 8, 12 + 4);
    row->setSpacing(4);
    row->addStretch();
    row->addWidget(_first);
    row->addWidget(_previous);
    row->addSpacing(8);
    auto* position = new QHBoxLayout(_position);
    position->setContentsMargins(0, 0, 0, 0);
    // The labels inside the position use the row's spacing, so they sit as far apart as the
    // buttons do.
    position->setSpacing(row->spacing());
    position->addWidget(_pageWord);
    position->addWidget(_page);
    position->addWidget(_ofWord);
    position->addWidget(_total);
    row->addWidget(_position);
    row->addSpacing(8);
    row->addWidget(_next);
    row->addWidget(_last);
    row->addStretch();

    connect(_first, &QToolButton::clicked, this, [this] { _data.changeCurrentPage(0); });
    // These handlers do no bounds check. They rely on refresh disabling the buttons at the first
    // and last page.
    connect(_previous, &QToolButton::clicked, this,
            [this] { _data.changeCurrentPage(_data.devices().currentPage - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { _data.changeCurrentPage(_data.devices().currentPage + 1); });
    connect(_last, &QToolButton::clicked, this, [this] { _data.changeCurrentPage(_data.totalPages() - 1); });
    watch(&data, &Data::changed);
    watch(&data.devices().searchController, &TextController::textChanged);
}

void TrackerGridView::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (_behind) refreshNow();
}

void PaginationBar::refresh() {
    // Hidden with the device grid behind the folder view, and brought up to date when shown.
    if (_data.dashboardType != 0) {
        _behind = true;
        return;
    }
    _behind = false;
    const auto& t = l10n();
    _first->setToolTip(t.firstPage());
    _previous->setToolTip(t.previousPage());
    _next->setToolTip(t.nextPage());
    _last->setToolTip(t.lastPage());
    // Tooltips and accessible names are set on every refresh, so a language change reaches both.
    for (QToolButton* b : {_first, _previous, _next, _last}) b->setAccessibleName(b->toolTip());
    // Example: page 0 of 3 shows "1" and "3", disables first and previous, and enables next and
    // last. With a total of 0, every button is disabled.
    const int total = _data.shownTotalPages();
    const int page = _data.devices().currentPage;
    _pageWord->setText(t.pageLabel());
    _page->setText(QString::number(page + 1));
    _ofWord->setText(t.pageOf());
    _total->setText(QString::number(total));
    _position->setAccessibleName(t.pageOfTotal(qint64(page + 1), qint64(total)));
    _first->setEnabled(page > 0);
    _previous->setEnabled(page > 0);
    _next->setEnabled(page + 1 < total);
    _last->setEnabled(page + 1 < total);
}

void PaginationBar::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (_behind) refreshNow();
}

void PaginationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = theme().scheme;
    // The card is drawn twice: first a copy 1 pixel lower in the shadow colour at alpha 40, then
    // the card itself over it.
    const QRectF card = QRectF(rect()).adjusted(16, 12, -16, -12);
    QPainterPath shadow;
    shadow.addRoundedRect(card.translated(0, 1), 12, 12);
    QColor shade = s.shadow;
    shade.setAlpha(40);
    p.fillPath(shadow, shade);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, s.primaryContainer.isValid() ? s.primaryContainer : s.primary);
}

// ---- EmptyStateView ----

namespace {

// Takes the colour by value and returns the changed copy, so the theme's colour is untouched.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The decorative picture: an icon in two concentric tinted circles, 100 and 150 across.
class RingedIcon : public QWidget {
public:
    RingedIcon(char16_t icon, QWidget* parent) : QWidget(parent), _icon(icon) { setFixedSize(150, 150); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppTheme::current().scheme.primary;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(primary, 20));
        p.drawEllipse(rect());
        p.setBrush(withAlpha(primary, 40));
        // The 100-wide inner circle starts 25 in, which centres it in the 150 square.
        p.drawEllipse(QRect(25, 25, 100, 100));
        p.setPen(primary);
        p.setFont(AppTheme::face(FontFace::icons, 50));
        p.drawText(rect(), Qt::AlignCenter, glyph::text(_icon));
    }

private:
    char16_t _icon;
};

// A rounded box painted behind its children.
class PaintedBox : public QFrame {
public:
    PaintedBox(QColor fill, QColor border, int radius, bool shadow, QWidget* parent)
        : QFrame(parent), _fill(fill), _border(border), _radius(radius), _shadow(shadow) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1-pixel inset keeps the border from being clipped at the edges. With a shadow, the
        // bottom gives up 3 so the shadow, drawn 2 lower, still fits.
        QRectF r = QRectF(rect()).adjusted(1, 1, -1, _shadow ? -3 : -1);
        if (_shadow) {
            QPainterPath s;
            s.addRoundedRect(r.translated(0, 2), _radius, _radius);
            p.fillPath(s, withAlpha(AppTheme::current().scheme.shadow, 25));
        }
        QPainterPath path;
        path.addRoundedRect(r, _radius, _radius);
        p.fillPath(path, _fill);
        if (_border.isValid()) {
            p.setPen(QPen(_border, 1));
            p.drawPath(path);
        }
    }

private:
    QColor _fill, _border;
    int _radius;
    bool _shadow;
};

// Labels wrap words. A colour goes into the style sheet only when it is valid; otherwise the label
// keeps its inherited colour.
QLabel* plainLabel(const QFont& font, QWidget* parent, const QColor& color = {}) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(true);
    if (color.isValid()) l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}

}  // namespace

EmptyStateView::EmptyStateView(char16_t icon, bool boldHeading, TextSource texts, QWidget* parent)
    : Screen(parent), _texts(std::move(texts)) {
    const ColorScheme& s = theme().scheme;
    // The horizontal bar is off and the page is resizable, so the page always takes the viewport's
    // width, text wraps to it, and only vertical scrolling happens.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    _page = page;
    page->setObjectName(QStringLiteral("emptyStatePage"));
    // The filter catches resizes of the page, whose width is what fitBoxes measures.
    page->installEventFilter(this);
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    column->setAlignment(Qt::AlignHCenter);
    // This stretch and the one at the end centre the column vertically when the page is taller
    // than its content.
    column->addStretch();
    column->addWidget(new RingedIcon(icon, page), 0, Qt::AlignHCenter);
    column->addSpacing(32);
    QFont headingFont = AppTheme::face(FontFace::medium, 26);
    headingFont.setBold(boldHeading);
    _heading = plainLabel(headingFont, page);
    _heading->setObjectName(QStringLiteral("emptyStateHeading"));
    _heading->setAlignment(Qt::AlignCenter);
    column->addWidget(_heading);
    column->addSpacing(8);
    _subheading = plainLabel(AppTheme::face(FontFace::regular, 16), page, s.onSurfaceVariant);
    _subheading->setAlignment(Qt::AlignCenter);
    column->addWidget(_subheading);
    column->addSpacing(24);

    auto* card = new PaintedBox(s.surface, withAlpha(s.outline, 60), 20, true, page);
    card->setObjectName(QStringLiteral("emptyStateCard"));
    _card = card;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 24, 24, 24);
    cardColumn->setSpacing(12);
    auto* headRow = new QHBoxLayout;
    auto* accent = new QFrame(card);
    accent->setFixedSize(4, 24);
    accent->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(s.primary.name()));
    headRow->addWidget(accent);
    headRow->addSpacing(10);
    _cardTitle = plainLabel(AppTheme::face(FontFace::medium, 18), card);
    headRow->addWidget(_cardTitle, 1);
    cardColumn->addLayout(headRow);
    // The number of step rows is fixed here from the texts at construction. If a later refresh has
    // more steps, the extra ones are not shown.
    const int steps = int(_texts().steps.size());
    for (int i = 0; i < steps; ++i) {
        // A 1-pixel divider goes between steps, never before the first.
        if (i > 0) {
            auto* line = new QFrame(card);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(withAlpha(s.outline, 50).name(QColor::HexArgb)));
            cardColumn->addWidget(line);
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        auto* tile = glyph::iconLabel(_texts().steps[i].icon, 22, s.primary, card);
        tile->setFixedSize(44, 44);
        // Appends to the style sheet that iconLabel set, so its own rules stay in effect.
        tile->setStyleSheet(
            tile->styleSheet() +
            QStringLiteral("background: %1; border-radius: 12px;").arg(withAlpha(s.primary, 25).name(QColor::HexArgb)));
        row->addWidget(tile, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plainLabel(AppTheme::face(FontFace::medium, 15), card);
        auto* help = plainLabel(AppTheme::face(FontFace::regular, 13), card, s.onSurfaceVariant);
        texts->addWidget(title);
        texts->addWidget(help);
        row->addLayout(texts, 1);
        cardColumn->addLayout(row);
        _stepTitles << title;
        _stepHelps << help;
    }
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addSpacing(32);

    auto* tip = new PaintedBox(withAlpha(s.primary, 20), {}, 12, false, page);
    tip->setObjectName(QStringLiteral("emptyStateTip"));
    _tip = tip;
    auto* tipRow = new QHBoxLayout(tip);
    tipRow->setContentsMargins(16, 12, 16, 12);
    tipRow->setSpacing(12);
    auto* bulb = glyph::iconLabel(glyph::lightbulb, 20, s.onPrimary, tip);
    bulb->setFixedSize(36, 36);
    bulb->setStyleSheet(bulb->styleSheet() +
                        QStringLiteral("background: %1; border-radius: 18px;").arg(s.primary.name()));
    tipRow->addWidget(bulb);
    auto* tipTexts = new QVBoxLayout;
    _tipTitle = plainLabel(AppTheme::face(FontFace::medium, 15), tip);
    _tipText = plainLabel(AppTheme::face(FontFace::regular, 13), tip);
    tipTexts->addWidget(_tipTitle);
    tipTexts->addWidget(_tipText);
    tipRow->addLayout(tipTexts, 1);
    column->addWidget(tip, 0, Qt::AlignHCenter);
    column->addStretch();
}

void EmptyStateView::refresh() {
    // _texts is called again on every refresh, so changed localizations or a new port notice show
    // up.
    const Texts t = _texts();
    _heading->setText(t.heading);
    _subheading->setText(t.subheading);
    _cardTitle->setText(t.cardTitle);
    for (int i = 0; i < _stepTitles.size() && i < t.steps.size(); ++i) {
        _stepTitles[i]->setText(t.steps[i].title);
        _stepHelps[i]->setText(t.steps[i].help);
    }
    // An empty tip title or tip falls back to the localized defaults.
    _tipTitle->setText(t.tipTitle.isEmpty() ? l10n().tipTitle() : t.tipTitle);
    _tipText->setText(t.tip.isEmpty() ? l10n().ensureDeviceOnline() : t.tip);
    // Refitting follows the text change, because the boxes' heights depend on how the new text
    // wraps.
    fitBoxes();
}

bool EmptyStateView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _page && event->type() == QEvent::Resize) fitBoxes();
    return Screen::eventFilter(watched, event);
}

// The width is the page's width minus its margins, held between 280 and 520. For example, a
// 400-wide page with 20 and 20 margins gives 360, a 1000-wide page gives 520, and a 250-wide page
// gives 280. The minimum height is the layout's height for that width, or its size hint's height
// when the layout reports none (a value of 0 or less), so wrapped text is not cut off.
void EmptyStateView::fitBoxes() {
    const QMargins margins = _page->layout()->contentsMargins();
    const int room = _page->width() - margins.left() - margins.right();
    const int width = std::clamp(room, 280, 520);
    for (QWidget* box : {_card, _tip}) {
        if (box->width() != width) box->setFixedWidth(width);
        const int hfw = box->layout()->totalHeightForWidth(width);
        const int height = hfw > 0 ? hfw : box->layout()->totalSizeHint().height();
        if (box->minimumHeight() != height) box->setMinimumHeight(height);
    }
}

namespace {

// Without data there is no port notice. When portNotice returns one, its heading and text replace
// the heading and the tip.
EmptyStateView::Texts noDevicesTexts(const Data* data) {
    const auto& t = AppLocalizations::current();
    EmptyStateView::Texts texts{t.noDevicesFound(),
                                t.needOneDevice(),
                                t.startByAddingDevice(),
                                {{glyph::menu, t.openMenu(), t.tapMenuIcon()},
                                 {glyph::addCircle, t.addADevice(), t.selectAddDevice()},
                                 {glyph::fingerprint, t.enterImei(), t.imeiDescription()}}};
    if (data)
        if (const auto notice = dashboard::portNotice(data->devices().refusedPorts, dashboard::kOnLinux)) {
            texts.heading = notice->heading;
            texts.tip = notice->text;
        }
    return texts;
}

}  // namespace

// This form has no Data, so it watches nothing and never shows a port notice.
NoDevices::NoDevices(QWidget* parent)
    : EmptyStateView(
          glyph::devices, false, [] { return noDevicesTexts(nullptr); }, parent) {
    setObjectName(QStringLiteral("noDevices"));
}

NoDevices::NoDevices(Data& data, QWidget* parent)
    : EmptyStateView(
          glyph::devices, false, [state = &data] { return noDevicesTexts(state); }, parent) {
    setObjectName(QStringLiteral("noDevices"));
    // Watching Data makes a change in refused ports refresh the heading and tip.
    watch(&data, &Data::changed);
}

}  // namespace morvel
