/*
 * Builds the Sync tab and runs the upload and download flows its two buttons start. The tab is a
 * scroll area around a fixed-width column, with a picture above the two transfer buttons. Both
 * flows run through runScreenFlow with frames that share one FlowGate, and an error ends in a
 * short toast. Upload waits for the schemes, checks validity, marks a device write, shows the
 * overlay and maps the UploadResult to a dialog or a toast. Download maps its code to a toast, and
 * refresh relabels the buttons in the language in use.
 */
#include "UploadScreen.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "UploadRules.h"
#include "kit/DeviceWrites.h"
#include "kit/Dialogs.h"
#include "kit/Pictures.h"
#include "kit/ScreenFlow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace morvel {

namespace {

// The opaque accent colour, written as ARGB. It is the fill of filled buttons and the border and
// label of outlined ones.
constexpr QRgb kAccent = 0xFF4BAEDC;
const QString kPicture = QStringLiteral("assets/images/uploadMain.png");
// How long notice toasts stay shown, and also the flow's failure toast.
constexpr std::chrono::milliseconds kNoticeDuration{1000};
constexpr qreal kRadius = 8;
constexpr int kTextMargin = 12;
constexpr int kLabelSize = 18;

// none yields an empty string, which is never displayed because showNotice returns first.
QString noticeText(TransferNotice notice, const AppLocalizations& t) {
    switch (notice) {
    case TransferNotice::deviceNotConnected:
        return t.deviceNotConnectedForTransfer();
    case TransferNotice::uploadFailed:
        return t.errorSavingData();
    case TransferNotice::unknownError:
        return t.unknownError();
    case TransferNotice::sensorsLost:
        return t.sensorsLostUploadAgain();
    case TransferNotice::sensorsUnconfirmed:
        return t.sensorsUnconfirmedAfterUpload();
    case TransferNotice::wrongDevice:
        return t.wrongDeviceOnPort();
    case TransferNotice::settingsUnconfirmed:
        return t.settingsUnconfirmedAfterUpload();
    case TransferNotice::none:
        break;
    }
    return {};
}

// Every notice other than none becomes an error toast. uploadSteps sends the notices that need a
// dialog elsewhere before reaching this call.
void showNotice(QWidget* anchor, TransferNotice notice) {
    if (notice == TransferNotice::none) return;
    showToast(anchor, noticeText(notice, AppLocalizations::current()), ToastType::error, kNoticeDuration);
}

}  // namespace

UploadBtn::UploadBtn(const QString& label, std::function<void()> action, QWidget* parent)
    : QPushButton(parent), _action(std::move(action)) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QPushButton::clicked, this, [this] {
        // With no action stored, a click does nothing.
        if (_action) _action();
    });
    setLabel(label);
}

void UploadBtn::setLabel(const QString& label) {
    _label = label;
    // 180 wide, or as wide as a longer label needs on one line (the Ukrainian ones do).
    const QFontMetrics metrics(AppTheme::face(FontFace::regular, kLabelSize));
    // The width is the label's advance plus both text margins and 4 px of slack, but never below
    // kWidth. For example, a label 160 px wide gives 160 + 24 + 4 = 188, so the button widens to
    // 188.
    setFixedSize(std::max(kWidth, metrics.horizontalAdvance(label) + 2 * kTextMargin + 4), kHeight);
    setAccessibleName(label);
    // The style is decided again on each label change, so the Download button stays outlined after
    // refresh switches the language.
    _outlined = isOutlinedTransferButton(label, AppLocalizations::current().downloadButton());
    update();
}

void UploadBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(kAccent);
    QColor fill = _outlined ? QColor(Qt::white) : accent;
    // A pressed button darkens more than a hovered one (112 against 104).
    if (isDown())
        fill = fill.darker(112);
    else if (underMouse())
        fill = fill.darker(104);
    const bool ring = hasFocus();
    const qreal border = ring ? 2.0 : 1.0;
    // The pen straddles the edge, so the box is inset by half the border width to keep the whole
    // stroke inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(ring ? AppTheme::current().focusRing : accent, border));
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    p.setPen(_outlined ? accent : QColor(Qt::white));
    // The label's own face: the application's button style would make it larger and heavier.
    p.setFont(AppTheme::face(FontFace::regular, kLabelSize));
    // The text is drawn inside the side margins, the same ones setLabel adds to the width.
    p.drawText(rect().adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignCenter | Qt::TextSingleLine, _label);
}

UploadScreen::UploadScreen(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("uploadScreen"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("uploadScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The page centres the column when the tab is larger and scrolls when it is smaller.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("uploadPage"));
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    auto* centre = new QVBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);

    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("uploadColumn"));
    column->setFixedWidth(kColumnWidth);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _picture = new PictureView(kPicture, column);
    _picture->setObjectName(QStringLiteral("uploadPicture"));
    // The picture takes the image's natural size, or 513 × 326 when that size is not valid.
    _picture->setFixedSize(pictures::naturalSize(kPicture).isValid() ? pictures::naturalSize(kPicture)
                                                                     : QSize(513, 326));
    rows->addWidget(_picture, 0, Qt::AlignHCenter);
    rows->addSpacing(kPictureGap);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    _uploadButton = new UploadBtn(
        l10n().uploadButton(), [this] { (void)upload(); }, column);
    _uploadButton->setObjectName(QStringLiteral("uploadButton"));
    _downloadButton = new UploadBtn(
        l10n().downloadButton(), [this] { (void)download(); }, column);
    _downloadButton->setObjectName(QStringLiteral("downloadButton"));
    buttons->addWidget(_uploadButton);
    buttons->addStretch(1);
    buttons->addWidget(_downloadButton);
    rows->addLayout(buttons);

    middle->addWidget(column);
    middle->addStretch(1);
    centre->addLayout(middle);
    centre->addStretch(1);
    // Keyboard focus moves from Upload to Download, matching their left-to-right placement.
    setTabOrder(_uploadButton, _downloadButton);
}

void UploadScreen::refresh() {
    _uploadButton->setLabel(l10n().uploadButton());
    _downloadButton->setLabel(l10n().downloadButton());
}

QCoro::Task<Data::UploadResult> UploadScreen::runUpload(TrackerDataPtr device) {
    return _data.uploadData(this, std::move(device));
}

// The download's result is an int code, which downloadNotice reads with 0 as done.
QCoro::Task<int> UploadScreen::runDownload(TrackerDataPtr device) { return _data.unloadData(std::move(device)); }

// The frame of both transfers: one at a time; an error ends in a short toast.
FlowFrame UploadScreen::transferFrame(const QString& operation) const {
    // The failure text is looked up when a failure happens, so it uses the language in use at that
    // moment.
    return {.gate = &_flows,
            .errorLog = flowErrorLog(operation),
            .failure = FlowFailure::toast,
            .failureText = [] { return AppLocalizations::current().errorOccurredTryAgain(); },
            .failureToastDuration = kNoticeDuration};
}

QCoro::Task<> UploadScreen::upload() {
    return runScreenFlow(this, transferFrame(QStringLiteral("UPLOAD TO SERVER")),
                         [this](ScreenFlow& flow) { return uploadSteps(flow); });
}

QCoro::Task<> UploadScreen::uploadSteps(ScreenFlow& flow) {
    Data& data = _data;
    // The device is read before the first await, so the upload goes to the device selected when it
    // started.
    const TrackerDataPtr device = data.selectedTracker;
    co_await data.schemesReady();
    flow.endIfGone();
    const std::array<bool, 2> valid = data.validationData();
    // The check is logged whatever its outcome, for example "[UPLOAD TO SERVER] CHECKING: [true,
    // false]" before the refusal dialog.
    log(uploadCheckLine(valid));
    if (!uploadAllowed(valid)) {
        // Nothing is written: the user rechecks the settings or the sensors first. The screen
        // stays busy until the dialog is closed.
        const QString message = l10n().settingsOrSensorsInvalid();
        const QString title = l10n().errorTitle();
        co_await AppDialogs::error(this, message, title);
        co_return;
    }
    // From here on a close waits for the upload and its outcome, or is confirmed.
    const DeviceWrites::Mark writing([] { return AppLocalizations::current().writeUpload(); },
                                     device ? device->imei : QString());
    // The overlay stands above dialogs: it covers the upload only.
    flow.showOverlay(l10n().pleaseWait());
    const Data::UploadResult result = co_await runUpload(device);
    // The flow is settled and ended before the notice is picked, so any dialog or toast comes
    // after the flow's wrap-up.
    flow.settle();
    flow.endUnlessShown();
    // The device keeps the edits of a failed upload, so the user can send them again. A device
    // left holding other than what the user sees is said in a dialog, not a passing toast.
    const TransferNotice notice = uploadNotice(result);
    if (noticeNeedsDialog(notice)) {
        // Both parts are told: what the device holds of its sensors and of its settings.
        QStringList parts;
        // Each key is looked up by name in the current catalogue and the texts are joined with
        // spaces. A wrong device, for example, gives only the wrongDeviceOnPort text.
        for (const QString& key : uploadOutcomeKeys(result)) parts << l10n().textByName(key);
        const QString message = parts.join(u' ');
        const QString title = l10n().errorTitle();
        co_await AppDialogs::error(this, message, title);
        co_return;
    }
    // The remaining notices (none, deviceNotConnected, uploadFailed) end here, and none shows
    // nothing.
    showNotice(this, notice);
}

QCoro::Task<> UploadScreen::download() {
    FlowFrame frame = transferFrame(QStringLiteral("DOWNLOAD"));
    // Only the download sets the frame's overlay, so it covers the whole flow. The upload shows
    // its own overlay only after its check passes.
    frame.overlay = l10n().pleaseWait();
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return downloadSteps(flow); });
}

QCoro::Task<> UploadScreen::downloadSteps(ScreenFlow& flow) {
    // The device is read before the await, as in uploadSteps.
    const TrackerDataPtr device = _data.selectedTracker;
    const int result = co_await runDownload(device);
    flow.settle();
    flow.endUnlessShown();
    // Any nonzero code becomes the unknown-error toast, and 0 shows nothing.
    showNotice(this, downloadNotice(result));
}

}  // namespace morvel
