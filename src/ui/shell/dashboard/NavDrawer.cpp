/*
 * Builds the dashboard's side menu and its IMEI dialog. The menu is a full-window overlay: a
 * dimmed barrier, with a 320-wide column at the left whose scrolling panel holds six self-painted
 * entries. Entry clicks call NavDrawer's coroutines. The add and delete entries present an
 * ImeiDialog whose confirm starts carryOutDialog, which checks the IMEI, asks Data to add or
 * remove the device, shows the result and closes the dialog and then the menu. The rescan keeps
 * DeviceList::isScanning set while the COM ports and (online) the account are read again. Logout
 * stops the poll, clears the devices and resets the navigator to the login page.
 */
#include "NavDrawer.h"

#include "BuildSettings.h"
#include "DashboardRules.h"
#include "state/Data.h"
#include "DevicePoll.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "shell/ShellRoutes.h"
#include "kit/AppTheme.h"
#include "kit/Dialogs.h"
#include "kit/InputFields.h"
#include "kit/Navigator.h"
#include "kit/Pictures.h"
#include "kit/Screen.h"
#include "kit/Seams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace morvel {

using namespace std::chrono_literals;

namespace {

// Code points in the icon font that each DrawerEntry draws in its 32-wide icon box; each entry
// gets one at construction.
constexpr char16_t kAddGlyph = 0xe145;
constexpr char16_t kBinGlyph = 0xe872;
constexpr char16_t kRefreshGlyph = 0xe5d5;
constexpr char16_t kGearGlyph = 0xe8b8;
constexpr char16_t kBackGlyph = 0xe5c4;
constexpr char16_t kExitGlyph = 0xe879;

// Fill of both dialog buttons; the same colour darkened by 150 is their focus border.
constexpr QRgb kDialogBlue = 0xFF4DAEDC;
// The dialog's picture column at its left.
constexpr int kDialogPictureWidth = 120;

// Token value that marks an offline session; isOffline, waitScanning and scanMyDevices's scan
// compare the token to it exactly.
const QString kOffline = QStringLiteral("OFFLINE");

// One entry of the menu: an icon and a label in white of size 20.
class DrawerEntry : public QPushButton {
public:
    // The fixed height of 52 gives the panel a known minimum height for resizeEvent's scroll-bar
    // test, and StrongFocus lets open() focus an entry and Tab move between entries.
    DrawerEntry(const QString& name, char16_t glyph, QWidget* parent) : QPushButton(parent), glyph(glyph) {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setFixedHeight(52);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The button's own text is never set because paintEvent draws the label itself, so the text is
    // kept here and also becomes the accessible name.
    void setLabel(const QString& text) {
        label = text;
        setAccessibleName(text);
        update();
    }
    const QString& labelText() const { return label; }

protected:
    // The highlight is white at alpha 30 when hovered or focused and 60 while pressed. The icon is
    // centred in a box from x 16 to 48, and the label starts at x 64 with an 8-pixel right margin.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus() || isDown()) p.fillRect(rect(), QColor(255, 255, 255, isDown() ? 60 : 30));
        p.setPen(Qt::white);
        p.setFont(AppTheme::face(FontFace::icons, 24));
        const QRect iconBox(16, 0, 32, height());
        p.drawText(iconBox, Qt::AlignCenter, QString(QChar(glyph)));
        p.setFont(AppTheme::face(FontFace::regular, 20));
        p.drawText(rect().adjusted(64, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    }

private:
    char16_t glyph;
    QString label;
};

// The style sheet's %1, %2 and %3 take, in order, the fill, the darker focus border and the family
// of the font set just above, so the sheet keeps the theme's face.
QPushButton* dialogButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::face(FontFace::regular, 16));
    button->setFixedHeight(40);
    button->setMinimumWidth(90);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                       "7px; padding: 0 16px; font-family: \"%3\"; font-weight: 400; font-size: 16px; }"
                       " QPushButton:focus { border: 2px solid %2; }")
            .arg(QColor(kDialogBlue).name(), QColor(kDialogBlue).darker(150).name(), button->font().family()));
    return button;
}

void showResult(QWidget* anchor, const dashboard::ResultToast& toast) {
    showToast(anchor, toast.text, toast.type, toast.duration);
}

}  // namespace

// ---- the IMEI dialog -------------------------------------------------------------------------

ImeiDialog::ImeiDialog(const QString& title, const QString& confirmLabel, std::function<void(ImeiDialog&)> confirm,
                       std::function<void(ImeiDialog&)> cancel, QWidget* parent)
    : QWidget(parent) {
    // Keeps the corners outside the rounded card that paintEvent clips to see-through.
    setObjectName(QStringLiteral("imeiDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    // The left margin reserves the column that paintEvent fills with the picture, so the title,
    // field and buttons start to its right.
    row->setContentsMargins(kDialogPictureWidth, 0, 0, 0);
    auto* side = new QVBoxLayout;
    side->setContentsMargins(20, 20, 20, 20);
    side->setSpacing(8);
    row->addLayout(side);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("imeiDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(AppTheme::face(FontFace::medium, 16));
    side->addWidget(heading);
    auto* caption = new QLabel(AppLocalizations::current().imeiLabel(), this);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(AppTheme::face(FontFace::regular, 14));
    side->addWidget(caption);

    TextInputSettings::Options options;
    // Only digits, at most 15 of them, may be entered, matching carryOutDialog's 15-digit check.
    // Pressing Enter runs the same confirm as the button.
    options.allowedPattern = QStringLiteral("\\d");
    options.maxLength = 15;
    options.autofocus = true;
    options.width = 190;
    options.height = 40;
    options.showCounter = false;
    options.onFieldSubmitted = [this, confirm](const QString&) { confirm(*this); };
    imei = new TextInputSettings(options, this);
    imei->setObjectName(QStringLiteral("imeiField"));
    imei->lineEdit()->setAccessibleName(AppLocalizations::current().imeiLabel());
    side->addWidget(imei);
    side->addStretch(1);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = dialogButton(QStringLiteral("imeiCancel"), this);
    cancelButton->setText(AppLocalizations::current().cancelButton());
    auto* confirmButton = dialogButton(QStringLiteral("imeiConfirm"), this);
    confirmButton->setText(confirmLabel);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(confirmButton);
    side->addLayout(buttons);
    // Both callbacks get the dialog itself, so the caller can read or clear the field and close
    // this very card.
    connect(cancelButton, &QPushButton::clicked, this, [this, cancel] { cancel(*this); });
    connect(confirmButton, &QPushButton::clicked, this, [this, confirm] { confirm(*this); });
}

QString ImeiDialog::text() const { return imei->text(); }

void ImeiDialog::clear() { imei->lineEdit()->clear(); }

QSize ImeiDialog::sizeHint() const { return {440, 220}; }

// Clipping to the 24-radius rounded rect rounds the surface fill and the picture alike.
void ImeiDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 24, 24);
    p.setClipPath(card);
    p.fillRect(rect(), AppTheme::current().scheme.surface);
    pictures::paint(p, QStringLiteral("assets/images/bastion.png"), QRectF(0, 0, kDialogPictureWidth, height()));
}

namespace {

// Carries out the add/delete dialog: checks the IMEI, asks the state, shows the result and
// closes the dialog and the menu. Everything it needs is held by value in its own frame: the
// dialog that started it goes away while it runs.
QCoro::Task<> carryOutDialog(QPointer<NavDrawer> self, QPointer<Screen> owner, Data* state, NavDrawer::Mode mode,
                             std::shared_ptr<bool> running, QPointer<ImeiDialog> card) {
    const AppLocalizations& t = AppLocalizations::current();
    // The dialog may already be gone when the coroutine starts, so nothing is done then.
    if (!card) co_return;
    const QString imei = card->text();
    // The length check comes before the running flag: 14 digits always show the error and return
    // without marking a request as running.
    if (imei.size() != 15) {
        co_await AppDialogs::error(card, t.imeiMustBe15Digits(), t.errorTitle());
        co_return;
    }
    // The flag is shared by every confirm of one dialog, so a second click or Enter while a
    // request is awaited is ignored.
    if (*running) co_return;
    *running = true;
    // One snapshot taken before any await; both branches search it.
    const QList<TrackerDataPtr> devices = state->getFilteredTrackers(QString());
    dashboard::ResultToast toast;
    bool failed = false;
    try {
        if (mode == NavDrawer::Mode::add) {
            for (const TrackerDataPtr& device : devices) {
                // Only an entry that is a server entry blocks the add; a COM entry with the same
                // IMEI does not. The flag is reset so the dialog can be used again.
                if (device && device->imei == imei && device->isServer()) {
                    showToast(card, t.deviceAlreadyAdded(), ToastType::error, 1s);
                    *running = false;
                    co_return;
                }
            }
            // The wait overlay covers the card only while the add is awaited, and is released
            // before the toast is chosen.
            OverlayGuard overlay(card, t.pleaseWait());
            const QString result = co_await state->addDeviceFromSideBar(imei);
            overlay.release();
            toast = dashboard::addResultToast(result);
        } else {
            // The delete takes the first entry with that IMEI, server or COM.
            const QString wanted = imei.trimmed();
            TrackerDataPtr target;
            for (const TrackerDataPtr& device : devices) {
                if (device && device->imei == wanted) {
                    target = device;
                    break;
                }
            }
            QString result;
            // With no match, or when the removal throws (logged here), result stays cleared and
            // deleteResultToast chooses the toast from that. A failed removal therefore never
            // reaches the outer catch.
            if (target) {
                OverlayGuard overlay(card, t.pleaseWait());
                try {
                    result = co_await state->removeDevice(target);
                } catch (...) {
                    log(QStringLiteral("[removeDevice] error: ") + exceptionText(std::current_exception()));
                    result.clear();
                }
            }
            toast = dashboard::deleteResultToast(result);
        }
    } catch (...) {
        const QString label =
            mode == NavDrawer::Mode::add ? QStringLiteral("addDevice") : QStringLiteral("removeDevice");
        log(QLatin1Char('[') + label + QStringLiteral("] ERROR: ") + exceptionText(std::current_exception()));
        failed = true;
    }
    *running = false;
    if (failed) {
        if (card) co_await AppDialogs::error(card, t.errorTryAgain(), t.errorTitle());
        co_return;
    }
    // The toast falls back to the owning screen when the card has gone meanwhile.
    QWidget* anchor = card ? static_cast<QWidget*>(card.data()) : static_cast<QWidget*>(owner.data());
    if (anchor) showResult(anchor, toast);
    // One step back closes the dialog, a second one the menu.
    if (card) AppDialogs::closeTop(card, std::nullopt);
    if (self) self->close();
}

}  // namespace

// ---- the menu --------------------------------------------------------------------------------

namespace {

// The menu's column: the primary colour with the picture, 320 by 341, at its top left, then the
// entries. It scrolls as one, picture included.
class DrawerPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The picture is fitted to the 341-pixel height and anchored top-left. The constructor's top
    // margin keeps the entries below it.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::current().scheme.primary);
        pictures::paint(p, QStringLiteral("assets/images/side_panel.png"),
                        QRectF(0, 0, NavDrawer::kWidth, NavDrawer::kPictureHeight), PictureFit::fitHeight,
                        Qt::AlignTop | Qt::AlignLeft);
    }
};

}  // namespace

// The panel is made without a parent; setWidget puts it inside the scroll area. The entries have
// no labels until retext runs at the end.
NavDrawer::NavDrawer(Data& data, Screen* screen, QWidget* parent) : QWidget(parent), data(data), screen(screen) {
    setObjectName(QStringLiteral("navDrawer"));
    scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("navDrawerScroll"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    scroller->setAutoFillBackground(false);
    panel = new DrawerPanel;
    panel->setObjectName(QStringLiteral("navDrawerPanel"));
    auto* column = new QVBoxLayout(panel);
    // A top margin of 341 + 8 = 349 starts the first entry below the picture.
    column->setContentsMargins(0, kPictureHeight + 8, 0, 16);
    column->setSpacing(0);
    addEntry = new DrawerEntry(QStringLiteral("drawerAddDevice"), kAddGlyph, panel);
    deleteEntry = new DrawerEntry(QStringLiteral("drawerDeleteDevice"), kBinGlyph, panel);
    scanEntry = new DrawerEntry(QStringLiteral("drawerScan"), kRefreshGlyph, panel);
    webEntry = new DrawerEntry(QStringLiteral("drawerWebPanel"), kGearGlyph, panel);
    backEntry = new DrawerEntry(QStringLiteral("drawerBack"), kBackGlyph, panel);
    logoutEntry = new DrawerEntry(QStringLiteral("drawerLogout"), kExitGlyph, panel);
    // The stretch puts logout at the bottom when there is room.
    for (QPushButton* entry : {addEntry, deleteEntry, scanEntry, webEntry, backEntry}) column->addWidget(entry);
    column->addStretch(1);
    column->addWidget(logoutEntry);
    scroller->setWidget(panel);

    // The entry's current label becomes the dialog's title.
    connect(addEntry, &QPushButton::clicked, this,
            [this] { addDevice(static_cast<DrawerEntry*>(addEntry)->labelText(), Mode::add); });
    connect(deleteEntry, &QPushButton::clicked, this,
            [this] { addDevice(static_cast<DrawerEntry*>(deleteEntry)->labelText(), Mode::remove); });
    connect(scanEntry, &QPushButton::clicked, this, [this] { scanMyDevices(); });
    connect(webEntry, &QPushButton::clicked, this, [this] { openWebPanel(); });
    connect(backEntry, &QPushButton::clicked, this, [this] { back(); });
    connect(logoutEntry, &QPushButton::clicked, this, [this] { logout(); });
    retext();
}

// The casts hold because the constructor makes each of these fields a DrawerEntry.
void NavDrawer::retext() {
    const AppLocalizations& t = AppLocalizations::current();
    static_cast<DrawerEntry*>(addEntry)->setLabel(t.addDeviceLabel());
    static_cast<DrawerEntry*>(deleteEntry)->setLabel(t.deleteDevice());
    static_cast<DrawerEntry*>(scanEntry)->setLabel(t.scanMyDevices());
    static_cast<DrawerEntry*>(webEntry)->setLabel(t.webPanel());
    static_cast<DrawerEntry*>(backEntry)->setLabel(t.backButton());
    static_cast<DrawerEntry*>(logoutEntry)->setLabel(t.logoutLabel());
}

// Covering the parent's whole rect lets the barrier span the screen, and raise puts it above the
// parent's other children.
void NavDrawer::open() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    addEntry->setFocus(Qt::PopupFocusReason);
}

// Only hides, so the same widget is reused on the next open.
void NavDrawer::close() { hide(); }

// With six 52-high entries and margins of 349 and 16, the column needs 677. A 600-high window
// therefore gets a scroll bar. The scroller is in no layout, so its geometry is set here on every
// resize.
void NavDrawer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scroll bar shows only in a window lower than the column's entries.
    const bool fits = height() >= panel->minimumSizeHint().height();
    scroller->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroller->setGeometry(0, 0, kWidth, height());
}

// Dims the whole screen with black at alpha 138, then paints the column strip in the primary
// colour behind the scroller.
void NavDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
    p.fillRect(QRect(0, 0, kWidth, height()), AppTheme::current().scheme.primary);
}

// A press right of the column closes the menu; presses inside go on to the base class.
void NavDrawer::mousePressEvent(QMouseEvent* event) {
    if (event->position().x() >= kWidth) {
        close();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Only the exact offline value counts; any other token is treated as online here.
bool NavDrawer::isOffline() const { return data.userInfo.token == kOffline; }

// The title is taken by value because the coroutine outlives the caller's string. A fresh running
// flag is made per dialog.
QCoro::Task<> NavDrawer::addDevice(QString title, Mode mode) {
    const AppLocalizations& t = AppLocalizations::current();
    if (isOffline()) {
        showToast(this, t.youAreOffline(), ToastType::error, 1s);
        co_return;
    }
    QPointer<NavDrawer> self(this);
    QPointer<Screen> owner = screen;
    Data* state = &data;
    auto running = std::make_shared<bool>(false);
    auto deviceManager = [self, owner, state, mode, running](ImeiDialog& dialog) {
        // Started and not awaited, so the confirm returns at once. The coroutine keeps its own
        // copies of everything it needs.
        carryOutDialog(self, owner, state, mode, running, &dialog);
    };

    auto builder = [title, mode, deviceManager, &t]() -> QWidget* {
        // The cancel callback empties the field before closing the card.
        return new ImeiDialog(title, mode == Mode::add ? t.add() : t.deleteButton(), deviceManager, [](ImeiDialog& d) {
            d.clear();
            AppDialogs::closeTop(&d, std::nullopt);
        });
    };
    QCoro::Task<DialogResult> dialog = AppDialogs::present(this, builder, std::nullopt, false);
    (void)co_await std::move(dialog);
}

// ScanningFlag clears isScanning on every exit, including when initPort or checkMyDevices throws,
// so poll cycles are skipped only for the scan's duration.
QCoro::Task<> NavDrawer::waitScanning() {
    Data* state = &data;
    struct ScanningFlag {
        Data* state;
        explicit ScanningFlag(Data* s) : state(s) { state->devices().isScanning = true; }
        ~ScanningFlag() { state->devices().isScanning = false; }
    } scanning(state);
    state->devices().folders.clear();
    (void)co_await initPort(*state);
    if (state->userInfo.token != kOffline) (void)co_await state->checkMyDevices(state->userInfo.token);
}

// The overlay lives in its own block, so it is gone before any toast.
QCoro::Task<> NavDrawer::scanMyDevices() {
    const AppLocalizations& t = AppLocalizations::current();
    QPointer<NavDrawer> self(this);
    bool succeeded = false;
    {
        OverlayGuard overlay(this, t.pleaseWait());
        try {
            // Called before the scan begins.
            data.getRestricredPorts();
            co_await waitScanning();
            succeeded = true;
        } catch (...) {
            log(QStringLiteral("[side_menu] scan_device error: ") + exceptionText(std::current_exception()));
        }
    }
    // No toast after a failure (already logged), when the menu was destroyed, or when it was
    // hidden meanwhile.
    if (!succeeded || !self || !self->isVisible()) co_return;
    // A port the scan could not open is told rather than a list "updated" without it.
    if (const auto toast = dashboard::portNoticeToast(self->data, true))
        showToast(self, toast->text, toast->type, toast->duration);
    else
        showToast(self, t.deviceListUpdated(), ToastType::success);
}

// The URL comes from the build settings, and the opener's result is ignored.
void NavDrawer::openWebPanel() { (void)Seams::urlOpener().open(QUrl(QString::fromLatin1(build::kWebPanelUrl))); }

void NavDrawer::back() {
    try {
        // Closes only when the menu is visible; an exception is logged, not passed on.
        if (isOpen()) close();
    } catch (...) {
        log(QStringLiteral("[ERROR] SIDE BAR BUTTON BACK: ") + exceptionText(std::current_exception()));
    }
}

// The screen and state are copied before the first await.
QCoro::Task<> NavDrawer::logout() {
    QPointer<Screen> owner = screen;
    Data* state = &data;
    try {
        (void)co_await state->disableAutoLogin();
    } catch (...) {
        log(QStringLiteral("[logout] ERROR: ") + exceptionText(std::current_exception()));
    }
    // The poll is stopped before the devices are cleared.
    devicepoll::stop(*state);
    state->clearDevices();
    // The login page alone: every screen over the dashboard goes with it, and so does its poll.
    Navigator* nav = owner ? owner->navigator() : nullptr;
    if (nav) nav->reset(makeLoginPage(*state));
}

}  // namespace morvel
