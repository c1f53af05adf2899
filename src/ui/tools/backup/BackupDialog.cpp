/*
 * Builds the backup dialog: two checkboxes for settings and sensors, a table of the tracker's
 * sensors with a tick per row and a select-all box in its heading, a count or a warning line, and
 * the kit's Cancel and Save buttons. Every choice lives in one BackupSelection, _state. Each
 * control writes to it and calls refresh(), which re-derives the controls' checked, visible and
 * enabled states from it and relays out the card when a row appears or disappears. The table's
 * model stores no choice of its own: a click sends a new selection up through onChanged, and the
 * content stores it and pushes it back down with setSelection. Save runs performBackup: find the
 * settings scheme, build the JSON, ask for a path, write the file, show a toast and close the
 * dialog.
 */
#include "BackupDialog.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Dialogs.h"
#include "kit/Seams.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOption>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace morvel {

namespace {

constexpr char32_t kBackupIcon = 0xe864;   // backup
constexpr char16_t kWarningIcon = 0xf083;  // warning amber
const QColor kWarningColour(0xFFE87C3E);
// Every toast of the backup lasts one second.
constexpr std::chrono::milliseconds kToastTime{1000};

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The Save button's progress ring: 18 by 18, stroke 2, turning.
class ProgressRing : public QWidget {
public:
    // The angle runs from 0 to 360 over 1000 ms and loops forever (loop count -1), and each new
    // value repaints the ring. The widget ignores the mouse, so clicks reach the Save button under
    // it.
    explicit ProgressRing(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {
        setObjectName(QStringLiteral("backupSavingRing"));
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        spin = new QVariantAnimation(this);
        spin->setStartValue(0.0);
        spin->setEndValue(360.0);
        spin->setDuration(1000);
        spin->setLoopCount(-1);
        connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle = v.toDouble();
            update();
        });
    }

protected:
    // The animation runs only while the ring is visible, so a hidden ring causes no repaints.
    void showEvent(QShowEvent*) override { spin->start(); }
    void hideEvent(QHideEvent*) override { spin->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree and counts positive angles anticlockwise.
        // Starting at -angle therefore turns the 270° arc clockwise: at angle 90 the start is
        // -1440, that is -90°.
        p.drawArc(QRectF(1, 1, 16, 16), int(-angle * 16), 270 * 16);
    }

private:
    QColor colour;
    QVariantAnimation* spin;
    double angle = 0;
};

QCheckBox* checkRow(const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    // The box's font is the theme's bodyLarge.
    box->setMinimumHeight(40);  // a dense list row
    box->setFont(AppTheme::current().font(TextStyle::bodyLarge));
    return box;
}

}  // namespace

// ---- the sensors' table ----

SensorSelectionModel::SensorSelectionModel(SensorList sensors, OnChanged onChanged, QObject* parent)
    : QAbstractTableModel(parent), _sensors(std::move(sensors)), _onChanged(std::move(onChanged)) {}

// Any number of ticks may differ, so the whole table is reported changed. An empty list is
// skipped, since rowCount() - 1 would be -1.
void SensorSelectionModel::setSelection(const QHash<QString, bool>& selection) {
    _selection = selection;
    if (!_sensors.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1));
}

// A flat table: only the invisible root has rows.
int SensorSelectionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_sensors.size());
}

int SensorSelectionModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

// Ticks are looked up by the sensor's ipsName, so sensors sharing a name share a tick, and a null
// sensor reads as the empty name. The id column shows the 1-based row number: row 0 shows "1".
QVariant SensorSelectionModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const TrackerSensorsPtr& sensor = _sensors[index.row()];
    const QString name = sensor ? sensor->ipsName : QString();
    switch (index.column()) {
    case selectColumn:
        if (role == Qt::CheckStateRole) return _selection.value(name, false) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole) return name;
        return {};
    case idColumn:
        if (role == Qt::DisplayRole) return QString::number(index.row() + 1);
        return {};
    case nameColumn:
        if (role == Qt::DisplayRole) return name;
        return {};
    default:
        return {};
    }
}

// The select column's heading text is empty; the select-all box is drawn over that space.
QVariant SensorSelectionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const auto& t = AppLocalizations::current();
    if (section == idColumn) return t.backupIdColumn();
    if (section == nameColumn) return t.backupNameColumn();
    return QString();
}

// Items are neither checkable nor selectable, so the view never flips a tick by itself.
Qt::ItemFlags SensorSelectionModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // A click anywhere on the row ticks or unticks it (the table's clicked signal).
    return Qt::ItemIsEnabled;
}

// _selection is left unchanged: a new selection goes to _onChanged, and the tick shows only when
// the owner calls setSelection back. The call returns true even when no callback is set.
bool SensorSelectionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.column() != selectColumn ||
        role != Qt::CheckStateRole)
        return false;
    const TrackerSensorsPtr& sensor = _sensors[index.row()];
    const bool on = value.toInt() == Qt::Checked;
    if (_onChanged) _onChanged(withSensorSelected(_selection, sensor ? sensor->ipsName : QString(), on));
    return true;
}

// Reads the tick through data() and writes the opposite state; rows outside 0..rowCount()-1 are
// ignored.
void SensorSelectionModel::toggleRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    const QModelIndex box = index(row, selectColumn);
    setData(box, data(box, Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
            Qt::CheckStateRole);
}

SensorSelectionTable::SensorSelectionTable(SensorList sensors, SensorSelectionModel::OnChanged onChanged,
                                           QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("backupSensorTable"));
    const ColorScheme& s = AppTheme::current().scheme;
    // The model gets the same callback as the heading box, so row ticks and select-all both reach
    // the owner the same way.
    _model = new SensorSelectionModel(std::move(sensors), _onChanged, this);
    _view = new QTableView(this);
    _view->setObjectName(QStringLiteral("backupSensorRows"));
    _view->setModel(_model);
    // No selection, editing or focus: a row click acts only as a tick, through the clicked
    // connection below.
    _view->setSelectionMode(QAbstractItemView::NoSelection);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setFocusPolicy(Qt::NoFocus);
    _view->setShowGrid(false);
    _view->setWordWrap(false);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _view->verticalHeader()->hide();
    _view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row heights let wholeHeight compute the table's exact height.
    _view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* heading = _view->horizontalHeader();
    heading->setFixedHeight(kHeadingHeight);
    heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    heading->setHighlightSections(false);
    heading->setSectionsClickable(false);
    // The tick and id columns stay 48 and 64 px wide; the name column takes the rest.
    heading->setSectionResizeMode(SensorSelectionModel::selectColumn, QHeaderView::Fixed);
    heading->setSectionResizeMode(SensorSelectionModel::idColumn, QHeaderView::Fixed);
    heading->setSectionResizeMode(SensorSelectionModel::nameColumn, QHeaderView::Stretch);
    heading->resizeSection(SensorSelectionModel::selectColumn, 48);
    heading->resizeSection(SensorSelectionModel::idColumn, 64);
    QFont bold = AppTheme::current().font(TextStyle::titleSmall);
    bold.setBold(true);
    heading->setFont(bold);
    _view->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    // A cell draws its text this far inside its padding; the headings start where the texts do.
    const int textMargin = _view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, _view) + 1;
    // Items get 4 px of left padding and the headings 4 + textMargin. For example, a style margin
    // of 2 gives textMargin 3 and 7 px of padding, so the heading texts start where the cell texts
    // do.
    _view->setStyleSheet(QStringLiteral("QTableView{background:%1;color:%2;border:1px solid %3;border-radius:8px;}"
                                        "QTableView::item{border-bottom:1px solid %3;padding-left:4px;}"
                                        "QHeaderView::section{background:%1;color:%2;border:none;"
                                        "border-bottom:1px solid %3;padding-left:%4px;}")
                             .arg(css(s.surface), css(s.onSurface), css(s.outlineVariant))
                             .arg(4 + textMargin));
    connect(_view, &QTableView::clicked, this, [this](const QModelIndex& index) { _model->toggleRow(index.row()); });

    // The select-all box is a child of the header, placed by hand by placeHeadingBox.
    _heading = new QCheckBox(heading);
    _heading->setObjectName(QStringLiteral("backupSelectAll"));
    _heading->setAccessibleName(AppLocalizations::current().backupNameColumn());
    // clicked is used, not toggled, so the setCheckState in setSelection does not send a selection
    // back. afterHeadingPress derives the new selection from the sensors and the last one pushed
    // down.
    connect(_heading, &QCheckBox::clicked, this, [this] {
        if (_onChanged) _onChanged(afterHeadingPress(_model->sensors(), _selection));
    });
    // The box is re-placed whenever the header is shown or resized, or a section changes width.
    heading->installEventFilter(this);
    connect(heading, &QHeaderView::sectionResized, this, [this] { placeHeadingBox(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    setFixedHeight(cappedHeight());
    placeHeadingBox();
}

// The two extra pixels are the table's 1 px top and bottom border. For example, 3 rows need
// kHeadingHeight + 3 * kRowHeight + 2.
int SensorSelectionTable::wholeHeight() const { return kHeadingHeight + int(_model->rowCount()) * kRowHeight + 2; }

int SensorSelectionTable::cappedHeight() const { return std::min(kMaxHeight, wholeHeight()); }

// Whole: no scroll bar, scrolled back to the top, and every row's height. Otherwise the table is
// capped at kMaxHeight and scrolls as needed. A repeated value returns at once.
void SensorSelectionTable::setWhole(bool whole) {
    if (whole == _whole) return;
    _whole = whole;
    _view->setVerticalScrollBarPolicy(whole ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (whole) _view->verticalScrollBar()->setValue(0);
    setFixedHeight(whole ? wholeHeight() : cappedHeight());
}

// The selection is also kept here, because a press on the heading computes from it. The heading
// box takes its state, which may be partial, from headingState.
void SensorSelectionTable::setSelection(const QHash<QString, bool>& selection) {
    _selection = selection;
    _model->setSelection(selection);
    _heading->setCheckState(headingState(_model->sensors(), selection));
}

bool SensorSelectionTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _view->horizontalHeader() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeHeadingBox();
    return QWidget::eventFilter(watched, event);
}

// The x offset is the difference between the two indicators' positions. For example, a row
// indicator at 14 and the box's own indicator at 2 place the box at 12. The box is centred
// vertically in the header.
void SensorSelectionTable::placeHeadingBox() {
    QHeaderView* heading = _view->horizontalHeader();
    const QSize box = _heading->sizeHint();
    // The heading's box stands over the rows' boxes: its indicator where the table draws a row's
    // check indicator (the header and the rows share their horizontal coordinates).
    QStyleOptionViewItem row;
    row.initFrom(_view);
    row.rect = QRect(heading->sectionViewportPosition(SensorSelectionModel::selectColumn), 0,
                     heading->sectionSize(SensorSelectionModel::selectColumn), kRowHeight);
    row.features = QStyleOptionViewItem::HasCheckIndicator;
    row.font = _view->font();
    const QRect rowIndicator = _view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &row, _view);
    QStyleOptionButton own;
    own.initFrom(_heading);
    own.rect = QRect(QPoint(), box);
    const QRect ownIndicator = _heading->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &own, _heading);
    _heading->setGeometry(rowIndicator.x() - ownIndicator.x(), (heading->height() - box.height()) / 2, box.width(),
                          box.height());
}

// ---- the dialog's content ----

BackupDialogContent::BackupDialogContent(Data& data, TrackerDataPtr tracker, QWidget* screen, QWidget* parent)
    : QWidget(parent), _data(data), _tracker(std::move(tracker)), _screen(screen) {
    setObjectName(QStringLiteral("backupDialogContent"));
    // 400 wide on the card; narrower beside the card's scroll bar when a low window cuts the card.
    setMaximumWidth(kWidth);
    // A null tracker gives an empty list: the sensors box is then disabled and no table is made.
    const SensorList sensors = _tracker ? _tracker->sensors : SensorList{};
    _state = BackupSelection::forSensors(sensors);
    const auto& t = AppLocalizations::current();
    const ColorScheme& s = AppTheme::current().scheme;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _settingsBox = checkRow(QStringLiteral("backupIncludeSettings"), this);
    _settingsBox->setText(t.includeSettingsLabel());
    // refresh() sets these boxes with their signals blocked, so these handlers run only on the
    // user's changes.
    connect(_settingsBox, &QCheckBox::toggled, this, [this](bool on) {
        _state.saveSettings = on;
        refresh();
    });
    column->addWidget(_settingsBox, 0, Qt::AlignLeft);
    _sensorsBox = checkRow(QStringLiteral("backupIncludeSensors"), this);
    _sensorsBox->setText(t.includeSensorsLabel());
    connect(_sensorsBox, &QCheckBox::toggled, this, [this](bool on) {
        _state.includeSensors(on, _tracker ? _tracker->sensors : SensorList{});
        refresh();
    });
    column->addWidget(_sensorsBox, 0, Qt::AlignLeft);

    // With no sensors, _table stays null, and every later use checks it.
    if (!sensors.isEmpty()) {
        _table = new SensorSelectionTable(
            sensors,
            [this](QHash<QString, bool> selection) {
                _state.sensorSelection = std::move(selection);
                refresh();
            },
            this);
        column->addSpacing(8);
        column->addWidget(_table);
    }

    _countRow = new QWidget(this);
    auto* countLine = new QHBoxLayout(_countRow);
    countLine->setContentsMargins(0, 8, 0, 0);
    _count = new QLabel(_countRow);
    _count->setObjectName(QStringLiteral("backupSelectedCount"));
    // Plain text, so the sensor names and counts are never read as rich text.
    _count->setTextFormat(Qt::PlainText);
    _count->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    _count->setStyleSheet(QStringLiteral("color:%1;").arg(css(s.onSurfaceVariant)));
    countLine->addWidget(_count);
    countLine->addStretch();
    column->addWidget(_countRow);

    _warningRow = new QWidget(this);
    _warningRow->setObjectName(QStringLiteral("backupNoSensorsRow"));
    auto* warningLine = new QHBoxLayout(_warningRow);
    warningLine->setContentsMargins(0, 8, 0, 0);
    warningLine->setSpacing(6);
    auto* icon = new QLabel(QString(QChar(kWarningIcon)), _warningRow);
    icon->setFont(AppTheme::face(FontFace::icons, 16));
    icon->setFixedSize(16, 16);
    icon->setStyleSheet(QStringLiteral("color:%1;").arg(css(kWarningColour)));
    auto* warning = new QLabel(t.noSensorsSelected(), _warningRow);
    warning->setObjectName(QStringLiteral("backupNoSensors"));
    warning->setTextFormat(Qt::PlainText);
    warning->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    warning->setStyleSheet(QStringLiteral("color:%1;").arg(css(kWarningColour)));
    warningLine->addWidget(icon);
    warningLine->addWidget(warning);
    warningLine->addStretch();
    column->addWidget(_warningRow);
    refresh();
}

// Called by the builder once the action row exists; either button may be null. Save gets a
// disabled look appended to its own sheet, and the hidden ring becomes its child.
void BackupDialogContent::setButtons(QPushButton* cancel, QPushButton* save) {
    if (cancel) cancel->setObjectName(QStringLiteral("backupCancelButton"));
    _save = save;
    if (save) {
        const ColorScheme& s = AppTheme::current().scheme;
        save->setObjectName(QStringLiteral("backupSaveButton"));
        QColor disabled = s.onSurface;
        disabled.setAlpha(31);
        QColor disabledText = s.onSurface;
        disabledText.setAlpha(97);
        save->setStyleSheet(
            save->styleSheet() +
            QStringLiteral("QPushButton:disabled{background:%1;color:%2;}").arg(css(disabled), css(disabledText)));
        _spinner = new ProgressRing(s.onPrimary, save);
        _spinner->hide();
    }
    refresh();
}

void BackupDialogContent::refresh() {
    const SensorList sensors = _tracker ? _tracker->sensors : SensorList{};
    const bool hasSensors = !sensors.isEmpty();
    const auto& t = AppLocalizations::current();
    {
        // The blockers keep setChecked from calling the toggled handlers and so re-entering
        // refresh.
        const QSignalBlocker a(_settingsBox), b(_sensorsBox);
        _settingsBox->setChecked(_state.saveSettings);
        _sensorsBox->setChecked(_state.saveSensors);
    }
    _sensorsBox->setEnabled(hasSensors);
    // The table shows only while sensors are included, the tracker has sensors and the table
    // exists; the count and warning rows depend on it too.
    const bool tableShown = _state.saveSensors && hasSensors && _table;
    const int selected = _state.selectedSensorsCount(sensors);
    // The comparison is made before any visibility changes. For example, unticking sensors while
    // the table shows gives tableShown false against a visible table, so the card is laid out
    // again.
    const bool layoutChanged = (_table && _table->isVisibleTo(this) != tableShown) ||
                               _countRow->isVisibleTo(this) != (tableShown && selected > 0) ||
                               _warningRow->isVisibleTo(this) != (tableShown && selected == 0);
    if (_table) {
        _table->setVisible(tableShown);
        _table->setSelection(_state.sensorSelection);
    }
    _count->setText(t.selectedOfTotal(selected, qint64(sensors.size())));
    _countRow->setVisible(tableShown && selected > 0);
    _warningRow->setVisible(tableShown && selected == 0);
    if (_save) {
        _save->setEnabled(_state.canSave(sensors));
        // While saving, the label is emptied and the ring is centred where it stood.
        _save->setText(_state.isSaving ? QString() : t.saveButton());
        if (_spinner) {
            _spinner->move((_save->width() - _spinner->width()) / 2, (_save->height() - _spinner->height()) / 2);
            _spinner->setVisible(_state.isSaving);
        }
    }
    if (layoutChanged) {
        AppDialogs::relayout(this);
        fitTable();
    }
}

// The enclosing AppDialog is searched for once, at the first show; from then on its resizes are
// watched.
void BackupDialogContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_card) return;
    QWidget* w = parentWidget();
    while (w && !qobject_cast<AppDialog*>(w)) w = w->parentWidget();
    _card = w;
    if (_card) _card->installEventFilter(this);
    fitTable();
}

// The fit is deferred to the next event loop turn, and the QPointer skips it if the content has
// been deleted by then.
bool BackupDialogContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _card && event->type() == QEvent::Resize) {
        // After the card has laid itself out at its new size.
        QPointer<BackupDialogContent> self = this;
        QTimer::singleShot(0, this, [self] {
            if (self) self->fitTable();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void BackupDialogContent::fitTable() {
    auto* card = qobject_cast<AppDialog*>(_card.data());
    if (!_table || !card || !_table->isVisibleTo(this)) return;
    // The card's height with the table at most 180 high, against the height the window gives it.
    const int capped = card->heightForWidth(card->width()) - _table->height() + _table->cappedHeight();
    const bool whole = capped > card->height();
    // An unchanged mode returns early, so the card's resize after relayout does not start another
    // change.
    if (whole == _table->isWhole()) return;
    _table->setWhole(whole);
    AppDialogs::relayout(this);
}

void BackupDialogContent::setSaving(bool saving) {
    // Save is disabled while it saves, and gives the focus up; it takes it back when it is free.
    if (saving) _saveHadFocus = _save && _save->hasFocus();
    _state.isSaving = saving;
    refresh();
    if (!saving && _saveHadFocus && _save && _save->isEnabled()) {
        // Unless the user has moved on to another control of the dialog meanwhile.
        QWidget* dialog = _save;
        while (dialog && !qobject_cast<AppDialog*>(dialog)) dialog = dialog->parentWidget();
        QWidget* focused = QApplication::focusWidget();
        // The focus is given back only if nothing has it, if it sits on the dialog's parent, or if
        // it is inside the dialog.
        if (dialog && (!focused || focused == dialog->parentWidget() || dialog->isAncestorOf(focused)))
            _save->setFocus(Qt::OtherFocusReason);
    }
    if (!saving) _saveHadFocus = false;
}

// The dialog's content is shown while it is visible (no navigator holds a dialog). Its busy flag
// is the selection's own: the Save button's rule reads it.
QCoro::Task<> BackupDialogContent::performBackup() {
    // FlowShown::visible makes the flow's shown checks use this widget's visibility.
    FlowFrame frame{.errorLog = flowErrorLog(QStringLiteral("BACKUP")), .shown = FlowShown::visible};
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return backupSteps(flow); });
}

// The selection, device, Data and screen are copied before the first await, so changes made in the
// dialog after Save do not alter this backup. Toasts go over the screen, not the dialog, because
// the dialog closes at the end.
QCoro::Task<> BackupDialogContent::backupSteps(ScreenFlow& flow) {
    const SensorList sensors = _tracker ? _tracker->sensors : SensorList{};
    if (!_tracker || !_state.canSave(sensors)) co_return;
    Data& data = _data;
    const TrackerDataPtr device = _tracker;
    const BackupSelection selection = _state;
    const QPointer<QWidget> screen = _screen;
    setSaving(true);
    const auto& t = AppLocalizations::current();

    co_await data.schemesReady();
    flow.endUnlessShown();
    std::shared_ptr<FinalSettings> scheme = data.getSettingsModel(device->version);
    // With no scheme loaded, the version is split at '/' and the settings are fetched before
    // looking again. For example, "TR20 / 2.0.0" gives hw "TR20" and sw "2.0.0"; a version without
    // '/' is not fetched.
    if (!scheme) {
        const QStringList parts = device->version.split(QLatin1Char('/'));
        if (parts.size() >= 2) {
            const QString hw = parts.first().trimmed(), sw = parts.last().trimmed();
            co_await data.getSettingsForDevice(hw, sw);
            flow.endUnlessShown();
            scheme = data.getSettingsModel(device->version);
        }
    }
    // The dialog stays open after this toast, with Save usable again.
    if (!scheme) {
        setSaving(false);
        showToast(screen.data(), t.backupModelUnavailable(), ToastType::error, kToastTime);
        co_return;
    }

    Json document;
    // toJsonNew may throw; any std::exception ends the backup with a toast and leaves the dialog
    // open.
    try {
        document = toJsonNew(*device, selection.saveSettings, selection.saveSensors, *scheme, data.allSensors,
                             selection.sensorSelection);
    } catch (const std::exception&) {
        setSaving(false);
        showToast(screen.data(), t.errorOccurredTryAgain(), ToastType::error, kToastTime);
        co_return;
    }
    const QString extension = backupExtension(data.needObfuscate);
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::save;
    request.title = t.backupSaveDialogTitle();
    request.suggestedName = BackupFileName::make(device->imei, data.needObfuscate);
    request.extensions = QStringList{extension};
    const std::optional<QString> chosen = co_await Seams::fileDialogs().choose(window(), request);
    flow.endUnlessShown();
    // A cancelled file dialog clears the busy state and leaves the dialog open for another try.
    if (!chosen || chosen->isEmpty()) {
        setSaving(false);
        co_return;
    }
    const QString path = withBackupExtension(*chosen, extension);
    const BackupResult result = co_await BackupRestoreService::saveBackup(data.backupHost(), document, path);
    // The localisation is fetched again after the write's await instead of reusing t.
    const auto& now = AppLocalizations::current();
    // The toast comes before the shown check, so the result is reported even when the flow ends
    // there and the rest is skipped.
    if (result.success)
        showToast(screen.data(), now.backupCreated(), ToastType::success, kToastTime);
    else
        showToast(screen.data(), now.errorOccurredTryAgain(), ToastType::error, kToastTime);
    flow.endUnlessShown();
    setSaving(false);
    // The dialog closes after a failed write as well as after a successful one.
    AppDialogs::closeContaining(this, std::nullopt);
}

// The dialog has no badge tone and no message, only the content, and is 448 wide. Cancel answers
// false. Save starts performBackup without waiting, and its task closes the card itself. The task
// returns once present does; its answer is dropped.
QCoro::Task<> showBackUpDialog(QWidget* screen, Data& data, TrackerDataPtr tracker) {
    Data* state = &data;
    // The screen is held by QPointer, so a screen destroyed before the builder runs gives the
    // content a null screen.
    AppDialogs::Builder builder = [state, tracker, target = QPointer<QWidget>(screen)]() -> QWidget* {
        const auto& t = AppLocalizations::current();
        auto* content = new BackupDialogContent(*state, tracker, target.data());
        QPointer<BackupDialogContent> c = content;
        QWidget* row = AppDialogs::actionRow(
            t.cancelButton(), t.saveButton(),
            [c] {
                if (c) AppDialogs::closeContaining(c, QVariant(false));
            },
            [c] {
                if (c) (void)c->performBackup();
            });
        // The buttons are found by the object names actionRow gives them; setButtons then renames
        // them for this dialog.
        content->setButtons(row->findChild<QPushButton*>(QStringLiteral("appDialogFirstButton")),
                            row->findChild<QPushButton*>(QStringLiteral("appDialogSecondButton")));
        const QList<QWidget*> actions{row};
        return new AppDialog(t.backupSettingsTitle(), std::nullopt, kBackupIcon, std::nullopt, content, actions, 448);
    };
    (void)co_await AppDialogs::present(screen, builder, std::nullopt, false);
}

}  // namespace morvel
