#pragma once
// Input controls that several screens share: TextInputSettings, a compact one-line field that
// takes only the characters its caller allows and can show a length counter; DropDownSetting, a
// compact drop-down list of texts; and StartInputText, the larger field of the login forms.
//
// The text belongs to the caller's TextController (the state's editing state of a text): the field shows and edits the controller's
// text, and the caller reads it from there. A validator answers an error message for a text, or
// nothing when the text is fine; its message may come from the catalogue, so the fields ask it
// again when the language changes (and on revalidate()).

#include <QComboBox>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QValidator>
#include <QWidget>

#include "state/TextController.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace morvel {

enum class Icon : char16_t;

using TextAction = std::function<void(const QString&)>;
// Answers an error message for a text, or nothing when the text is fine.
using TextValidator = std::function<std::optional<QString>(const QString&)>;

// Keeps of a text only the parts that match the allowed pattern, then at most maxLength
// characters. A new text longer than the limit is cut at the limit, unless the previous text
// already filled it: then the edit is refused and the previous text stays. An invalid pattern
// lets nothing through.
class AllowedTextValidator : public QValidator {
    Q_OBJECT
public:
    AllowedTextValidator(const QString& allowedPattern, int maxLength, QObject* parent = nullptr);

    // The parts of text that match the pattern, in order.
    QString filter(const QString& text) const;
    int maxLength() const { return _maxLength; }
    // The text the field held before the edit being checked.
    void setPrevious(const QString& previous) { _previous = previous; }

    State validate(QString& input, int& pos) const override;

private:
    QRegularExpression _pattern;
    int _maxLength;
    QString _previous;
};

// A compact one-line field. Object names: the box "textInputSettings", its line edit
// "textInputSettingsField", the counter "textInputSettingsCounter". The field has no label of its
// own: the caller names its line edit for assistive technology (lineEdit()->setAccessibleName).
class TextInputSettings : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString allowedPattern{};
        int maxLength = 0;
        bool autofocus = false;
        std::optional<int> width{};  // none: as wide as the row gives
        int height = 35;
        TextAction onFieldSubmitted{};
        TextValidator validator{};
        TextAction onChanged{};
        TextController* controller = nullptr;  // none: the field keeps a controller of its own
        bool showCounter = false;
    };

    explicit TextInputSettings(Options options, QWidget* parent = nullptr);

    TextController* controller() const { return _controller; }
    QString text() const;
    QLineEdit* lineEdit() const { return _field; }
    // The validator's message for the current text, or nothing.
    const std::optional<QString>& errorText() const { return _error; }
    bool hasError() const { return _error.has_value(); }
    // The counter's text ("<length>/<maxLength>"), empty without a counter.
    QString counterText() const;
    bool counterAtLimit() const;
    QLabel* counter() const { return _counter; }

    // Asks the validator again (the language may have changed its message).
    void revalidate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fromController(const QString& text);
    void edited(const QString& text);
    void updateCounter();
    void placeCounter();

    Options _options;
    TextController* _controller;
    QLineEdit* _field;
    QLabel* _counter = nullptr;
    AllowedTextValidator* _filter;
    std::optional<QString> _error;
    QString _reported;
    bool _focusTaken = false;
};

// Makes screen readers name every drop-down by its accessible name, with its chosen entry as its
// value (Qt names a drop-down by its entry on Linux); calling it again does nothing. Every
// FieldComboBox calls it; it holds for the drop-downs made after the first call.
void installComboBoxNames();

// The one drop-down box of the kit's fields. Its box and outline come from the style sheet the
// caller gives (setFieldStyle); its drop-down part has no frame or bevel of its own, and it draws
// the kit's flat arrow, a small filled triangle 16 from its right end, in the surface's variant
// text colour. A leading glyph of the icon font can stand before the text, as in the text
// fields with a leading icon; the text is drawn at the left, or centred.
class FieldComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kArrowInset = 16;  // from the right end to the arrow's middle
    static constexpr int kArrowPart = 28;   // the width the arrow takes at the right end
    // The leading icon where a line edit puts its leading action's icon, and the text where the
    // line edit's text starts after it.
    static constexpr int kIconInset = 7;  // from the left end to the leading icon
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 20;  // between the leading icon and the text

    explicit FieldComboBox(QWidget* parent = nullptr);

    // The box's own rules (background, outline, radius, padding) with the rules of the flat
    // drop-down part after them; with a leading icon, the text's left padding is set past it.
    void setFieldStyle(const QString& boxRules);
    void setLeadingIcon(QChar glyph);
    QChar leadingIcon() const { return _icon; }
    void setTextCentred(bool centred);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();

    QString _boxRules;
    QChar _icon;
    bool _centred = false;
};

// A compact drop-down list of texts; each item's value is its text. Object names: the box
// "dropDownSetting", its list "dropDownSettingCombo".
class DropDownSetting : public QWidget {
    Q_OBJECT
public:
    DropDownSetting(std::optional<int> width, int height, std::optional<QString> value, const QStringList& items,
                    TextAction onChanged, QWidget* parent = nullptr);

    // The selected text; none when the value given is not among the items.
    std::optional<QString> value() const;
    void setValue(const std::optional<QString>& value);
    QStringList items() const;
    void setItems(const QStringList& items, const std::optional<QString>& value);
    void setOnChanged(TextAction onChanged) { _onChanged = std::move(onChanged); }
    QComboBox* comboBox() const { return _combo; }

private:
    FieldComboBox* _combo;
    TextAction _onChanged;
};

// The larger field of the login, registration and recovery forms: 250 wide and 55 high, with a
// hint, an icon before the text and the error message under it. It is checked from the user's
// first edit on, never before (validate() checks it at once, for a form's submit). Object names:
// "startInputText", its line edit "startInputTextField", the icon "startInputTextIcon", the
// message "startInputTextError".
class StartInputText : public QWidget {
    Q_OBJECT
public:
    StartInputText(TextController* controller, const QString& hintText, bool obscureText, const QString& prefixIcon,
                   TextAction onSubmitted, TextValidator validator, QWidget* parent = nullptr);
    StartInputText(TextController* controller, const QString& hintText, bool obscureText, Icon prefixIcon,
                   TextAction onSubmitted, TextValidator validator, QWidget* parent = nullptr);

    TextController* controller() const { return _controller; }
    QString text() const;
    QLineEdit* lineEdit() const { return _field; }
    QLabel* prefixIcon() const { return _icon; }
    QLabel* errorLabel() const { return _errorLabel; }

    void setHintText(const QString& hint);
    bool obscureText() const { return _obscure; }
    void setObscureText(bool obscure);

    // The message shown under the field, or nothing.
    const std::optional<QString>& errorText() const { return _error; }
    bool hasError() const { return _error.has_value(); }
    // Starts checking (as after an edit) and checks now; true when the text is fine.
    bool validate();
    // Checks again when checking has started (the language may have changed the message).
    void revalidate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void runValidator();
    void showError();

    TextController* _controller;
    QLineEdit* _field;
    QLabel* _icon;
    QLabel* _errorLabel;
    TextAction _onSubmitted;
    TextValidator _validator;
    std::optional<QString> _error;
    bool _obscure = false;
    bool _interacted = false;
    bool _focusTaken = false;
};

}  // namespace morvel
