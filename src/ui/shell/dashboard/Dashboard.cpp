/*
 * Builds the main screen: an app bar with menu, search field, view toggle and account button,
 * above a body of stacked pages. The pages are a blank opening page, two empty-state pages, and
 * the device or folder grid with its paging bar. Everything reads Data in refresh(); the search
 * field writes the search controller and notifies listeners. Opening is split into event-loop
 * turns: showEvent queues _initAsyncStuff (port scan and account device check under a wait
 * overlay) and openingStep, which prepares tiles, matches, fits the page size, first shows the
 * body, builds the drawer, then builds folder tiles in batches. Device polling runs while the app
 * is resumed.
 */
#include "Dashboard.h"

#include "DashboardRules.h"
#include "state/Data.h"
#include "DevicePoll.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "NavDrawer.h"
#include "shell/ShellAccessibility.h"
#include "shell/cards/DeviceGrid.h"
#include "shell/cards/Folders.h"
#include "shell/cards/TileGrid.h"
#include "shell/credentials/CredentialsForm.h"
#include "kit/Dialogs.h"
#include "kit/Navigator.h"

#include <QAction>
#include <QGraphicsBlurEffect>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <exception>

namespace morvel {

namespace {

// Glyphs of the icon font.
constexpr char16_t kMenuGlyph = 0xe5d2;
constexpr char16_t kSearchGlyph = 0xe8b6;
constexpr char16_t kFolderOpenGlyph = 0xe2c8;
constexpr char16_t kDashboardGlyph = 0xe871;
constexpr char16_t kAccountGlyph = 0xe853;

// Length of the account dialog's entry, in ms; the background blur and the dialog's scale and fade
// share this one animation.
constexpr int kEntryMs = 350;

// The text is one glyph of the icon font. The button is a square of size plus 10 with a corner
// radius of half its side, so the hover and focus highlight is a circle: size 24 gives 34 by 34
// with radius 17.
QToolButton* glyphButton(const QString& name, char16_t glyph, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::face(FontFace::icons, size));
    button->setText(QString(QChar(glyph)));
    button->setFixedSize(size + 10, size + 10);
    // StrongFocus makes the button reachable by Tab as well as by click.
    button->setFocusPolicy(Qt::StrongFocus);
    const QColor ink = AppTheme::current().scheme.onPrimary;
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; border-radius: %2px; background: "
                                         "transparent; } QToolButton:hover, QToolButton:focus { background: "
                                         "rgba(255,255,255,40); }")
                              .arg(ink.name())
                              .arg((size + 10) / 2));
    return button;
}

// Scales its widget up along an overshooting curve and fades it in, while the screen behind
// blurs up to a radius of 4.
class EntryEffect : public QGraphicsEffect {
public:
    explicit EntryEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    // Takes the animation's linear 0 to 1 value and repaints.
    void setProgress(double linear) {
        progress = linear;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        // Once finished, it draws the source directly, with no pixmap copy.
        if (progress >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        QEasingCurve curve(QEasingCurve::OutBack);
        // The scale goes from 0.8 at progress 0 to 1.0 at progress 1. OutBack overshoots past 1 on
        // the way, so the dialog briefly grows beyond its size before settling.
        const double scale = 0.8 + 0.2 * curve.valueForProgress(progress);
        // The area is in logical pixels: a 1280 by 760 pixmap at ratio 2 gives 640 by 380.
        const QRectF area(offset, pixmap.size() / pixmap.devicePixelRatio());
        painter->save();
        painter->setOpacity(progress);
        // Scales about the area's centre: move the centre to the origin, scale, then move it back.
        painter->translate(area.center());
        painter->scale(scale, scale);
        painter->translate(-area.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double progress = 0;
};

}  // namespace

// ---- app bar ---------------------------------------------------------------------------------

DashboardAppBar::DashboardAppBar(Data& data, std::function<void()> openMenu, std::function<void()> openAccount,
                                 QWidget* parent)
    : QWidget(parent), data(data) {
    setObjectName(QStringLiteral("dashboardAppBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);

    // The menu and account buttons only call the callbacks the owning screen passed in.
    menu = glyphButton(QStringLiteral("dashboardMenuButton"), kMenuGlyph, 24, this);
    connect(menu, &QToolButton::clicked, this, [openMenu] { openMenu(); });
    row->addWidget(menu);
    row->addStretch(1);

    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("dashboardSearch"));
    search->setFixedHeight(40);
    search->setClearButtonEnabled(true);
    search->setFont(AppTheme::face(FontFace::regular, 16));
    const AppTheme& theme = AppTheme::current();
    search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 8px; "
                                         "padding-left: 4px; }")
                              .arg(theme.scheme.surface.name(), theme.scheme.onSurface.name()));
    {
        // Draws the magnifier glyph into a 24 by 24 transparent pixmap to serve as the field's
        // leading icon.
        QPixmap glyph(24, 24);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setFont(AppTheme::face(FontFace::icons, 22));
        p.setPen(theme.scheme.onSurfaceVariant);
        p.drawText(glyph.rect(), Qt::AlignCenter, QString(QChar(kSearchGlyph)));
        p.end();
        // The magnifier only pictures what the field is for; the field itself is named.
        markDecorative(search->addAction(QIcon(glyph), QLineEdit::LeadingPosition));
    }
    search->setText(data.devices().searchController.text());
    // textEdited fires only on user edits, not on setText, so refresh() writing the field back
    // does not loop into the controller.
    connect(search, &QLineEdit::textEdited, this, [this](const QString& text) {
        this->data.devices().searchController.setText(text);
        // Notifying listeners makes Data::changed reach the screen, whose refresh re-reads the
        // query.
        this->data.notifyListeners();
    });
    row->addWidget(search);

    toggle = glyphButton(QStringLiteral("dashboardViewToggle"), kFolderOpenGlyph, 35, this);
    // Flips between 0 and 1; any type other than 0 becomes 0.
    connect(toggle, &QToolButton::clicked, this,
            [this] { this->data.changeDashboardType(this->data.dashboardType == 0 ? 1 : 0); });
    row->addWidget(toggle);
    row->addSpacing(12);

    account = glyphButton(QStringLiteral("dashboardAccountButton"), kAccountGlyph, 35, this);
    connect(account, &QToolButton::clicked, this, [openAccount] { openAccount(); });
    row->addWidget(account);
    row->addStretch(1);
    refresh();
}

void DashboardAppBar::refresh() {
    const AppLocalizations& t = AppLocalizations::current();
    menu->setToolTip(t.openMenu());
    menu->setAccessibleName(t.openMenu());
    search->setAccessibleName(t.rawSearchLabel());
    // "_q_qlineeditclearaction" is the object name Qt gives the clear button's action. It is named
    // only when that action and its button are found.
    if (QWidget* clear = actionButton(search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))) {
        clear->setAccessibleName(t.clearSearch());
        clear->setToolTip(t.clearSearch());
    }
    // Writes back only on a difference, so typing in the field is not disturbed by its own
    // refresh.
    if (search->text() != data.devices().searchController.text())
        search->setText(data.devices().searchController.text());
    // The view toggle is hidden when the token is "OFFLINE".
    toggle->setVisible(data.userInfo.token != QLatin1String("OFFLINE"));
    // Type 0 shows the folder-open glyph; any other type shows the dashboard glyph.
    toggle->setText(QString(QChar(data.dashboardType == 0 ? kFolderOpenGlyph : kDashboardGlyph)));
    toggle->setToolTip(t.changeView());
    toggle->setAccessibleName(t.changeView());
    account->setAccessibleName(t.accountHeading().trimmed());
}

void DashboardAppBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::current().scheme.primary);
}

void DashboardAppBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One third of the window's width.
    const QWidget* frame = window();
    // A third of the window's width, or of the bar's own when it has no window, never under 120: a
    // 900 px window gives 300, and a 300 px one gives 120.
    search->setFixedWidth(std::max(120, (frame ? frame->width() : width()) / 3));
}

// ---- content and body --------------------------------------------------------------------------

DashboardContent::DashboardContent(Data& data, QWidget* parent) : QWidget(parent), data(data) {
    setObjectName(QStringLiteral("dashboardContent"));
    pages = new QStackedLayout(this);
    devices = new TrackerGridView(data, this);
    folders = new FolderGridView(data, this);
    pages->addWidget(devices);
    pages->addWidget(folders);
}

// Forwards to the device grid, whose tiles are built ahead and bound later.
void DashboardContent::prepareTiles(int tiles) { devices->grid()->prepareTiles(tiles); }

// Returns true while more folder tiles are wanted. For example, with a page size of 12 and four
// columns, 16 are wanted; with 8 built and a batch of 8, it builds up to 16 and returns false.
bool DashboardContent::prepareFolderTiles(int batch) {
    // The folder view builds its own tiles once shown; they are laid as the device cards are, a
    // row more for one cut at the foot of the view.
    if (data.dashboardType != 0) return false;
    const int wanted = pageSizeFor(size()) + gridTiling(width()).columns;
    TileGrid* grid = folders->grid();
    grid->prepareTiles(std::min(wanted, grid->builtTiles() + batch));
    return grid->builtTiles() < wanted;
}

void DashboardContent::refresh() {
    pages->setCurrentWidget(data.dashboardType == 0 ? static_cast<QWidget*>(devices) : folders);
    applyPageSize();
}

void DashboardContent::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyPageSize();
}

void DashboardContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyPageSize();
}

// Subtracts the bar's height hint whether or not the bar is visible, so the page size does not
// change when the bar appears or hides.
int DashboardContent::pageSizeFor(QSize page) const {
    // The page that holds the content and the bar, less the bar, shown or not.
    return dashboard::pageSizeFor(pagingBar ? page - QSize(0, pagingBar->sizeHint().height()) : page);
}

void DashboardContent::applyPageSize() {
    // Skips while not visible in the window or while a fit is already queued, so a burst of
    // resizes leads to one fit.
    if (!isVisibleTo(window()) || pageSizePending) return;
    // After the build that measured it, never during it.
    pageSizePending = true;
    // A zero timer runs after the current layout pass, once the size has settled.
    QTimer::singleShot(0, this, [this] {
        pageSizePending = false;
        if (!isVisibleTo(window())) return;
        // With a bar, it measures the parent (the content page, bar included); without one, it
        // uses its own size.
        const int fitted = pageSizeFor(pagingBar && parentWidget() ? parentWidget()->size() : size());
        // Changes Data only on a difference, since each change notifies listeners and would
        // refresh again.
        if (fitted != data.devices().pageSize) data.changePageSize(fitted);
    });
}

DashboardBody::DashboardBody(Data& data, QWidget* parent) : QWidget(parent), data(data) {
    setObjectName(QStringLiteral("dashboardBody"));
    pages = new QStackedLayout(this);
    // What stands in the body until it first shows the state.
    blank = new QWidget(this);
    blank->setObjectName(QStringLiteral("dashboardOpening"));
    noDevices = new NoDevices(data, this);
    noFolders = new NoFolders(this);

    contentPage = new QWidget(this);
    auto* column = new QVBoxLayout(contentPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    content = new DashboardContent(data, contentPage);
    column->addWidget(content, 1);
    pagingBar = new PaginationBar(data, contentPage);
    column->addWidget(pagingBar);
    // The content needs the bar to subtract its height in pageSizeFor.
    content->setPagingBar(pagingBar);

    // The blank page is added first, so it is the current page until refresh() picks another.
    pages->addWidget(blank);
    pages->addWidget(noDevices);
    pages->addWidget(noFolders);
    pages->addWidget(contentPage);
}

// Runs bodyKindFor only for its walk over the list, in an opening turn of its own; refresh() asks
// for the kind again.
void DashboardBody::match() { (void)dashboard::bodyKindFor(data, data.devices().searchController.text()); }

// Builds as many device tiles as a page at the body's current size holds.
void DashboardBody::prepare() { content->prepareTiles(content->pageSizeFor(size())); }

bool DashboardBody::prepareFolders(int batch) { return content->prepareFolderTiles(batch); }

void DashboardBody::fitPageSize() {
    // The content page fills the body.
    const int size = content->pageSizeFor(this->size());
    if (size != data.devices().pageSize) data.changePageSize(size);
}

void DashboardBody::refresh() {
    const QString query = data.devices().searchController.text();
    // On an empty-state page it returns early, leaving the content and paging bar as they were.
    switch (dashboard::bodyKindFor(data, query)) {
    case dashboard::BodyKind::noDevices:
        pages->setCurrentWidget(noDevices);
        return;
    case dashboard::BodyKind::noFolders:
        pages->setCurrentWidget(noFolders);
        return;
    case dashboard::BodyKind::content:
        break;
    }
    pages->setCurrentWidget(contentPage);
    content->refresh();
    pagingBar->setVisible(dashboard::showsPagingBar(data));
}

// ---- the screen ------------------------------------------------------------------------------

Dashboard::Dashboard(Data& data, QWidget* parent) : Screen(parent), data(data) {
    setObjectName(QStringLiteral("dashboard"));
    pressButtonsOnEnter(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme().scheme.surface);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar reaches the drawer and the account dialog only through these callbacks.
    bar = new DashboardAppBar(
        data, [this] { openDrawer(); }, [this] { openAccount(); }, this);
    column->addWidget(bar);
    body = new DashboardBody(data, this);
    column->addWidget(body, 1);

    // Both Data changes and edits to the search text lead to refresh().
    watch(&data, &Data::changed);
    watch(&data.devices().searchController, &TextController::textChanged);

    // Opening: the lifecycle observer, the first fill after the first frame (showEvent), the poll.
    lifecycleWatch = connect(&Seams::lifecycle(), &AppLifecycle::changed, this,
                             [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // Polling starts with the screen and follows the lifecycle from then on.
    _startTimer();
}

Dashboard::~Dashboard() {
    // Disconnects first, so a lifecycle change during teardown cannot start the poll again.
    disconnect(lifecycleWatch);
    _stopTimer();
}

void Dashboard::refresh() {
    bar->refresh();
    // The body stays blank until the opening shows it; a change before then (the user changed the
    // view, say) shows it at once.
    if (refreshCount() > 1) opened = true;
    if (opened) body->refresh();
    // The drawer is re-texted only if it has been built.
    if (menu) menu->retext();
}

void Dashboard::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // Only the first show starts the opening; later shows, such as returning from another screen,
    // do not.
    if (firstFillScheduled) return;
    firstFillScheduled = true;
    QPointer<Dashboard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->_initAsyncStuff();
    });
    QTimer::singleShot(0, this, [this] { openingStep(0); });
}

namespace {
// Folder tiles built ahead in one turn of the opening.
constexpr int kFolderTilesPerTurn = 8;
}  // namespace

// Each step queues the next on a zero timer, so the window can paint between steps. Steps from 4
// on repeat until prepareFolders reports nothing left, and then the chain stops.
void Dashboard::openingStep(int step) {
    switch (step) {
    case 0:
        // Laid out at the window's size: the cards of a page that fits, built ahead of the turn
        // that binds them.
        body->prepare();
        break;
    case 1:
        // The walk over the list, the longest part of the opening, in a turn of its own.
        body->match();
        break;
    case 2:
        // The page size first, so that the cards are bound once.
        body->fitPageSize();
        // A refresh before this step may already have opened the body; otherwise it is shown here,
        // after the page size is final.
        if (!opened) {
            opened = true;
            body->refresh();
        }
        break;
    case 3:
        // Builds the drawer ahead, hidden, so the first open does not pay for it.
        drawer();
        break;
    default:
        // The folder tiles, a few a turn, after everything the device view needs.
        if (!body->prepareFolders(kFolderTilesPerTurn)) return;
        break;
    }
    QTimer::singleShot(0, this, [this, step] { openingStep(step + 1); });
}

void Dashboard::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // The drawer covers the whole screen and follows its size.
    if (menu) menu->setGeometry(rect());
}

// Builds on first use and reuses the drawer after that.
NavDrawer* Dashboard::drawer() {
    if (!menu) {
        menu = new NavDrawer(data, this, this);
        menu->setGeometry(rect());
        menu->hide();
        // In the window's Tab chain where it would stand had it been built with the screen: after
        // the body.
        QWidget::setTabOrder(body, menu);
    }
    return menu;
}

void Dashboard::openDrawer() {
    drawer()->setGeometry(rect());
    menu->open();
}

void Dashboard::closeDrawer() {
    if (menu) menu->close();
}

bool Dashboard::isDrawerOpen() const { return menu && menu->isOpen(); }

// Does nothing when a scan is under way or the list already holds a non-null device, because then
// the list is already being filled or is filled.
QCoro::Task<> Dashboard::_initAsyncStuff() {
    // A rescan of the side menu that is under way fills the list itself. Whether the list holds a
    // device needs no match of the list.
    const auto device = [](const TrackerDataPtr& entry) { return entry != nullptr; };
    if (data.devices().isScanning ||
        std::any_of(data.devices().trackers.cbegin(), data.devices().trackers.cend(), device))
        co_return;
    // Taken before the first await; self tells whether the screen still exists afterwards.
    Data* state = &data;
    QPointer<Dashboard> self(this);
    try {
        // The overlay stays while both tasks run and is released before any toast is shown.
        OverlayGuard overlay(this, l10n().pleaseWait());
        // The scan empties the list before its first wait, so the account's list that follows is
        // never lost to it.
        QCoro::Task<bool> scan = initPort(*state);
        if (state->userInfo.token != QLatin1String("OFFLINE"))
            (void)co_await state->checkMyDevices(state->userInfo.token);
        (void)co_await std::move(scan);
        overlay.release();
        // The port notice, if any, is shown only on a screen that still exists and is visible.
        if (self && self->isVisible())
            if (const auto toast = dashboard::portNoticeToast(*state, false))
                showToast(self, toast->text, toast->type, toast->duration);
    } catch (...) {
        // Any exception from the scan or check is logged and goes no further.
        log(QStringLiteral("[_initAsyncStuff] ERROR: ") + exceptionText(std::current_exception()));
    }
}

void Dashboard::_startTimer() {
    // holdsData records that polling was started, so stopping it is tied to that.
    holdsData = true;
    devicepoll::start(data, this, Seams::pollPeriod());
}

void Dashboard::_stopTimer() {
    if (holdsData) devicepoll::stop(data);
}

// Resumed starts polling; inactive, paused and detached stop it; hidden leaves it as it is.
void Dashboard::didChangeAppLifecycleState(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::resumed:
        _startTimer();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        _stopTimer();
        break;
    case AppLifecycleState::hidden:
        break;
    }
}

QCoro::Task<> Dashboard::openAccount() { return openAccountDialog(this, data); }

// The blur radius rises from 0 to 4 as the dialog scales and fades in; halfway, t is 0.5 and the
// radius is 2. entryRef is filled only when the builder makes the form, so ticks before that move
// only the blur.
QCoro::Task<> openAccountDialog(Screen* screen, Data& data) {
    QPointer<Screen> self(screen);
    Data* state = &data;
    auto* blur = new QGraphicsBlurEffect(screen);
    blur->setBlurRadius(0);
    screen->setGraphicsEffect(blur);
    QPointer<QGraphicsBlurEffect> blurRef(blur);
    QPointer<EntryEffect> entryRef;
    QPointer<QVariantAnimation> entry = new QVariantAnimation(screen);
    entry->setStartValue(0.0);
    entry->setEndValue(1.0);
    entry->setDuration(kEntryMs);
    // Both targets are held by QPointer and checked, so a tick after either is gone does nothing
    // to it.
    QObject::connect(entry, &QVariantAnimation::valueChanged, screen, [blurRef, &entryRef](const QVariant& value) {
        const double t = value.toDouble();
        if (blurRef) blurRef->setBlurRadius(4.0 * t);
        if (entryRef) entryRef->setProgress(t);
    });
    auto builder = [state, &entryRef]() -> QWidget* {
        auto* form = new CredentialsForm(*state);
        auto* effect = new EntryEffect(form);
        form->setGraphicsEffect(effect);
        entryRef = effect;
        return form;
    };
    // DeleteWhenStopped frees the animation when it ends, and the entry QPointer then reads null.
    entry->start(QAbstractAnimation::DeleteWhenStopped);
    try {
        QCoro::Task<DialogResult> dialog = AppDialogs::present(screen, builder);
        (void)co_await std::move(dialog);
    } catch (...) {
        log(QStringLiteral("[openAccount] ERROR: ") + exceptionText(std::current_exception()));
    }
    // If the screen is gone, nothing remains to clean up here.
    if (!self) co_return;
    // Stops an animation still running when the dialog closes early, which also frees it.
    if (entry) entry->stop();
    // Removing the effect clears the blur from the screen; Qt deletes the effect that was
    // installed.
    screen->setGraphicsEffect(nullptr);
}

}  // namespace morvel
