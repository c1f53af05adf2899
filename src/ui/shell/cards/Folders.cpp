/*
 * Folder mode's widgets, all redrawn from the shared Data. FolderWidget is a tile that draws its
 * own rounded card, places its picture, name and device count by hand on each resize, and opens a
 * FolderScreen on a left click or on Return, Enter or Space. FolderGridView filters the folder
 * names by the search text and gives their count to a TileGrid, which builds FolderWidgets and
 * binds each index to a name. FolderScreen::open sets the current folder and page 0 in Data before
 * it pushes the screen. The screen's refresh then reads that folder's trackers and page count back
 * from Data, shows the grid or the empty label, and sets up the paging row. Both screens register
 * with watch for Data::changed and for the search field's textChanged.
 */
#include "Folders.h"

#include "state/Data.h"
#include "DeviceCard.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellIcons.h"
#include "shell/ShellRules.h"
#include "TileGrid.h"
#include "shell/Transitions.h"
#include "shell/dashboard/Dashboard.h"
#include "shell/dashboard/NavDrawer.h"
#include "kit/Buttons.h"
#include "kit/Navigator.h"
#include "kit/Pictures.h"

#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace morvel {

// ---- FolderWidget ----

namespace {

// The height of a word-wrapped label's text at a width, as the label lays it out. A selectable
// label lays its text out as a document, twice for each question: a text that fits on one line
// takes the height of one line in its font, which is asked once for each font and width.
int wrappedHeight(const QLabel* label, int width) {
    const QString& text = label->text();
    const QFont& font = label->font();
    bool latin = true;
    // The cached height is kept apart for texts whose characters are all below U+0250 and for
    // texts with any other character.
    for (const QChar c : text) latin = latin && c.unicode() < 0x250;
    // Empty text, or text at least as wide as the width, may wrap, so it is measured directly and
    // never cached.
    if (text.isEmpty() || QFontMetrics(font).horizontalAdvance(text) >= width) return label->heightForWidth(width);
    // Shared by all labels, keyed by font, width and the Latin flag; for example font key +
    // "|200|l".
    static QHash<QString, int> oneLine;
    const QString key = font.key() + QLatin1Char('|') + QString::number(width) + QLatin1String(latin ? "|l" : "|o");
    const auto it = oneLine.constFind(key);
    if (it != oneLine.constEnd()) return *it;
    // The cache is bounded by emptying it whole once it passes 256 entries, before the new entry
    // goes in.
    if (oneLine.size() > 256) oneLine.clear();
    return *oneLine.insert(key, label->heightForWidth(width));
}

}  // namespace

FolderWidget::FolderWidget(Data& data, QWidget* parent)
    : QWidget(parent), _data(data), _picture(new PictureView(QStringLiteral("assets/images/folder.png"), this)),
      _title(new QLabel(this)), _count(new QLabel(this)) {
    setObjectName(QStringLiteral("folderWidget"));
    setAttribute(Qt::WA_Hover);
    // TileGrid::makeTile lowers this to click focus, since the grid moves focus between its tiles
    // itself.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    _picture->setObjectName(QStringLiteral("folderPicture"));
    _picture->setFit(PictureFit::scaleDown);
    // Clicks pass through the picture to this widget's mouseReleaseEvent.
    _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    _title->setObjectName(QStringLiteral("folderName"));
    _count->setObjectName(QStringLiteral("folderCount"));
    for (QLabel* l : {_title, _count}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
    }
    _title->setFont(AppTheme::current().font(TextStyle::bodyLarge));
    _count->setFont(AppTheme::face(FontFace::regular, 12));
    // Because the count is selectable, wrappedHeight caches its one-line heights.
    _count->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _count->setWordWrap(true);
}

void FolderWidget::setFolder(const QString& name, int devices) {
    // The real name, possibly empty, is kept for opening the folder; only the shown text gets the
    // "noName" placeholder.
    _name = name;
    const QString shown = name.isEmpty() ? QStringLiteral("noName") : name;
    const QString cut = cutText(shown, kFolderNameLimit);
    _title->setText(cut);
    // The tooltip is set only when cutText shortened the name.
    _title->setToolTip(cut == shown ? QString() : shown);
    _count->setText(AppLocalizations::current().deviceCount(devices));
    setAccessibleName(shown);
}

void FolderWidget::resizeEvent(QResizeEvent*) {
    const int titleHeight = _title->sizeHint().height();
    // The count is measured at the width it is given below; the extra 16 is its 8 px gap above and
    // 8 px below.
    const int countHeight = wrappedHeight(_count, width() - 16) + 16;
    // Vertical budget: 15 top, picture, 15 gap, title, count. E.g. height 250, title 24, count
    // 17+16: room = 250-30-24-33 = 163, so the picture is capped at 100; at height 100 it shrinks
    // to 13, and it never goes below 0.
    const int room = std::max(0, height() - 15 - 15 - titleHeight - countHeight);
    const int pictureHeight = std::min(100, room);
    const int pictureWidth = std::min(160, width() - 8);
    _picture->setGeometry((width() - pictureWidth) / 2, 15, pictureWidth, pictureHeight);
    _title->setGeometry(4, 15 + pictureHeight + 15, width() - 8, titleHeight);
    _count->setGeometry(8, 15 + pictureHeight + 15 + titleHeight + 8, width() - 16, countHeight - 16);
}

void FolderWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppTheme::current().scheme;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    // Falls back to the plain surface colour when the scheme has no valid lowest container colour.
    p.fillPath(shape, s.surfaceContainerLowest.isValid() ? s.surfaceContainerLowest : s.surface);
    if (_hovered) {
        QColor tint = s.primary;
        // A faint primary wash over the card while hovered; enterEvent and leaveEvent flip the
        // flag and repaint.
        tint.setAlpha(20);
        p.fillPath(shape, tint);
    }
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 2));
        p.drawPath(shape);
    }
}

void FolderWidget::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void FolderWidget::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void FolderWidget::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the tile before release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void FolderWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        return;
    }
    // Any other key goes to QWidget, which ignores it, so it travels up the parents to the
    // TileGrid's arrow-key handling.
    QWidget::keyPressEvent(event);
}

void FolderWidget::open() { FolderScreen::open(_data, _name, this); }

// ---- FolderGridView ----

FolderGridView::FolderGridView(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("folderGridView"));
    _grid = new TileGrid([this](QWidget* parent) { return new FolderWidget(_data, parent); },
                         [this](QWidget* tile, int index) {
                             // value() yields an empty name for an index past the list.
                             const QString name = _names.value(index);
                             static_cast<FolderWidget*>(tile)->setFolder(name, _data.folderDeviceCount(name));
                         },
                         this);
    _grid->setObjectName(QStringLiteral("folderGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_grid);
    watch(&data, &Data::changed);
    watch(&data.devices().searchController, &TextController::textChanged);
}

void FolderGridView::refresh() {
    // The folders are filtered by the search text; setCount rebinds the tiles in view, or waits
    // for the grid to be shown if it is hidden.
    _names = matchingFolders(QStringList(_data.devices().folders.begin(), _data.devices().folders.end()),
                             _data.devices().searchController.text());
    _grid->setCount(int(_names.size()));
}

// ---- NoFolders ----

NoFolders::NoFolders(QWidget* parent)
    : EmptyStateView(
          glyph::folder, true,
          [] {
              // The texts are read from the current localization each time the source is called;
              // the tip fields keep their defaults.
              const auto& t = AppLocalizations::current();
              return Texts{t.noFoldersFound(),
                           t.needOneFolder(),
                           t.startByAddingDevice(),
                           {{glyph::menu, t.openMenu(), t.tapMenuIcon()},
                            {glyph::addCircle, t.addADevice(), t.selectAddDevice()},
                            {glyph::fingerprint, t.enterImei(), t.imeiDescription()},
                            {glyph::devices, t.goToDevice(), t.openToolsSection()},
                            {glyph::folder, t.selectFolder(), t.selectFolderHint()}}};
          },
          parent) {
    setObjectName(QStringLiteral("noFolders"));
}

// ---- FolderScreen ----

FolderScreen::FolderScreen(Data& data, QString folderName, QWidget* parent)
    : Screen(parent), _data(data), _folderName(std::move(folderName)) {
    setObjectName(QStringLiteral("folderScreen"));
    pressButtonsOnEnter(this);
    setAttribute(Qt::WA_StyledBackground);
    // The background colour is painted only because WA_StyledBackground is set above.
    setStyleSheet(QStringLiteral("#folderScreen { background: %1; }").arg(theme().scheme.surface.name()));
    _top = new QWidget(this);
    _top->setObjectName(QStringLiteral("folderScreenAppBarSlot"));
    auto* topLayout = new QVBoxLayout(_top);
    topLayout->setContentsMargins(0, 0, 0, 0);

    _grid = new TileGrid(
        [this](QWidget* parent) { return new DeviceCard(_data, parent); },
        [this](QWidget* tile, int index) { static_cast<DeviceCard*>(tile)->setTracker(_devices.value(index)); }, this);
    _grid->setObjectName(QStringLiteral("folderScreenGrid"));
    // A page is shown whole; the arrow keys go on to the page before or after.
    _grid->setFitsRows(true);
    // Returning false makes TileGrid forget its focus landing. From page 0, a step of -1 gives -1
    // and is refused; an accepted turn changes Data, whose notification refreshes this screen and
    // lands focus in the new page.
    _grid->setPageTurn([this](int step) {
        const int page = _data.devices().currentFolderPage + step;
        if (page < 0 || page >= _data.totalFolderPages(_data.devices().searchController.text())) return false;
        _data.chnageCurrentFolderPage(page);
        return true;
    });
    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("folderScreenEmpty"));
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setFont(AppTheme::face(FontFace::regular, 20));

    _pager = new QWidget(this);
    _pager->setObjectName(QStringLiteral("folderScreenPager"));
    _previous = pagingButton(glyph::arrowBack, QStringLiteral("folderPreviousPage"), _pager);
    _next = pagingButton(glyph::arrowForward, QStringLiteral("folderNextPage"), _pager);
    _pageText = new QLabel(_pager);
    _pageText->setObjectName(QStringLiteral("folderPageText"));
    _pageText->setTextFormat(Qt::PlainText);
    _pageText->setFont(theme().font(TextStyle::bodyLarge));
    auto* pagerRow = new QHBoxLayout(_pager);
    pagerRow->setContentsMargins(0, 4, 0, 8);
    pagerRow->addStretch();
    pagerRow->addWidget(_previous);
    pagerRow->addWidget(_pageText);
    pagerRow->addWidget(_next);
    pagerRow->addStretch();
    // These buttons do no bounds check of their own; refresh disables them at the first and last
    // pages.
    connect(_previous, &QToolButton::clicked, this,
            [this] { _data.chnageCurrentFolderPage(_data.devices().currentFolderPage - 1); });
    connect(_next, &QToolButton::clicked, this,
            [this] { _data.chnageCurrentFolderPage(_data.devices().currentFolderPage + 1); });

    _footer = new QWidget(this);
    _footer->setObjectName(QStringLiteral("folderScreenFooter"));
    _back = new IconButtonBackground(
        35, glyph::text(glyph::arrowBack),
        [this] {
            // Does nothing when the screen is not under a Navigator.
            if (Navigator* nav = navigator()) nav->pop();
        },
        theme().scheme.primary, _footer);
    _back->setObjectName(QStringLiteral("folderScreenBack"));
    // A small round button, the arrow at its size with a narrow ring of blue: the row under the
    // grid stays as low as the dashboard's paging bar, so that the page's cards keep the
    // dashboard's size.
    _back->setFixedSize(kBackButtonSide, kBackButtonSide);
    auto* folderIcon = glyph::iconLabel(glyph::folder, 24, theme().scheme.primary, _footer);
    _folderTitle = new QLabel(_footer);
    _folderTitle->setObjectName(QStringLiteral("folderScreenTitle"));
    _folderTitle->setTextFormat(Qt::PlainText);
    _folderTitle->setFont(AppTheme::face(FontFace::medium, 18));
    // The title asks for no width of its own, so a long name cannot widen the row; refresh elides
    // it to the width it gets.
    _folderTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* left = new QHBoxLayout;
    left->setSpacing(10);
    left->addWidget(_back);
    left->addSpacing(6);
    left->addWidget(folderIcon);
    left->addWidget(_folderTitle, 1);
    // The paging row stands in the middle of the width: the two sides share what is left equally.
    auto* footerRow = new QHBoxLayout(_footer);
    footerRow->setContentsMargins(16, 8, 16, 8);
    footerRow->setSpacing(12);
    footerRow->addLayout(left, 1);
    footerRow->addWidget(_pager);
    footerRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_top);
    column->addWidget(_grid, 1);
    // Both stretch, and refresh shows exactly one of the grid and this label.
    column->addWidget(_empty, 1);
    column->addWidget(_footer);

    // The drawer covers the whole screen but stays hidden until the app bar's menu button sizes
    // it, raises it above the body and opens it.
    _drawer = new NavDrawer(data, this, this);
    _drawer->hide();
    _bar = new DashboardAppBar(
        data,
        [this] {
            _drawer->setGeometry(rect());
            _drawer->raise();
            _drawer->open();
        },
        [this] { openAccountDialog(this, _data); }, _top);
    topLayout->addWidget(_bar);

    watch(&data, &Data::changed);
    watch(&data.devices().searchController, &TextController::textChanged);
}

FolderScreen* FolderScreen::open(Data& data, const QString& folderName, QWidget* from) {
    Navigator* nav = Navigator::of(from);
    // Without a Navigator nothing is changed in Data and nothing is shown.
    if (!nav) return nullptr;
    // The folder and page 0 are set before the screen is built, so its first refresh reads the
    // right folder and page.
    data.devices().currentFolder = folderName;
    data.chnageCurrentFolderPage(0);
    auto* screen = new FolderScreen(data, folderName);
    nav->push(screen);
    fadeIn(screen, 300);
    return screen;
}

void FolderScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // The drawer follows the screen's size; it is raised only while open so that, closed, it stays
    // below the body.
    _drawer->setGeometry(rect());
    if (_drawer->isOpen()) _drawer->raise();
    // The page size depends on the window's size and the title elision on its width, so both are
    // worked out again.
    requestRefresh();
}

void FolderScreen::refresh() {
    const auto& t = l10n();
    _bar->refresh();
    _drawer->retext();
    const QWidget* win = window();
    const int size = folderPageSize(win->width(), win->height());
    if (size != _data.devices().folderPageSize) {
        // After this frame; the state's notification refreshes the screen with the new size.
        QPointer<FolderScreen> self = this;
        QTimer::singleShot(0, this, [self, size] {
            if (self && self->_data.devices().folderPageSize != size) self->_data.changePageFolderSize(size);
        });
    }
    const QString search = _data.devices().searchController.text();
    _devices = _data.getFolderTrackers(search, _folderName);
    const int pages = _data.totalFolderPages(search);
    const bool any = !_devices.isEmpty();
    _grid->setVisible(any);
    _empty->setVisible(!any);
    _empty->setText(t.noDevicesFound());
    _grid->setCount(int(_devices.size()));
    // The paging row appears only from two pages on.
    _pager->setVisible(pages >= 2);
    const int page = _data.devices().currentFolderPage;
    // The page is zero-based in Data and one-based on screen: page 0 of 3 reads as 1 of 3.
    _pageText->setText(t.pageOfTotal(page + 1, pages));
    _previous->setToolTip(t.previousPage());
    _next->setToolTip(t.nextPage());
    _previous->setAccessibleName(t.previousPage());
    _next->setAccessibleName(t.nextPage());
    _previous->setEnabled(page >= 1);
    // With 3 pages on page 2, previous is enabled and next is not, since 3 < 3 fails.
    _next->setEnabled(page + 1 < pages);
    _back->setAccessibleName(t.backButton());
    // The open folder's name, cut with an ellipsis where the row is short of room.
    const QString name = _folderName.isEmpty() ? QStringLiteral("noName") : _folderName;
    const QString shown =
        _folderTitle->fontMetrics().elidedText(name, Qt::ElideRight, std::max(0, _folderTitle->width()));
    _folderTitle->setText(shown);
    _folderTitle->setToolTip(shown == name ? QString() : name);
}

}  // namespace morvel
