/*
 * Builds the backup tab: a centred picture with a backup button and a restore button under it,
 * each starting a coroutine inside runScreenFlow. The screen's shared ScreenFlow is checked with
 * endIfGone or endUnlessShown after each later await, before the flow goes on. Backup waits for
 * the schemes, checks the two validation flags and hands the device to the backup dialog. Restore
 * goes through choosing a file, parsing it, checking it against the device's version, confirming,
 * an optional choice of sensor strategy and applyRestore. Every restore dialog is a kit card built
 * by presentRestoreDialog, whose buttons close the card with a QVariant answer.
 */
#include "BackUpScreen.h"

#include "BackupDialog.h"
#include "BackupRules.h"
#include "state/Data.h"
#include "model/Log.h"
#include "kit/Dialogs.h"
#include "kit/Pictures.h"
#include "kit/Seams.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

namespace {

// Colours of the restore dialogs: the accent for buttons and for the info and sensors badges,
// orange for the mismatch badge and the Replace button, green for the success badge.
const QColor kDialogAccent(0xFF4DAEDC);
const QColor kOrange(0xFFE87C3E);
const QColor kGreen(0xFF4CAF50);
constexpr char32_t kWarningIcon = 0xf083;  // warning amber
constexpr char32_t kInfoIcon = 0xe88f;     // info outline
constexpr char32_t kSensorsIcon = 0xe51e;  // sensors
constexpr char32_t kDoneIcon = 0xe92d;     // check circle outline
// Used only by the success card; the other restore dialogs pass AppDialog::kDefaultMaxWidth.
constexpr int kSuccessWidth = 320;

// HexArgb gives "#AARRGGBB", so a colour's alpha is kept when it goes into a style sheet.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// A version ("TR20 / 2.0.0") stays on one line of a message: its blanks do not break.
QString unbroken(QString text) { return text.replace(u' ', QChar(0x00A0)); }

// A button of the restore dialogs: filled in `colour` with a white label, or outlined in it. The
// "filled" one is pressed by Enter, the "cancel" one by Escape.
LabelButton* dialogButton(const QString& label, const QString& name, bool filled, const QColor& colour,
                          const QString& role, std::function<void()> action) {
    // The role is stored as the "dialogRole" dynamic property, and the font is set on the widget
    // as well as repeated in the style sheet, so the sheet draws the label in the theme's
    // labelLarge family at 16 px and weight 500.
    auto* b = new LabelButton(label, std::move(action));
    b->setObjectName(name);
    b->setMinimumHeight(48);
    b->setProperty("dialogRole", role);
    const AppTheme& theme = AppTheme::current();
    QFont f = theme.font(TextStyle::labelLarge);
    f.setPixelSize(16);
    b->setFont(f);
    const QString font = QStringLiteral("font-family:\"%1\";font-weight:500;font-size:16px;").arg(f.family());
    // Appended after the main rule, so a focused button's border becomes 2 px of the theme's
    // focus-ring colour whichever style it has.
    const QString focus = QStringLiteral("QPushButton:focus{border:2px solid %1;}").arg(css(theme.focusRing));
    // The filled style keeps a transparent 2 px border, so on focus only the border's colour
    // changes; the outlined style has a 1 px border in `colour` on the surface background.
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:#ffffff;border:2px solid transparent;"
                                        "border-radius:8px;padding:0 12px;outline:none;%2}")
                             .arg(css(colour), font) +
                         focus);
    else
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %2;"
                                        "border-radius:8px;padding:0 12px;outline:none;%3}")
                             .arg(css(theme.scheme.surface), css(colour), font) +
                         focus);
    return b;
}

// Closes the dialog holding the button with the answer.
using CardHolder = std::shared_ptr<QPointer<QWidget>>;
using ButtonsBuilder = std::function<QList<QWidget*>(const CardHolder&)>;

// The holder is empty until the builder has made the card. It is read only when the button is
// pressed, and the QPointer is null once the card is destroyed, in which case a press does
// nothing.
std::function<void()> answer(const CardHolder& holder, DialogResult result) {
    return [holder, result] {
        if (*holder) AppDialogs::closeContaining(*holder, result);
    };
}

// One restore dialog: the kit's card with the badge in `tone`, the title, the message and the
// buttons built by `buttons` (each gets the card to close).
QCoro::Task<DialogResult> presentRestoreDialog(QWidget* screen, QString title, QString message, char32_t icon,
                                               QColor tone, int maxWidth, ButtonsBuilder buttons) {
    // The buttons are built before the AppDialog they close, so their callbacks share this pointer
    // and find the card in it when pressed, after the builder has stored the dialog.
    auto card = std::make_shared<QPointer<QWidget>>();
    AppDialogs::Builder builder = [=]() -> QWidget* {
        const QList<QWidget*> actions = buttons(card);
        auto* dialog = new AppDialog(title, message, icon, tone, nullptr, actions, maxWidth);
        *card = dialog;
        return dialog;
    };
    // The backdrop is black at alpha 153 of 255, about 60 %.
    DialogResult r = co_await AppDialogs::present(screen, builder, QColor(0, 0, 0, 153), true);
    co_return r;
}

// Only an answer holding a bool is passed on: an empty result or a result of another type gives
// nullopt. For example, QVariant(false) gives false and an empty result gives nullopt, so callers
// test for true.
std::optional<bool> asBool(const DialogResult& r) {
    if (!r || r->typeId() != QMetaType::Bool) return std::nullopt;
    return r->toBool();
}

// Both buttons get stretch 1, so each takes half the row less the 12 px gap. The row is then
// handed to the card as one action.
QWidget* sideBySide(QWidget* first, QWidget* second) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("restoreActionRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    return row;
}

}  // namespace

// ---- the buttons ----

BackUpBtn::BackUpBtn(const QString& label, Action onPressed, QWidget* parent)
    : LabelButton(label, std::move(onPressed), parent) {
    // setLabel is called here too, so the outline, font, width and style sheet are set at
    // construction as well as at each later change of label.
    setFixedSize(180, 48);
    setLabel(label);
}

void BackUpBtn::setLabel(const QString& label) {
    LabelButton::setLabel(label);
    // The style is chosen by comparing the text with the current language's restore label. After a
    // change of language, refresh() must therefore pass the new labels for the restore button to
    // stay outlined.
    _outlined = label == AppLocalizations::current().restoreLabel();
    const QColor fill = _outlined ? QColor(Qt::white) : kAccent;
    const QColor text = _outlined ? kAccent : QColor(Qt::white);
    // The font is set before measuring, so the width is taken in the 18 px face. For example, a
    // label 200 px wide gives max(180, 200 + 24 + 4) = 228.
    QFont f = AppTheme::current().font(TextStyle::titleMedium);
    f.setPixelSize(18);
    setFont(f);
    // 180 wide, or as wide as a longer label needs on one line, with 12 on either side of it.
    setFixedSize(std::max(180, QFontMetrics(f).horizontalAdvance(label) + 2 * 12 + 4), 48);
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                                 "font-family:\"%4\";font-size:18px;padding:0 12px;outline:none;}"
                                 "QPushButton:focus{border:2px solid %5;}")
                      .arg(css(fill), css(text), css(kAccent), f.family(), css(AppTheme::current().focusRing)));
}

// ---- the tab ----

BackUpScreen::BackUpScreen(Data& data, QWidget* parent) : Screen(parent), _data(data), _device(data.selectedTracker) {
    setObjectName(QStringLiteral("backUpScreen"));
    // The page sits in a frameless, resizable scroll area that fills the tab. The 610 px column is
    // centred across the page by stretches and down it by AlignVCenter, and the area scrolls when
    // the window is smaller.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("backUpScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("backUpPage"));
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* columnBox = new QWidget(page);
    columnBox->setObjectName(QStringLiteral("backUpColumn"));
    columnBox->setFixedWidth(610);
    centre->addStretch();
    centre->addWidget(columnBox, 0, Qt::AlignVCenter);
    centre->addStretch();

    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _picture = new PictureView(QStringLiteral("assets/images/backupMain.png"), columnBox);
    _picture->setObjectName(QStringLiteral("backUpPicture"));
    _picture->setFixedSize(513, 326);
    column->addWidget(_picture, 0, Qt::AlignHCenter | Qt::AlignBottom);
    column->addSpacing(32);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The task each click returns is not awaited: the click handler returns at the flow's first
    // suspension, and runScreenFlow's frame goes with the rest.
    _backup = new BackUpBtn(
        l10n().backupLabel(), [this] { (void)handleBackup(); }, columnBox);
    _backup->setObjectName(QStringLiteral("backUpBackupButton"));
    _restore = new BackUpBtn(
        l10n().restoreLabel(), [this] { (void)handleRestore(); }, columnBox);
    _restore->setObjectName(QStringLiteral("backUpRestoreButton"));
    row->addWidget(_backup);
    // The stretch pushes the two buttons to the column's left and right edges.
    row->addStretch();
    row->addWidget(_restore);
    column->addLayout(row);
}

// Re-applies both labels in the current language; setLabel also redoes the outline choice and the
// width for the new text.
void BackUpScreen::refresh() {
    _backup->setLabel(l10n().backupLabel());
    _restore->setLabel(l10n().restoreLabel());
}

QCoro::Task<> BackUpScreen::handleBackup() {
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("BACKUP"))},
                         [this](ScreenFlow& flow) { return backupSteps(flow); });
}

// The flags are read only after the schemes are ready. For example, flags [true, false] are logged
// as "[BACKUP] CHECKING: [true, false]" and lead to the error dialog, as does a missing device.
QCoro::Task<> BackUpScreen::backupSteps(ScreenFlow& flow) {
    co_await _data.schemesReady();
    flow.endIfGone();
    const std::array<bool, 2> valid = _data.validationData();
    log(QStringLiteral("[BACKUP] CHECKING: [%1, %2]")
            .arg(valid[0] ? QStringLiteral("true") : QStringLiteral("false"),
                 valid[1] ? QStringLiteral("true") : QStringLiteral("false")));
    const auto& t = l10n();
    if (valid[0] && valid[1] && _device) {
        co_await showBackUpDialog(this, _data, _device);
    } else {
        const QString message = t.settingsOrSensorsInvalid(), title = t.errorTitle();
        co_await AppDialogs::error(this, message, title);
    }
}

QCoro::Task<> BackUpScreen::handleRestore() {
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("restore"))},
                         [this](ScreenFlow& flow) { return restoreSteps(flow); });
}

// A null device ends the restore at once. Otherwise the Data reference and the device pointer are
// copied before the first await, so every later step works on the device chosen when the restore
// began.
QCoro::Task<> BackUpScreen::restoreSteps(ScreenFlow& flow) {
    if (!_device) co_return;
    Data& data = _data;
    const TrackerDataPtr device = _device;

    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::open;
    // Only files ending in .json or .bin are offered.
    request.extensions = QStringList{QStringLiteral("json"), QStringLiteral("bin")};
    const std::optional<QString> path = co_await Seams::fileDialogs().choose(window(), request);
    flow.endUnlessShown();
    // A cancelled dialog (nullopt) or an empty path ends the restore with no message.
    if (!path || path->isEmpty()) co_return;

    const ParsedBackupResult parsed = co_await BackupRestoreService::parseBackupFile(*path, data.backupHost());
    flow.endUnlessShown();
    const auto& t = l10n();
    const QString errorTitle = t.errorTitle();
    // checkParsedBackup sorts the parsed file against the device's version into four cases. Three
    // of them end the flow after their dialog; only proceed goes on to the confirmation.
    switch (checkParsedBackup(parsed, device->version)) {
    case RestoreCheck::corrupted: {
        // The parser's own error text is only logged; the user sees the general corrupted-backup
        // message.
        if (parsed.error) log(QStringLiteral("[restore] parse error: ") + *parsed.error);
        const QString message = t.backupCorrupted();
        co_await AppDialogs::error(this, message, errorTitle);
        co_return;
    }
    case RestoreCheck::unrecognized: {
        const QString message = t.backupFormatUnrecognized();
        co_await AppDialogs::error(this, message, errorTitle);
        co_return;
    }
    case RestoreCheck::versionMismatch: {
        // Its only button answers false: a backup of other hardware is never applied.
        const QString hw = parsed.hw.value_or(QString()), version = device->version;
        (void)co_await showVersionMismatchDialog(this, hw, version);
        co_return;
    }
    case RestoreCheck::proceed:
        break;
    }

    const std::optional<bool> confirmed =
        co_await showRestoreConfirmDialog(this, parsed.sensorsCount, parsed.settingsCount);
    flow.endUnlessShown();
    // Both a Cancel answer (false) and a dismissal (nullopt) end the restore here.
    if (confirmed != true) co_return;

    // Replace is used whenever asksSensorStrategy declines to ask; when it does ask, a dismissal
    // or Cancel ends the restore.
    SensorRestoreStrategy strategy = SensorRestoreStrategy::replace;
    if (asksSensorStrategy(int(device->sensors.size()), parsed.sensorsCount)) {
        const std::optional<SensorRestoreStrategy> chosen =
            co_await showSensorsConflictDialog(this, int(device->sensors.size()), parsed.sensorsCount);
        flow.endUnlessShown();
        if (!chosen) co_return;
        strategy = *chosen;
    }

    // The restore takes values by the patterns of the device's scheme.
    co_await data.schemesReady();
    flow.endUnlessShown();
    // The token is read after the last wait, so the current user's token goes to applyRestore.
    const QString token = data.userInfo.token;
    const RestoreResult result =
        co_await BackupRestoreService::applyRestore(data.backupHost(), *device, parsed, strategy, token);
    flow.endUnlessShown();
    if (result.success) {
        // Not awaited: restoreSteps ends while the success card is still open.
        showRestoreSuccessDialog(this, result.sensorsCount, result.settingsCount);
    } else {
        // The service's error text is shown when present and non-empty. For example, an error of
        // nullopt or "" falls back to the corrupted-backup text.
        const QString message = result.error.value_or(QString()).isEmpty() ? l10n().backupCorrupted() : *result.error;
        const QString title = l10n().errorTitle();
        co_await AppDialogs::error(this, message, title);
    }
}

// ---- the restore's dialogs ----

QCoro::Task<std::optional<bool>> BackUpScreen::showVersionMismatchDialog(QWidget* screen, QString backupHw,
                                                                         QString deviceVersion) {
    // The card has one outlined Cancel button answering false; closing it any other way gives
    // nullopt. The caller ends the restore on either.
    const auto& t = AppLocalizations::current();
    const QString cancel = t.cancelButton();
    const ButtonsBuilder buttons = [cancel](const CardHolder& card) {
        return QList<QWidget*>{dialogButton(cancel, QStringLiteral("restoreMismatchCancel"), false, kDialogAccent,
                                            QStringLiteral("cancel"), answer(card, QVariant(false)))};
    };
    const QString title = t.versionMismatchTitle(),
                  message = t.versionMismatchMessage(unbroken(backupHw), unbroken(deviceVersion));
    const DialogResult r = co_await presentRestoreDialog(screen, title, message, kWarningIcon, kOrange,
                                                         AppDialog::kDefaultMaxWidth, buttons);
    co_return asBool(r);
}

QCoro::Task<std::optional<bool>> BackUpScreen::showRestoreConfirmDialog(QWidget* screen, int sensorsCount,
                                                                        int settingsCount) {
    const auto& t = AppLocalizations::current();
    const QString cancel = t.cancelButton(), go = t.continueButton();
    const ButtonsBuilder buttons = [cancel, go](const CardHolder& card) {
        // A restore overwrites the device's settings: the dialog opens on Cancel, so that an Enter
        // pressed by habit starts nothing.
        QPushButton* no = dialogButton(cancel, QStringLiteral("restoreConfirmCancel"), false, kDialogAccent,
                                       QStringLiteral("cancel"), answer(card, QVariant(false)));
        // The kit reads this property to decide which button takes the focus when the card opens.
        no->setProperty(kFirstFocus, true);
        return QList<QWidget*>{
            sideBySide(no, dialogButton(go, QStringLiteral("restoreConfirmContinue"), true, kDialogAccent,
                                        QStringLiteral("filled"), answer(card, QVariant(true))))};
    };
    // A backup without sensors leaves the device's sensors as they are, and the dialog says so.
    const QString title = t.confirmRestoreTitle(), message = sensorsCount > 0
                                                                 ? t.restoreConfirmMessage(settingsCount, sensorsCount)
                                                                 : t.restoreConfirmKeepsSensors(settingsCount);
    const DialogResult r = co_await presentRestoreDialog(screen, title, message, kInfoIcon, kDialogAccent,
                                                         AppDialog::kDefaultMaxWidth, buttons);
    co_return asBool(r);
}

// The answers travel as QVariant ints of the enum. Cancel answers with no value, the same as a
// dismissal. The Replace button has an empty role, so neither Enter nor Escape presses it.
QCoro::Task<std::optional<SensorRestoreStrategy>>
BackUpScreen::showSensorsConflictDialog(QWidget* screen, int deviceSensors, int backupSensors) {
    const auto& t = AppLocalizations::current();
    const QString append = t.keepAndAppend(), replace = t.replaceExisting(), cancel = t.cancelButton();
    const ButtonsBuilder buttons = [append, replace, cancel](const CardHolder& card) {
        return QList<QWidget*>{dialogButton(append, QStringLiteral("restoreConflictAppend"), true, kDialogAccent,
                                            QStringLiteral("filled"),
                                            answer(card, QVariant(int(SensorRestoreStrategy::merge)))),
                               dialogButton(replace, QStringLiteral("restoreConflictReplace"), false, kOrange,
                                            QString(), answer(card, QVariant(int(SensorRestoreStrategy::replace)))),
                               dialogButton(cancel, QStringLiteral("restoreConflictCancel"), false, kDialogAccent,
                                            QStringLiteral("cancel"), answer(card, std::nullopt))};
    };
    const QString title = t.sensorsConflictTitle(),
                  message = t.sensorsConflictMessage(qint64(deviceSensors), backupSensors);
    const DialogResult r = co_await presentRestoreDialog(screen, title, message, kSensorsIcon, kDialogAccent,
                                                         AppDialog::kDefaultMaxWidth, buttons);
    // Only an int equal to merge or replace becomes a strategy; any other type or number, or no
    // answer, gives nullopt.
    if (!r || r->typeId() != QMetaType::Int) co_return std::nullopt;
    const int value = r->toInt();
    if (value == int(SensorRestoreStrategy::merge)) co_return SensorRestoreStrategy::merge;
    if (value == int(SensorRestoreStrategy::replace)) co_return SensorRestoreStrategy::replace;
    co_return std::nullopt;
}

// A plain function: present is given a callback that ignores the result, so the caller goes on at
// once. The OK button answers with no value. The card pointer is filled by the builder, as in
// presentRestoreDialog.
void BackUpScreen::showRestoreSuccessDialog(QWidget* screen, int sensorsCount, int settingsCount) {
    const auto& t = AppLocalizations::current();
    const QString ok = t.dialogOkButton(), title = t.restoreCompleteTitle(),
                  message = sensorsCount > 0 ? t.restoreSummary(settingsCount, sensorsCount)
                                             : t.restoreSummarySensorsKept(settingsCount);
    auto card = std::make_shared<QPointer<QWidget>>();
    AppDialogs::present(
        screen,
        [=]() -> QWidget* {
            const QList<QWidget*> actions{dialogButton(ok, QStringLiteral("restoreSuccessOk"), true, kDialogAccent,
                                                       QStringLiteral("filled"), answer(card, std::nullopt))};
            auto* dialog = new AppDialog(title, message, kDoneIcon, kGreen, nullptr, actions, kSuccessWidth);
            *card = dialog;
            return dialog;
        },
        [card](DialogResult) {}, QColor(0, 0, 0, 153), true);
}

}  // namespace morvel
