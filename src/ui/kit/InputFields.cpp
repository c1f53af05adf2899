/*
 * Provides the kit's input widgets. AllowedTextValidator reduces any edit to the characters
 * matching a pattern and caps the length. TextInputSettings puts that validator on a QLineEdit and
 * keeps it in sync both ways with a TextController. It marks the field from an optional validator
 * and can draw a length counter inside the field. FieldComboBox paints its own text, leading icon
 * and arrow. A process-wide accessibility factory names every QComboBox by its accessible name.
 * DropDownSetting sizes one of these boxes and reports the user's choices. StartInputText is a
 * fixed-size field with an icon and an error line, and it only checks its text once the user has
 * edited it.
 */
#include "InputFields.h"

#include "AppTheme.h"
#include "Dialogs.h"
#include "model/Log.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace morvel {

namespace {

// A drop-down as a screen reader sees it: named by what it chooses (its accessible name, the
// setting or field it stands for), its value the chosen entry. Qt's own interface names a
// drop-down on Linux by its current entry, so every drop-down would be read out as its value;
// one without an accessible name still is.
class NamedComboAccessible : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        auto* box = static_cast<QComboBox*>(widget());
        // Without an accessible name, the box falls back to its current entry, which is what Qt's
        // own interface gives.
        if (t == QAccessible::Name) return box->accessibleName().isEmpty() ? box->currentText() : box->accessibleName();
        if (t == QAccessible::Value) return box->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    // Both the show-menu action and the press action open the popup, so an assistive tool that
    // only presses still reaches the list.
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* namedComboAccessible(const QString& className, QObject* object) {
    // Asked for each class of the object's line in turn; answered at QComboBox, for every drop-down
    // (an interface is kept for the object's life, so it cannot wait for the name to be given).
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    return box ? new NamedComboAccessible(box) : nullptr;
}

// HexArgb keeps the alpha, so a translucent colour stays translucent in a style sheet.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }

// The colour (and font) of a label, given in its own style sheet: the application's style sheet
// would otherwise win over a palette or font set on the label.
void setLabelLook(QLabel* label, const QColor& colour, const QFont& font) {
    label->setFont(font);
    // The font is put into the sheet as well as set on the label, because a font rule in the
    // application's sheet would otherwise replace it.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-family: \"%2\"; font-size: %3px; font-weight: %4; }")
                             .arg(css(colour), font.family())
                             .arg(font.pixelSize())
                             .arg(font.weight()));
}

// Marks a field as in error (the theme's style sheet draws it in the error colours).
void markError(QWidget* w, bool error) {
    // It returns early only when the property already exists with the same value. The first call
    // always sets it, even to false, so property selectors in the sheet see an explicit value.
    if (w->property("error").toBool() == error && w->property("error").isValid()) return;
    w->setProperty("error", error);
    // Style sheets do not re-read dynamic properties by themselves. Unpolishing and polishing
    // makes the error selectors apply at once.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Takes the keyboard focus on the first show, unless another field of the window that asked for
// it already has it.
void autofocus(QLineEdit* field, bool& taken) {
    if (taken) return;
    // The flag is set before the check, so only the first show ever tries. A field that yields
    // once does not take the focus on later shows.
    taken = true;
    QWidget* current = field->window()->focusWidget();
    // It yields only to another visible widget that also asked for autofocus. Focus left on any
    // other widget is taken over.
    if (current && current != field && current->property("autofocus").toBool() && current->isVisible()) return;
    field->setFocus(Qt::OtherFocusReason);
}

// The left margin kSidePad + kCounterBalance partly offsets the counter's right margin, so centred
// text stays near the field's middle.
constexpr int kSidePad = 4, kCounterBalance = 28, kCounterGap = 6, kCounterSize = 10;
constexpr int kStartWidth = 250, kStartHeight = 55, kStartIcon = 24, kStartIconPad = 12;

}  // namespace

// --- AllowedTextValidator ---

AllowedTextValidator::AllowedTextValidator(const QString& allowedPattern, int maxLength, QObject* parent)
    : QValidator(parent), _pattern(allowedPattern), _maxLength(maxLength) {
    // An invalid pattern is only logged. filter() then returns empty text, so the field takes no
    // characters at all.
    if (!_pattern.isValid())
        log(QStringLiteral("[AllowedTextValidator] ERROR: invalid pattern %1: %2")
                .arg(allowedPattern, _pattern.errorString()));
}

QString AllowedTextValidator::filter(const QString& text) const {
    if (!_pattern.isValid()) return {};
    QString out;
    out.reserve(text.size());
    // Only the text of each match is kept, in order, and whatever lies between matches is dropped.
    // For example, pattern "[a-z]" turns "a1b" into "ab".
    auto it = _pattern.globalMatch(text);
    while (it.hasNext()) out += it.next().captured(0);
    return out;
}

QValidator::State AllowedTextValidator::validate(QString& input, int& pos) const {
    QString kept = filter(input);
    // The cursor moves to the filtered length of the text before it. For "a1b" with pos 3 and
    // pattern "[a-z]", the filtered prefix is "ab", so the cursor goes to 2.
    int cursor = int(filter(input.left(std::clamp(pos, 0, int(input.size())))).size());
    // With maxLength 5, a paste that turns "abc" into "abcdefg" is cut to "abcde". Once the text
    // already holds 5 characters, a longer edit is refused instead, so typing at the limit never
    // pushes characters out.
    if (_maxLength > 0 && kept.size() > _maxLength) {
        if (_previous.size() >= _maxLength) return Invalid;  // full already: the edit is refused
        kept.truncate(_maxLength);
    }
    input = kept;
    pos = std::min(cursor, int(kept.size()));
    // The input has been rewritten to a text that passes, so every edit that is not refused ends
    // Acceptable.
    return Acceptable;
}

// --- TextInputSettings ---

TextInputSettings::TextInputSettings(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _controller(_options.controller), _field(new QLineEdit(this)),
      _filter(new AllowedTextValidator(_options.allowedPattern, _options.maxLength, this)) {
    setObjectName(QStringLiteral("textInputSettings"));
    // Without a caller's controller, the widget makes its own and owns it, so text() always has a
    // source.
    if (!_controller) _controller = new TextController(this);
    // A given width fixes both sides. Without one, the widget stretches across and keeps the given
    // height.
    if (_options.width)
        setFixedSize(*_options.width, _options.height);
    else {
        setFixedHeight(_options.height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_field);

    const AppTheme& theme = AppTheme::current();
    _field->setObjectName(QStringLiteral("textInputSettingsField"));
    _field->setProperty("autofocus", _options.autofocus);
    // In a dialog, Enter goes to onFieldSubmitted alone, not to the dialog's button as well.
    _field->setProperty(kSubmitsOnEnter, bool(_options.onFieldSubmitted));
    _field->setFont(theme.font(TextStyle::bodyMedium));
    _field->setAlignment(Qt::AlignCenter);
    _field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _field->setValidator(_filter);

    if (_options.showCounter) {
        _counter = new QLabel(_field);
        _counter->setObjectName(QStringLiteral("textInputSettingsCounter"));
        _counter->setTextFormat(Qt::PlainText);
        _counter->setAttribute(Qt::WA_TransparentForMouseEvents);
        _field->installEventFilter(this);
    }

    // The starting text is filtered and cut here because QLineEdit::setText does not run the
    // validator.
    const QString initial = [&] {
        QString t = _filter->filter(_controller->text());
        if (_options.maxLength > 0) t.truncate(_options.maxLength);
        return t;
    }();
    _field->setText(initial);
    // Recording the starting text lets the validator's full-length rule apply from the first
    // keystroke.
    _filter->setPrevious(_field->text());
    _reported = _field->text();
    // The controller is written back only when filtering changed its text, so it holds exactly
    // what the field shows.
    if (_controller->text() != _field->text()) _controller->setText(_field->text());

    // This is connected after the starting sync, so the write-back above does not come back
    // through fromController.
    connect(_controller, &TextController::textChanged, this, &TextInputSettings::fromController);
    // Every change, whether typed or set, updates the validator's previous text, the controller,
    // the error mark and the counter.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        _filter->setPrevious(text);
        _controller->setText(text);
        revalidate();
        updateCounter();
    });
    // textEdited fires only for user edits, so onChanged never reports text set by code.
    connect(_field, &QLineEdit::textEdited, this, &TextInputSettings::edited);
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_options.onFieldSubmitted) _options.onFieldSubmitted(_field->text());
    });
    revalidate();
    updateCounter();
}

QString TextInputSettings::text() const { return _controller->text(); }

void TextInputSettings::fromController(const QString& text) {
    // Text set on the controller gets the same filter and limit as typed text. For example, with
    // maxLength 3, "abcd" becomes "abc".
    QString t = _filter->filter(text);
    if (_options.maxLength > 0) t.truncate(_options.maxLength);
    // Setting the field writes the filtered text back to the controller through textChanged. When
    // the field already shows it, the controller is corrected here instead.
    if (t != _field->text())
        _field->setText(t);
    else if (t != text)
        _controller->setText(t);  // the caller's text held characters the field does not take
    // Keeping _reported on the field's text means a later edit signal carrying the same text does
    // not call onChanged.
    _reported = _field->text();
}

void TextInputSettings::edited(const QString& text) {
    if (text == _reported) return;  // a refused edit leaves the text as it was
    _reported = text;
    // The field tells an edit before it tells the change: the controller takes the text first, so
    // that what the caller reads from it in onChanged is the text just typed, not the one before.
    if (_controller->text() != text) _controller->setText(text);
    if (_options.onChanged) _options.onChanged(text);
}

void TextInputSettings::revalidate() {
    // Without a validator the field is never marked in error.
    _error = _options.validator ? _options.validator(_field->text()) : std::nullopt;
    // The message marks the field; no line of error text is shown under it.
    markError(_field, _error.has_value());
    // The message becomes the field's accessible description; it is cleared when the text passes.
    _field->setAccessibleDescription(_error.value_or(QString()));
}

QString TextInputSettings::counterText() const {
    if (!_counter) return {};
    // The counter reads as the current length over the limit, for example "3/20".
    return QStringLiteral("%1/%2").arg(_field->text().size()).arg(_options.maxLength);
}

bool TextInputSettings::counterAtLimit() const {
    return _options.maxLength > 0 && _field->text().size() >= _options.maxLength;
}

void TextInputSettings::updateCounter() {
    if (!_counter) {
        // Without a counter, both sides get the same small margin.
        _field->setTextMargins(kSidePad, 0, kSidePad, 0);
        return;
    }
    const ColorScheme& s = AppTheme::current().scheme;
    QFont f = AppTheme::face(FontFace::medium, kCounterSize);
    const bool full = counterAtLimit();
    // At the limit the counter turns bold and takes the primary colour.
    f.setWeight(full ? QFont::Bold : QFont::Normal);
    // The surface-variant role is almost the surface itself, and its "on" role at alpha 130 too
    // faint to read (2.4:1); opaque, it reads at the level of every other text.
    setLabelLook(_counter, full ? s.primary : s.onSurfaceVariant, f);
    _counter->setText(counterText());
    _counter->adjustSize();
    // For example, with a counter 30 px wide the margins are 32 on the left and 4 + 30 + 6 = 40 on
    // the right, so the text never runs under the counter.
    _field->setTextMargins(kSidePad + kCounterBalance, 0, kSidePad + _counter->width() + kCounterGap, 0);
    placeCounter();
}

void TextInputSettings::placeCounter() {
    if (!_counter) return;
    // The counter is right-aligned 6 px inside the field and centred vertically. The event filter
    // calls this again on each resize of the field.
    _counter->move(_field->width() - kCounterGap - _counter->width(), (_field->height() - _counter->height()) / 2);
}

bool TextInputSettings::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field && event->type() == QEvent::Resize) placeCounter();
    return QWidget::eventFilter(watched, event);
}

void TextInputSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_options.autofocus) autofocus(_field, _focusTaken);
}

void TextInputSettings::changeEvent(QEvent* event) {
    // Re-running the validator on a language change rebuilds its message in the new language.
    if (event->type() == QEvent::LanguageChange) revalidate();
    QWidget::changeEvent(event);
}

// --- FieldComboBox ---

void installComboBoxNames() {
    // The static local runs the installation once per process, even when many boxes are built.
    static const bool installed = (QAccessible::installFactory(namedComboAccessible), true);
    (void)installed;
}

FieldComboBox::FieldComboBox(QWidget* parent) : QComboBox(parent) {
    installComboBoxNames();
    applyStyle();
}

void FieldComboBox::setFieldStyle(const QString& boxRules) {
    _boxRules = boxRules;
    // Each setter rebuilds the whole sheet, so the box's rules and the icon padding always come in
    // the same order.
    applyStyle();
}

void FieldComboBox::setLeadingIcon(QChar glyph) {
    _icon = glyph;
    applyStyle();
    update();
}

void FieldComboBox::setTextCentred(bool centred) {
    _centred = centred;
    update();
}

void FieldComboBox::applyStyle() {
    QString rules = _boxRules;
    // After the box's rules, so that the room for the icon wins over their padding.
    if (!_icon.isNull())
        rules += QStringLiteral("QComboBox { padding-left: %1px; }").arg(kIconInset + kIconSize + kIconGap);
    // The style's arrow image is hidden and its sub-control made transparent; paintEvent draws the
    // arrow itself in that space.
    rules += QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                            " width: %1px; border: none; background: transparent; }"
                            "QComboBox::down-arrow { image: none; width: 0px; height: 0px; border: none; }")
                 .arg(kArrowPart);
    setStyleSheet(rules);
}

void FieldComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QString text = opt.currentText;
    // The text and icon are cleared before the style draws the frame, so the style paints no text.
    // The text is then drawn here with this box's own alignment.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The text is elided at the right to fit the edit-field rectangle the style reports.
    p.drawText(field, (_centred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter),
               fontMetrics().elidedText(text, Qt::ElideRight, field.width()));

    // The leading icon and the arrow share one colour, dimmed to alpha 97 when the box is
    // disabled.
    QColor colour = AppTheme::current().scheme.onSurfaceVariant;
    if (!isEnabled()) colour.setAlpha(97);
    if (!_icon.isNull()) {
        p.save();
        p.setPen(colour);
        p.setFont(AppTheme::face(FontFace::icons, kIconSize));
        p.drawText(QRect(kIconInset, 0, kIconSize, height()), Qt::AlignCenter, QString(_icon));
        p.restore();
    }
    // The arrow is a downward triangle 10 px wide and 5 px high, centred kArrowInset from the
    // right edge.
    const QPointF centre(width() - kArrowInset, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-5, -2.5));
    arrow.lineTo(centre + QPointF(5, -2.5));
    arrow.lineTo(centre + QPointF(0, 2.5));
    arrow.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(arrow, colour);
}

// --- DropDownSetting ---

DropDownSetting::DropDownSetting(std::optional<int> width, int height, std::optional<QString> value,
                                 const QStringList& items, TextAction onChanged, QWidget* parent)
    : QWidget(parent), _combo(new FieldComboBox(this)), _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("dropDownSetting"));
    if (width)
        setFixedSize(*width, height);
    else {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_combo);
    _combo->setObjectName(QStringLiteral("dropDownSettingCombo"));
    _combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _combo->setFont(AppTheme::current().font(TextStyle::bodyMedium));
    _combo->setFieldStyle(QStringLiteral("QComboBox { padding: 0px 12px; border-radius: 8px; }"));
    _combo->setTextCentred(true);
    setItems(items, value);
    // activated fires only for the user's choices, so setItems and setValue never call onChanged.
    // A negative index is ignored.
    connect(_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && _onChanged) _onChanged(_combo->itemText(index));
    });
}

std::optional<QString> DropDownSetting::value() const {
    // Index -1 (an empty box, or a value not among the items) reads as no value.
    if (_combo->currentIndex() < 0) return std::nullopt;
    return _combo->currentText();
}

void DropDownSetting::setValue(const std::optional<QString>& value) {
    // A value that is not among the items selects nothing; of equal items the first is selected.
    _combo->setCurrentIndex(value ? _combo->findText(*value, Qt::MatchExactly | Qt::MatchCaseSensitive) : -1);
}

QStringList DropDownSetting::items() const {
    QStringList out;
    for (int i = 0; i < _combo->count(); ++i) out.append(_combo->itemText(i));
    return out;
}

void DropDownSetting::setItems(const QStringList& items, const std::optional<QString>& value) {
    // Blocking signals keeps clearing and refilling the box from reaching other listeners of its
    // index signals.
    const QSignalBlocker block(_combo);
    _combo->clear();
    _combo->addItems(items);
    // Each entry is centred in the popup, to match the centred text in the closed box.
    for (int i = 0; i < _combo->count(); ++i) _combo->setItemData(i, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    setValue(value);
}

// --- StartInputText ---

StartInputText::StartInputText(TextController* controller, const QString& hintText, bool obscureText,
                               const QString& prefixIcon, TextAction onSubmitted, TextValidator validator,
                               QWidget* parent)
    : QWidget(parent), _controller(controller), _field(new QLineEdit(this)), _icon(new QLabel(_field)),
      _errorLabel(new QLabel(this)), _onSubmitted(std::move(onSubmitted)), _validator(std::move(validator)) {
    setObjectName(QStringLiteral("startInputText"));
    if (!_controller) _controller = new TextController(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(_field);
    column->addWidget(_errorLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    const AppTheme& theme = AppTheme::current();
    _field->setObjectName(QStringLiteral("startInputTextField"));
    _field->setProperty("autofocus", true);
    // Enter is kept for this field only when it has a submit action; otherwise a dialog's button
    // still gets it.
    _field->setProperty(kSubmitsOnEnter, bool(_onSubmitted));
    _field->setFixedSize(kStartWidth, kStartHeight);
    _field->setFont(theme.font(TextStyle::bodyLarge));
    _field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _field->setPlaceholderText(hintText);
    _field->setAccessibleName(hintText);
    // The left margin leaves room for the icon label laid over the start of the field.
    _field->setTextMargins(kStartIconPad + kStartIcon, 0, 0, 0);
    _field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));

    _icon->setObjectName(QStringLiteral("startInputTextIcon"));
    _icon->setTextFormat(Qt::PlainText);
    _icon->setFont(AppTheme::face(FontFace::icons, kStartIcon));
    _icon->setText(prefixIcon);
    _icon->setAlignment(Qt::AlignCenter);
    _icon->setFixedSize(kStartIcon + kStartIconPad, kStartHeight);
    _icon->move(4, 0);
    // The icon is transparent to the mouse, so clicks on it reach the field underneath.
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    _errorLabel->setObjectName(QStringLiteral("startInputTextError"));
    _errorLabel->setProperty("role", QStringLiteral("errorText"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setFixedWidth(kStartWidth);
    _errorLabel->setFont(theme.font(TextStyle::bodySmall));
    _errorLabel->setContentsMargins(12, 0, 12, 0);
    _errorLabel->hide();

    setObscureText(obscureText);
    // Unlike TextInputSettings, the controller's text is taken as it is, with no filter or length
    // cap.
    _field->setText(_controller->text());
    // The first call has no error yet: it hides the error line and gives the icon its normal
    // colour.
    showError();

    connect(_controller, &TextController::textChanged, this, [this](const QString& text) {
        // The guard keeps a change that came from the field from setting the field again, which
        // would move the cursor.
        if (text != _field->text()) _field->setText(text);
    });
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        _controller->setText(text);
        // Before the first user edit, text changes are not checked, so an empty field shows no
        // error on opening.
        if (_interacted) runValidator();
    });
    connect(_field, &QLineEdit::textEdited, this, [this] {
        // The first user edit turns checking on and checks at once.
        if (!_interacted) {
            _interacted = true;
            runValidator();
        }
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_onSubmitted) _onSubmitted(_field->text());
    });
}

// Takes the icon as an Icon and hands its text, from AppTheme::iconText, to the main constructor.
StartInputText::StartInputText(TextController* controller, const QString& hintText, bool obscureText, Icon prefixIcon,
                               TextAction onSubmitted, TextValidator validator, QWidget* parent)
    : StartInputText(controller, hintText, obscureText, AppTheme::iconText(prefixIcon), std::move(onSubmitted),
                     std::move(validator), parent) {}

QString StartInputText::text() const { return _controller->text(); }

void StartInputText::setHintText(const QString& hint) {
    _field->setPlaceholderText(hint);
    _field->setAccessibleName(hint);
}

void StartInputText::setObscureText(bool obscure) {
    _obscure = obscure;
    _field->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // Hidden text also asks the input method for no prediction and marks the text sensitive.
    _field->setInputMethodHints(obscure ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                        : Qt::ImhNone);
}

bool StartInputText::validate() {
    // Forcing the interacted state lets a submit show the error on a field the user never touched.
    // The call returns true when the text passes.
    _interacted = true;
    runValidator();
    return !_error;
}

void StartInputText::revalidate() {
    if (_interacted) runValidator();
}

void StartInputText::runValidator() {
    _error = _validator ? _validator(_field->text()) : std::nullopt;
    showError();
}

void StartInputText::showError() {
    const ColorScheme& s = AppTheme::current().scheme;
    markError(_field, _error.has_value());
    // The icon takes the error colour together with the field.
    setLabelLook(_icon, _error ? s.error : s.onSurfaceVariant, AppTheme::face(FontFace::icons, kStartIcon));
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
}

void StartInputText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Unlike TextInputSettings, this field always asks for the first focus.
    autofocus(_field, _focusTaken);
}

void StartInputText::changeEvent(QEvent* event) {
    // After a language change the message is rebuilt only once checking has begun.
    if (event->type() == QEvent::LanguageChange) revalidate();
    QWidget::changeEvent(event);
}

}  // namespace morvel
