/*
 * Builds the raw bus data screen as two pages of a stacked widget: a table of raw lines with a
 * search field and a toolbar, and an empty state with an upload card. refresh picks the page by
 * whether the scan state's raw lines are empty, then passes the lines, the search text and a cut
 * that depends on the window width to the model, which filters them in the background. The payload
 * cell's buttons lead to the edit callback or the clipboard. Download writes the lines to a folder
 * on a worker thread. Upload reads and decodes a JSON file on workers, stores its lines in the
 * shared scan state and, unless offline, sends them for decoding and keeps only the sensors that
 * fit the type.
 */
#include "RawSensors.h"

#include "model/BoundedFile.h"
#include "state/Data.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "RawUi.h"
#include "link/ScanRepository.h"
#include "kit/GlyphLabel.h"
#include "kit/Buttons.h"
#include "sensors/SensorsButtons.h"
#include "kit/CellButtons.h"
#include "kit/InputFields.h"
#include "kit/Seams.h"
#include "kit/TableHeader.h"

#include <QDir>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace morvel {

namespace {

using namespace std::chrono_literals;

// Code points of the icon font; rawui::glyph turns each into a one-character text.
constexpr char16_t kSearchIcon = 0xe8b6, kDownloadIcon = 0xf090, kUploadIcon = 0xf09b, kBackIcon = 0xe5c4,
                   kEditIcon = 0xe3c9, kCopyIcon = 0xe14d, kSensorsOffIcon = 0xe51f, kUploadFileIcon = 0xe9fc;

// A name from a file, short enough for a log line.
QString logName(const QString& name) { return name.size() > 40 ? name.left(40) + QStringLiteral("...") : name; }

// The text must match exactly and in upper case; any other scan type gives no decoder, and then
// the upload stores the lines but asks for no decoding.
std::optional<ScanDecoder> decoderOf(const QString& scanType) {
    if (scanType == QStringLiteral("BLE")) return ScanDecoder::bledecoder;
    if (scanType == QStringLiteral("CAN")) return ScanDecoder::fmsdecoder;
    if (scanType == QStringLiteral("CAN2")) return ScanDecoder::can2fmsdecoder;
    if (scanType == QStringLiteral("CANLOG")) return ScanDecoder::canlogdecoder;
    return std::nullopt;
}

// Buttons that take a QIcon cannot show a font glyph as text. The glyph is therefore drawn centred
// on a transparent square; for example, size 18 gives an 18×18 pixmap drawn with an 18 px icon
// font.
QIcon glyphIcon(char16_t code, int size, const QColor& colour) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(colour);
    p.setFont(AppTheme::face(FontFace::icons, size));
    p.drawText(pm.rect(), Qt::AlignCenter, rawui::glyph(code));
    return QIcon(pm);
}

// The round picture of the empty state: the icon on a tinted disc.
class EmptyPicture : public QWidget {
public:
    // The fixed square size keeps the ellipse drawn over rect() a circle.
    explicit EmptyPicture(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rawEmptyPicture"));
        setFixedSize(120, 120);
    }

protected:
    // The scheme is read on every paint, so the disc and glyph follow the theme that is current
    // when the picture is painted.
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = AppTheme::current().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.primaryContainer);
        p.drawEllipse(rect());
        p.setPen(s.primary);
        p.setFont(AppTheme::face(FontFace::icons, 56));
        p.drawText(rect(), Qt::AlignCenter, rawui::glyph(kSensorsOffIcon));
    }
};

}  // namespace

// --- RawSensors ---

RawSensors::RawSensors(Data& data, std::function<void()> onBack, EditAction onEdit, QString scanType,
                       std::function<void()> onEditBack, QWidget* parent)
    : Screen(parent), _data(data), _onBack(std::move(onBack)), _onEdit(std::move(onEdit)),
      _scanType(std::move(scanType)), _onEditBack(std::move(onEditBack)), _search(new TextController(this)) {
    setObjectName(QStringLiteral("rawSensors"));
    const ColorScheme& s = theme().scheme;
    // Page 0 is the lines page and page 1 is the empty state; refresh picks them by index, so they
    // must be added in this order.
    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("rawPages"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);

    // The lines and their toolbar.
    auto* linesPage = new QWidget(_pages);
    linesPage->setObjectName(QStringLiteral("rawLinesPage"));
    auto* lines = new QVBoxLayout(linesPage);
    // The tab's one margin all round: the back button stands in the corner of every sensors view.
    lines->setContentsMargins(sensorsui::kViewMargin, sensorsui::kViewMargin, sensorsui::kViewMargin,
                              sensorsui::kRowMargin);
    lines->setSpacing(sensorsui::kRowMargin);
    _model = new RawLinesModel(this);
    _table = new QTableView(linesPage);
    _table->setObjectName(QStringLiteral("rawTable"));
    // The model starts with no lines for the screen's scan type, so the table has a model before
    // the first refresh fills it.
    _model->setLines({}, _scanType, {}, 0);
    _table->setModel(_model);
    // Another search shows its rows from the first one, not from where the last list was scrolled.
    connect(_model, &RawLinesModel::searchShown, _table, &QTableView::scrollToTop);
    // The row's edit and copy buttons follow the payload in its cell, as round glyph buttons.
    {
        // Hover and pressed use the primary colour at alpha 24 and 46 of 255, a light and a
        // stronger tint over the cell.
        QColor hover = s.primary, pressed = s.primary;
        hover.setAlpha(24);
        pressed.setAlpha(46);
        _payloadDelegate = new CellButtonsDelegate(
            _table, {{.glyph = kEditIcon, .iconSize = 22}, {.glyph = kCopyIcon, .iconSize = 22}},
            {.side = 40,
             .spacing = 4,
             .margin = cellTextMargin(_table),
             .color = s.primary,
             .hover = hover,
             .pressed = pressed});
        // The delegate reports a button number; rowButtonClicked tells edit from copy by comparing
        // it with RawLinesModel::editButton and copyButton.
        _table->setItemDelegateForColumn(_model->dataColumn(), _payloadDelegate);
        connect(_payloadDelegate, &CellButtonsDelegate::clicked, this, &RawSensors::rowButtonClicked);
    }
    _table->verticalHeader()->hide();
    // The header stays hidden, but its fixed section size still sets every row to 50 px.
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(50);
    _table->horizontalHeader()->setFixedHeight(32);
    _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _table->horizontalHeader()->setHighlightSections(false);
    // Rows cannot be selected or edited; the only row actions are the cell buttons.
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setShowGrid(false);
    _table->setWordWrap(false);
    _table->setFont(QFont(theme().font(TextStyle::bodyMedium)));
    // %2 is used twice, for the table's outline and for each row's bottom rule.
    _table->setStyleSheet(
        QStringLiteral("QTableView { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       "QTableView::item { border-bottom: 1px solid %2; padding-left: 8px; }"
                       "QHeaderView::section { background: %3; border: none; padding-left: 8px;"
                       " font-weight: bold; color: %4; }")
            .arg(s.surface.name(), s.outlineVariant.name(), s.surfaceContainer.name(), s.onSurfaceVariant.name()));
    alignHeaderWithCells(_table);
    lines->addWidget(_table, 1);

    // The page's margins keep the toolbar off its right and bottom edges.
    QHBoxLayout* toolbar = sensorsui::buttonRow(sensorsui::RowMargins::none);
    _searchIcon = new GlyphLabel(rawui::glyph(kSearchIcon), linesPage);
    _searchIcon->setObjectName(QStringLiteral("rawSearchIcon"));
    _searchIcon->setFixedSize(50, 50);
    _searchIcon->setAlignment(Qt::AlignCenter);
    _searchIcon->setFont(AppTheme::face(FontFace::icons, 50));
    _searchIcon->setStyleSheet(QStringLiteral("color: %1;").arg(s.primary.name()));
    toolbar->addWidget(_searchIcon);
    // Only ASCII letters and digits are accepted, up to 180 characters. Each change refreshes at
    // once, so the filter follows every keystroke.
    _searchField = new TextInputSettings({.allowedPattern = QStringLiteral("([a-zA-Z0-9]*)"),
                                          .maxLength = 180,
                                          .height = 45,
                                          .onChanged = [this](const QString&) { refreshNow(); },
                                          .controller = _search},
                                         linesPage);
    _searchField->setObjectName(QStringLiteral("rawSearch"));
    _searchField->lineEdit()->setObjectName(QStringLiteral("rawSearchField"));
    toolbar->addWidget(_searchField);
    toolbar->addStretch();
    // Buttons are appended after the stretch in call order, so download, upload and back sit at
    // the right, in that order.
    const auto roundButton = [&](char16_t icon, const QString& name, Action action) {
        auto* b = sensorsui::roundButton(name, icon, std::move(action), linesPage);
        toolbar->addWidget(b);
        return b;
    };
    _downloadButton =
        roundButton(kDownloadIcon, QStringLiteral("rawDownloadButton"), [this] { (void)downloadRawData(); });
    _uploadButton = roundButton(kUploadIcon, QStringLiteral("rawUploadButton"), [this] { (void)uploadRawData(); });
    _backButton = roundButton(kBackIcon, QStringLiteral("rawBackButton"), [this] {
        if (_onBack) _onBack();
    });
    lines->addLayout(toolbar);
    _pages->addWidget(linesPage);

    // The empty state.
    auto* emptyPage = new QWidget(_pages);
    emptyPage->setObjectName(QStringLiteral("rawEmptyPage"));
    auto* emptyOuter = new QHBoxLayout(emptyPage);
    auto* emptyColumn = new QWidget(emptyPage);
    // The column is at most 460 px wide and is centred by the stretches on both sides of the row.
    emptyColumn->setMaximumWidth(460);
    auto* empty = new QVBoxLayout(emptyColumn);
    empty->setSpacing(16);
    // Stretches above and below the content centre it vertically.
    empty->addStretch();
    empty->addWidget(new EmptyPicture(emptyColumn), 0, Qt::AlignHCenter);
    _emptyTitle = rawui::plainLabel(emptyColumn, QStringLiteral("rawEmptyTitle"), theme().font(TextStyle::titleLarge));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(_emptyTitle);
    _emptyText = rawui::plainLabel(emptyColumn, QStringLiteral("rawEmptyText"), theme().font(TextStyle::bodyMedium));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    empty->addWidget(_emptyText);
    _emptyUpload = new ActionCard(
        rawui::glyph(kUploadFileIcon), QString(), [this] { (void)uploadRawData(); }, emptyColumn);
    _emptyUpload->setObjectName(QStringLiteral("rawEmptyUpload"));
    empty->addWidget(_emptyUpload);
    _emptyBack = new LabelButton(
        QString(),
        [this] {
            if (_onBack) _onBack();
        },
        emptyColumn);
    _emptyBack->setObjectName(QStringLiteral("rawEmptyBack"));
    // The label's text is set in refresh; the icon is drawn here once, in the primary colour.
    _emptyBack->setIcon(glyphIcon(kBackIcon, 18, s.primary));
    _emptyBack->setIconSize(QSize(18, 18));
    _emptyBack->setMinimumHeight(44);
    // The label in the size of the dialogs' buttons, not the large type of the raised buttons.
    _emptyBack->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 22px; color: %2;"
                                             " background: transparent; padding: 0 20px; font-size: 16px; }")
                                  .arg(s.outline.name(), s.primary.name()));
    empty->addWidget(_emptyBack, 0, Qt::AlignHCenter);
    empty->addStretch();
    emptyOuter->addStretch();
    emptyOuter->addWidget(emptyColumn, 1);
    emptyOuter->addStretch();
    _pages->addWidget(emptyPage);

    watch(&_data, &Data::changed);
}

// Texts are set on every refresh, even when the list is empty, so a change of language reaches
// both pages. The table work is skipped when there are no lines.
void RawSensors::refresh() {
    const AppLocalizations& t = l10n();
    const bool any = !_data.scanState().rawScan.isEmpty();
    _pages->setCurrentIndex(any ? 0 : 1);
    _emptyTitle->setText(t.noRawSensorData());
    _emptyText->setText(t.uploadRawDataHint());
    _emptyUpload->setLabel(t.uploadRawDataLabel());
    _emptyBack->setLabel(t.backButton());
    _table->setAccessibleName(t.rawSensorData());
    _downloadButton->setToolTip(t.downloadRawDataLabel());
    _downloadButton->setAccessibleName(t.downloadRawDataLabel());
    _uploadButton->setToolTip(t.uploadRawDataLabel());
    _uploadButton->setAccessibleName(t.uploadRawDataLabel());
    _backButton->setAccessibleName(t.backButton());
    _searchField->lineEdit()->setAccessibleName(t.rawSearchLabel());
    if (!any) return;

    // The search field takes a third of the window width but no less than 120 px; for example, a
    // 900 px window gives 300 px and a 300 px window gives 120 px.
    const int windowWidth = window() ? window()->width() : width();
    _searchField->setFixedWidth(std::max(120, windowWidth / 3));
    // The cut is kept so resizeEvent can tell whether a new width needs the rows again.
    _shownCut = rawDataCut(windowWidth);
    // A long list is searched on the worker threads; the table takes the rows when they are ready.
    _model->setLines(_data.scanState().rawScan, _scanType, _search->text(), _shownCut,
                     RawLinesModel::Filtering::inBackground);
    QHeaderView* header = _table->horizontalHeader();
    // Sections are made interactive before resizeSection so the fixed widths apply. The first
    // column is 170 px when there is an RSSI column (80 px), else 130 px; the data column
    // stretches over the rest.
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(0, _model->hasRssi() ? 170 : 130);
    if (_model->hasRssi()) header->resizeSection(1, 80);
    header->setSectionResizeMode(_model->dataColumn(), QHeaderView::Stretch);
}

void RawSensors::rowButtonClicked(const QModelIndex& index, int button) {
    if (button == RawLinesModel::editButton)
        editRow(index.row());
    else if (button == RawLinesModel::copyButton)
        copyRow(index.row());
}

// A refresh is requested only when there are lines and the new width gives a different cut, so a
// resize within the same cut does not filter the list again.
void RawSensors::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    const int windowWidth = window() ? window()->width() : width();
    if (!_data.scanState().rawScan.isEmpty() && rawDataCut(windowWidth) != _shownCut) requestRefresh();
}

void RawSensors::copyRow(int row) {
    // The row comes from a delegate click and may no longer exist if the model changed; an index
    // out of range does nothing.
    if (row < 0 || row >= _model->rowCount()) return;
    const RawLine line = _model->line(row);
    // The clipboard gets the id and the hex payload with one space between them.
    Seams::clipboard().setText(line.id + QStringLiteral(" ") + line.hex);
    showToast(this, l10n().copiedSuccessfully(), ToastType::info);
}

void RawSensors::editRow(int row) {
    // Does nothing without an edit action. The editor gets the scan type and _onEditBack so it can
    // return to this screen.
    if (row < 0 || row >= _model->rowCount() || !_onEdit) return;
    const RawLine line = _model->line(row);
    _onEdit(line.id, line.hex, _scanType, _onEditBack);
}

// The flow frame logs errors under the "download_raw_data" tag; the steps run inside the flow and
// receive it.
QCoro::Task<> RawSensors::downloadRawData() {
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("download_raw_data"))},
                         [this](ScreenFlow& flow) { return downloadRawDataSteps(flow); });
}

QCoro::Task<> RawSensors::downloadRawDataSteps(ScreenFlow& flow) {
    Data& data = _data;
    const AppLocalizations& t = l10n();
    FileDialogRequest request{.kind = FileDialogRequest::Kind::folder, .title = t.downloadRawDataLabel()};
    const std::optional<QString> folder = co_await Seams::fileDialogs().choose(this, request);
    flow.endUnlessShown();
    // A cancelled folder dialog ends the flow with nothing written.
    if (!folder) co_return;

    // The scan type is one of the system's own words; anything else must not name a file.
    static const QRegularExpression plainName(QStringLiteral("^[A-Z0-9]+$"));
    const QString type = data.scanState().scanType;
    std::optional<QString> error;
    if (!plainName.match(type).hasMatch()) {
        error = QStringLiteral("no file name for the scan type");
    } else {
        // The file of a long scan takes a while to make: a worker makes and writes it.
        const QString path = QDir(*folder).filePath(rawScanFileName(type));
        // The worker gets its own list, not the shared state, which the UI thread may change while
        // the file is written.
        const QStringList lines = data.scanState().rawScan;
        QFuture<std::optional<QString>> writing = QtConcurrent::run(&writeRawScanFile, path, lines);
        // The await suspends this coroutine without blocking the UI thread. writeRawScanFile
        // returns an error text, or none on success.
        error = co_await writing;
    }
    // A failure is logged in detail, but the user sees only a general toast.
    if (error) {
        log(QStringLiteral("[download_raw_data] ERROR: ") + *error);
        flow.endUnlessShown();
        showToast(this, t.rawFileNotWritten(), ToastType::error);
    }
}

QCoro::Task<> RawSensors::uploadRawData() {
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("upload_raw_data"))},
                         [this](ScreenFlow& flow) { return uploadRawDataSteps(flow); });
}

QCoro::Task<> RawSensors::uploadRawDataSteps(ScreenFlow& flow) {
    Data& data = _data;
    const AppLocalizations& t = l10n();
    FileDialogRequest request{
        .kind = FileDialogRequest::Kind::open, .title = t.uploadRawDataLabel(), .extensions = {QStringLiteral("json")}};
    const std::optional<QString> chosen = co_await Seams::fileDialogs().choose(this, request);
    flow.endUnlessShown();
    if (!chosen) co_return;
    const QString type = data.scanState().scanType;
    // A file that is not of the current scan type is refused with a one-second toast before any
    // read.
    if (!rawFileOfType(*chosen, type)) {
        showToast(this, t.invalidDataType(), ToastType::error, 1s);
        co_return;
    }

    // The overlay covers the read and the decoding, which may take a while.
    flow.showOverlay(t.pleaseWait());
    // A file near its size bound holds some 480,000 lines: workers read and decode it.
    const QString path = *chosen;
    // The read is capped at kMaxFileBytes (16 MiB), follows links and counts as failed after
    // kReadTimeout (10 s).
    const BoundedRead file = co_await readBoundedFileAsync(path, kMaxFileBytes, Links::Follow, kReadTimeout);
    RawFileRead read;
    // The read's error is carried over, so a read that produced no bytes stays not ok and skips
    // decoding.
    read.error = file.error;
    if (file.bytes) {
        const QByteArray bytes = *file.bytes;
        QFuture<RawFileRead> decoding = QtConcurrent::run(&readRawScanFile, bytes, type);
        read = co_await decoding;
    }
    flow.endUnlessShown();
    // On failure the scan state is left unchanged.
    if (!read.ok()) {
        log(QStringLiteral("[upload_raw_data] ERROR: ") + read.error);
        showToast(this, t.errorTryAgain(), ToastType::error, 1s);
        co_return;
    }
    // Entries that readRawScanFile skipped are logged with their names cut to 40 characters by
    // logName.
    for (const QString& name : read.skipped)
        log(QStringLiteral("[upload_raw_data] skipped entry \"%1\": not a %2 id with its data")
                .arg(logName(name), type));

    const QStringList lines = read.lines;
    data.scanState().rawScan = QStringList();
    // The pointers pick the type's own stored lines and decoded result. Both stay null for any
    // other type, and then only the lines in use change.
    std::optional<QStringList>* kindLines = nullptr;
    std::optional<QList<LibUnitEntity>>* kindResult = nullptr;
    if (type == QStringLiteral("BLE")) {
        kindLines = &data.scanState().bleRawScan;
        kindResult = &data.scanState().bleScanResult;
    } else if (type == QStringLiteral("CAN")) {
        kindLines = &data.scanState().canRawScan;
        kindResult = &data.scanState().canScanResult;
    } else if (type == QStringLiteral("CAN2")) {
        kindLines = &data.scanState().can2RawScan;
        kindResult = &data.scanState().can2ScanResult;
    } else if (type == QStringLiteral("CANLOG")) {
        kindLines = &data.scanState().canLogRawScan;
        kindResult = &data.scanState().canLogScanResult;
    }
    // The file's lines become both the lines shown and the type's own stored copy.
    data.scanState().rawScan = lines;
    if (kindLines) *kindLines = lines;
    const std::optional<ScanDecoder> decoder = decoderOf(type);
    // Decoding is requested only for a known type with a decoder, and only when the user's token
    // is not "OFFLINE"; otherwise the decoded results stay as they were.
    if (kindResult && decoder && data.userInfo.token != QStringLiteral("OFFLINE")) {
        ScanRepositoryImpl repository(data.httpClient());
        const QString host = data.ip;
        // The lines are sent to the repository at data.ip with the type's decoder.
        QList<LibUnitEntity> decoded = co_await repository.decodeRawScan(host, lines, *decoder);
        QList<LibUnitEntity> kept;
        // Only decoded sensors that decodedSensorFits accepts for the type are kept; each one left
        // out is logged by its fullPgn.
        for (const LibUnitEntity& entity : decoded) {
            if (decodedSensorFits(entity, type))
                kept << entity;
            else
                log(QStringLiteral("[upload_raw_data] decoded sensor left out: \"%1\" is not a %2 id")
                        .arg(logName(entity.fullPgn), type));
        }
        *kindResult = kept;
        flow.endUnlessShown();
        // The kept sensors become both the type's result and the result in use.
        data.scanState().scanResult = kept;
    }
    // The table is rebuilt at once from the new lines.
    refreshNow();
    flow.settle();
    // A three-second warning tells how many entries the file had that were skipped.
    if (!read.skipped.isEmpty()) showToast(this, t.rawEntriesSkipped(read.skipped.size()), ToastType::warning, 3s);
    data.notifyListeners();
}

}  // namespace morvel
