/*
 * The sign-in page. It is a card with a picture, shown only on wide pages, and a panel whose three
 * views (sign-in, registration, recovery) change with an animation, while the page itself paints
 * the card's stored shadow under it. The account field writes into the userName controller.
 * Focusing it or pressing its arrow sets _suggestionsWanted and schedules a deferred rebuild of a
 * floating list of saved accounts. An application-wide event filter keeps that list under the
 * field and closes it on presses elsewhere on the page. The flows are coroutines run through
 * runScreenFlow, and each checks Navigator::isStillShown after its awaits before it touches the
 * page again.
 */
#include "LoginPage.h"

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/Buttons.h"
#include "state/Data.h"
#include "kit/Dialogs.h"
#include "kit/GlyphButton.h"
#include "kit/Pictures.h"
#include "kit/InputFields.h"
#include "kit/Navigator.h"
#include "CardShadow.h"
#include "state/Feedback.h"
#include "RecoveryDialog.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellRoutes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace morvel {

namespace {

// Characters drawn with the icons face, turned into strings by glyphText.
constexpr char32_t kAccountGlyph = 0xe853, kKeyGlyph = 0xe0da, kPasswordGlyph = 0xf042, kEmailGlyph = 0xe0be,
                   kOfflineGlyph = 0xe648, kLanguageGlyph = 0xe894, kArrowUp = 0xe5c7, kArrowDown = 0xe5c5,
                   kDeleteGlyph = 0xe872;
// Sizes in logical pixels. The suggestion list grows by one 40 px row per account plus a pixel per
// divider, and stops at 110 px, after which it scrolls: two accounts need 93 px, while three would
// need 134 and get 110.
constexpr int kFieldWidth = 250, kAccountFieldHeight = 55, kToolbarIcon = 25, kSuggestionWidth = 250,
              kSuggestionMaxHeight = 110, kSuggestionOffset = 20, kSuggestionRadius = 10, kSuggestionRowHeight = 40,
              kLinkGap = 20;

// fromUcs4 takes a full code point, so a glyph above the basic plane still becomes one character
// (a surrogate pair).
QString glyphText(char32_t glyph) { return QString::fromUcs4(&glyph, 1); }

// WindowText is the role a QLabel draws its text in; the change is made on this widget's own
// palette rather than on a style sheet.
void setTextColour(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

// Plain text, so no string set on the heading later is taken for rich text.
QLabel* heading(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(AppTheme::face(FontFace::medium, 28));
    setTextColour(label, AppTheme::current().scheme.onSurface);
    return label;
}

// Names a StartInputText and its line edit.
StartInputText* named(StartInputText* field, const QString& name) {
    // For "loginPassword" this gives "loginPasswordField" for the field and "loginPasswordInput"
    // for its line edit.
    field->setObjectName(name + QStringLiteral("Field"));
    field->lineEdit()->setObjectName(name + QStringLiteral("Input"));
    return field;
}

// The line under a field keeps its room while it is empty, so that the fields and buttons of a
// view stand still when a message appears there.
void keepMessageRoom(StartInputText* field) {
    // ensurePolished comes before the font metrics are read, so the height measured is that of the
    // font the style gives the label, one line of it.
    QLabel* message = field->errorLabel();
    QSizePolicy policy = message->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    message->setSizePolicy(policy);
    message->ensurePolished();
    message->setMinimumHeight(message->fontMetrics().height());
}

// The text is not trimmed here, so a field holding only spaces passes this check.
TextValidator notEmpty() {
    return [](const QString& text) -> std::optional<QString> {
        if (text.isEmpty()) return AppLocalizations::current().cantBeEmpty();
        return std::nullopt;
    };
}

// Names are compared after toLower, so "Anna" and "anna" count as the same saved account.
bool sameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

// Where a line edit writes its text: its contents less the style's frame and padding, its text
// margins and the 2 px it keeps on either side of the text.
QRect textArea(const QLineEdit* edit) {
    // The option is filled for a framed, sunken line edit of the edit's own size, so the style
    // returns the contents rectangle for the state the field is drawn in.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).adjusted(2, 0, -2, 0);
}

// The column of the registration or the recovery view: the heading, then the widgets one under
// the other, all centred, the whole in the middle of the view's height.
void layOutFormView(QWidget* view, int spacing, QWidget* heading, std::initializer_list<QWidget*> widgets) {
    auto* column = new QVBoxLayout(view);
    // The same margins as the sign-in view's column; the two stretches split the spare height,
    // which centres the column.
    column->setContentsMargins(24, 40, 24, 24);
    column->setSpacing(spacing);
    column->addStretch();
    column->addWidget(heading, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    for (QWidget* w : widgets) column->addWidget(w, 0, Qt::AlignHCenter);
    column->addStretch();
}

}  // namespace

namespace login {

// The rounded card in the primary container colour; the page paints its soft shadow under it.
class LoginCard : public QWidget {
public:
    explicit LoginCard(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("loginCard")); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = AppTheme::current().scheme;
        QPainter p(this);
        // An invalid primaryContainer (one the scheme does not set) falls back to primary.
        p.setBrush(s.primaryContainer.isValid() ? s.primaryContainer : s.primary);
        paintCardShape(p, QRectF(rect()));
    }
};

// The picture at the card's left, clipped to the card's left corners.
class CardPicture : public QLabel {
public:
    explicit CardPicture(QWidget* parent = nullptr) : QLabel(parent) {
        setObjectName(QStringLiteral("loginPicture"));
        setFixedSize(kPictureWidth, kCardHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const QRectF r(rect());
        // The rounded rectangle reaches kCardRadius past the right edge, so only the left corners
        // are rounded and the widget's bounds cut the right side square.
        clip.addRoundedRect(r.adjusted(0, 0, kCardRadius, 0), kCardRadius, kCardRadius);
        p.setClipPath(clip);
        // The primary colour shows wherever the picture leaves the area uncovered.
        p.fillRect(rect(), AppTheme::current().scheme.primary);
        pictures::paint(p, QStringLiteral("assets/images/login.png"), r);
    }
};

// The account field of the sign-in view: a one-line field with an account icon and, when
// accounts are saved, an arrow that opens and closes the suggestion list.
class AccountField : public QWidget {
public:
    // The controller is not owned. The line edit covers the whole widget, and the icon and the
    // hint are its children so they draw over its text area. The arrow is a sibling of the line
    // edit.
    AccountField(TextController* controller, QWidget* parent = nullptr)
        : QWidget(parent), controller(controller), edit(new QLineEdit(this)), icon(new QLabel(edit)),
          hint(new QLabel(edit)),
          arrow(new GlyphButton(kArrowDown, 24, AppTheme::current().scheme.onSurfaceVariant, 32, this)) {
        setObjectName(QStringLiteral("loginAccountField"));
        setFixedSize(kFieldWidth, kAccountFieldHeight);
        edit->setObjectName(QStringLiteral("loginAccountInput"));
        edit->setProperty("autofocus", true);
        edit->setGeometry(rect());
        edit->setFont(AppTheme::current().font(TextStyle::bodyLarge));
        // The text runs from just after the icon's glyph to just before the arrow's.
        edit->setTextMargins(34, 0, 30, 0);
        icon->setObjectName(QStringLiteral("loginAccountIcon"));
        icon->setTextFormat(Qt::PlainText);
        icon->setFont(AppTheme::face(FontFace::icons, 24));
        icon->setText(glyphText(kAccountGlyph));
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(36, kAccountFieldHeight);
        icon->move(4, 0);
        // Clicks on the icon go through to the line edit beneath it.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColour(icon, AppTheme::current().scheme.onSurfaceVariant);
        // The hint is written by a label of its own, which breaks a hint too long for the room
        // between the icon and the arrow onto a second line at the size of typed text; the field's
        // own hint, kept for screen readers, is not drawn.
        hint->setObjectName(QStringLiteral("loginAccountHint"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        hint->setFont(edit->font());
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColour(hint, AppTheme::current().scheme.onSurfaceVariant);  // the theme's hint colour
        QPalette unseen = edit->palette();
        // The placeholder is painted transparent; the hint label draws it instead.
        unseen.setColor(QPalette::PlaceholderText, Qt::transparent);
        edit->setPalette(unseen);
        arrow->setObjectName(QStringLiteral("savedAccountsButton"));
        arrow->setFocusPolicy(Qt::NoFocus);
        // Beside the line edit rather than in it, so that a press on the arrow does not focus the
        // field before the arrow has flipped the list.
        arrow->move(kFieldWidth - 36, (kAccountFieldHeight - 32) / 2);
        arrow->raise();
        arrow->hide();
        // The controller's text is shown at once, and the two connections below keep the edit and
        // the controller in step.
        edit->setText(controller->text());
        connect(controller, &TextController::textChanged, edit, [this](const QString& text) {
            // Only a different text is written back, so an edit's own change coming back through
            // the controller does not reset the line edit and its caret.
            if (text != edit->text()) edit->setText(text);
        });
        connect(edit, &QLineEdit::textChanged, controller,
                [this](const QString& text) { this->controller->setText(text); });
        connect(edit, &QLineEdit::textChanged, this, [this] { fitHint(); });
    }

    QLineEdit* lineEdit() const { return edit; }
    GlyphButton* arrowButton() const { return arrow; }

    // With saved accounts the hint invites a search, without them it names the field. The arrow
    // exists only when there are accounts and points up while the list is wanted.
    void setDecor(bool hasAccounts, bool listWanted, const AppLocalizations& t) {
        edit->setPlaceholderText(hasAccounts ? t.searchSavedAccountsHint() : t.loginLabel());
        fitHint();
        edit->setAccessibleName(t.loginLabel());
        arrow->setVisible(hasAccounts);
        arrow->setGlyph(listWanted ? kArrowUp : kArrowDown);
        arrow->setToolTipText(t.savedAccountsTooltip());
    }

private:
    // The hint stands whole while the field is empty, on one line or two.
    void fitHint() {
        // The geometry is worked out again on each call because the text area depends on the
        // field's size and margins; resizeEvent and every text change call this.
        const QString text = edit->placeholderText();
        hint->setText(text);
        hint->setGeometry(textArea(edit));
        hint->setVisible(edit->text().isEmpty() && !text.isEmpty());
        // The placeholder is drawn transparent, so the hint reaches assistive tools as the
        // description instead.
        edit->setAccessibleDescription(text);
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitHint();
    }

    TextController* controller;
    QLineEdit* edit;
    QLabel* icon;
    QLabel* hint;
    GlyphButton* arrow;
};

// One saved account in the suggestion list: a click on it selects the account.
class SuggestionRow : public QWidget {
public:
    // `select` is kept for a click on the row; `remove` is held only by the delete button's
    // connection.
    SuggestionRow(const SavedAccount& account, std::function<void()> select, std::function<void()> remove)
        : select(std::move(select)) {
        setObjectName(QStringLiteral("savedAccountRow"));
        setProperty("username", account.username);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(kSuggestionRowHeight);
        setAccessibleName(account.username);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 4, 0);
        row->setSpacing(4);
        name = new QLabel;
        name->setObjectName(QStringLiteral("savedAccountName"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(AppTheme::current().font(TextStyle::bodyLarge));
        // The Ignored horizontal policy lets the label be narrower than its text, so resizeEvent
        // can elide the full name to the room left beside the delete button.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        full = account.username;
        row->addWidget(name, 1);
        auto* bin = new GlyphButton(kDeleteGlyph, 20, AppTheme::current().scheme.error, 32);
        bin->setObjectName(QStringLiteral("savedAccountDelete"));
        bin->setToolTipText(AppLocalizations::current().deleteButton());
        connect(bin, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
        row->addWidget(bin);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The name is elided again from the full username on every resize, never from an already
        // shortened text.
        name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, name->width())));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release selects only inside the row, so a press dragged off the row selects nothing. A
        // click on the delete button is taken by the button and does not come here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) select();
    }
    void paintEvent(QPaintEvent*) override {
        // WA_Hover makes the row repaint as the pointer enters and leaves, so the tint follows the
        // pointer; otherwise the row paints nothing of its own.
        if (!underMouse()) return;
        QColor hover = AppTheme::current().scheme.primary;
        hover.setAlpha(24);
        QPainter(this).fillRect(rect(), hover);
    }

private:
    std::function<void()> select;
    QLabel* name;
    QString full;
};

// The floating list of saved accounts under the account field.
class SuggestionList : public QFrame {
public:
    explicit SuggestionList(QWidget* parent) : QFrame(parent), scroll(new QScrollArea(this)) {
        setObjectName(QStringLiteral("savedAccountsList"));
        const ColorScheme& s = AppTheme::current().scheme;
        setStyleSheet(QStringLiteral("QFrame#savedAccountsList { background-color: %1; border: 1px solid %2;"
                                     " border-radius: %3px; }")
                          .arg(s.surface.name(), s.outlineVariant.name())
                          .arg(kSuggestionRadius));
        // Unlike the card, the list keeps a live drop-shadow effect.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        shadow->setColor(QColor(0, 0, 0, 50));
        setGraphicsEffect(shadow);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The viewport does not fill itself, so the frame's rounded background shows through
        // behind the rows.
        scroll->viewport()->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(this);
        // Vertical margins of half the radius keep the first and last rows clear of the rounded
        // corners; the 1 px sides keep them inside the border.
        layout->setContentsMargins(1, kSuggestionRadius / 2, 1, kSuggestionRadius / 2);
        layout->addWidget(scroll);
    }

    // Each call builds the whole content again. Rows call `select` or `remove` with their own
    // account, captured by value.
    void setAccounts(const QList<SavedAccount>& matching, const std::function<void(const SavedAccount&)>& select,
                     const std::function<void(const SavedAccount&)>& remove) {
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The list is only shown when accounts are saved, but the typed text can match none of
        // them; then one label of a row's height says so.
        if (matching.isEmpty()) {
            auto* none = new QLabel(AppLocalizations::current().noSavedAccounts());
            none->setObjectName(QStringLiteral("noSavedAccountsLabel"));
            none->setTextFormat(Qt::PlainText);
            none->setAlignment(Qt::AlignCenter);
            none->setWordWrap(true);
            none->setFont(AppTheme::current().font(TextStyle::bodySmall));
            none->setContentsMargins(8, 0, 8, 0);
            none->setFixedHeight(kSuggestionRowHeight);
            setTextColour(none, AppTheme::current().scheme.onSurfaceVariant);
            column->addWidget(none);
        }
        for (qsizetype i = 0; i < matching.size(); ++i) {
            if (i > 0) {
                auto* line = new QFrame;
                line->setProperty("role", QStringLiteral("divider"));
                column->addWidget(line);
            }
            // Copied, so each row's callbacks hold their own account and not a reference into
            // `matching`.
            const SavedAccount account = matching[i];
            column->addWidget(new SuggestionRow(
                account, [select, account] { select(account); }, [remove, account] { remove(account); }));
        }
        // takeWidget hands back the previous content (none on the first call), which is deleted
        // before the new one goes in.
        delete scroll->takeWidget();
        scroll->setWidget(content);
        // An empty match still counts as one row, for the label. With 2 rows: 2 × 40 + 1 divider +
        // 10 (the two half-radius margins) = 91, plus 2 for the border, so 93 px. The odd-radius
        // term rounds the margins down the way the integer halves in the constructor do.
        const int rows = int(std::max<qsizetype>(1, matching.size()));
        const int contentHeight = rows * kSuggestionRowHeight + (rows - 1) + kSuggestionRadius - kSuggestionRadius % 2;
        setFixedSize(kSuggestionWidth, std::min(contentHeight + 2, kSuggestionMaxHeight));
    }

private:
    QScrollArea* scroll;
};

// Holds the three views and animates a change from one to another: the views are drawn from
// snapshots while the change runs and the new view is shown at its end.
class AuthViewPanel : public QWidget {
public:
    explicit AuthViewPanel(QWidget* parent = nullptr) : QWidget(parent), animation(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("authViewPanel"));
        setFixedSize(kPanelWidth, kCardHeight);
        animation->setStartValue(0);
        // The value runs from 0 to kIncomingMs over kIncomingMs milliseconds, so each value is the
        // time elapsed in milliseconds, which transitionFrame takes.
        animation->setEndValue(kIncomingMs);
        animation->setDuration(kIncomingMs);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            elapsed = v.toInt();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, [this] { finish(); });
    }

    void addView(QWidget* view) {
        view->setParent(this);
        view->setGeometry(rect());
        // Only the first view added is visible at first; index 0 names it.
        view->setVisible(views.isEmpty());
        views.append(view);
    }
    int current() const { return index; }
    bool isAnimating() const { return animation->state() == QAbstractAnimation::Running; }

    // Shows the view at `to`; `done` runs once it stands in place.
    void change(int to, bool forward, std::function<void()> done) {
        // A change still running is ended first: its target view is shown and its `done` runs
        // before this one begins.
        if (isAnimating()) finish();
        QWidget* from = views.value(index);
        QWidget* next = views.value(to);
        // views.value gives null for an index out of range, and then nothing changes, `done`
        // included.
        if (!next) return;
        index = to;
        whenDone = std::move(done);
        // A panel that is not shown, or one with no current view, changes at once; finish still
        // runs `done`.
        if (!isVisible() || !from) {
            for (QWidget* v : views) v->setVisible(v == next);
            finish();
            return;
        }
        // The outgoing view is grabbed while it is still laid out. The incoming one is sized and
        // its layout activated first, so its snapshot has the panel's size and not a stale one.
        outgoing = from->grab();
        next->setGeometry(rect());
        if (next->layout()) next->layout()->activate();
        incoming = next->grab();
        this->forward = forward;
        elapsed = 0;
        // While the animation runs no view is shown; paintEvent draws the two snapshots.
        for (QWidget* v : views) v->hide();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!isAnimating()) return;
        const ViewTransitionFrame f = transitionFrame(forward, elapsed, width());
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The snapshots carry the screen's pixel ratio, so their pixel size is divided by it to
        // get logical size. The incoming one is then scaled about the panel's centre moved by its
        // offset.
        const qreal dpr = outgoing.devicePixelRatio();
        // An outgoing view that is fully faded is not drawn at all.
        if (f.outgoingOpacity > 0) {
            p.setOpacity(f.outgoingOpacity);
            p.drawPixmap(QPointF(f.outgoingOffset, 0), outgoing);
        }
        p.setOpacity(f.incomingOpacity);
        const QSizeF size = QSizeF(incoming.size()) / dpr * f.incomingScale;
        const QPointF centre = QRectF(rect()).center() + QPointF(f.incomingOffset, 0);
        p.drawPixmap(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size), incoming,
                     QRectF(incoming.rect()));
    }

private:
    void finish() {
        animation->stop();
        for (int i = 0; i < views.size(); ++i) views[i]->setVisible(i == index);
        outgoing = incoming = QPixmap();
        update();
        // whenDone is cleared before it is called, so a `done` that starts another change keeps
        // the `done` of that change.
        if (auto done = std::exchange(whenDone, nullptr)) done();
    }

    QList<QWidget*> views;
    int index = 0;
    QVariantAnimation* animation;
    QPixmap outgoing, incoming;
    bool forward = true;
    int elapsed = 0;
    std::function<void()> whenDone;
};

}  // namespace login

// --- the toolbar ---

LoginToolbar::LoginToolbar(std::function<void()> offlineMode, std::function<void()> changeLanguage, QWidget* parent)
    : QWidget(parent), offline(new GlyphButton(kOfflineGlyph, kToolbarIcon, QColor::fromRgba(AppTheme::kSeed), 36)),
      language(new GlyphButton(kLanguageGlyph, kToolbarIcon, QColor::fromRgba(AppTheme::kSeed), 36)) {
    setObjectName(QStringLiteral("loginToolbar"));
    offline->setObjectName(QStringLiteral("offlineModeButton"));
    language->setObjectName(QStringLiteral("changeLanguageButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(offline);
    row->addWidget(language);
    // The two actions are moved into their connections; the toolbar keeps no other copy.
    connect(offline, &QAbstractButton::clicked, this, [offlineMode = std::move(offlineMode)] { offlineMode(); });
    connect(language, &QAbstractButton::clicked, this,
            [changeLanguage = std::move(changeLanguage)] { changeLanguage(); });
    retext();
}

void LoginToolbar::retext() {
    const AppLocalizations& t = AppLocalizations::current();
    offline->setToolTipText(t.offlineMode());
    language->setToolTipText(t.changeLanguage());
    // The toolbar takes the width of its buttons; refresh places it by that width.
    adjustSize();
}

// --- the page ---

LoginPage::LoginPage(Data& data, AuthView initialView, QWidget* parent)
    : Screen(parent), data(data), _initialView(initialView), card(new login::LoginCard),
      picture(new login::CardPicture), panel(new login::AuthViewPanel) {
    setObjectName(QStringLiteral("loginPage"));
    pressButtonsOnEnter(this);

    // The toolbar is created before the views, so that refresh and the flows can count on it.
    toolbar = new LoginToolbar([this] { offlineMode(); }, [this] { changeLanguage(); });
    loginView = buildLoginView();
    registerView = buildRegisterView();
    recoveryView = buildRecoveryView();
    panel->addView(loginView);
    panel->addView(registerView);
    panel->addView(recoveryView);
    // The toolbar is in no layout: it floats over the panel's views, raised above them, and
    // refresh puts it 16 px from the panel's top right corner.
    toolbar->setParent(panel);
    toolbar->raise();

    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(0);
    cardRow->addWidget(picture);
    cardRow->addWidget(panel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch();
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addStretch();

    // The application-wide filter sees presses in any widget, used to close the list, and the
    // moves and resizes of the field's ancestors, used to keep the list under it.
    qApp->installEventFilter(this);
    accountField->lineEdit()->installEventFilter(this);
    connect(&userName, &TextController::textChanged, this, [this] { scheduleSuggestions(); });
    // The narrow card size until the first resize picks the size for the page's width.
    card->setFixedSize(login::kPanelWidth, login::kCardHeight);
    picture->hide();
}

LoginPage::~LoginPage() {
    // The filters go first: the events sent while the fields are destroyed must not reach a page
    // whose fields are half gone.
    qApp->removeEventFilter(this);
    // The field is checked before its line edit is reached.
    if (accountField) accountField->lineEdit()->removeEventFilter(this);
    // The fields go before the text controllers they show.
    delete suggestions.data();
    delete card;
}

QWidget* LoginPage::buildLoginView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("loginView"));
    loginHeading = heading(QStringLiteral("loginHeading"));
    accountField = new login::AccountField(&userName);
    // The arrow flips whether the list is wanted and puts the focus in the field; the list itself
    // follows on the next pass through scheduleSuggestions.
    connect(accountField->arrowButton(), &QAbstractButton::clicked, this, [this] {
        _suggestionsWanted = !_suggestionsWanted;
        accountField->lineEdit()->setFocus(Qt::MouseFocusReason);
        scheduleSuggestions();
    });
    connect(accountField->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Enter in the account field signs in with the saved account that accountForEnter finds
        // for the typed text, and does nothing when it finds none.
        if (const auto account = login::accountForEnter(_accounts, userName.text())) selectAccount(*account);
    });
    // Enter in the password field starts a sign-in.
    passwordField =
        named(new StartInputText(
                  &password, QString(), true, glyphText(kKeyGlyph), [this](const QString&) { login(); }, notEmpty()),
              QStringLiteral("loginPassword"));
    keepMessageRoom(passwordField);
    logInButton = new StartButton(QString(), [this] { login(); });
    logInButton->setObjectName(QStringLiteral("logInButton"));
    rememberCheck = new QCheckBox;
    rememberCheck->setObjectName(QStringLiteral("rememberMeCheck"));
    // _rememberMe follows the box only for the user's clicks. The code that sets the box blocks
    // its signals and sets _rememberMe itself.
    connect(rememberCheck, &QCheckBox::toggled, this, [this](bool on) { _rememberMe = on; });
    showRegister = new SimpleButton(QString(), [this] { switchView(AuthView::registration); });
    showRegister->setObjectName(QStringLiteral("showRegisterButton"));
    showRecovery = new SimpleButton(QString(), [this] { switchView(AuthView::recovery); });
    showRecovery->setObjectName(QStringLiteral("showRecoveryButton"));

    auto* links = new QHBoxLayout;
    links->setSpacing(kLinkGap);
    links->addWidget(showRegister);
    links->addWidget(showRecovery);

    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 40, 24, 24);
    column->setSpacing(14);
    column->addStretch();
    column->addWidget(loginHeading, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(accountField, 0, Qt::AlignHCenter);
    column->addWidget(passwordField, 0, Qt::AlignHCenter);
    column->addWidget(logInButton, 0, Qt::AlignHCenter);
    column->addWidget(rememberCheck, 0, Qt::AlignHCenter);
    column->addLayout(links);
    links->setAlignment(Qt::AlignHCenter);
    column->addStretch();
    return view;
}

QWidget* LoginPage::buildRegisterView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("registerView"));
    registerHeading = heading(QStringLiteral("registerHeading"));
    registerLoginField =
        named(new StartInputText(&registerLogin, QString(), false, glyphText(kAccountGlyph), TextAction(), notEmpty()),
              QStringLiteral("registerLogin"));
    registerPasswordField = named(
        new StartInputText(&registerPassword, QString(), true, glyphText(kPasswordGlyph), TextAction(), notEmpty()),
        QStringLiteral("registerPassword"));
    registerEmailField = named(new StartInputText(
                                   &registerEmail, QString(), false, glyphText(kEmailGlyph),
                                   [this](const QString&) { registerAccount(); }, notEmpty()),
                               QStringLiteral("registerEmail"));
    for (StartInputText* field : {registerLoginField, registerPasswordField, registerEmailField})
        keepMessageRoom(field);
    registerButton = new StartButton(QString(), [this] { registerAccount(); });
    registerButton->setObjectName(QStringLiteral("registerButton"));
    registerBack = new SimpleButton(QString(), [this] { switchView(AuthView::login); });
    registerBack->setObjectName(QStringLiteral("registerBackButton"));

    // Each field keeps the room of its message line: the column is a little tighter than the others.
    layOutFormView(view, 6, registerHeading,
                   {registerLoginField, registerPasswordField, registerEmailField, registerButton, registerBack});
    return view;
}

QWidget* LoginPage::buildRecoveryView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("recoveryView"));
    recoveryHeading = heading(QStringLiteral("recoveryHeading"));
    recoveryEmailField =
        named(new StartInputText(&recoveryEmail, QString(), false, glyphText(kEmailGlyph), TextAction(),
                                 [](const QString& text) -> std::optional<QString> {
                                     // A failed check shows the localised error title as the
                                     // field's message.
                                     if (login::recoveryEmailPlausible(text)) return std::nullopt;
                                     return AppLocalizations::current().errorTitle();
                                 }),
              QStringLiteral("recoveryEmail"));
    keepMessageRoom(recoveryEmailField);
    recoveryButton = new StartButton(QString(), [this] { recovery(); });
    recoveryButton->setObjectName(QStringLiteral("recoveryButton"));
    recoveryBack = new SimpleButton(QString(), [this] { switchView(AuthView::login); });
    recoveryBack->setObjectName(QStringLiteral("recoveryBackButton"));

    layOutFormView(view, 14, recoveryHeading, {recoveryEmailField, recoveryButton, recoveryBack});
    return view;
}

bool LoginPage::isWide() const { return login::isWide(width()); }

// closeSuggestions clears the pointer at once, so a list waiting for deleteLater does not count as
// shown.
bool LoginPage::suggestionsShown() const { return suggestions && suggestions->isVisible(); }

void LoginPage::refresh() {
    const AppLocalizations& t = l10n();
    // The heading is the two localised parts joined with no separator.
    loginHeading->setText(t.loginHeading() + t.accountHeading());
    accountField->setDecor(!_accounts.isEmpty(), _suggestionsWanted, t);
    passwordField->setHintText(t.passwordLabel());
    passwordField->lineEdit()->setAccessibleName(t.passwordLabel());
    logInButton->setLabel(t.logIn());
    rememberCheck->setText(t.rememberMe());
    showRegister->setLabel(t.registerButton());
    showRecovery->setLabel(t.recoveryButton());
    registerHeading->setText(t.accountRegistrationTitle());
    registerLoginField->setHintText(t.loginLabel());
    registerPasswordField->setHintText(t.passwordLabel());
    registerEmailField->setHintText(t.emailLabel());
    registerButton->setLabel(t.registerButton());
    registerBack->setLabel(t.backToLogin());
    recoveryHeading->setText(t.accountRecoveryTitle());
    recoveryEmailField->setHintText(t.emailLabel());
    recoveryButton->setLabel(t.recoveryButton());
    recoveryBack->setLabel(t.backToLogin());
    for (StartInputText* f :
         {passwordField, registerLoginField, registerPasswordField, registerEmailField, recoveryEmailField}) {
        // The accessible name of each field is taken from its line edit's placeholder.
        f->lineEdit()->setAccessibleName(f->lineEdit()->placeholderText());
        f->revalidate();
    }
    toolbar->retext();
    // Placed after retext, which sets the toolbar's width.
    toolbar->move(panel->width() - toolbar->width() - 16, 16);
    // An open list is built again so that its strings follow the new language.
    if (suggestions && suggestions->isVisible()) updateSuggestions();
}

void LoginPage::paintEvent(QPaintEvent* event) {
    Screen::paintEvent(event);
    QPainter p(this);
    // The shadow is drawn on the page, under the card, after Screen's own painting. The card is a
    // direct child, so its geometry is already in the page's coordinates, and the stored shadow
    // image is made again only when the card's size or the pixel ratio changes.
    login::paintCardShadow(p, card->geometry(), devicePixelRatioF());
}

void LoginPage::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // On wide pages the picture is shown beside the panel, and the card takes the size cardSize
    // gives for this width.
    const bool wide = isWide();
    picture->setVisible(wide);
    card->setFixedSize(login::cardSize(width()));
    placeSuggestions();
}

bool LoginPage::eventFilter(QObject* watched, QEvent* event) {
    // A move or a resize of the field, or of any box holding it (card, panel, view), places the
    // list again.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched->isWidgetType() &&
        (watched == accountField || static_cast<QWidget*>(watched)->isAncestorOf(accountField))) {
        // The list hangs under the account field: it follows the field whenever the field or a
        // box holding it moves, as the card does when the layout centres it after a resize.
        placeSuggestions();
    } else if (watched == accountField->lineEdit() && event->type() == QEvent::FocusIn) {
        // Putting the focus in the account field opens the list.
        _suggestionsWanted = true;
        scheduleSuggestions();
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // Presses are only noted; the filter passes every event on and consumes none.
        pressedAt(static_cast<QWidget*>(watched));
    }
    return Screen::eventFilter(watched, event);
}

void LoginPage::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (_opened) return;
    _opened = true;
    // The account field takes the focus when the page opens; the saved accounts are read once.
    accountField->lineEdit()->setFocus(Qt::OtherFocusReason);
    runScreenFlow(this, QStringLiteral("getSavedAccounts"), loadAccounts());
}

void LoginPage::pressedAt(QWidget* target) {
    // Presses outside this page (in other windows or dialogs), in the list, or in the account
    // field are left alone, so a click on a row or on the arrow does not close the list first.
    if (!isVisible() || (target != this && !isAncestorOf(target))) return;
    if (suggestions && (target == suggestions || suggestions->isAncestorOf(target))) return;
    if (target == accountField || accountField->isAncestorOf(target)) return;
    // The press still reaches the control under it; a control that takes the focus by a click
    // has it already.
    bool takesFocus = false;
    // Walks from the pressed widget up to the page, looking for anything that takes the focus by
    // click.
    for (QWidget* w = target; w && w != this; w = w->parentWidget())
        if (w->focusPolicy() & Qt::ClickFocus) {
            takesFocus = true;
            break;
        }
    // A press on a bare part of the page, such as the card's background, takes the focus off
    // whatever field had it.
    if (!takesFocus)
        if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (_suggestionsWanted) {
        _suggestionsWanted = false;
        scheduleSuggestions();
    }
}

// The arrow's glyph changes at once, but the list is built again only once per pass through the
// event loop, however many calls come in that pass: a focus change and a text change together give
// one rebuild.
void LoginPage::scheduleSuggestions() {
    accountField->setDecor(!_accounts.isEmpty(), _suggestionsWanted, l10n());
    if (_suggestionsScheduled) return;
    _suggestionsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        _suggestionsScheduled = false;
        updateSuggestions();
    });
}

void LoginPage::updateSuggestions() {
    accountField->setDecor(!_accounts.isEmpty(), _suggestionsWanted, l10n());
    // While the panel animates the list stays closed; the change's `done` schedules it again once
    // the view stands.
    const bool show = _suggestionsWanted && _currentView == AuthView::login && !panel->isAnimating() &&
                      !_accounts.isEmpty() && isVisible();
    if (!show) {
        closeSuggestions();
        return;
    }
    // Made on demand as a child of the page, so it floats above the card and is not clipped by it.
    if (!suggestions) suggestions = new login::SuggestionList(this);
    // Both callbacks run on a later pass, after the row's mouse or click handling has returned,
    // because selecting closes the list holding the row and removing builds it again. The guard
    // drops them if the page is gone.
    QPointer<LoginPage> self(this);
    suggestions->setAccounts(
        login::matchingAccounts(_accounts, userName.text()),
        [self](const SavedAccount& account) {
            if (self) QTimer::singleShot(0, self, [self, account] { self->selectAccount(account); });
        },
        [self](const SavedAccount& account) {
            if (self)
                QTimer::singleShot(0, self, [self, account] {
                    runScreenFlow(self.data(), QStringLiteral("removeSavedAccount"), self->deleteAccount(account));
                });
        });
    placeSuggestions();
    suggestions->show();
    suggestions->raise();
}

void LoginPage::placeSuggestions() {
    if (!suggestions) return;
    // The list hangs from the field's vertical middle plus kSuggestionOffset: 55 / 2 = 27, plus
    // 20, gives 47, so the list's top overlaps the field's bottom edge by 8 px.
    const QPoint middleLeft = accountField->mapTo(this, QPoint(0, accountField->height() / 2));
    suggestions->move(middleLeft + QPoint(0, kSuggestionOffset));
}

void LoginPage::closeSuggestions() {
    // deleteLater, since closing can happen inside the list's own event handling; the pointer is
    // cleared at once.
    if (suggestions) suggestions->deleteLater();
    suggestions = nullptr;
}

void LoginPage::switchView(AuthView view) {
    if (view == _currentView) return;
    _previousView = _currentView;
    _currentView = view;
    closeSuggestions();
    QPointer<LoginPage> self(this);
    // The view's enum value is its index in the panel, matching the order in which the constructor
    // added the views. `done` puts the focus in the new view's first field and lets the list come
    // back on the sign-in view.
    panel->change(static_cast<int>(view), login::isForward(_previousView, _currentView), [self] {
        if (!self) return;
        QWidget* first = nullptr;
        switch (self->_currentView) {
        case AuthView::login:
            first = self->accountField->lineEdit();
            break;
        case AuthView::registration:
            first = self->registerLoginField->lineEdit();
            break;
        case AuthView::recovery:
            first = self->recoveryEmailField->lineEdit();
            break;
        }
        // The focus moves only while the page is shown.
        if (first && self->isVisible()) first->setFocus(Qt::OtherFocusReason);
        self->scheduleSuggestions();
    });
}

// Every message, including ones that are not errors, opens in an error dialog titled with the
// error title.
void LoginPage::showInfo(const QString& message) { AppDialogs::error(this, message, l10n().errorTitle()); }

void LoginPage::openDashboard() {
    closeSuggestions();
    // The navigator swaps this page for the dashboard; with no navigator nothing happens.
    if (Navigator* nav = navigator()) nav->replace(makeDashboard(data));
}

void LoginPage::offlineMode() {
    data.switchToOfflineMode();
    openDashboard();
}

void LoginPage::changeLanguage() {
    // Switches between two locales; any locale other than "en" goes to "en".
    const QString next = data.locale == QLatin1String("en") ? QStringLiteral("uk") : QStringLiteral("en");
    runScreenFlow(this, QStringLiteral("setLocale"), data.setLocale(next));
}

// Fills in both fields from the saved account and signs in at once.
void LoginPage::selectAccount(const SavedAccount& account) {
    userName.setText(account.username);
    password.setText(account.password);
    {
        // Signals are blocked so the toggled handler does not run; _rememberMe is set just below.
        const QSignalBlocker block(rememberCheck);
        rememberCheck->setChecked(true);
    }
    _rememberMe = true;
    _suggestionsWanted = false;
    closeSuggestions();
    // The focus leaves the page's fields, so no FocusIn reopens the list while the sign-in runs.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    // The arrow points down at once, since no scheduled rebuild follows.
    accountField->setDecor(!_accounts.isEmpty(), false, l10n());
    login();
}

// --- flows ---

QCoro::Task<> LoginPage::login() { co_await runScreenFlow(this, QStringLiteral("login"), signIn()); }

QCoro::Task<> LoginPage::registerAccount() {
    co_await runScreenFlow(this, QStringLiteral("register"), registerSteps());
}

QCoro::Task<> LoginPage::recovery() { co_await runScreenFlow(this, QStringLiteral("recovery"), recoverySteps()); }

QCoro::Task<> LoginPage::signIn() {
    // The emptiness check is made on the untrimmed text; the name sent is trimmed.
    if (userName.text().isEmpty() || password.text().isEmpty()) {
        showInfo(l10n().emptyCredentials());
        co_return;
    }
    const QString user = userName.text().trimmed();
    const QString pass = password.text();
    // The values are copied and the Data reference taken before the first await, so later edits,
    // or the page being destroyed, do not change what this run uses.
    const bool remember = _rememberMe;
    QPointer<Screen> self(this);
    Data& state = data;
    // The overlay shows while the requests run and goes away when the guard is released or
    // destroyed.
    OverlayGuard overlay(this, l10n().pleaseWait());

    const QString result = co_await state.login(user, pass);
    // A token means success. The auto-login choice is saved or turned off, and the system is
    // initialised before the dashboard opens.
    if (login::isSignInToken(result)) {
        if (remember)
            co_await state.saveCredForAutoLogin(user, pass);
        else
            co_await state.disableAutoLogin();
        co_await state.initializeSystem();
        // The page may have been replaced during the awaits; then the flow stops without touching
        // it.
        if (!Navigator::isStillShown(self)) co_return;
        if (remember) {
            co_await loadAccounts();
            if (!Navigator::isStillShown(self)) co_return;
        }
        overlay.release();
        openDashboard();
        co_return;
    }
    overlay.release();
    // A failure shows the text signInErrorText picks for the result, once the overlay has gone.
    if (Navigator::isStillShown(self)) showInfo(*login::signInErrorText(result, l10n()));
}

QCoro::Task<> LoginPage::registerSteps() {
    const QString user = registerLogin.text();
    const QString pass = registerPassword.text();
    const QString email = registerEmail.text();
    // Invalid input is reported before any request is sent.
    if (!login::registrationInputValid(user, pass, email)) {
        showInfo(l10n().invalidRegistrationParams());
        co_return;
    }
    QPointer<Screen> self(this);
    Data& state = data;
    const Data::RegisterResult result = co_await state.registerAccount(user, pass, email);
    if (result.registered()) {
        co_await state.initializeSystem();
        if (Navigator::isStillShown(self)) openDashboard();
        co_return;
    }
    if (Navigator::isStillShown(self)) showInfo(*login::registrationErrorText(result, l10n()));
}

QCoro::Task<> LoginPage::recoverySteps() {
    const QString email = recoveryEmail.text();
    QPointer<Screen> self(this);
    Data& state = data;
    OverlayGuard overlay(this, l10n().pleaseWait());
    const QString result = co_await state.recovery(email);
    // The overlay stands above dialogs: it goes before any dialog opens.
    overlay.release();
    if (!Navigator::isStillShown(self)) co_return;
    // Only the exact answer "OK" opens the recovery dialog, which gets the trimmed email; any
    // other answer shows a retry message.
    if (result == QLatin1String("OK"))
        co_await showRecoveryDialog(this, state, email.trimmed());
    else
        showInfo(l10n().errorTryAgain());
}

QCoro::Task<> LoginPage::loadAccounts() {
    QPointer<Screen> self(this);
    Data& state = data;
    // All three reads finish before the page is checked, and the page's state is changed only
    // after that check.
    const QList<SavedAccount> accounts = co_await state.getSavedAccounts();
    const bool autoLogin = co_await state.checkAutoLogin();
    const std::optional<QString> selectedName = co_await state.getSelectedAccountUsername();
    const std::optional<SavedAccount> selected = login::selectedAccount(accounts, selectedName);
    if (!Navigator::isStillShown(self)) co_return;
    _accounts = accounts;
    {
        const QSignalBlocker block(rememberCheck);
        rememberCheck->setChecked(autoLogin);
    }
    _rememberMe = autoLogin;
    // Fields are filled in from the selected account only when auto-login is on, an account is
    // selected and both fields are empty, so typed text is never replaced.
    if (autoLogin && selected && userName.text().isEmpty() && password.text().isEmpty()) {
        userName.setText(selected->username);
        password.setText(selected->password);
    }
    scheduleSuggestions();
}

QCoro::Task<> LoginPage::deleteAccount(SavedAccount account) {
    QPointer<Screen> self(this);
    Data& state = data;
    co_await state.removeSavedAccount(account.username);
    // The auto-login state is read again after the removal, since the box has to follow whatever
    // it is now.
    const bool autoLogin = co_await state.checkAutoLogin();
    if (!Navigator::isStillShown(self)) co_return;
    // Every saved account whose name matches, ignoring case, is dropped from the page's copy.
    _accounts.removeIf([&](const SavedAccount& a) { return sameName(a.username, account.username); });
    // When the account shown in the fields is the one deleted, both fields are emptied.
    if (sameName(userName.text().trimmed(), account.username)) {
        userName.clear();
        password.clear();
    }
    // With no accounts left the list is no longer wanted, and setDecor hides the arrow.
    if (_accounts.isEmpty()) _suggestionsWanted = false;
    {
        const QSignalBlocker block(rememberCheck);
        rememberCheck->setChecked(autoLogin);
    }
    _rememberMe = autoLogin;
    scheduleSuggestions();
}

}  // namespace morvel
