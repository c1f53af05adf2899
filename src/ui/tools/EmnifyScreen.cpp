#include "EmnifyScreen.h"

#include "state/Data.h"
#include "EmnifyRules.h"
#include "state/Feedback.h"
#include "model/Log.h"
#include "kit/InputFields.h"
#include "kit/ScreenFlow.h"
#include "kit/Pictures.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace morvel {

namespace {

constexpr QRgb kAccent = 0xFF4BAEDC;
constexpr QRgb kResetFill = 0xFF4DAEDC;
constexpr QRgb kDropDownOutline = 0xFFD5D8D7;
const QString kPicture = QStringLiteral("assets/images/main_emnify.png");
constexpr int kOperatorWidth = 165;
constexpr int kCounterIndent = 25;
constexpr int kArrowWidth = 20, kArrowGap = 4;
// The drop-downs' size and the room their text has: the width less the outline, the padding (10 left)
// and the part the kit's arrow takes at the right end.
constexpr int kDropDownWidth = 120, kDropDownHeight = 40,
              kDropDownText = kDropDownWidth - 2 - 10 - FieldComboBox::kArrowPart;
// The right inner edge of the picture's left panel: the counters and the tariff text stay inside it.
constexpr int kLeftPanelRight = 204;
// The picture's parts: the left panel up to 210, the card art between, and the right panel from
// 586 (its frame drawn from 586 to 800, inside 40 to 570).
constexpr int kLeftPart = 210, kRightPart = EmnifyScreen::kWidth - 586;
constexpr int kArtWidth = EmnifyScreen::kWidth - kLeftPart - kRightPart;
const QRect kRightPanel(586, 40, 214, 530);
// The Reset button: at 600 in the right panel, and 15 short of its right border as of its left one.
constexpr int kResetLeft = 600, kResetWidth = 185;
// Glyphs of the icon font.
constexpr char16_t kArrowDown = 0xe5db, kArrowUp = 0xe5d8;

// The drop-down's font: 16 px, smaller where the longest entry of this language would not fit.
void fitEntries(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    box->setFont(
        AppTheme::face(FontFace::regular, AppTheme::fittedPixelSize(FontFace::regular, texts, kDropDownText, 16, 11)));
}

// The picture with the controls over it. Where the tab is narrower than the picture, the right
// panel comes closer by what is missing and the card art between the panels is shrunk to the room
// left; the panels and what stands on them keep their size.
class SimComposition : public QWidget {
public:
    explicit SimComposition(std::function<void()> onResize) : _onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (_onResize) _onResize();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int w = width(), h = EmnifyScreen::kHeight;
        const QRectF whole(0, 0, EmnifyScreen::kWidth, h);
        const auto part = [&](const QRectF& clip, const QRectF& picture) {
            p.save();
            p.setClipRect(clip);
            pictures::paint(p, kPicture, picture, PictureFit::scaleDown, Qt::AlignLeft | Qt::AlignTop);
            p.restore();
        };
        const double room = w - kLeftPart - kRightPart;
        const double scale = std::clamp(room / kArtWidth, 0.0, 1.0);
        if (scale > 0) {
            const QRectF art(kLeftPart + (room - kArtWidth * scale) / 2, h * (1 - scale) / 2, kArtWidth * scale,
                             h * scale);
            part(art, QRectF(art.left() - kLeftPart * scale, art.top(), EmnifyScreen::kWidth * scale, h * scale));
        }
        // The panels over the art, each with the whole of its 2 px border: the pixel of the border
        // that lies beyond the panel's edge too, where the shrunk art would draw something else.
        part(QRectF(0, 0, kLeftPart + 1, h), whole);
        part(QRectF(w - kRightPart - 1, 0, kRightPart + 1, h), whole.translated(w - EmnifyScreen::kWidth, 0));
    }

private:
    std::function<void()> _onResize;
};

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QLabel* plainLabel(QWidget* parent, const QString& name, const QFont& font) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    return l;
}

// The operator text as a document of plain runs, wrapped to the width.
void fillOperatorDocument(QTextDocument& doc, const QString& simOperator, const QString& description) {
    doc.setDocumentMargin(0);
    doc.setDefaultFont(AppTheme::face(FontFace::regular, 18));
    doc.setTextWidth(kOperatorWidth);
    QTextCursor cursor(&doc);
    QTextCharFormat plain;
    plain.setForeground(AppTheme::current().scheme.onSurface);
    cursor.insertText(simOperator + QLatin1Char(' '), plain);
    const AppStatusColors colours = AppStatusColors::of(&AppTheme::current());
    QTextCharFormat state;
    state.setForeground(isOnlineDescription(description) ? colours.success : colours.error);
    cursor.insertText(description, state);
}

}  // namespace

SimOperatorText::SimOperatorText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void SimOperatorText::setTexts(const QString& simOperator, const QString& description) {
    if (simOperator == _operator && description == _description) return;
    _operator = simOperator;
    _description = description;
    setAccessibleName(simOperator + QLatin1Char(' ') + description);
    updateGeometry();
    update();
}

QSize SimOperatorText::sizeHint() const {
    QTextDocument doc;
    fillOperatorDocument(doc, _operator, _description);
    return {kOperatorWidth, int(std::ceil(doc.size().height()))};
}

void SimOperatorText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QTextDocument doc;
    fillOperatorDocument(doc, _operator, _description);
    doc.drawContents(&p, QRectF(rect()));
}

EmnifyScreen::EmnifyScreen(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("emnifyScreen"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("emnifyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // The picture with the controls and values at fixed places over it: 810 wide where the tab has
    // the room, narrower (down to kMinWidth) where it has not, the right panel's controls moving with
    // their panel.
    _card = new SimComposition([this] { placeRightPanel(); });
    _card->setObjectName(QStringLiteral("emnifyCard"));
    _card->setMinimumSize(kMinWidth, kHeight);
    _card->setMaximumSize(kWidth, kHeight);
    _card->setAutoFillBackground(false);
    scroll->setWidget(_card);

    const QColor accent = QColor::fromRgba(kAccent);
    _operator = new SimOperatorText(_card);
    _operator->setObjectName(QStringLiteral("simOperator"));

    _state = dropDown(QStringLiteral("simStateField"), _card);
    _state->setGeometry(30, 62, 120, 40);
    connect(_state, &QComboBox::activated, this, [this](int index) {
        const QString picked = _state->itemData(index).toString();
        if (!picked.isEmpty()) (void)changeState(picked);
    });

    _reset = new QPushButton(_card);
    _reset->setObjectName(QStringLiteral("simResetButton"));
    _reset->setCursor(Qt::PointingHandCursor);
    _reset->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #FFFFFF; border: none;"
                                         " border-radius: 8px; padding: 0px 8px; font-size: 18px;"
                                         " font-weight: 400; }"
                                         "QPushButton:hover { background-color: %2; }"
                                         "QPushButton:pressed { background-color: %3; }"
                                         "QPushButton:focus { border: 2px solid %4; }")
                              .arg(QColor::fromRgba(kResetFill).name(), QColor::fromRgba(kResetFill).darker(104).name(),
                                   QColor::fromRgba(kResetFill).darker(112).name(),
                                   AppTheme::current().focusRing.name()));
    _reset->setMinimumHeight(35);
    _reset->setMaximumHeight(50);
    _reset->resize(kResetWidth, 44);
    connect(_reset, &QPushButton::clicked, this, [this] { (void)resetCard(); });

    const QFont limitFont = AppTheme::face(FontFace::regular, 22);
    const QString limitStyle = QStringLiteral("color: %1; background: transparent;").arg(accent.name());
    _smsLimitLabel = plainLabel(_card, QStringLiteral("smsLimitLabel"), limitFont);
    _smsLimitLabel->setStyleSheet(limitStyle);
    _smsLimit = dropDown(QStringLiteral("smsLimitField"), _card);
    _trafficLimitLabel = plainLabel(_card, QStringLiteral("trafficLimitLabel"), limitFont);
    _trafficLimitLabel->setStyleSheet(limitStyle);
    _trafficLimit = dropDown(QStringLiteral("trafficLimitField"), _card);
    for (const QString& v : kSmsLimits) _smsLimit->addItem(QString(), v);
    for (const QString& v : kTrafficLimits) _trafficLimit->addItem(QString(), v);
    connect(_smsLimit, &QComboBox::activated, this, [this] { onLimitPicked(_smsLimit, true); });
    connect(_trafficLimit, &QComboBox::activated, this, [this] { onLimitPicked(_trafficLimit, false); });
    for (const QString& v : kSimStates) _state->addItem(QString(), v);

    _dataBlock = counterBlock(QStringLiteral("simData"), 105, _volumeRX, _volumeTX, _volume);
    _dataBlock->move(45, 160);
    _smsBlock = counterBlock(QStringLiteral("simSms"), 80, _smsRX, _smsTX, _sms);
    _smsBlock->move(70, 290);

    _tariff = plainLabel(_card, QStringLiteral("chooseTariff"), AppTheme::face(FontFace::regular, 20));
    _tariff->move(70, 520);

    setTabOrder(_state, _reset);
    setTabOrder(_reset, _smsLimit);
    setTabOrder(_smsLimit, _trafficLimit);
    placeRightPanel();
    watch(&data, &Data::changed);
}

QComboBox* EmnifyScreen::dropDown(const QString& name, QWidget* parent) {
    // The kit's drop-down, with this screen's light grey outline and the kit's flat arrow.
    auto* box = new FieldComboBox(parent);
    box->setObjectName(name);
    box->setFixedSize(kDropDownWidth, kDropDownHeight);
    box->setFont(AppTheme::face(FontFace::regular, 16));
    // No font size here: the font is set per language so that the longest entry fits (fitEntries).
    box->setFieldStyle(QStringLiteral("QComboBox { background-color: #FFFFFF; color: %1; border: 1px solid %2;"
                                      " border-radius: 8px; padding: 0px 0px 0px 10px; }"
                                      "QComboBox:focus { border: 2px solid %3; }")
                           .arg(AppTheme::current().scheme.onSurface.name(), QColor::fromRgba(kDropDownOutline).name(),
                                AppTheme::current().focusRing.name()));
    return box;
}

QWidget* EmnifyScreen::counterBlock(const QString& name, int lineWidth, QLabel*& received, QLabel*& sent,
                                    QLabel*& total) {
    auto* block = new QWidget(_card);
    block->setObjectName(name);
    block->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QFont font = AppTheme::face(FontFace::regular, 20);
    const auto row = [&](char16_t arrow, const QString& valueName) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kArrowGap);
        auto* icon = plainLabel(block, valueName + QStringLiteral("Arrow"), AppTheme::face(FontFace::icons, 20));
        icon->setText(QString(QChar(arrow)));
        icon->setFixedWidth(kArrowWidth);
        line->addWidget(icon);
        auto* value = plainLabel(block, valueName, font);
        line->addWidget(value);
        line->addStretch(1);
        column->addLayout(line);
        return value;
    };
    received = row(kArrowDown, name + QStringLiteral("Received"));
    sent = row(kArrowUp, name + QStringLiteral("Sent"));
    auto* rule = new QWidget(block);
    rule->setObjectName(name + QStringLiteral("Line"));
    rule->setFixedSize(lineWidth, 2);
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor::fromRgba(kAccent).name()));
    column->addWidget(rule);
    auto* last = new QHBoxLayout;
    last->setContentsMargins(kCounterIndent, 0, 0, 0);
    total = plainLabel(block, name + QStringLiteral("Total"), font);
    last->addWidget(total);
    last->addStretch(1);
    column->addLayout(last);
    return block;
}

void EmnifyScreen::refresh() {
    const auto& t = l10n();
    const TrackerDataPtr device = _data.selectedTracker;
    const EmnifyInfo info = device && device->emnifyInfo ? *device->emnifyInfo : EmnifyInfo{};

    _operator->setTexts(info.simOperator, info.description);
    _operator->resize(_operator->sizeHint());

    _state->setItemText(0, t.enabledLabel());
    _state->setItemText(1, t.disabledLabel());
    _state->setCurrentIndex(simStateIndex(info.status));
    fitEntries(_state);

    _reset->setText(t.resetButton());
    _reset->resize(kResetWidth, std::clamp(_reset->sizeHint().height(), 35, 50));

    for (int i = 0; i < _smsLimit->count(); ++i) _smsLimit->setItemText(i, t.smsSuffix(kSmsLimits[i]));
    for (int i = 0; i < _trafficLimit->count(); ++i) _trafficLimit->setItemText(i, t.mbSuffix(kTrafficLimits[i]));
    _smsLimit->setCurrentIndex(limitIndex(kSmsLimits, info.smsLimit));
    _trafficLimit->setCurrentIndex(limitIndex(kTrafficLimits, info.trafficLimit));
    fitEntries(_smsLimit);
    fitEntries(_trafficLimit);
    _smsLimitLabel->setText(t.smsLimitLabel());
    _trafficLimitLabel->setText(t.trafficLimitLabel());
    _state->setAccessibleName(t.simStateLabel());
    _smsLimit->setAccessibleName(t.smsLimitLabel());
    _trafficLimit->setAccessibleName(t.trafficLimitLabel());
    _smsLimitLabel->adjustSize();
    _trafficLimitLabel->adjustSize();
    placeRightPanel();

    // A counter without a value shows a dash, not its unit alone.
    const auto counter = [](const QString& value, auto withUnit) {
        const QString shown = simCounterText(value);
        return shown.trimmed().isEmpty() ? QStringLiteral("-") : withUnit(shown);
    };
    const auto mb = [&t](const QString& v) { return t.mbSuffix(v); };
    const auto sms = [&t](const QString& v) { return t.smsSuffix(v); };
    _volumeRX->setText(counter(info.volumeRX, mb));
    _volumeTX->setText(counter(info.volumeTX, mb));
    _volume->setText(counter(info.volume, mb));
    _smsRX->setText(counter(info.smsRX, sms));
    _smsTX->setText(counter(info.smsTX, sms));
    _sms->setText(counter(info.sms, sms));
    // Each block takes at least its place; a long counter is shown whole, at a smaller size where it
    // would run past the panel the block stands on.
    const auto fit = [](QWidget* block, QSize least, QLabel* received, QLabel* sent, QLabel* total) {
        const int room = kLeftPanelRight - block->x();
        const int rows = std::min(room - kArrowWidth - kArrowGap, room - kCounterIndent);
        const int size =
            AppTheme::fittedPixelSize(FontFace::regular, {received->text(), sent->text(), total->text()}, rows, 20, 12);
        const QFont font = AppTheme::face(FontFace::regular, size);
        for (QLabel* l : {received, sent, total}) l->setFont(font);
        const QFontMetrics fm(font);
        const int width = std::max({least.width(), kArrowWidth + kArrowGap + fm.horizontalAdvance(received->text()),
                                    kArrowWidth + kArrowGap + fm.horizontalAdvance(sent->text()),
                                    kCounterIndent + fm.horizontalAdvance(total->text())});
        block->resize(width + 2, std::max(least.height(), block->layout()->sizeHint().height()));
    };
    fit(_dataBlock, QSize(110, 90), _volumeRX, _volumeTX, _volume);
    fit(_smsBlock, QSize(82, 120), _smsRX, _smsTX, _sms);

    _tariff->setText(t.chooseTariff());
    _tariff->setFont(
        AppTheme::face(FontFace::regular, AppTheme::fittedPixelSize(FontFace::regular, {_tariff->text()},
                                                                    kLeftPanelRight - _tariff->x(), 20, 14)));
    _tariff->adjustSize();
}

QRect EmnifyScreen::rightPanel() const { return kRightPanel.translated(_card->width() - kWidth, 0); }

void EmnifyScreen::placeRightPanel() {
    if (!_operator || !_reset || !_smsLimit || !_trafficLimit) return;  // not all built yet
    // The places of the right panel's controls in the 810 wide picture, moved with the panel.
    const int dx = rightPanel().left() - kRightPanel.left();
    _operator->move(640 + dx, 65);
    _reset->move(kResetLeft + dx, 193);
    const auto placeLimit = [dx](QLabel* label, QComboBox* box, int top) {
        label->move(600 + dx, top);
        box->move(600 + dx, top + label->height() + 4);
    };
    placeLimit(_smsLimitLabel, _smsLimit, 330);
    placeLimit(_trafficLimitLabel, _trafficLimit, 430);
}

void EmnifyScreen::onLimitPicked(QComboBox* box, bool sms) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device || !device->emnifyInfo || box->currentIndex() < 0) return;
    // Kept in the application only: no server call, no file.
    (sms ? device->emnifyInfo->smsLimit : device->emnifyInfo->trafficLimit) = box->currentData().toString();
}

QCoro::Task<bool> EmnifyScreen::sendState(QString simId, QString state) {
    return _data.changeStatusSimCard(std::move(simId), std::move(state));
}

QCoro::Task<bool> EmnifyScreen::sendReset(QString simId) { return _data.rebootSimCard(std::move(simId)); }

namespace {

// How the SIM server took one call.
struct SimAnswer {
    bool accepted = false;
    bool failed = false;  // by an error, not by the server's refusal
};

QCoro::Task<SimAnswer> simAnswer(QCoro::Task<bool> call, QString errorLog) {
    try {
        const bool accepted = co_await std::move(call);
        co_return SimAnswer{.accepted = accepted};
    } catch (const std::exception& e) {
        log(errorLog + errorText(e));
        co_return SimAnswer{.failed = true};
    }
}

// Frees the screen; when it is still shown, says a call that was not accepted.
void tellSimAnswer(ScreenFlow& flow, const SimAnswer& answer) {
    flow.settle();
    flow.endUnlessShown();
    const AppLocalizations& t = AppLocalizations::current();
    if (!answer.accepted)
        showToast(flow.screen(), answer.failed ? t.errorOccurredTryAgain() : t.errorTryAgain(), ToastType::error);
}

}  // namespace

QCoro::Task<> EmnifyScreen::changeState(QString state) {
    FlowFrame frame{.gate = &_flows, .errorLog = flowErrorLog(QStringLiteral("SIM CARD"))};
    return runScreenFlow(this, std::move(frame),
                         [this, state](ScreenFlow& flow) { return changeStateSteps(flow, state); });
}

QCoro::Task<> EmnifyScreen::resetCard() {
    FlowFrame frame{.gate = &_flows, .errorLog = flowErrorLog(QStringLiteral("SIM CARD"))};
    return runScreenFlow(this, std::move(frame), [this](ScreenFlow& flow) { return resetCardSteps(flow); });
}

QCoro::Task<> EmnifyScreen::changeStateSteps(ScreenFlow& flow, QString state) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device || !device->emnifyInfo) co_return;
    const QString previous = device->emnifyInfo->status;
    device->emnifyInfo->status = state;
    const QString simId = device->statuses.imsi;
    flow.showOverlay(l10n().pleaseWait());
    QCoro::Task<bool> call = sendState(simId, state);
    const SimAnswer answer = co_await simAnswer(std::move(call), QStringLiteral("[SIM CARD] state change ERROR: "));
    // The card keeps its old state when the change was not accepted, and so does the screen.
    if (!answer.accepted && device->emnifyInfo && device->emnifyInfo->status == state)
        device->emnifyInfo->status = previous;
    tellSimAnswer(flow, answer);
    refreshNow();
}

QCoro::Task<> EmnifyScreen::resetCardSteps(ScreenFlow& flow) {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) co_return;
    const QString simId = device->statuses.imsi;
    flow.showOverlay(l10n().pleaseWait());
    QCoro::Task<bool> call = sendReset(simId);
    const SimAnswer answer = co_await simAnswer(std::move(call), QStringLiteral("[SIM CARD] reset ERROR: "));
    tellSimAnswer(flow, answer);
}

}  // namespace morvel
