#include "Dialogs.h"

#include "AppLocalizations.h"
#include "AppTheme.h"
#include "link/Completer.h"
#include "LayerHost.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

namespace {

constexpr int kSideMargin = 20, kVerticalMargin = 24, kCardTop = 40, kIconSize = 80;
// The card's corner radius, its inner margin, and the room above the title that leaves space for
// the icon. The scrolled part of the card starts below the rounded corners and stands this far
// inside its sides, so that its scroll bar keeps within the rounded edge.
constexpr int kCardRadius = 30, kCardPadding = 24, kTitleTop = 60, kScrollInset = 6;

const ColorScheme& scheme() { return AppTheme::current().scheme; }

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The button of a dialog view with the given role: "filled" (the one Enter presses) or "cancel"
// (the one Escape presses); the last one when there are several.
QPushButton* dialogButton(QWidget* view, const char* role) {
    QPushButton* found = nullptr;
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->property("dialogRole").toString() == QLatin1String(role) && b->isVisibleTo(view)) found = b;
    if (auto* b = qobject_cast<QPushButton*>(view); b && b->property("dialogRole").toString() == QLatin1String(role))
        found = b;
    return found;
}

// The modal layer of one dialog: covers the window, dims it, holds the dialog view centred at
// the top, and finishes once with a result.
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget* screen, QColor colour, bool dismissible, std::function<void(DialogResult)> done)
        : colour(colour), dismissible(dismissible), done(std::move(done)), screen(screen), opener(openerIn(screen)) {
        setObjectName(QStringLiteral("appDialogBarrier"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_NoMousePropagation);
        // A dialog does not outlive its screen.
        connect(screen, &QObject::destroyed, this, [this] { finish(std::nullopt); });
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(now); });
        open().append(this);
    }

    ~DialogBarrier() override {
        open().removeAll(this);
        open().removeIf([](const QPointer<DialogBarrier>& p) { return p.isNull(); });
        if (done) {
            auto d = std::move(done);
            done = nullptr;
            d(std::nullopt);
        }
    }

    void setView(QWidget* v) {
        view = v;
        view->setParent(this);
        view->show();
        placeView();
        nameAfterView();
    }

    // Screen readers name the dialog by its title (or its first text); a view that fills its texts
    // when it is first shown is named again then.
    void nameAfterView() {
        if (!view) return;
        QString name = view->accessibleName();
        if (name.isEmpty())
            if (auto* title = view->findChild<QLabel*>(QStringLiteral("appDialogTitle"))) name = title->text();
        if (name.isEmpty())
            for (QLabel* label : view->findChildren<QLabel*>())
                if (!label->text().trimmed().isEmpty()) {
                    name = label->text();
                    break;
                }
        setAccessibleName(name.simplified());
    }

    void finish(DialogResult result) {
        if (!done) return;
        auto d = std::move(done);
        done = nullptr;
        open().removeAll(this);
        if (auto* host = qobject_cast<LayerHost*>(parentWidget())) host->remove(this);
        hide();
        deleteLater();
        // The focus goes back to where it was; what the result does next may move it again.
        if (opener && opener->isVisible() && opener->isEnabled() && !isAncestorOf(opener))
            opener->setFocus(Qt::OtherFocusReason);
        d(std::move(result));
    }

    // The control the focus goes back to: the one that has it, or, while another window has the
    // activation, the one the dialog's window gives it to when it is activated again.
    static QWidget* openerIn(QWidget* screen) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && focused->window() == screen->window()) return focused;
        return screen->window()->focusWidget();
    }

    bool isFinished() const { return !done; }
    void relayout() { placeView(); }

    // The control that has the keyboard when the dialog opens, and again whenever the focus would
    // leave the dialog for what stands under it.
    void setFirstFocus(QWidget* w) { firstFocus = w; }
    // The control focused last, else the first one, else (both disabled: a button busy with its
    // action) the first control of the dialog that takes the focus, else the barrier itself.
    void takeFocus() {
        const auto usable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
        QWidget* target = usable(lastFocus) ? lastFocus.data() : nullptr;
        if (!target && firstFocus && firstFocus->isEnabled()) target = firstFocus;
        for (QWidget* w = nextInFocusChain(); !target && w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && usable(w)) target = w;
        (target ? target : static_cast<QWidget*>(this))->setFocus(Qt::TabFocusReason);
    }
    QWidget* windowOf() const { return window(); }

    static QList<QPointer<DialogBarrier>>& open() {
        static QList<QPointer<DialogBarrier>> list;
        return list;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), colour);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeView();
    }

    // A window activated again (after a desktop dialog, or coming back from another application)
    // gives the keyboard to its topmost dialog.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && !isFinished() && isTopmost()) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || (focused != this && !isAncestorOf(focused))) takeFocus();
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (view && view->geometry().contains(event->position().toPoint())) return;
        if (dismissible) finish(std::nullopt);
    }

    // Tab and Shift+Tab go round the dialog's own controls, never to the screen under it.
    bool focusNextPrevChild(bool next) override {
        QList<QWidget*> chain;
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                chain.append(w);
        if (chain.isEmpty()) return true;
        qsizetype i = chain.indexOf(QApplication::focusWidget());
        i = i < 0 ? 0 : (i + (next ? 1 : chain.size() - 1)) % chain.size();
        chain[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    // Enter presses the focused button, else the filled one;
    // Escape presses Cancel where the dialog has one, else dismisses a dismissible dialog.
    void keyPressEvent(QKeyEvent* event) override {
        event->accept();  // keys never reach the screens under a dialog
        // A key that closed this dialog (Enter in its field) may still come up from that field:
        // it presses nothing more, here or in the dialog under it.
        if (!view || isFinished()) return;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            if (event->isAutoRepeat()) return;
            QWidget* focused = QApplication::focusWidget();
            // A field that acts on Enter itself (the input field confirms) keeps its Enter.
            if (focused && focused->property(kSubmitsOnEnter).toBool()) return;
            auto* button = qobject_cast<QPushButton*>(focused);
            if (!button || !isAncestorOf(button)) button = dialogButton(view, "filled");
            if (button && button->isEnabled()) button->click();
            return;
        }
        case Qt::Key_Escape:
            if (event->isAutoRepeat()) return;
            if (QPushButton* cancel = dialogButton(view, "cancel"); cancel && cancel->isEnabled())
                cancel->click();
            else if (dismissible)
                finish(std::nullopt);
            return;
        default:
            return;
        }
    }

private:
    bool isTopmost() const;

    // Focus that moves into the dialog is remembered; focus given by code to a widget under the
    // topmost dialog of the window comes back into the dialog. A layer above the dialog (the
    // loading overlay, a dialog opened over this one) keeps what it takes.
    void keepFocus(QWidget* now) {
        if (!now || isFinished() || !isVisible()) return;
        if (now == this || isAncestorOf(now)) {
            if (now != this) lastFocus = now;
            return;
        }
        if (now->window() != window() || !isTopmost() || !isUnder(now)) return;
        takeFocus();
    }

    bool isUnder(const QWidget* w) const {
        const QWidget* host = parentWidget();
        const QWidget* item = w;
        while (item && item->parentWidget() != host) item = item->parentWidget();
        if (!item) return true;
        // Siblings are stacked in the order of their parent's children, the last one on top.
        const QObjectList& stack = host->children();
        return stack.indexOf(const_cast<QWidget*>(item)) < stack.indexOf(const_cast<DialogBarrier*>(this));
    }

    void placeView() {
        if (!view) return;
        const QRect area = rect().adjusted(kSideMargin, kVerticalMargin, -kSideMargin, -kVerticalMargin);
        int width = area.width();
        if (auto* card = qobject_cast<AppDialog*>(view))
            width = std::min(width, card->maxWidth());
        else
            width = std::min(width, std::max(view->sizeHint().width(), view->minimumWidth()));
        width = std::max(width, 0);
        int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
        height = std::clamp(height, 0, std::max(area.height(), 0));
        const int top = area.top() + std::max(0, (area.height() - height) / 2);
        view->setGeometry(area.left() + (area.width() - width) / 2, top, width, height);
        if (auto* card = qobject_cast<AppDialog*>(view)) card->fitScrolling();
    }

    QColor colour;
    bool dismissible;
    std::function<void(DialogResult)> done;
    QPointer<QWidget> view;
    QPointer<QWidget> screen;
    QPointer<QWidget> opener;
    QPointer<QWidget> firstFocus;
    QPointer<QWidget> lastFocus;
};

DialogBarrier* topmostOf(QWidget* screen) {
    if (!screen) return nullptr;
    QWidget* window = screen->window();
    auto& list = DialogBarrier::open();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        DialogBarrier* b = *it;
        if (b && !b->isFinished() && b->windowOf() == window) return b;
    }
    return nullptr;
}

bool DialogBarrier::isTopmost() const { return topmostOf(window()) == this; }

QPushButton* makeButton(const QString& label, const QString& name, bool filled, const QColor& fill,
                        const QColor& text) {
    auto* b = new QPushButton(label);
    b->setObjectName(name);
    b->setMinimumHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("dialogRole", filled ? QStringLiteral("filled") : QString());
    const AppTheme& theme = AppTheme::current();
    QFont f = theme.font(TextStyle::labelLarge);
    f.setPixelSize(16);
    b->setFont(f);
    const ColorScheme& s = scheme();
    // The label's font is named here too: the application's rule for push buttons would
    // otherwise draw it at the raised buttons' 22.
    const QString font = QStringLiteral("font-family:\"%1\";font-weight:500;font-size:16px;").arg(f.family());
    const QString focus = QStringLiteral("QPushButton:focus{border:2px solid %1;}").arg(css(theme.focusRing));
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid transparent;"
                                        "border-radius:8px;padding:0 12px;outline:none;%3}")
                             .arg(css(fill), css(text), font) +
                         focus);
    else
        b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %2;"
                                        "border-radius:8px;padding:0 12px;outline:none;%3}")
                             .arg(css(s.surface), css(s.primary), font) +
                         focus);
    return b;
}

// Two buttons of one width side by side, each half the row, 12 apart. Their labels are drawn at
// 16; where the longer label needs more than half the row at 16, both are drawn at the largest
// size, down to 11, at which it fits, so that the two stay alike.
class ActionRow : public QWidget {
public:
    static constexpr int kSpacing = 12;
    static constexpr int kLabelSize = 16, kSmallestLabel = 11;
    // Either side of a label: the button's padding and its border (2 for the focus ring).
    static constexpr int kLabelInset = 12 + 2;

    ActionRow(QPushButton* first, QPushButton* second) : first(first), second(second) {
        setObjectName(QStringLiteral("appDialogActionRow"));
        first->setParent(this);
        second->setParent(this);
        // Measured with the labels' own font and padding from the start.
        first->ensurePolished();
        second->ensurePolished();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {2 * needed() + kSpacing, buttonHeight()}; }
    QSize minimumSizeHint() const override { return {kSpacing, buttonHeight()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = buttonHeight();
        const int half = (width() - kSpacing) / 2;
        fitLabels(half);
        first->setGeometry(0, 0, half, h);
        second->setGeometry(width() - half, 0, half, h);
    }

private:
    int needed() const { return std::max(first->sizeHint().width(), second->sizeHint().width()); }
    int buttonHeight() const {
        return std::max(
            {first->sizeHint().height(), second->sizeHint().height(), first->minimumHeight(), second->minimumHeight()});
    }

    // The label size at which both labels fit a button `buttonWidth` wide.
    int labelSizeFor(int buttonWidth) const {
        const int room = buttonWidth - 2 * kLabelInset;
        for (int size = kLabelSize; size > kSmallestLabel; --size) {
            bool fits = true;
            for (const QPushButton* b : {first, second}) {
                QFont f = b->font();
                f.setPixelSize(size);
                fits = fits && QFontMetrics(f).horizontalAdvance(b->text()) + 2 <= room;
            }
            if (fits) return size;
        }
        return kSmallestLabel;
    }

    void fitLabels(int buttonWidth) {
        const int size = labelSizeFor(buttonWidth);
        if (size == labelSize) return;
        labelSize = size;
        // The size stands in the buttons' style sheets, which name the font.
        static const QRegularExpression fontSize(QStringLiteral("font-size:\\d+px;"));
        for (QPushButton* b : {first, second})
            b->setStyleSheet(b->styleSheet().replace(fontSize, QStringLiteral("font-size:%1px;").arg(size)));
    }

    QPushButton* first;
    QPushButton* second;
    int labelSize = kLabelSize;
};

}  // namespace

InputFilter allowOnly(const QString& characterPattern) {
    const QRegularExpression one(QRegularExpression::anchoredPattern(characterPattern));
    return [one](const QString& text) {
        QString out;
        out.reserve(text.size());
        for (const QChar c : text)
            if (one.match(QString(c)).hasMatch()) out.append(c);
        return out;
    };
}

// --- the card ---

AppDialog::AppDialog(const QString& title, const std::optional<QString>& message, char32_t icon,
                     std::optional<QColor> tone, QWidget* content, const QList<QWidget*>& actions, int maxWidth,
                     QWidget* parent)
    : QWidget(parent), card(new QWidget(this)), scroll(new QScrollArea(card)), body(new QWidget),
      iconDisc(new QWidget(this)), widthLimit(maxWidth) {
    setObjectName(QStringLiteral("appDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    const ColorScheme& s = scheme();
    const QColor toneColour = tone.value_or(s.primary);

    card->setObjectName(QStringLiteral("appDialogCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#appDialogCard{background:%1;border-radius:30px;}").arg(css(s.surface)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 50));
    card->setGraphicsEffect(shadow);

    scroll->setObjectName(QStringLiteral("appDialogScroll"));
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the dialog's controls, not to their frame
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,#appDialogBody{background:transparent;}"));
    body->setObjectName(QStringLiteral("appDialogBody"));
    scroll->setWidget(body);
    // The title, message and content scroll when the card is cut by the window's height; the
    // action rows stay on the card under them.
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(kScrollInset, kCardRadius, kScrollInset, 0);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(scroll, 1);

    const int side = kCardPadding - kScrollInset;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(side, kTitleTop - kCardRadius, side, actions.isEmpty() ? kCardPadding : 0);
    column->setSpacing(0);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("appDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter);
    QFont tf = AppTheme::current().font(TextStyle::headlineSmall);
    tf.setBold(true);
    titleLabel->setFont(tf);
    titleLabel->setStyleSheet(QStringLiteral("color:%1;").arg(css(s.onSurface)));
    column->addWidget(titleLabel);
    if (message) {
        column->addSpacing(16);
        auto* m = new QLabel;
        m->setObjectName(QStringLiteral("appDialogMessage"));
        m->setTextFormat(Qt::RichText);  // only for the line height; the text itself is escaped
        m->setText(QStringLiteral("<p style=\"line-height:150%\">%1</p>")
                       .arg(message->toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
        // Read as it stands; a blank kept from breaking the line reads as a blank.
        m->setAccessibleDescription(QString(*message).replace(QChar(0x00A0), u' '));
        m->setWordWrap(true);
        m->setAlignment(Qt::AlignHCenter);
        m->setFont(AppTheme::current().font(TextStyle::bodyLarge));
        m->setStyleSheet(QStringLiteral("color:%1;").arg(css(s.onSurfaceVariant)));
        column->addWidget(m);
    }
    if (content) {
        column->addSpacing(20);
        column->addWidget(content);
    }
    if (!actions.isEmpty()) {
        actionsBox = new QWidget(card);
        actionsBox->setObjectName(QStringLiteral("appDialogActions"));
        auto* rows = new QVBoxLayout(actionsBox);
        rows->setContentsMargins(side, 28, side, kCardPadding);
        rows->setSpacing(12);
        for (QWidget* action : actions) rows->addWidget(action);
        cardLayout->addWidget(actionsBox);
    }

    iconDisc->setObjectName(QStringLiteral("appDialogIcon"));
    iconDisc->setFixedSize(kIconSize, kIconSize);
    iconDisc->setAttribute(Qt::WA_StyledBackground);
    iconDisc->setStyleSheet(QStringLiteral("#appDialogIcon{background:%1;border-radius:40px;}").arg(css(s.surface)));
    auto* iconShadow = new QGraphicsDropShadowEffect(iconDisc);
    QColor glow = toneColour;
    glow.setAlpha(76);
    iconShadow->setColor(glow);
    iconShadow->setBlurRadius(20);
    iconShadow->setOffset(0, 0);
    iconDisc->setGraphicsEffect(iconShadow);
    auto* glyph = new QLabel(QString::fromUcs4(&icon, 1), iconDisc);
    glyph->setObjectName(QStringLiteral("appDialogIconGlyph"));
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setFont(AppTheme::face(FontFace::icons, 40));
    glyph->setGeometry(8, 8, kIconSize - 16, kIconSize - 16);
    glyph->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:32px;").arg(css(toneColour), css(s.onPrimary)));
    iconDisc->raise();
}

int AppDialog::heightForWidth(int width) const {
    const int inner = width - 2 * kScrollInset;
    const auto heightOf = [inner](const QWidget* w) {
        if (!w) return 0;
        const QLayout* l = w->layout();
        return l && l->hasHeightForWidth() ? l->totalHeightForWidth(inner) : w->sizeHint().height();
    };
    return kCardTop + kCardRadius + heightOf(body) + heightOf(actionsBox) + 2;
}

QSize AppDialog::sizeHint() const { return {widthLimit, heightForWidth(widthLimit)}; }

void AppDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card->setGeometry(0, kCardTop, width(), std::max(0, height() - kCardTop));
    iconDisc->move((width() - kIconSize) / 2, 0);
    iconDisc->raise();
    fitScrolling();
}

void AppDialog::fitScrolling() {
    // The height is measured at the card's whole width; only a card cut by the window's height
    // scrolls, and its text then wraps at the width left beside the scroll bar.
    const bool fits = heightForWidth(width()) <= height();
    const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
    if (scroll->verticalScrollBarPolicy() != policy) scroll->setVerticalScrollBarPolicy(policy);
}

// --- presenting ---

void AppDialogs::present(QWidget* screen, const Builder& builder, std::function<void(DialogResult)> done,
                         std::optional<QColor> barrierColor, bool barrierDismissible, Layer layer) {
    if (!screen || !screen->window() || !builder) {
        if (done) done(std::nullopt);
        return;
    }
    QColor colour = barrierColor.value_or(QColor(Qt::black));
    if (!barrierColor) colour.setAlpha(153);
    auto* barrier = new DialogBarrier(screen, colour, barrierDismissible, std::move(done));
    QPointer<DialogBarrier> guard(barrier);
    QWidget* view = builder();
    if (!guard) return;
    if (!view) view = new QWidget;
    barrier->setView(view);
    LayerHost::insertOver(screen, barrier, layer);
    barrier->nameAfterView();
    // The first focus: the text field, else the filled button, else the first control.
    QWidget* first = nullptr;
    for (QWidget* w : view->findChildren<QWidget*>())
        if (!first && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view)) first = w;
    if (QPushButton* filled = dialogButton(view, "filled")) first = filled;
    for (QPushButton* b : view->findChildren<QPushButton*>())
        if (b->property(kFirstFocus).toBool() && b->isVisibleTo(view)) first = b;
    if (auto* edit = view->findChild<QLineEdit*>()) first = edit;
    barrier->setFirstFocus(first);
    barrier->takeFocus();
}

QCoro::Task<DialogResult> AppDialogs::present(QWidget* screen, Builder builder, std::optional<QColor> barrierColor,
                                              bool barrierDismissible, Layer layer) {
    Completer<DialogResult> result(qApp);
    present(
        screen, builder, [result](DialogResult r) mutable { result.complete(std::move(r)); }, barrierColor,
        barrierDismissible, layer);
    co_return co_await result;
}

QCoro::Task<DialogResult> AppDialogs::show(QWidget* screen, QString title, std::optional<QString> message,
                                           char32_t icon, QList<QWidget*> actions, QWidget* content,
                                           std::optional<QColor> tone) {
    QPointer<QWidget> ownedContent = content;
    QList<QPointer<QWidget>> ownedActions;
    for (QWidget* a : actions) ownedActions.append(a);
    auto builder = [=]() -> QWidget* {
        QList<QWidget*> rows;
        for (const auto& a : ownedActions)
            if (a) rows.append(a);
        return new AppDialog(title, message, icon, tone, ownedContent.data(), rows);
    };
    DialogResult r = co_await present(screen, builder, std::nullopt, true);
    if (!screen) {
        // Nothing was shown: the views handed in are nobody's.
        delete ownedContent.data();
        for (const auto& a : ownedActions) delete a.data();
    }
    co_return r;
}

QCoro::Task<> AppDialogs::error(QWidget* screen, QString message, QString title) {
    auto* button = primaryAction(AppLocalizations::current().dialogOkButton(), closeDialog(screen));
    const QList<QWidget*> actions{button};
    const QColor tone = scheme().error;
    (void)co_await show(screen, title, message, dialogIcon::errorOutline, actions, nullptr, tone);
}

QCoro::Task<> AppDialogs::info(QWidget* screen, QString message, QString buttonLabel, QString title) {
    auto* button = primaryAction(buttonLabel, closeDialog(screen));
    const QList<QWidget*> actions{button};
    const QColor tone = scheme().primary;
    (void)co_await show(screen, title, message, dialogIcon::checkCircle, actions, nullptr, tone);
}

QCoro::Task<std::optional<bool>> AppDialogs::warning(QWidget* screen, QString cancelLabel, QString confirmLabel,
                                                     QString message, QString title) {
    const QColor tone = AppTheme::current().statusColors ? AppTheme::current().statusColors->error : scheme().error;
    auto* row =
        actionRow(cancelLabel, confirmLabel, cancelDialog(screen), confirmDialog(screen), tone, scheme().onError);
    // A destructive action is never confirmed by an Enter pressed by habit: Cancel has the focus.
    if (auto* cancel = row->findChild<QPushButton*>(QStringLiteral("appDialogFirstButton")))
        cancel->setProperty(kFirstFocus, true);
    const QList<QWidget*> actions{row};
    const DialogResult r = co_await show(screen, title, message, dialogIcon::deleteForever, actions, nullptr, tone);
    if (!r || r->typeId() != QMetaType::Bool) co_return std::nullopt;
    co_return r->toBool();
}

QCoro::Task<std::optional<QString>> AppDialogs::input(QWidget* screen, QString cancelLabel, QString confirmLabel,
                                                      QString hint, char32_t icon, QList<InputFilter> filters,
                                                      int maxLength, QString title, InputDialogOptions options) {
    QPointer<QWidget> s = screen;
    auto builder = [=]() -> QWidget* {
        auto* field = new InputDialogField(hint, filters, maxLength, options.obscureText, options.keyboardType,
                                           options.validator);
        QPointer<InputDialogField> f = field;
        auto* row = actionRow(cancelLabel, confirmLabel, closeDialog(s), [f] {
            if (f) f->confirm();
        });
        QObject::connect(field, &InputDialogField::accepted, field,
                         [s](const QString& text) { closeTop(s, QVariant(text)); });
        return new AppDialog(title, options.description, icon, std::nullopt, field, {row});
    };
    const DialogResult r = co_await present(screen, builder, std::nullopt, options.barrierDismissible);
    if (!r || r->typeId() != QMetaType::QString) co_return std::nullopt;
    co_return r->toString();
}

// --- close actions ---

bool AppDialogs::closeTop(QWidget* screen, DialogResult result) {
    DialogBarrier* top = topmostOf(screen);
    if (!top) return false;
    top->finish(std::move(result));
    return true;
}

bool AppDialogs::closeContaining(QWidget* widget, DialogResult result) {
    if (!widget) return false;
    const QList<QPointer<DialogBarrier>> open = DialogBarrier::open();
    for (const auto& b : open) {
        if (b && !b->isFinished() && b->isAncestorOf(widget)) {
            b->finish(std::move(result));
            return true;
        }
    }
    return false;
}

void AppDialogs::relayout(QWidget* widget) {
    if (!widget) return;
    for (const auto& b : DialogBarrier::open())
        if (b && !b->isFinished() && b->isAncestorOf(widget)) b->relayout();
}

int AppDialogs::openCount(QWidget* screen) {
    if (!screen) return 0;
    int n = 0;
    for (const auto& b : DialogBarrier::open())
        if (b && !b->isFinished() && b->windowOf() == screen->window()) ++n;
    return n;
}

std::function<void()> AppDialogs::closeDialog(QWidget* screen) {
    QPointer<QWidget> s = screen;
    return [s] { closeTop(s, std::nullopt); };
}

std::function<void()> AppDialogs::confirmDialog(QWidget* screen) {
    QPointer<QWidget> s = screen;
    return [s] { closeTop(s, QVariant(true)); };
}

std::function<void()> AppDialogs::cancelDialog(QWidget* screen) {
    QPointer<QWidget> s = screen;
    return [s] { closeTop(s, QVariant(false)); };
}

// --- buttons ---

QWidget* AppDialogs::actionRow(const QString& firstLabel, const QString& secondLabel, std::function<void()> firstAction,
                               std::function<void()> secondAction, std::optional<QColor> fill,
                               std::optional<QColor> text) {
    const ColorScheme& s = scheme();
    auto* first = makeButton(firstLabel, QStringLiteral("appDialogFirstButton"), false, {}, {});
    auto* second = makeButton(secondLabel, QStringLiteral("appDialogSecondButton"), true, fill.value_or(s.primary),
                              text.value_or(s.onPrimary));
    first->setProperty("dialogRole", QStringLiteral("cancel"));
    auto* row = new ActionRow(first, second);
    QObject::connect(first, &QPushButton::clicked, row, [a = std::move(firstAction)] {
        if (a) a();
    });
    QObject::connect(second, &QPushButton::clicked, row, [a = std::move(secondAction)] {
        if (a) a();
    });
    return row;
}

QWidget* AppDialogs::primaryAction(const QString& label, std::function<void()> action) {
    const ColorScheme& s = scheme();
    auto* b = makeButton(label, QStringLiteral("appDialogPrimaryButton"), true, s.primary, s.onPrimary);
    QObject::connect(b, &QPushButton::clicked, b, [a = std::move(action)] {
        if (a) a();
    });
    return b;
}

// --- the input field ---

InputDialogField::InputDialogField(const QString& hint, QList<InputFilter> filters, int maxLength, bool obscureText,
                                   Qt::InputMethodHints keyboardType, InputValidator validator, QWidget* parent)
    // Each part is the field's child from the start: a part shown before it joins the layout would
    // be a window of its own and take the activation from the main window.
    : QWidget(parent), edit(new QLineEdit(this)), errorLabel(new QLabel(this)), counter(new QLabel(this)),
      filters(std::move(filters)), validator(std::move(validator)), limit(maxLength) {
    setObjectName(QStringLiteral("appDialogInputBox"));
    const ColorScheme& s = scheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    edit->setObjectName(QStringLiteral("appDialogInput"));
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(48);
    edit->setInputMethodHints(
        keyboardType |
        (obscureText ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText : Qt::ImhNone));
    if (limit > 0) edit->setMaxLength(limit);
    if (obscureText) edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(hint);
    edit->setProperty(kSubmitsOnEnter, true);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid %1;border-radius:14px;padding:0 12px;"
                                       "lineedit-password-character:8226;}"
                                       "QLineEdit:focus{border:2px solid %2;padding:0 11px;}"
                                       "QLineEdit[error=\"true\"]{border:1px solid %3;padding:0 12px;}"
                                       "QLineEdit[error=\"true\"]:focus{border:2px solid %3;padding:0 11px;}")
                            .arg(css(s.outline), css(s.primary), css(s.error)));
    column->addWidget(edit);

    auto* below = new QHBoxLayout;
    errorLabel->setObjectName(QStringLiteral("appDialogInputError"));
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setWordWrap(true);
    errorLabel->setStyleSheet(QStringLiteral("color:%1;").arg(css(s.error)));
    errorLabel->setFont(AppTheme::current().font(TextStyle::bodySmall));
    errorLabel->hide();
    counter->setObjectName(QStringLiteral("appDialogInputCounter"));
    counter->setFont(AppTheme::current().font(TextStyle::bodySmall));
    counter->setStyleSheet(QStringLiteral("color:%1;").arg(css(s.onSurfaceVariant)));
    counter->setVisible(limit > 0);
    below->addWidget(errorLabel, 1);
    below->addStretch(0);
    below->addWidget(counter, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(below);
    updateCounter();

    connect(edit, &QLineEdit::textEdited, this, &InputDialogField::onEdited);
    connect(edit, &QLineEdit::textChanged, this, [this] { updateCounter(); });
    connect(edit, &QLineEdit::returnPressed, this, &InputDialogField::confirm);
}

void InputDialogField::onEdited(const QString& text) {
    QString filtered = text;
    for (const InputFilter& f : filters)
        if (f) filtered = f(filtered);
    if (limit > 0 && filtered.size() > limit) filtered.truncate(limit);
    if (filtered != text) {
        // Keep the cursor where it was, less what the filters took out before it.
        const int removed = int(text.size() - filtered.size());
        const int cursor = std::max(0, edit->cursorPosition() - removed);
        edit->setText(filtered);
        edit->setCursorPosition(std::min(cursor, int(filtered.size())));
    }
    if (error) setError(std::nullopt);
}

void InputDialogField::confirm() {
    const QString text = edit->text().trimmed();
    if (validator) {
        if (std::optional<QString> message = validator(text)) {
            setError(*message);
            return;
        }
    }
    emit accepted(text);
}

void InputDialogField::setError(std::optional<QString> message) {
    error = std::move(message);
    errorLabel->setText(error.value_or(QString()));
    errorLabel->setVisible(error.has_value());
    // The field's border takes the error colour while the message is shown.
    edit->setProperty("error", error.has_value());
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    edit->update();
    edit->setAccessibleDescription(error.value_or(QString()));
}

void InputDialogField::updateCounter() {
    if (limit > 0) counter->setText(QStringLiteral("%1/%2").arg(edit->text().size()).arg(limit));
}

}  // namespace morvel
