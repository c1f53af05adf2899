/*
 * Builds the account dialog. The left side is a picture panel. The right side holds a header with
 * the title and close button, a card of three credential rows, and two switches. Each
 * CredentialRow keeps the full value and hands either it or its dots to a ValueText, which shrinks
 * its font until the text fits one line. refresh() copies Data's login, password, token, language
 * and PRO flag into the widgets and re-texts them. The switches' handlers only start changes to
 * Data, and refresh() sets each switch from Data. Turning PRO on goes through askProCode's digit
 * dialog, and turning it off does not.
 */
#include "CredentialsForm.h"

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "state/Data.h"
#include "kit/Dialogs.h"
#include "kit/GlyphButton.h"
#include "kit/Pictures.h"
#include "shell/ShellAccessibility.h"
#include "shell/ShellRoutes.h"
#include "state/Feedback.h"
#include "kit/Seams.h"
#include "kit/ToggleSwitch.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QVBoxLayout>

namespace morvel {

namespace {

// Code points in the icon font, drawn as text with FontFace::icons; char32_t so that a point above
// the 16-bit range still fits.
constexpr char32_t kPersonGlyph = 0xe7fd, kLockGlyph = 0xe897, kKeyGlyph = 0xe73c, kShowGlyph = 0xe8f4,
                   kHideGlyph = 0xe8f5, kCopyGlyph = 0xe14d, kCloseGlyph = 0xe5cd, kProCodeGlyph = 0xf8f3;
// Pixel sizes. kRadius rounds the whole form, kCardRadius the rows card, and kTile with
// kTileRadius the square icon tile. kSmallButton is the side of the copy, reveal and close
// buttons.
constexpr int kRadius = 28, kCardRadius = 20, kTile = 40, kTileRadius = 10, kTileIcon = 20, kSmallIcon = 18,
              kSmallButton = 32;
// The value's sizes: as written, the smallest a long one is written at to stay on one line, and
// the size of the dots that hide a secret one (some 6 px across).
constexpr int kValueSize = 14, kSmallestValue = 11, kMaskSize = 22;

// Takes the colour by value, so the caller's colour is untouched; alpha is on Qt's 0 to 255 scale.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// The form background and the card both use this, so they match; the fallback to primary applies
// when the scheme leaves primaryContainer invalid.
QColor containerColour() {
    const ColorScheme& s = AppTheme::current().scheme;
    return s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
}

// Letter spacing is in absolute pixels added between characters; a negative value such as the
// title's -0.5 tightens the text.
QFont styled(FontFace face, int pixelSize, QFont::Weight weight, double spacing) {
    QFont f = AppTheme::face(face, pixelSize);
    f.setWeight(weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

// PlainText keeps a value holding '<' or '&' from being read as rich text; the text colour is set
// through the palette's WindowText role.
QLabel* plainLabel(const QString& name, const QFont& font, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, AppTheme::current().scheme.onSurface);
    label->setPalette(p);
    return label;
}

// The icon tile of a row: primary at alpha 25 with the icon in primary.
class IconTile : public QWidget {
public:
    // The tile keeps a fixed 40 by 40 size, so rows line up whatever the label lengths.
    explicit IconTile(char32_t glyph) : glyph(glyph) { setFixedSize(kTile, kTile); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor primary = AppTheme::current().scheme.primary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(primary, 25));
        p.drawRoundedRect(QRectF(rect()), kTileRadius, kTileRadius);
        p.setPen(primary);
        p.setFont(AppTheme::face(FontFace::icons, kTileIcon));
        // One code point through fromUcs4, which also handles a glyph that needs a surrogate pair.
        p.drawText(rect(), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    }

private:
    char32_t glyph;
};

// A selectable value that wraps anywhere, so a long token stays inside the card.
class ValueText : public QTextEdit {
public:
    // Read-only but selectable by mouse and keyboard, so a value can be picked out without being
    // edited.
    ValueText() {
        setObjectName(QStringLiteral("credentialValue"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; }"));
        setFont(styled(FontFace::medium, 14, QFont::Medium, 0));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        // The height follows the document. Each layout size change fixes the height to the
        // document height rounded up, with 18 as the minimum. A value wrapped to two lines of 19.2
        // px gives 38.4, which becomes 39, so the row grows instead of scrolling.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF& size) { setFixedHeight(std::max(18, int(std::ceil(size.height())))); });
        viewport()->setCursor(Qt::IBeamCursor);
    }

    // `hidden`: the text is a secret's dots, written at 22 so that they are seen as dots (some 6 px
    // across), or smaller, down to 14, where that keeps them on one line. A shown text is written
    // at 14, or smaller, down to 11, where that keeps it on one line.
    void show(const QString& text, bool hidden) {
        masks = hidden;
        // Sets the text only when it differs, so a refresh with an unchanged value keeps the
        // user's selection.
        if (toPlainText() != text) setPlainText(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        fit();
    }

private:
    // Steps the size down one pixel at a time, from 22 for dots or 14 for text, and stops at 14 or
    // 11. For example, dots measuring wider than the room at 22, 21 and 20 but not at 19 are
    // written at 19. A value still too wide at the smallest size wraps anywhere.
    void fit() {
        const QString text = toPlainText();
        int size = masks ? kMaskSize : kValueSize;
        const int smallest = masks ? kValueSize : kSmallestValue;
        const int room = viewport()->width() - 2;
        while (size > smallest &&
               QFontMetrics(styled(FontFace::medium, size, QFont::Medium, 0)).horizontalAdvance(text) > room)
            --size;
        // shownSize starts at 0, so the first fit always applies; after that, an unchanged size
        // skips setting the style sheet and font again on every resize.
        if (size == shownSize) return;
        shownSize = size;
        // The size stands in the style sheet: the application's rule for input fields names one.
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0px; "
                                     "font-size: %1px; }")
                          .arg(size));
        // The measuring above uses this same face and weight, so the size chosen matches what is
        // drawn.
        setFont(styled(FontFace::medium, size, QFont::Medium, 0));
    }

    bool masks = false;
    int shownSize = 0;
};

// A modal dialog's barrier swallows keys; the form itself closes on Escape through it.
void closeOver(QWidget* form) { AppDialogs::closeDialog(form)(); }

}  // namespace

namespace credentials {

// One dot per code point, not per UTF-16 unit: a value made of a letter and an emoji gives two
// dots, not three.
QString masked(const QString& value) { return QString(value.toUcs4().size(), QChar(0x2022)); }

// What a screen reader calls a row's buttons: what each copies, shows or hides (the tooltips say
// only "Copy", "Show" and "Hide").
struct RowButtonNames {
    QString copy, show, hide;
};

// One row of the card: the icon tile, the label above the value, and its buttons.
class CredentialRow : public QWidget {
public:
    // Grid layout: column 0 holds the tile across both rows; column 1 holds the label over the
    // value; column 2 holds the buttons. The value spans columns 1 and 2.
    CredentialRow(const QString& name, char32_t glyph, bool secret)
        : secret(secret),
          label(plainLabel(QStringLiteral("credentialLabel"), styled(FontFace::medium, 14, QFont::Bold, 0.5))),
          value(new ValueText),
          copy(new GlyphButton(kCopyGlyph, kSmallIcon, AppTheme::current().scheme.primary, kSmallButton)) {
        setObjectName(name);
        // The tile, then the label with the buttons at its right, and under them the value across
        // the whole width beside the tile, so that a revealed token has the room of one line.
        auto* row = new QGridLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setHorizontalSpacing(12);
        row->setVerticalSpacing(2);
        row->addWidget(new IconTile(glyph), 0, 0, 2, 1, Qt::AlignVCenter);
        row->addWidget(label, 0, 1, Qt::AlignBottom);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        // Only secret rows get a reveal button; for the login row reveal stays null, and retext()
        // checks for that.
        if (secret) {
            reveal = new GlyphButton(kShowGlyph, kSmallIcon, AppTheme::current().scheme.primary, kSmallButton);
            reveal->setObjectName(QStringLiteral("credentialRevealButton"));
            // The revealed flag belongs to the row, so each open of the dialog starts hidden
            // because the form is built anew.
            connect(reveal, &QAbstractButton::clicked, this, [this] {
                revealed = !revealed;
                retext();
            });
            buttons->addWidget(reveal);
        }
        copy->setObjectName(QStringLiteral("credentialCopyButton"));
        connect(copy, &QAbstractButton::clicked, this, [this] { copyToClipboard(); });
        buttons->addWidget(copy);
        row->addLayout(buttons, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value, 1, 1, 1, 2);
        // Column 1 takes all spare width, pushing the buttons to the right edge.
        row->setColumnStretch(1, 1);
    }

    // Keeps the revealed flag, so a refresh such as a language change re-texts a shown secret
    // without hiding it again.
    void show(const QString& labelText, const QString& text, RowButtonNames names) {
        label->setText(labelText);
        full = text;
        buttonNames = std::move(names);
        retext();
    }

    bool isRevealed() const { return revealed; }

private:
    void retext() {
        const AppLocalizations& t = AppLocalizations::current();
        // While hidden, the dots go in with hidden set, so ValueText uses the larger dot sizes.
        value->show(secret && !revealed ? masked(full) : full, secret && !revealed);
        // The value is named after its label, trimmed of surrounding white space.
        value->setAccessibleName(label->text().trimmed());
        copy->setToolTipText(t.copyTooltip());
        copy->setAccessibleName(buttonNames.copy);
        // The login row's empty show and hide names are never read, because it has no reveal
        // button.
        if (reveal) {
            reveal->setGlyph(revealed ? kHideGlyph : kShowGlyph);
            reveal->setToolTipText(revealed ? t.hideLabel() : t.showLabel());
            reveal->setAccessibleName(revealed ? buttonNames.hide : buttonNames.show);
        }
    }

    void copyToClipboard() {
        // Copies the full value, even while the row shows only dots.
        Seams::clipboard().setText(full);
        showToast(this, AppLocalizations::current().copiedSuccessfully(), ToastType::info);
    }

    bool secret;
    bool revealed = false;
    QString full;
    RowButtonNames buttonNames;
    QLabel* label;
    ValueText* value;
    GlyphButton* reveal = nullptr;
    GlyphButton* copy;
};

}  // namespace credentials

namespace {

// The card around the three rows: the primary container with a border in primary.
class RowsCard : public QWidget {
public:
    RowsCard() { setObjectName(QStringLiteral("credentialsCard")); }

protected:
    // The 1.5 px border is inset by half its width (0.75) on every side, so the stroke stays
    // inside the widget instead of being cut at its edges.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::current().scheme.primary, 1.5));
        p.setBrush(containerColour());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kCardRadius, kCardRadius);
    }
};

QFrame* divider() {
    auto* line = new QFrame;
    // No shape or size is set here; the "role" property is the only mark the line carries.
    line->setProperty("role", QStringLiteral("divider"));
    return line;
}

// The two switches in one column, their labels at either side in columns of one width, so that
// the switches stand one above the other whatever the labels' lengths.
QGridLayout* switchRows(QLabel* firstLeft, ToggleSwitch* first, QLabel* firstRight, QLabel* secondLeft,
                        ToggleSwitch* second, QLabel* secondRight) {
    // Columns 0 and 2 get equal stretch, so both label columns get the same width and the switches
    // in column 1 stand centred one above the other.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(8);
    rows->addWidget(firstLeft, 0, 0);
    rows->addWidget(first, 0, 1);
    rows->addWidget(firstRight, 0, 2);
    rows->addWidget(secondLeft, 1, 0);
    rows->addWidget(second, 1, 1);
    rows->addWidget(secondRight, 1, 2);
    rows->setColumnStretch(0, 1);
    rows->setColumnStretch(2, 1);
    return rows;
}

}  // namespace

// The rows' secrecy is fixed here: login is plain, while password and token get dots and a reveal
// button.
CredentialsForm::CredentialsForm(Data& data, QWidget* parent)
    : Screen(parent), data(data), sidePanel(new QLabel),
      title(plainLabel(QStringLiteral("credentialsTitle"), styled(FontFace::medium, 24, QFont::DemiBold, -0.5))),
      close(new GlyphButton(kCloseGlyph, 24, AppTheme::current().scheme.onSurface, kSmallButton)),
      loginRow(new credentials::CredentialRow(QStringLiteral("loginRow"), kPersonGlyph, false)),
      passwordRow(new credentials::CredentialRow(QStringLiteral("passwordRow"), kLockGlyph, true)),
      tokenRow(new credentials::CredentialRow(QStringLiteral("tokenRow"), kKeyGlyph, true)),
      localeSwitch(new ToggleSwitch), proSwitch(new ToggleSwitch) {
    setObjectName(QStringLiteral("credentialsForm"));
    pressButtonsOnEnter(this);
    // The form keeps a fixed size of 640 by 380, and sizeHint reports the same.
    setFixedSize(kWidth, kHeight);
    const QFont switchFont = styled(FontFace::medium, 14, QFont::DemiBold, 0);
    // Left-hand labels are right-aligned so they sit against their switch.
    ukrainian = plainLabel(QStringLiteral("ukrainianLabel"), switchFont, Qt::AlignRight | Qt::AlignVCenter);
    english = plainLabel(QStringLiteral("englishLabel"), switchFont);
    defaultMode = plainLabel(QStringLiteral("defaultModeLabel"), switchFont, Qt::AlignRight | Qt::AlignVCenter);
    proMode = plainLabel(QStringLiteral("proModeLabel"), switchFont);
    localeSwitch->setObjectName(QStringLiteral("localeSwitch"));
    proSwitch->setObjectName(QStringLiteral("proModeSwitch"));
    close->setObjectName(QStringLiteral("credentialsCloseButton"));

    sidePanel->setObjectName(QStringLiteral("credentialsSidePanel"));
    // The panel's 280 px strip is the same one paintEvent fills with primary and the side picture.
    sidePanel->setFixedWidth(kSidePanelWidth);
    sidePanel->setAlignment(Qt::AlignCenter);

    auto* header = new QHBoxLayout;
    header->addWidget(title, 1);
    header->addWidget(close, 0, Qt::AlignVCenter);

    auto* card = new RowsCard;
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(16, 10, 16, 10);
    rows->setSpacing(0);
    rows->addWidget(loginRow);
    rows->addWidget(divider());
    rows->addWidget(passwordRow);
    rows->addWidget(divider());
    rows->addWidget(tokenRow);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(24, 10, 24, 10);
    content->setSpacing(0);
    content->addLayout(header);
    content->addSpacing(10);
    content->addWidget(card);
    content->addSpacing(10);
    content->addWidget(divider());
    content->addSpacing(10);
    content->addLayout(switchRows(ukrainian, localeSwitch, english, defaultMode, proSwitch, proMode));
    content->addStretch();

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(sidePanel);
    columns->addLayout(content, 1);

    connect(close, &QAbstractButton::clicked, this, [this] { closeOver(this); });
    // On means "en" and off means "uk". The change runs through runScreenFlow named "setLocale",
    // and the switch itself is set from data.locale in refresh().
    connect(localeSwitch, &ToggleSwitch::toggleRequested, this, [this](bool on) {
        runScreenFlow(this, QStringLiteral("setLocale"),
                      this->data.setLocale(on ? QStringLiteral("en") : QStringLiteral("uk")));
    });
    connect(proSwitch, &ToggleSwitch::toggleRequested, this, [this](bool on) { handleProModeToggle(on); });
    watch(&data, &Data::changed);
}

// Called whenever the form re-texts. Every string comes from the current localization, so a
// language change rewrites labels, tooltips and accessible names together.
void CredentialsForm::refresh() {
    const AppLocalizations& t = l10n();
    title->setText(t.credentialsTitle());
    // Uses Qt's own "QPlatformTheme" translation context, so the close tooltip follows Qt's
    // translations rather than the app's.
    close->setToolTipText(QCoreApplication::translate("QPlatformTheme", "Close"));
    // The login row gets a copy name only; its show and hide names stay empty.
    loginRow->show(t.loginColon(), data.userInfo.login, {t.copyLogin(), {}, {}});
    passwordRow->show(t.passwordColon(), data.userInfo.password,
                      {t.copyPassword(), t.showPassword(), t.hidePassword()});
    tokenRow->show(t.tokenColon(), data.userInfo.token, {t.copyToken(), t.showToken(), t.hideToken()});
    ukrainian->setText(t.ukrainianLabel());
    english->setText(t.englishLabel());
    defaultMode->setText(t.defaultMode());
    proMode->setText(t.proModeLabel());
    // Any locale other than "uk" shows the switch on.
    localeSwitch->setOn(data.locale != QLatin1String("uk"));
    localeSwitch->setAccessibleName(t.englishLabel());
    proSwitch->setOn(data.proMode);
    proSwitch->setAccessibleName(t.proModeLabel());
}

// Clips to the rounded outline of radius 28 before filling, so the side panel's square corners are
// cut along with the form's.
void CredentialsForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(outline);
    p.fillRect(rect(), containerColour());
    const QRect panel(0, 0, kSidePanelWidth, height());
    p.fillRect(panel, AppTheme::current().scheme.primary);
    pictures::paint(p, QStringLiteral("assets/images/side_panel.png"), panel);
}

// Off goes straight to Data. On is wrapped in runScreenFlow named "proMode" around the code
// dialog, so the mode changes only after a valid code.
QCoro::Task<> CredentialsForm::handleProModeToggle(bool on) {
    if (!on) {
        co_await data.changeProMode(false);
        co_return;
    }
    co_await runScreenFlow(this, QStringLiteral("proMode"), askProCode());
}

QCoro::Task<> CredentialsForm::askProCode() {
    const AppLocalizations& t = l10n();
    // The dialog awaits user input. self detects a form destroyed meanwhile, and state keeps the
    // Data reference without going through this after the wait.
    QPointer<Screen> self(this);
    Data& state = data;
    InputDialogOptions options;
    options.description = t.confirmEnableProMode();
    options.keyboardType = Qt::ImhDigitsOnly;
    options.obscureText = true;
    // The input filter admits only the characters 0 to 9, and the keyboard hint asks for digits.
    const QList<InputFilter> filters{allowOnly(QStringLiteral("[0-9]"))};
    const std::optional<QString> code = co_await AppDialogs::input(
        this, t.cancelButton(), t.okButton(), t.proCodeHint(), kProCodeGlyph, filters, 6, t.attentionTitle(), options);
    // A cancelled dialog (no value), an empty code, or a form closed meanwhile ends here without a
    // change or a message.
    if (!code || code->isEmpty() || !self) co_return;
    // Data::isProAccessCode decides; a wrong code shows an error toast on the form and leaves PRO
    // mode off.
    if (Data::isProAccessCode(*code))
        co_await state.changeProMode(true);
    else
        showToast(self, l10n().wrongCode(), ToastType::error);
}

// The builder captures a pointer to Data, not the form, so present() builds a new form each time
// it runs.
QCoro::Task<> showCredentialsForm(QWidget* screen, Data& data) {
    Data* state = &data;
    auto builder = [state]() -> QWidget* { return new CredentialsForm(*state); };
    (void)co_await AppDialogs::present(screen, builder);
}

}  // namespace morvel
