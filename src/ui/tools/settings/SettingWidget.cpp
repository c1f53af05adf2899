#include "SettingWidget.h"

#include "kit/AppLocalizations.h"
#include "kit/AppTheme.h"
#include "kit/GlyphButton.h"
#include "kit/InputFields.h"

#include "model/Numbers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace morvel {

namespace {

constexpr int kRadius = 12;
// The space above the outline in which the floating label stands.
constexpr int kLabelSpace = 7;
constexpr int kMenuHeight = 300;
constexpr int kMenuItemHeight = 48;
// From the drop-down's left end to its text.
constexpr int kTextInset = 17;

QPainterPath roundedPath(const QRectF& r, qreal left, qreal right) {
    QPainterPath path;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    if (right > 0) path.arcTo(QRectF(r.right() - 2 * right, r.top(), 2 * right, 2 * right), 90, -90);
    path.lineTo(r.right(), r.bottom() - right);
    if (right > 0) path.arcTo(QRectF(r.right() - 2 * right, r.bottom() - 2 * right, 2 * right, 2 * right), 0, -90);
    path.lineTo(r.left() + left, r.bottom());
    if (left > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * left, 2 * left, 2 * left), 270, -90);
    path.lineTo(r.left(), r.top() + left);
    if (left > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * left, 2 * left), 180, -90);
    path.closeSubpath();
    return path;
}

char32_t glyphOf(Icon icon) { return AppTheme::iconText(icon).toUcs4().value(0); }

QColor errorColour() { return AppStatusColors::of(&AppTheme::current()).error; }

}  // namespace

// A word-wrapped plain-text label that lays its text out once per width: the layouts above a row
// ask the height for the same width many times over (minimum and preferred height, the row, the
// group body, the list page), and each answer of QLabel shapes the whole text again. The heights
// are kept until the text, the font, the style or the margins change.
class WrappedLabel : public QLabel {
public:
    WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    // Sets the text only when it differs, so an unchanged text asks for no new layout.
    void setShownText(const QString& text) {
        if (text != QLabel::text()) setText(text);
    }
    // The colour of the text.
    void setTextColour(const QColor& colour) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, colour);
        setPalette(p);
    }
    // The label takes the width its row gives it and the height that width needs: the hints need
    // no layout of the text (QLabel's lay it out at two widths more, every time its text changes).
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        const QMargins m = contentsMargins();
        return {fm.averageCharWidth() * static_cast<int>(std::min<qsizetype>(text().size(), 40)) + m.left() + m.right(),
                fm.height() + m.top() + m.bottom()};
    }
    QSize minimumSizeHint() const override {
        const QFontMetrics fm(font());
        const QMargins m = contentsMargins();
        return {fm.averageCharWidth() * 8 + m.left() + m.right(), fm.height() + m.top() + m.bottom()};
    }
    int heightForWidth(int width) const override {
        if (_forText != text()) {
            _heights.clear();
            _forText = text();
        }
        if (const auto it = _heights.constFind(width); it != _heights.constEnd()) return *it;
        // A window being resized asks for many widths: the cache stays small.
        if (_heights.size() >= 32) _heights.clear();
        const int height = QLabel::heightForWidth(width);
        _heights.insert(width, height);
        return height;
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Polish:
            _heights.clear();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    mutable QString _forText;
    mutable QHash<int, int> _heights;
};

// The outlined frame of a text input: the outline (primary and 2 wide while focused, the error
// colour and 2 wide while the value is invalid), the label resting inside it while the input is
// empty and unfocused, and floating on its top edge otherwise.
class SettingInputFrame : public QWidget {
public:
    SettingInputFrame(QLineEdit* edit, bool withBox, QWidget* parent) : QWidget(parent), _edit(edit), _box(withBox) {
        setFixedHeight(kLabelSpace + SettingWidget::kBoxHeight);
        edit->setParent(this);
        edit->setFrame(false);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] { updateHint(); });
    }
    void setLabel(const QString& label) {
        _label = label;
        updateHint();
    }
    void setHint(const QString& hint) {
        _hint = hint;
        updateHint();
    }
    void setError(bool error) {
        if (error == _error) return;
        _error = error;
        update();
    }
    QRectF outline() const { return QRectF(0.5, kLabelSpace + 0.5, width() - 1.0, SettingWidget::kBoxHeight - 1.0); }
    bool floated() const { return _label.isEmpty() || _edit->hasFocus() || !_edit->text().isEmpty(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        _edit->setGeometry(16, kLabelSpace, std::max(0, width() - 32), SettingWidget::kBoxHeight);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) updateHint();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = AppTheme::current();
        const ColorScheme& s = theme.scheme;
        const bool focused = _edit->hasFocus();
        QColor line = s.outline;
        qreal lineWidth = 1;
        if (_error) {
            line = errorColour();
            lineWidth = 2;
        } else if (focused) {
            line = s.primary;
            lineWidth = 2;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r =
            outline().adjusted(lineWidth / 2 - 0.5, lineWidth / 2 - 0.5, 0.5 - lineWidth / 2, 0.5 - lineWidth / 2);
        p.setPen(QPen(line, lineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(roundedPath(r, kRadius, _box ? 0 : kRadius));
        if (_label.isEmpty()) return;
        const QColor labelColour = _error ? errorColour() : focused ? s.primary : s.onSurfaceVariant;
        if (floated()) {
            QFont f = theme.font(TextStyle::bodySmall);
            f.setPixelSize(12);
            const QFontMetrics fm(f);
            const QString text = fm.elidedText(_label, Qt::ElideRight, std::max(0, width() - 40));
            const QRectF gap(12, 0, fm.horizontalAdvance(text) + 8, 2 * kLabelSpace + 1);
            p.setPen(Qt::NoPen);
            p.setBrush(s.surface);
            p.drawRect(gap);
            p.setFont(f);
            p.setPen(labelColour);
            p.drawText(gap, Qt::AlignCenter, text);
        } else {
            const QFont f = theme.font(TextStyle::bodyLarge);
            const QFontMetrics fm(f);
            p.setFont(f);
            p.setPen(labelColour);
            p.drawText(outline().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(_label, Qt::ElideRight, std::max(0, width() - 32)));
        }
    }

private:
    // The hint shows only while the label floats, so the two never overlap.
    void updateHint() {
        const QString shown = floated() ? _hint : QString();
        if (_edit->placeholderText() != shown) _edit->setPlaceholderText(shown);
        update();
    }

    QLineEdit* _edit;
    bool _box;
    bool _error = false;
    QString _label;
    QString _hint;
};

namespace {

// The box beside an input (the unit, or the show/hide button), painted by itself: the surface with
// the outline along its top, right and bottom, its right corners rounded, so that input and box
// read as one control.
class InputBox : public QLabel {
public:
    explicit InputBox(QWidget* parent) : QLabel(parent) {
        setFixedSize(SettingWidget::kBoxWidth, SettingWidget::kBoxHeight);
        setAlignment(Qt::AlignCenter);
        setTextFormat(Qt::PlainText);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, AppTheme::current().scheme.onSurfaceVariant);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const ColorScheme& s = AppTheme::current().scheme;
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(rect()).adjusted(0, 0.5, -0.5, -0.5);
            p.setPen(Qt::NoPen);
            p.setBrush(s.surface);
            p.drawPath(roundedPath(r, 0, kRadius));
            QPainterPath edge;
            edge.moveTo(r.left(), r.top());
            edge.lineTo(r.right() - kRadius, r.top());
            edge.arcTo(QRectF(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
            edge.lineTo(r.right(), r.bottom() - kRadius);
            edge.arcTo(QRectF(r.right() - 2 * kRadius, r.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 0, -90);
            edge.lineTo(r.left(), r.bottom());
            p.setPen(QPen(s.outline, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(edge);
        }
        QLabel::paintEvent(event);
    }
};

// The entries of a setting's drop-down menu, 48 high.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), kMenuItemHeight));
        return size;
    }
};

}  // namespace

SettingDropDown::SettingDropDown(bool withBox, QWidget* parent) : QComboBox(parent), _withBox(withBox) {
    // A screen reader hears the setting's name as its name and the entry shown as its value.
    installComboBoxNames();
    // Wheel notches over the list scroll it; the value changes by the keyboard or the menu only.
    setFocusPolicy(Qt::StrongFocus);
    setMaxVisibleItems(kMenuHeight / kMenuItemHeight);
}

void SettingDropDown::showPopup() {
    // The menu is made when it is first opened, with 48 high entries.
    if (!_entriesSized) {
        _entriesSized = true;
        setItemDelegate(new EntryDelegate(this));
    }
    QComboBox::showPopup();
}

void SettingDropDown::wheelEvent(QWheelEvent* event) { event->ignore(); }

void SettingDropDown::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppTheme::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = hasFocus() ? 2 : 1;
    const QRectF r = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    p.setPen(QPen(hasFocus() ? s.primary : s.outline, lineWidth));
    p.setBrush(s.surface);
    p.drawPath(roundedPath(r, kRadius, _withBox ? 0 : kRadius));
    const QRect field = rect().adjusted(kTextInset, 0, -(kTextInset + FieldComboBox::kArrowPart), 0);
    p.setPen(s.onSurface);
    p.drawText(field, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width()));
    const QPointF centre(width() - FieldComboBox::kArrowInset, height() / 2.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-5, -2.5));
    arrow.lineTo(centre + QPointF(5, -2.5));
    arrow.lineTo(centre + QPointF(0, 2.5));
    arrow.closeSubpath();
    p.fillPath(arrow, s.onSurfaceVariant);
}

SettingWidget::SettingWidget(std::shared_ptr<SettingModel> setting, SchemeTextMap errors, ChangeCallback onChanged,
                             const QString& language, QWidget* parent)
    : QWidget(parent), _setting(std::move(setting)), _errors(std::move(errors)), _onChanged(std::move(onChanged)),
      _language(language) {
    const AppTheme& theme = AppTheme::current();
    const ColorScheme& s = theme.scheme;
    const QString id = _setting->id;
    setObjectName(QStringLiteral("settingWidget_") + id);
    setAttribute(Qt::WA_StyledBackground, false);
    // The inputs take the row's font as they are made; setting it on a drop-down would send it a
    // font change, which makes it build its menu at once.
    setFont(theme.font(TextStyle::bodyLarge));

    const std::optional<SchemeTextMap> options = _setting->getOptions(_language);
    _kind = editorKind(_setting->type, options);
    if (_kind == SettingEditorKind::dropDown) _entries = dropDownEntries(*options);
    const QString name = _setting->getName(_language);
    _description = _setting->getDescription(_language).value_or(QString());
    const std::optional<QString> unit = _setting->getUnit(_language);
    const bool showsUnit = _kind != SettingEditorKind::text && unit.has_value();
    const bool showsEye = _kind == SettingEditorKind::text && _setting->eye;
    _lastText = initialText(*_setting);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kPadding);
    _name = new WrappedLabel(name, this);
    _name->setObjectName(QStringLiteral("settingName_") + id);
    // Labels under the application's style sheet take no font from their parent.
    _name->setFont(theme.font(TextStyle::bodyLarge));
    _name->setTextColour(s.onSurface);
    row->addWidget(_name, 1, Qt::AlignVCenter);

    auto* block = new QWidget(this);
    block->setFixedWidth(kBlockWidth);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(0);
    const bool withBox = showsUnit || showsEye;

    if (_kind == SettingEditorKind::dropDown) {
        _combo = new SettingDropDown(withBox, block);
        _combo->setObjectName(QStringLiteral("settingDropDown_") + id);
        _combo->setAccessibleName(name);
        _combo->setFixedHeight(kBoxHeight);
        for (const DropDownEntry& entry : _entries) _combo->addItem(entry.label, entry.value);
        _combo->setCurrentIndex(selectedEntry(_entries, _lastText));
        connect(_combo, &QComboBox::activated, this, &SettingWidget::picked);
        inputRow->addWidget(_combo, 1);
    } else {
        _edit = new QLineEdit;
        _edit->setObjectName(QStringLiteral("settingInput_") + id);
        _edit->setAccessibleName(name);
        _edit->setText(_lastText);
        _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                                            " lineedit-password-character: 8226; }")
                                 .arg(s.onSurface.name()));
        if (_kind == SettingEditorKind::wholeNumber) _edit->setInputMethodHints(Qt::ImhDigitsOnly);
        if (_kind == SettingEditorKind::realNumber) _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        _frame = new SettingInputFrame(_edit, withBox, block);
        _frame->setLabel(_description);
        if (!_setting->defValue.is_null()) _frame->setHint(valueText(_setting->defValue));
        connect(_edit, &QLineEdit::textEdited, this, &SettingWidget::edited);
        inputRow->addWidget(_frame, 1);
    }

    if (withBox) {
        auto* box = new InputBox(block);
        box->setFont(theme.font(TextStyle::bodyLarge));
        if (showsUnit) {
            _unit = box;
            box->setObjectName(QStringLiteral("settingUnit_") + id);
            box->setText(*unit);
        } else {
            box->setObjectName(QStringLiteral("settingEyeBox_") + id);
            auto* inBox = new QHBoxLayout(box);
            inBox->setContentsMargins(0, 0, 0, 0);
            _eye = new GlyphButton(glyphOf(Icon::visibility), 22, s.onSurfaceVariant, 40, box);
            _eye->setObjectName(QStringLiteral("settingEye_") + id);
            _eye->setCursor(Qt::PointingHandCursor);
            connect(_eye, &QAbstractButton::clicked, this, &SettingWidget::toggleMask);
            inBox->addWidget(_eye, 0, Qt::AlignCenter);
        }
        if (_frame) {
            // The box stands level with the outline, below the floating label's space.
            auto* boxColumn = new QVBoxLayout;
            boxColumn->setContentsMargins(0, kLabelSpace, 0, 0);
            boxColumn->addWidget(box);
            inputRow->addLayout(boxColumn);
        } else {
            inputRow->addWidget(box);
        }
    }
    column->addLayout(inputRow);

    _helper = new WrappedLabel(QString(), block);
    _helper->setObjectName(QStringLiteral("settingHelper_") + id);
    _helper->setFont(theme.font(TextStyle::bodySmall));
    _helper->setContentsMargins(16, 0, 16, 0);
    column->addWidget(_helper);
    row->addWidget(block, 0, Qt::AlignVCenter);

    applyMask();
    validate();
}

QList<QWidget*> SettingWidget::tabStops() const {
    QList<QWidget*> out;
    if (_edit) out << _edit;
    if (_combo) out << _combo;
    if (_eye) out << _eye;
    return out;
}

bool SettingWidget::masked() const { return _edit && _edit->echoMode() == QLineEdit::Password; }

void SettingWidget::setErrors(SchemeTextMap errors) {
    if (errors == _errors) return;
    _errors = std::move(errors);
    validate();
}

void SettingWidget::showDeviceValue(const QString& text) {
    if (text == _lastText) return;
    _lastText = text;
    if (_edit) {
        _edit->setText(text);
    } else if (_combo) {
        _combo->setCurrentIndex(selectedEntry(_entries, text));
    }
    validate();
}

void SettingWidget::edited(const QString& typed) {
    const QString text = filterInput(_kind, typed);
    if (text != typed) {
        const int cursor = filteredCursor(_kind, typed, _edit->cursorPosition());
        _edit->setText(text);
        _edit->setCursorPosition(cursor);
    }
    validate();
    if (_kind == SettingEditorKind::text) {
        _setting->value = json::toStd(text);
    } else {
        const std::optional<QString> stored = storedText(_kind, text);
        if (!stored) {
            // Not a number (an emptied field, a lone "-"): the device's record holds what the row
            // shows, so the upload check refuses it as the row does, rather than sending the value
            // from before the edit.
            _setting->value = json::toStd(text);
            _lastText = text;
            if (_onChanged) _onChanged(*_setting);
            return;
        }
        if (_kind == SettingEditorKind::wholeNumber)
            _setting->value = parseInteger(*stored).value_or(0);
        else
            _setting->value = parseReal(*stored).value_or(0.0);
    }
    _lastText = valueText(_setting->value);
    if (_onChanged) _onChanged(*_setting);
}

void SettingWidget::picked(int index) {
    if (index < 0 || index >= _entries.size()) return;
    const DropDownEntry& entry = _entries[index];
    _setting->value = json::toStd(entry.value);
    _lastText = entry.value;
    if (_onChanged) _onChanged(*_setting);
}

void SettingWidget::validate() {
    if (!_edit) {
        _error.reset();
        showHelper(_description, AppTheme::current().scheme.onSurfaceVariant);
        return;
    }
    const AppLocalizations& t = AppLocalizations::current();
    _error = validationMessage(_kind, _edit->text(), _setting->valRegex, _errors,
                               {t.settingCantBeEmptyFallback(), t.settingWrongValueFallback()});
    _frame->setError(_error.has_value());
    showHelper(_error.value_or(_description), _error ? errorColour() : AppTheme::current().scheme.onSurfaceVariant);
    // Without a description of its own, a field is described by its placeholder: the default value.
    const QString described =
        settingFieldDescription(_error, _description, _edit->text(), _setting->secure, _edit->accessibleName());
    if (_edit->accessibleDescription() != described) _edit->setAccessibleDescription(described);
    // The hint takes the error colour with the label.
    QColor hint = _error ? errorColour() : AppTheme::current().scheme.onSurfaceVariant;
    hint.setAlpha(_error ? 200 : 160);
    if (hint != _hintColour) {
        _hintColour = hint;
        QPalette palette = _edit->palette();
        palette.setColor(QPalette::PlaceholderText, hint);
        _edit->setPalette(palette);
    }
}

// Writes only what changed: a new text lays the label out again, which with hundreds of rows is
// what a refresh would otherwise spend its time on.
void SettingWidget::showHelper(const QString& text, const QColor& colour) {
    _helper->setShownText(text);
    if (_helper->isHidden() != text.isEmpty()) _helper->setVisible(!text.isEmpty());
    if (colour != _helperColour) {
        _helperColour = colour;
        _helper->setTextColour(colour);
    }
}

void SettingWidget::applyMask() {
    if (!_edit) return;
    const bool mask = _kind == SettingEditorKind::text && _setting->secure;
    _edit->setEchoMode(mask ? QLineEdit::Password : QLineEdit::Normal);
    if (_eye) {
        const AppLocalizations& t = AppLocalizations::current();
        _eye->setGlyph(glyphOf(mask ? Icon::visibility : Icon::visibilityOff));
        _eye->setToolTipText(mask ? t.showLabel() : t.hideLabel());
    }
}

void SettingWidget::toggleMask() {
    _setting->secure = !_setting->secure;
    applyMask();
}

}  // namespace morvel
