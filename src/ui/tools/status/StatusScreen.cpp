/*
 * Builds the tracker status screen: a header with a title, an online badge and a refresh button,
 * and four cards of rows whose texts, badges and button visibility come from the status rules
 * applied to the tracker selected in Data. refresh rewrites every label and value from Data and
 * the current catalogue, then calls placeCards. placeCards measures the cards and moves them
 * between two column layouts, but only when the masonry placement or the column count has changed;
 * resizes re-place them too. The copy and map actions run directly. Refresh, reboot and firmware
 * update run as screen flows: each reads the selected tracker when it starts, asks through a
 * dialog that opens on Cancel before a step that cannot be undone, and reports through toasts and
 * the log.
 */
#include "StatusScreen.h"

#include "BuildSettings.h"
#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "kit/DeviceWrites.h"
#include "kit/Dialogs.h"
#include "kit/GlyphButton.h"
#include "kit/Seams.h"
#include "tools/status/StatusWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace morvel {

using namespace status;

namespace {

// Glyphs of the icon font on this screen.
constexpr char32_t kBoardIcon = 0xe322, kSignalIcon = 0xe202, kGpsIcon = 0xe1b3, kCloudIcon = 0xe2bd,
                   kRefreshIcon = 0xe5d5, kCopyIcon = 0xe14d, kMapIcon = 0xe55b, kUpdateIcon = 0xe8d7,
                   kRestartIcon = 0xf053;

// Used for the gap between cards in a column, the gap between columns, the column width and the
// masonry ends, so that the measured layout and the real layout agree.
constexpr int kCardSpacing = 16;
constexpr int kRestartDialogWidth = 440;
constexpr int kUpdateDialogWidth = 380;
// How long the firmware update's result toast stays up.
constexpr std::chrono::milliseconds kResultToast{2000};

// Draws one icon-font glyph, centred in the given colour, on a transparent square pixmap of the
// given size, and wraps it as an icon.
QIcon glyphIcon(char32_t code, int size, const QColor& colour) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(colour);
    p.setFont(AppTheme::face(FontFace::icons, size));
    p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUcs4(&code, 1));
    return QIcon(pm);
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// A confirmation card over the screen's window: Cancel (outlined) gives false, the filled button
// true; a click beside the card gives none. What it confirms (a restart, a firmware update) cannot
// be called back once started: the dialog opens on Cancel, so that an Enter pressed by habit
// starts nothing.
QCoro::Task<std::optional<bool>> confirm(QWidget* screen, QString title, QString message, char32_t icon,
                                         QString cancelLabel, QString confirmLabel, int maxWidth) {
    // A QPointer becomes null if the screen is destroyed, so a builder that runs later does not
    // hold a dangling screen.
    QPointer<QWidget> s = screen;
    AppDialogs::Builder builder = [=]() -> QWidget* {
        QWidget* row =
            AppDialogs::actionRow(cancelLabel, confirmLabel, AppDialogs::cancelDialog(s), AppDialogs::confirmDialog(s));
        // Gives the first button of the row, Cancel, the initial focus, which makes Enter cancel.
        if (auto* cancel = row->findChild<QPushButton*>(QStringLiteral("appDialogFirstButton")))
            cancel->setProperty(kFirstFocus, true);
        const QList<QWidget*> actions{row};
        return new AppDialog(title, message, icon, std::nullopt, nullptr, actions, maxWidth);
    };
    QCoro::Task<DialogResult> shown = AppDialogs::present(screen, std::move(builder));
    const DialogResult r = co_await std::move(shown);
    // A missing result or one that is not a bool, such as a click beside the card, becomes none;
    // the callers treat none like Cancel.
    if (!r || r->typeId() != QMetaType::Bool) co_return std::nullopt;
    co_return r->toBool();
}

}  // namespace

// Builds the widget tree once. Texts are filled in by refresh, so here only object names, fonts,
// colours, icons and connections are set. _onUpdated is called after a firmware update, and only
// if the screen is still shown.
StatusScreen::StatusScreen(Data& data, std::function<void()> onUpdated, QWidget* parent)
    : Screen(parent), _data(data), _onUpdated(std::move(onUpdated)) {
    setObjectName(QStringLiteral("statusScreen"));
    const ColorScheme& s = theme().scheme;
    const QColor primary = s.primary;
    const QColor error = toneColour(Tone::error);

    // ---- header ----
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("statusTitle"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = AppTheme::face(FontFace::medium, 16);
    _title->setFont(titleFont);
    _onlineBadge = new StatusBadge(this);
    _onlineBadge->setObjectName(QStringLiteral("statusOnlineBadge"));
    _refreshButton = new QPushButton(this);
    _refreshButton->setObjectName(QStringLiteral("statusRefreshButton"));
    _refreshButton->setMinimumHeight(40);
    _refreshButton->setIcon(glyphIcon(kRefreshIcon, 20, s.onPrimary));
    _refreshButton->setIconSize(QSize(20, 20));
    _refreshButton->setCursor(Qt::PointingHandCursor);
    _refreshButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px;"
                       " padding: 0 18px; font-size: 14px; }"
                       "QPushButton:focus { border: 2px solid %3; }")
            .arg(primary.name(), s.onPrimary.name(), theme().focusRing.name()));
    // The task is dropped; its errors go through the flow frame set up in refreshStatuses.
    connect(_refreshButton, &QPushButton::clicked, this, [this] { (void)refreshStatuses(); });
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(_title);
    header->addWidget(_onlineBadge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(_refreshButton);

    // ---- cards ----
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("statusScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _grid = new QWidget;
    _grid->setObjectName(QStringLiteral("statusGrid"));
    scroll->setWidget(_grid);
    _gridRow = new QHBoxLayout(_grid);
    _gridRow->setContentsMargins(0, 0, 0, 0);
    _gridRow->setSpacing(kCardSpacing);
    // Two column layouts always exist, and each ends in a stretch that keeps the cards at the top.
    // With one column, the second layout stays empty and placeCards takes away its stretch factor.
    for (int i = 0; i < 2; ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(kCardSpacing);
        column->addStretch(1);
        _gridRow->addLayout(column, 1);
        _gridColumns << column;
    }

    auto* details = new StatusCard(QStringLiteral("statusDeviceCard"), kBoardIcon, _grid);
    _model = details->addRow(QStringLiteral("model"));
    _description = details->addRow(QStringLiteral("description"));
    _imei = details->addRow(QStringLiteral("imei"));
    _imeiCopy = _imei->addAction(QStringLiteral("imeiCopyButton"), kCopyIcon, primary);
    connect(_imeiCopy, &QAbstractButton::clicked, this, [this] {
        // Reads the selected tracker at click time, so the copy follows the current selection;
        // with no tracker nothing is copied.
        if (_data.selectedTracker) copy(_data.selectedTracker->statuses.imei);
    });
    _iccid = details->addRow(QStringLiteral("iccid"));
    _iccidCopy = _iccid->addAction(QStringLiteral("iccidCopyButton"), kCopyIcon, primary);
    connect(_iccidCopy, &QAbstractButton::clicked, this, [this] {
        // Copies the same text the ICCID row shows.
        if (_data.selectedTracker) copy(iccidText(_data.selectedTracker->statuses.imsi, l10n()));
    });
    _firmware = details->addRow(QStringLiteral("firmware"));
    _updateButton = _firmware->addAction(QStringLiteral("firmwareUpdateButton"), kUpdateIcon, primary);
    connect(_updateButton, &QAbstractButton::clicked, this, [this] { (void)updateFirmware(); });
    _uptime = details->addRow(QStringLiteral("uptime"));
    _rebootButton = _uptime->addAction(QStringLiteral("rebootButton"), kRestartIcon, error);
    connect(_rebootButton, &QAbstractButton::clicked, this, [this] { (void)reboot(); });

    auto* network = new StatusCard(QStringLiteral("statusNetworkCard"), kSignalIcon, _grid);
    // Adds a row whose trailing widget is a new, visible badge, and passes the badge back through
    // the reference parameter.
    const auto badgeRow = [](StatusCard* card, const QString& name, StatusBadge*& badge) {
        InfoRow* row = card->addRow(name);
        badge = new StatusBadge;
        badge->setObjectName(name + QStringLiteral("Badge"));
        row->setTrailing(badge);
        row->showTrailing(true);
        return row;
    };
    _sim = badgeRow(network, QStringLiteral("sim"), _simBadge);
    _gsm = badgeRow(network, QStringLiteral("gsm"), _gsmBadge);
    _gprs = badgeRow(network, QStringLiteral("gprs"), _gprsBadge);
    _operator = network->addRow(QStringLiteral("operator"));
    auto* operatorBox = new QWidget;
    operatorBox->setObjectName(QStringLiteral("operatorBox"));
    auto* operatorLine = new QHBoxLayout(operatorBox);
    operatorLine->setContentsMargins(0, 0, 0, 0);
    operatorLine->setSpacing(8);
    _operatorName = new QLabel(operatorBox);
    _operatorName->setObjectName(QStringLiteral("operatorName"));
    _operatorName->setTextFormat(Qt::PlainText);
    _operatorName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _operatorName->setFont(AppTheme::face(FontFace::medium, 14));
    QPalette operatorColours = _operatorName->palette();
    operatorColours.setColor(QPalette::WindowText, s.onSurface);
    operatorColours.setColor(QPalette::Text, s.onSurface);
    _operatorName->setPalette(operatorColours);
    _signalBadge = new StatusBadge(operatorBox);
    _signalBadge->setObjectName(QStringLiteral("signalBadge"));
    operatorLine->addWidget(_operatorName);
    operatorLine->addWidget(_signalBadge, 0, Qt::AlignVCenter);
    _operator->setTrailing(operatorBox);
    _operator->showTrailing(true);

    auto* navigation = new StatusCard(QStringLiteral("statusNavigationCard"), kGpsIcon, _grid);
    _gps = navigation->addRow(QStringLiteral("gps"));
    _mapButton = _gps->addAction(QStringLiteral("gpsMapButton"), kMapIcon, primary);
    connect(_mapButton, &QAbstractButton::clicked, this, [this] { showOnMap(); });
    _satellites = navigation->addRow(QStringLiteral("satellites"));
    _hdop = navigation->addRow(QStringLiteral("hdop"));
    _sync = badgeRow(navigation, QStringLiteral("sync"), _syncBadge);

    auto* server = new StatusCard(QStringLiteral("statusServerCard"), kCloudIcon, _grid);
    _server = server->addRow(QStringLiteral("server"));
    _connection = badgeRow(server, QStringLiteral("connection"), _connectionBadge);
    _uploaded = server->addRow(QStringLiteral("uploaded"));
    _downloaded = server->addRow(QStringLiteral("downloaded"));
    _date = server->addRow(QStringLiteral("date"));
    // This order sets the order of heights passed to masonryColumns and the indices refresh uses
    // for the card titles.
    _cards = {details, network, navigation, server};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 16);
    column->setSpacing(16);
    column->addLayout(header);
    column->addWidget(scroll, 1);

    watch(&data, &Data::changed);
}

void StatusScreen::refresh() {
    const auto& t = l10n();
    _title->setText(t.statusDiagnosticsTitle());
    _refreshButton->setText(t.refreshStatuses());
    _refreshButton->setAccessibleName(t.refreshStatuses());
    _cards[0]->setTitle(t.deviceDetailsTitle());
    _cards[1]->setTitle(t.networkAndSimCardTitle());
    _cards[2]->setTitle(t.navigationGnssTitle());
    _cards[3]->setTitle(t.serverConnectionTitle());
    _model->setLabel(t.deviceModelLabel());
    _description->setLabel(t.descriptionLabel());
    _imei->setLabel(t.imeiLabel());
    _iccid->setLabel(t.iccidSimLabel());
    _firmware->setLabel(t.firmwareMcuLabel());
    _uptime->setLabel(t.uptimeLabel());
    _sim->setLabel(t.simStateLabel());
    _gsm->setLabel(t.gsmStateLabel());
    _gprs->setLabel(t.gprsStateLabel());
    _operator->setLabel(t.operatorLabel());
    _gps->setLabel(t.gpsLabel());
    _satellites->setLabel(t.activeSatellitesLabel());
    _hdop->setLabel(t.accuracyHdopLabel());
    _sync->setLabel(t.synchronizationStatusLabel());
    _server->setLabel(t.serverAddressLabel());
    _connection->setLabel(t.connectionStatusLabel());
    _uploaded->setLabel(t.uploadedLabel());
    _downloaded->setLabel(t.downloadedLabel());
    _date->setLabel(t.dateTimeUtcLabel());
    // The tooltip stands beside its value; a reader hears the button alone and is told what it copies.
    _imeiCopy->setToolTipText(t.copyTooltip());
    _imeiCopy->setAccessibleName(t.copyNamed(t.imeiLabel()));
    _iccidCopy->setToolTipText(t.copyTooltip());
    _iccidCopy->setAccessibleName(t.copyNamed(t.iccidSimLabel()));
    // The tooltip asks the update dialog's question; screen readers name the button by what it does.
    _updateButton->setToolTipText(t.confirmUpdateDevice());
    _updateButton->setAccessibleName(t.updateFirmwareButton());
    _rebootButton->setToolTipText(t.rebootDeviceButton());
    _mapButton->setToolTipText(t.showOnMap());

    // With no tracker selected, a static empty record fills the rows with their empty-field texts.
    // The update and reboot buttons also test device, so they stay hidden.
    const TrackerDataPtr device = _data.selectedTracker;
    static const TrackerData blank(TrackerData::Fields{});
    const TrackerData& d = device ? *device : blank;
    const TrackerStatuses& s = d.statuses;

    _onlineBadge->setBadge(onlineBadge(d.status, t));

    _model->setValue(d.displayModelName());
    // An empty description hides its row rather than showing a blank.
    _description->setVisible(!d.description.isEmpty());
    _description->setValue(d.description);
    _imei->setValue(s.imei);
    _iccid->setValue(iccidText(s.imsi, t));
    _iccidCopy->setVisible(iccidCopyable(s.imsi));
    _firmware->setValue(firmwareText(s, t));
    // Offered only with a tracker, and only when the version table's target for its hardware
    // differs from what the tracker reports.
    _updateButton->setVisible(device && updateAvailable(s, updateTarget(_data.versions, d.version)));
    _uptime->setValue(uptimeText(s.worktime, t));
    // Restarting is offered only to a tracker whose status reads online.
    _rebootButton->setVisible(device && isOnline(d.status));

    _simBadge->setBadge(simBadge(s.sim, t));
    _gsmBadge->setBadge(gsmBadge(s.gsm, t));
    _gprsBadge->setBadge(gprsBadge(s.gprs, t));
    _operatorName->setText(operatorName(s.opName, _data.operators, t));
    _signalBadge->setBadge(signalBadge(s.rssi, t));
    // The signal badge is hidden when the operator name reads offline.
    _signalBadge->setVisible(operatorShowsSignal(s.opName, _data.operators, t));

    _gps->setValue(bySentinel(s.gpsPos, t));
    _mapButton->setVisible(mapOffered(s.gpsPos));
    _satellites->setValue(satellitesText(s.satt, t));
    _hdop->setValue(bySentinel(s.hdop, t));
    // With no badge, the row takes the offline text as its value.
    if (const std::optional<Badge> sync = syncBadge(s.gpsSync, t)) {
        _syncBadge->setBadge(*sync);
        _sync->showTrailing(true);
    } else {
        _sync->setValue(t.deviceOffline());
    }

    _server->setValue(bySentinel(s.server, t));
    _connectionBadge->setBadge(connectionBadge(s.connect, t));
    _uploaded->setValue(megabytesText(s.upload, t));
    _downloaded->setValue(megabytesText(s.download, t));
    _date->setValue(bySentinel(s.date, t));

    // New texts can change card heights, so the cards are placed again after every refresh.
    placeCards();
}

void StatusScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // The width has changed, which can change the column count and the card heights.
    placeCards();
}

void StatusScreen::placeCards() {
    // The width that counts is the window's, not the tab's.
    const QWidget* w = window();
    // If the screen is its own window, or has none, its own width is used.
    const int windowWidth = w && w != this ? w->width() : width();
    const int columns = columnCount(windowWidth);
    const int gridWidth = std::max(1, _grid->width());
    // For example, a grid 1000 wide in two columns gives (1000 - 16) / 2 = 492. Both the grid
    // width and the result are kept at 1 or more.
    const int columnWidth = std::max(1, (gridWidth - (columns - 1) * kCardSpacing) / columns);
    QList<int> heights;
    // Each card is measured at the width it will get, so the placement reflects the wrapped text.
    for (StatusCard* card : _cards) heights << card->heightAt(columnWidth);
    const QList<int> placed = masonryColumns(heights, columns, kCardSpacing);
    // Nothing changed, so the layouts are left alone and repeated resizes cause no relayout.
    if (placed == _placed && columns == _columns) return;
    _columns = columns;
    _placed = placed;
    // Each card is removed from both columns, since it may sit in either.
    for (StatusCard* card : _cards)
        for (QVBoxLayout* column : _gridColumns) column->removeWidget(card);
    // filled counts the cards already in each column, so each card goes in before that column's
    // stretch, in list order.
    QList<int> filled(_gridColumns.size(), 0);
    for (int i = 0; i < _cards.size(); ++i) {
        const int c = placed[i];
        // Each column ends in its stretch; cards go before it, in order.
        _gridColumns[c]->insertWidget(filled[c]++, _cards[i]);
    }
    // With one column, the second column gets no stretch and the row spacing is dropped, so column
    // 0 takes the full width.
    _gridRow->setStretch(1, columns > 1 ? 1 : 0);
    _gridRow->setSpacing(columns > 1 ? kCardSpacing : 0);
}

// ---- actions ----

void StatusScreen::copy(const QString& text) {
    // Goes through the Seams clipboard, then confirms with an info toast.
    Seams::clipboard().setText(text);
    showToast(this, l10n().copiedSuccessfully(), ToastType::info);
}

void StatusScreen::showOnMap() {
    // The position is read at click time. An invalid address, a refused open or an exception is
    // only logged, and the user sees nothing.
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) return;
    try {
        const QUrl url = mapSearchUrl(QString::fromUtf8(build::kMapSearchHost), device->statuses.gpsPos);
        if (!url.isValid() || !Seams::urlOpener().open(url))
            log(QStringLiteral("[GO_TO_MAPS] ERROR: the map address cannot be opened"));
    } catch (const std::exception& e) {
        log(QStringLiteral("[GO_TO_MAPS] ERROR: ") + errorText(e));
    }
}

// The status screen's flows exclude none of one another; an error that they do not answer is
// logged under the flow's name and said in the error dialog.
QCoro::Task<> StatusScreen::refreshStatuses() {
    // Runs the steps inside a flow whose errors are logged under REFRESH_STATUSES.
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("REFRESH_STATUSES"))},
                         [this](ScreenFlow& flow) { return refreshStatusesSteps(flow); });
}

QCoro::Task<> StatusScreen::refreshStatusesSteps(ScreenFlow& flow) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) co_return;
    // Taken as a local before the first suspension, and later steps use it rather than the member.
    Data& data = _data;
    flow.showOverlay(l10n().pleaseWait());
    bool failed = false;
    // The session's exception is caught here, so the overlay steps and refreshNow still run and
    // the screen shows whatever Data now holds before the error toast.
    try {
        co_await data.session().refreshStatuses(device);
    } catch (const std::exception& e) {
        failed = true;
        log(QStringLiteral("[REFRESH_STATUSES] ERROR: ") + errorText(e));
    }
    flow.settle();
    flow.endUnlessShown();
    refreshNow();
    if (failed) showToast(this, l10n().unknownError(), ToastType::error);
}

QCoro::Task<> StatusScreen::reboot() {
    // The reboot's own errors are logged only: the device tells its state when it is back.
    FlowFrame frame{.errorLog = flowErrorLog(QStringLiteral("REBOOT_DEVICE")), .failure = FlowFailure::none};
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return rebootSteps(flow); });
}

QCoro::Task<> StatusScreen::rebootSteps(ScreenFlow& flow) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) co_return;
    Data& data = _data;
    const auto& t = l10n();
    const std::optional<bool> answer =
        co_await confirm(this, t.restartDeviceQuestion(), t.restartDeviceWarning(), kRestartIcon,
                         t.cancelDeviceAction(), t.restartButton(), kRestartDialogWidth);
    // The flow's dialog stage ends once the answer is in; Cancel or a dismissal stops the flow
    // here.
    flow.endUnlessShown();
    if (!answer || !*answer) co_return;
    // Held until the steps end, so it covers the reboot call. It is keyed by the device's imei,
    // and its text is taken from the catalogue current when asked.
    const DeviceWrites::Mark writing([] { return AppLocalizations::current().writeRestart(); }, device->imei);
    flow.showOverlay(l10n().waitingForReboot());
    // Data performs the reboot and is given the flow's screen.
    co_await data.rebootDevice(flow.screen(), device);
}

QCoro::Task<> StatusScreen::updateFirmware() {
    // Errors are logged under UPDATE_FIRMWARE.
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("UPDATE_FIRMWARE"))},
                         [this](ScreenFlow& flow) { return updateFirmwareSteps(flow); });
}

// Once started, the update goes on to its end when the screen goes: the device's record takes
// the statuses it reports afterwards; only what the screen shows waits for it to be shown.
QCoro::Task<> StatusScreen::updateFirmwareSteps(ScreenFlow& flow) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) co_return;
    Data& data = _data;
    // A tracker with an empty imsi is refused before any dialog, with the no-internet toast.
    if (device->statuses.imsi.isEmpty()) {
        showToast(this, l10n().deviceWithoutInternet(), ToastType::error);
        co_return;
    }
    // The target and its description come from the record as it stands before the dialog, and the
    // same target is later sent to the session.
    const UpdateTarget target = updateTarget(data.versions, device->version);
    const QString targetText = updateTargetText(device->statuses, target, l10n());
    const auto& t = l10n();
    const std::optional<bool> answer =
        co_await confirm(this, t.confirmUpdateDevice(), t.updateTargetNotice(targetText), kUpdateIcon,
                         t.cancelDeviceAction(), t.continueButton(), kUpdateDialogWidth);
    flow.endUnlessShown();
    if (!answer || !*answer) co_return;
    // GPRS is checked only after the confirmation. The toast is anchored on Data's main context
    // when one is set, otherwise on the flow's screen.
    if (!gprsAllowsUpdate(device->statuses.gprs)) {
        QObject* anchor = data.mainContext ? data.mainContext.data() : static_cast<QObject*>(flow.screen());
        showToast(anchor, l10n().deviceWithoutInternet(), ToastType::error);
        co_return;
    }

    // Held for the rest of the steps, covering the update call, keyed by the device's imei.
    const DeviceWrites::Mark writing([] { return AppLocalizations::current().writeFirmwareUpdate(); }, device->imei);
    flow.showOverlay(l10n().pleaseWait());
    // The result toast, shown only while the screen is.
    const auto result = [&flow](bool ok) {
        if (!flow.isShown()) return;
        if (ok)
            showToast(flow.screen(), l10n().updatedToast(), ToastType::success, kResultToast);
        else
            showToast(flow.screen(), l10n().errorTryLater(), ToastType::error, kResultToast);
    };
    // The session's bool picks the success or the error toast.
    result(co_await data.session().updateFirmware(device, target.firmware, target.mcu));
    // Only a screen that is still shown is redrawn and reported through _onUpdated.
    if (flow.isShown()) {
        refreshNow();
        if (_onUpdated) _onUpdated();
    }
}

}  // namespace morvel
