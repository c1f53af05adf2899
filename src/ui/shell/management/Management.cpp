/*
 * Builds the screen of one opened device: an app bar, a side panel of tab buttons with a title
 * block, and a host area holding the selected tab's screen. The constructor lays out the frame and
 * makes this screen the data's main context. Building the first tab's screen waits for a
 * zero-delay timer. selectTab swaps the hosted screen and deletes the one it replaces. refresh
 * decides from the selected device which tab buttons show and fills both title blocks. applyLayout
 * picks the wide or narrow arrangement from the window size on every resize and refresh. Each
 * tab's label, icon and picture come from one table indexed by the tab enum.
 */
#include "Management.h"

#include "state/Data.h"
#include "model/Log.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellIcons.h"
#include "kit/Buttons.h"
#include "kit/Navigator.h"
#include "kit/Pictures.h"
#include "sensors/SensorsScreen.h"
#include "tools/CategoriesWidget.h"
#include "tools/settings/SettingsScreen.h"
#include "tools/EmnifyScreen.h"
#include "tools/UploadScreen.h"
#include "tools/status/StatusScreen.h"
#include "tools/backup/BackUpScreen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <exception>

namespace morvel {

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The colour arrives by value, so only the copy gets the new alpha, on the 0 to 255 scale; 30, for
// example, is about 12 % opaque.
QColor faint(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The page of a tab whose screen is not there yet: the tab's title.
class TabPlaceholder : public Screen {
public:
    // The title text is set in refresh, not here, so it is read from the current localization each
    // time refresh runs.
    explicit TabPlaceholder(SidebarTab tab) : _tab(tab), _label(new QLabel(this)) {
        setObjectName(QStringLiteral("tabPlaceholder"));
        _label->setObjectName(QStringLiteral("tabPlaceholderTitle"));
        _label->setTextFormat(Qt::PlainText);
        _label->setFont(theme().font(TextStyle::headlineSmall));
        auto* column = new QVBoxLayout(this);
        // These are the same margins as the tools page's outer layout, so a placeholder's title
        // sits where a built tab's title sits.
        column->setContentsMargins(10, 24, 12, 32);
        column->addWidget(_label);
        column->addStretch();
    }

protected:
    void refresh() override { _label->setText(tabLabel(_tab)); }

private:
    SidebarTab _tab;
    QLabel* _label;
};

// Plain text keeps device data such as an IMEI from being read as rich text, and mouse selection
// lets the user copy it.
QLabel* selectableLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// What stands for each tab in the side bar and the picture beside the screen, in the order of
// SidebarTab.
struct TabFacts {
    // A pointer to a member function, called on the localization that is current at lookup time,
    // so labels follow a change of language.
    QString (AppLocalizations::*label)() const;
    char16_t icon;
    const char* picture;
};

// The rows must stay in enumerator order, because factsOf indexes this array by the tab's integer
// value.
constexpr TabFacts kTabFacts[] = {
    {&AppLocalizations::stateLabel, glyph::monitor, "assets/images/info.png"},
    {&AppLocalizations::settingsLabel, glyph::tune, "assets/images/settings.png"},
    {&AppLocalizations::sensorsLabel, glyph::sensorWaves, "assets/images/sensors.png"},
    {&AppLocalizations::toolsLabel, glyph::category, "assets/images/tools.png"},
    {&AppLocalizations::backupLabel, glyph::description, "assets/images/backup.png"},
    {&AppLocalizations::syncLabel, glyph::cloudUpload, "assets/images/upload.png"},
    {&AppLocalizations::simCardLabel, glyph::simCard, "assets/images/left_emnify.png"},
};
// Adding an enumerator without a row fails to compile here. Putting rows in the wrong order is not
// caught.
static_assert(std::size(kTabFacts) == std::size_t(SidebarTab::emnify) + 1);

// There is no range check: tab must be one of the enumerators.
const TabFacts& factsOf(SidebarTab tab) { return kTabFacts[std::size_t(tab)]; }

}  // namespace

// Calls the stored member-function pointer on the current localization with the .* operator.
QString tabLabel(SidebarTab tab) { return (AppLocalizations::current().*factsOf(tab).label)(); }

char16_t tabIcon(SidebarTab tab) { return factsOf(tab).icon; }

QString tabPicture(SidebarTab tab) { return QString::fromLatin1(factsOf(tab).picture); }

// ---- SidebarTabButton ----

SidebarTabButton::SidebarTabButton(SidebarTab tab, QWidget* parent)
    : QAbstractButton(parent), _tab(tab), _animation(new QVariantAnimation(this)) {
    // Checkable, so the checked state mirrors selection. StrongFocus makes each tab reachable both
    // by the Tab key and by a click.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _animation->setDuration(kAccentMs);
    // Each animation frame stores its value in _level and schedules a repaint, and paintEvent
    // reads _level for the accent bar's colour.
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _level = v.toDouble();
        update();
    });
}

void SidebarTabButton::setSelected(bool selected) {
    // This runs before the early return because a click toggles a checkable button. Clicking the
    // already selected tab would uncheck it, and the selectTab that follows re-checks it here even
    // though _selected does not change.
    setChecked(selected);
    if (selected == _selected) return;
    _selected = selected;
    // Stopping the running animation lets the next one start from wherever _level stands. For
    // example, a tab deselected at 0.4 of its fade-in fades from 0.4 back to 0.
    _animation->stop();
    // Not shown yet, or on a screen that still fades in (the fade is the change of look then): the
    // button takes its new look at once, and the fade's frames need not paint it again.
    bool fading = false;
    // Walks from this button up through its parents. Any of them carrying a graphics effect of any
    // kind counts as a fading screen.
    for (const QWidget* w = this; w && !fading; w = w->parentWidget()) fading = w->graphicsEffect() != nullptr;
    if (!isVisible() || fading) {
        _level = selected ? 1.0 : 0.0;
        update();
        return;
    }
    // Starting from the current _level rather than 0 or 1 keeps a reversal in mid-animation
    // continuous.
    _animation->setStartValue(_level);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
    update();
}

bool SidebarTabButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A button paints itself at once when pressed and released. On a screen that still
        // fades in, that paints the whole screen into the fade's picture, twice in a tap; the
        // update that follows is painted with the next frame instead.
        QPointer<SidebarTabButton> self = this;
        // The QPointer is needed because the base handler may emit clicked, and its slots can
        // destroy this button. Updates are turned back on only if the button still exists.
        setUpdatesEnabled(false);
        const bool handled = QAbstractButton::event(event);
        if (self) setUpdatesEnabled(true);
        return handled;
    }
    default:
        return QAbstractButton::event(event);
    }
}

// The drawn card is 52 high: the button keeps 1 above it and 3 below for the shadow.
QSize SidebarTabButton::sizeHint() const { return {180, 56}; }
// With a width of 60 only the bar and the icon fit, and the label's width comes out as 0 (see the
// label rectangle below).
QSize SidebarTabButton::minimumSizeHint() const { return {60, 56}; }

void SidebarTabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = AppTheme::current().scheme;
    // A 2 px border on whole pixels: a thinner one is blended into the fill and reads pale.
    const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -3);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    // Only the selected tab gets the shadow and the fill. An unselected one keeps a transparent
    // inside and a faint 1 px outline.
    if (_selected) {
        QPainterPath shadow;
        // The shadow is the card's own shape moved down 2 px and filled before the card, so only a
        // 2 px rim shows below it, inside the 3 px kept at the bottom.
        shadow.addRoundedRect(card.translated(0, 2), 12, 12);
        p.fillPath(shadow, faint(s.shadow, 30));
        p.fillPath(shape, s.primaryContainer);
        p.setPen(QPen(s.primary, 2));
    } else {
        p.setPen(QPen(faint(s.outline, 50), 1));
    }
    p.drawPath(shape);
    if (hasFocus()) {
        // The theme's focus ring, inside the border: a selected tab's primary border alone would
        // hide it.
        QPainterPath ring;
        // Inset by 3 px with a radius of 9 (12 less 3), so the ring's corners stay parallel to the
        // border's.
        ring.addRoundedRect(card.adjusted(3, 3, -3, -3), 9, 9);
        p.setPen(QPen(AppTheme::current().focusRing, 2));
        p.drawPath(ring);
    }
    // The accent bar, 4 by 28.
    const QRectF bar(card.left() + 10, card.center().y() - 14, 4, 28);
    p.setPen(Qt::NoPen);
    // At _level 0 the bar has the faint outline colour; at 1 it has the full primary.
    p.setBrush(mix(faint(s.outline, 60), s.primary, _level));
    p.drawRoundedRect(bar, 2, 2);
    const QColor ink = _selected ? s.onPrimaryContainer : s.onSurface;
    p.setPen(ink);
    p.setFont(AppTheme::face(FontFace::icons, 21));
    // A 24 px box over the card's full height, starting 10 px after the bar. With the bar ending
    // at 16, the box spans 26 to 50.
    const QRectF icon(bar.right() + 10, card.top(), 24, card.height());
    p.drawText(icon, Qt::AlignCenter, glyph::text(tabIcon(_tab)));
    QFont font = AppTheme::face(FontFace::regular, 15);
    font.setBold(_selected);
    p.setFont(font);
    // The label starts 10 px after the icon, and its width is the card's right edge less the
    // icon's right edge less 18, clamped at 0. At width 180: 178 − 50 − 18 = 110. At the minimum
    // width of 60: 58 − 50 − 18 < 0, so the width is 0 and the text elides to nothing.
    const QRectF label(icon.right() + 10, card.top(), std::max(0.0, card.right() - icon.right() - 18), card.height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(label.width())));
}

// ---- TitleBlock ----

TitleBlock::TitleBlock(bool wide, const QString& prefix, QWidget* parent) : QWidget(parent), _wide(wide) {
    // The prefix keeps the object names of the two instances apart, for example "narrowImei" and
    // "wideImei".
    setObjectName(prefix + QStringLiteral("TitleBlock"));
    _imei = selectableLabel(this, prefix + QStringLiteral("Imei"));
    _model = selectableLabel(this, prefix + QStringLiteral("ModelLine"));
    // Status and time since contact share one row widget, so one setVisible shows or hides both.
    _statusRow = new QWidget(this);
    _status = selectableLabel(_statusRow, prefix + QStringLiteral("Status"));
    _since = selectableLabel(_statusRow, prefix + QStringLiteral("SinceContact"));
    // The narrow block sits in the 200 px tab column and wraps its lines; the wide one keeps them
    // on one line in the footer.
    _model->setWordWrap(!wide);
    _imei->setWordWrap(!wide);
    auto* row = new QHBoxLayout(_statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_status);
    row->addWidget(_since);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(wide ? 12 : 12, 8, 8, 8);
    column->setSpacing(2);
    column->addWidget(_imei);
    column->addWidget(_model);
    column->addWidget(_statusRow);
    const ColorScheme& s = AppTheme::current().scheme;
    if (wide) {
        _imei->setFont(AppTheme::face(FontFace::regular, 18));
        _model->setFont(AppTheme::face(FontFace::regular, 16));
        _status->setFont(AppTheme::face(FontFace::regular, 18));
        _since->setFont(AppTheme::face(FontFace::regular, 15));
    } else {
        QFont imei = AppTheme::current().font(TextStyle::bodyMedium);
        imei.setBold(true);
        _imei->setFont(imei);
        _model->setFont(AppTheme::face(FontFace::regular, 13));
        _model->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
        QFont status = AppTheme::face(FontFace::regular, 14);
        status.setBold(true);
        _status->setFont(status);
        _since->setFont(AppTheme::face(FontFace::regular, 13));
    }
}

void TitleBlock::showDevice(const Data& data) {
    const TrackerDataPtr& device = data.selectedTracker;
    // With no selected device the labels keep whatever they showed before.
    if (!device) return;
    _imei->setText(device->imei);
    // The wide block shows the device's version, the narrow one the hardware version from its
    // statuses.
    const QString version = _wide ? device->version : device->statuses.hwVer;
    _model->setText(modelLine(device->displayModelName(), version));
    const bool server = device->isServer();
    _statusRow->setVisible(server);
    // A device for which isServer is false ends here with the status row hidden.
    if (!server) return;
    const AppStatusColors colours = AppStatusColors::of(&AppTheme::current());
    // The trailing spaces separate the status from the time since contact, because the row's
    // spacing is 0.
    _status->setText(device->status.toUpper() + QStringLiteral("    "));
    _status->setStyleSheet(
        QStringLiteral("color: %1;").arg((isOnlineStatus(device->status) ? colours.success : colours.error).name()));
    // The seconds are counted from the device's timestamp to the current time in milliseconds.
    // That count and the language code go to convert, which gives the shown text.
    const std::int64_t seconds = secondsSinceContact(device->timestamp, QDateTime::currentMSecsSinceEpoch());
    _since->setText(convert(QString::number(seconds), AppLocalizations::current().languageCode()));
}

// ---- Management ----

Management::Management(Data& data, SidebarTab tab, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("management"));
    pressButtonsOnEnter(this);
    // The QPointer reads as null later if the previous context object has been destroyed
    // meanwhile. _savedContext records whether there was any context to put back.
    _savedMainContext = data.mainContext;
    _savedContext = !data.mainContext.isNull();
    data.mainContext = this;
    // Seeds the shared text controllers with the device's token and description, so the tools
    // tab's fields open with them.
    if (data.selectedTracker) {
        data.tachoUuidController.setText(data.selectedTracker->uuid);
        data.descriptionController.setText(data.selectedTracker->description);
    }
    const ColorScheme& s = theme().scheme;

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("managementAppBar"));
    // A plain QWidget paints a style-sheet background only with this attribute.
    appBar->setAttribute(Qt::WA_StyledBackground);
    appBar->setStyleSheet(QStringLiteral("#managementAppBar { background: %1; }").arg(s.primary.name()));
    appBar->setFixedHeight(56);
    _back = new QToolButton(appBar);
    _back->setObjectName(QStringLiteral("managementBackButton"));
    _back->setText(glyph::text(glyph::arrowBack));
    _back->setFont(AppTheme::face(FontFace::icons, 24));
    _back->setAutoRaise(true);
    _back->setStyleSheet(QStringLiteral("color: %1;").arg(s.onPrimary.name()));
    _title = selectableLabel(appBar, QStringLiteral("managementTitle"));
    _title->setFont(theme().font(TextStyle::titleLarge));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(s.onPrimary.name()));
    auto* barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(8, 0, 16, 0);
    barRow->addWidget(_back);
    barRow->addSpacing(16);
    barRow->addWidget(_title, 1);

    _side = new QWidget(this);
    _side->setObjectName(QStringLiteral("managementSidePanel"));
    _picture = new PictureView({}, _side);
    _picture->setObjectName(QStringLiteral("managementTabPicture"));
    _picture->setFit(PictureFit::contain);
    _picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    _picture->setFixedWidth(200);
    _list = new QScrollArea(_side);
    _list->setObjectName(QStringLiteral("managementTabList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the back arrow straight to the tabs; the list scrolls to the focused one.
    _list->setFocusPolicy(Qt::NoFocus);
    // The page has no parent until setWidget hands it to the scroll area.
    auto* listPage = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(8, 10, 8, 8);
    listColumn->setSpacing(6);
    // Buttons are created only for the tabs this call returns. refresh can only hide some of them,
    // so a tab outside this set never gets a button.
    for (SidebarTab tab : visibleTabs(QStringLiteral("SERVER"), true)) {
        auto* button = new SidebarTabButton(tab, listPage);
        button->setObjectName(QStringLiteral("tab_%1").arg(int(tab)));
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        listColumn->addWidget(button);
        // _tabs is a std::map, so every loop over it visits the tabs in enumerator order.
        _tabs[tab] = button;
    }
    _narrowTitle = new TitleBlock(false, QStringLiteral("narrow"), listPage);
    listColumn->addWidget(_narrowTitle);
    listColumn->addStretch();
    _list->setWidget(listPage);

    _footer = new QWidget(_side);
    _footer->setObjectName(QStringLiteral("managementWideFooter"));
    _circleBack = new IconButtonBackground(
        35, glyph::text(glyph::arrowBack),
        [this] {
            // An exception thrown by goBack is logged here instead of leaving the click handler.
            try {
                goBack();
            } catch (const std::exception& e) {
                log(QStringLiteral("[ARROW_BACK] left bottom arrow ERROR: ") + QString::fromUtf8(e.what()));
            }
        },
        std::nullopt, _footer);
    _circleBack->setObjectName(QStringLiteral("managementCircleBack"));
    _wideTitle = new TitleBlock(true, QStringLiteral("wide"), _footer);
    auto* footerRow = new QHBoxLayout(_footer);
    // The footer has the 104 px the panel leaves under it; the button and the three lines of the
    // title take about 90 of them, centred without margins above and below.
    footerRow->setContentsMargins(16, 0, 8, 0);
    footerRow->addWidget(_circleBack, 0, Qt::AlignVCenter);
    footerRow->addWidget(_wideTitle, 1);

    // The panel proper (picture and tab list) is as high as the window less 160 in the wide
    // layout, the footer taking the rest, and less 56 (the app bar) in the narrow one.
    _panel = new QWidget(_side);
    _panel->setObjectName(QStringLiteral("managementPanel"));
    auto* panelRow = new QHBoxLayout(_panel);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(0);
    // Kept as a member so applyLayout can change its margins along with the picture's visibility.
    _pictureColumn = new QVBoxLayout;
    _pictureColumn->addWidget(_picture);
    panelRow->addLayout(_pictureColumn);
    panelRow->addWidget(_list, 1);
    auto* sideColumn = new QVBoxLayout(_side);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(0);
    sideColumn->addWidget(_panel);
    // Stretch 1 gives the footer whatever height the fixed-height panel leaves.
    sideColumn->addWidget(_footer, 1);

    _host = new QWidget(this);
    _host->setObjectName(QStringLiteral("managementTabHost"));
    _hostLayout = new QVBoxLayout(_host);
    _hostLayout->setContentsMargins(0, 0, 0, 0);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(_side);
    // The host takes all the width the fixed-width side panel leaves.
    body->addWidget(_host, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    column->addLayout(body, 1);

    connect(_back, &QToolButton::clicked, this, [this] { goBack(); });
    watch(&data, &Data::changed);
    // Runs once before any resize event, so the first frame already has the right arrangement.
    applyLayout();
    // The frame first, the tab's screen in a turn of its own: opening a device then never holds
    // the window for both. A tab chosen meanwhile builds its screen at once.
    _selected = tab;
    // The buttons are not visible yet, so setSelected takes its immediate branch with no
    // animation.
    for (auto& [t, button] : _tabs) button->setSelected(t == tab);
    _picture->setPicture(tabPicture(tab));
    // The timer's context is this screen, so it never fires after the screen is destroyed. If a
    // tab was chosen before it fires, the screen already exists and nothing is built.
    QTimer::singleShot(0, this, [this] {
        if (!_tabScreen) selectTab(_selected);
    });
}

Management::~Management() {
    // A screen closed by other means than its back controls leaves no dangling main context.
    if (_data.mainContext == this && _savedContext) _data.mainContext = _savedMainContext;
}

void Management::goBack() {
    if (_savedContext) _data.mainContext = _savedMainContext;
    // The navigator may be missing, in which case only the context is restored.
    if (Navigator* nav = navigator()) nav->pop();
}

void Management::selectTab(SidebarTab tab) {
    // An empty host also counts as a change. For example, the deferred selectTab(status) after a
    // constructor call with status builds the screen even though the tab is the same.
    const bool changed = tab != _selected || !_tabScreen;
    _selected = tab;
    for (auto& [t, button] : _tabs) button->setSelected(t == tab);
    if (changed) {
        // The screen of the tab left goes; its flows find it gone and stop.
        if (_tabScreen) {
            _tabScreen->hide();
            // hide takes the old screen out of the layout at once, since a hidden widget takes no
            // space. deleteLater waits until control is back in the event loop before destroying
            // it.
            _tabScreen->deleteLater();
        }
        _tabScreen = makeTabScreen(tab);
        _hostLayout->addWidget(_tabScreen);
        _tabScreen->show();
    }
    // The picture and the refresh request are renewed even when the tab did not change.
    _picture->setPicture(tabPicture(tab));
    requestRefresh();
}

// Each tab named here gets its own screen. Any other tab gets a TabPlaceholder.
Screen* Management::makeTabScreen(SidebarTab tab) {
    Screen* screen = nullptr;
    if (tab == SidebarTab::status)
        screen = new StatusScreen(
            _data, [this] { requestRefresh(); }, _host);
    else if (tab == SidebarTab::categories)
        screen = new CategoriesWidget(_data, _host);
    else if (tab == SidebarTab::sensors)
        screen = new SensorsScreen(_data, _host);
    else if (tab == SidebarTab::settings)
        screen = new SettingsScreen(_data, _host);
    else if (tab == SidebarTab::upload)
        screen = new UploadScreen(_data, _host);
    else if (tab == SidebarTab::emnify)
        screen = new EmnifyScreen(_data, _host);
    else if (tab == SidebarTab::backup)
        screen = new BackUpScreen(_data, _host);
    else
        screen = new TabPlaceholder(tab);
    // The placeholder is built without a parent. This line makes the host the parent, and so the
    // owner, of every screen returned.
    screen->setParent(_host);
    return screen;
}

void Management::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    applyLayout();
}

void Management::applyLayout() {
    // The arrangement depends on the whole window's size, not on this screen's. The screen's own
    // size is used only when it is the window itself or has none.
    const int windowWidth = window() && window() != this ? window()->width() : width();
    _wide = isWideManagement(windowWidth);
    // The wide side panel holds the 200 px picture with its 35 px margin beside the tab list; the
    // narrow one holds the tab list alone.
    _side->setFixedWidth(_wide ? 440 : 200);
    _picture->setVisible(_wide);
    // The picture's margins go with it: the narrow column is the tab list's alone.
    _pictureColumn->setContentsMargins(_wide ? QMargins(35, 12, 0, 0) : QMargins());
    // For example, a height of 800 gives a 600 px picture. A height under 200 gives 0.
    _picture->setFixedHeight(std::max(0, height() - 200));
    const int windowHeight = window() && window() != this ? window()->height() : height();
    // For example, a window 800 high gives a wide panel of 640, with the footer below taking the
    // rest, or a narrow panel of 744.
    _panel->setFixedHeight(std::max(0, windowHeight - (_wide ? 160 : 56)));
    _footer->setVisible(_wide);
    _narrowTitle->setVisible(!_wide);
}

void Management::refresh() {
    const TrackerDataPtr& device = _data.selectedTracker;
    const QList<SidebarTab> shown =
        device ? visibleTabs(device->source, device->emnifyInfo.has_value()) : QList<SidebarTab>{SidebarTab::status};
    for (auto& [tab, button] : _tabs) {
        button->setVisible(shown.contains(tab));
        // Labels are set again on every refresh so they follow the language. The button paints
        // text() itself.
        button->setText(tabLabel(tab));
        button->setAccessibleName(tabLabel(tab));
    }
    _back->setAccessibleName(AppLocalizations::current().backButton());
    _circleBack->setAccessibleName(AppLocalizations::current().backButton());
    _title->setText(device ? device->imei : QString());
    _narrowTitle->showDevice(_data);
    _wideTitle->showDevice(_data);
    // Visibilities have changed, so the layout is applied again with them.
    applyLayout();
}

}  // namespace morvel
