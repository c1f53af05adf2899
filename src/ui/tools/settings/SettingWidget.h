#pragma once
// The editor row of one setting of a settings scheme: the setting's name on the left and, in a
// block 300 wide on the right, its input (text, whole number, real number or drop-down, by the
// setting's type) with the unit or the show/hide button in a box beside it and the description
// or the validation message under it. Every accepted change is written into the shared scheme
// entry and handed to the owner, which stores it in the device's settings.
//
// A row is built when it first comes into view in an open group panel and kept, hidden, while the
// panel is closed; the owner refreshes it in place, so the text under edit, the cursor and the focus stay
// through every notification of the state and every close and open of the panel. Refreshing a row
// whose texts and values did not change touches none of its widgets, so it lays out nothing.
//
// Object names, with <id> the setting's id: the row "settingWidget_<id>", the name
// "settingName_<id>", the text input "settingInput_<id>", the drop-down "settingDropDown_<id>",
// the unit box "settingUnit_<id>", the show/hide button "settingEye_<id>", the text under the
// input "settingHelper_<id>".

#include "SettingsRules.h"

#include <QComboBox>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace morvel {

class GlyphButton;
class SettingInputFrame;
class WrappedLabel;

// The drop-down of a setting row: drawn as the row's text inputs are (see SettingWidget.cpp), it
// leaves the mouse wheel to the list it stands in, and a screen reader hears the setting's name
// (its accessible name) as its name and the entry shown as its value.
class SettingDropDown : public QComboBox {
    Q_OBJECT
public:
    // withBox: the unit box stands at its right end, which is then square.
    SettingDropDown(bool withBox, QWidget* parent = nullptr);
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool _withBox;
    bool _entriesSized = false;
};

class SettingWidget : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(SettingModel&)>;
    static constexpr int kBlockWidth = 300;
    static constexpr int kBoxWidth = 60;
    static constexpr int kBoxHeight = 48;
    static constexpr int kPadding = 16;

    // language: the language the row shows the setting in, for as long as it lives.
    SettingWidget(std::shared_ptr<SettingModel> setting, SchemeTextMap errors, ChangeCallback onChanged,
                  const QString& language, QWidget* parent = nullptr);

    const std::shared_ptr<SettingModel>& setting() const { return _setting; }
    // The language the row was built in.
    const QString& language() const { return _language; }
    SettingEditorKind kind() const { return _kind; }
    // The validation message shown, none when the value is valid (drop-downs have none).
    const std::optional<QString>& errorText() const { return _error; }
    bool masked() const;

    // The scheme's error texts, for the message shown from now on.
    void setErrors(SchemeTextMap errors);
    // The device's value of the setting: shown when something else than this row changed it.
    void showDeviceValue(const QString& text);

    QLineEdit* lineEdit() const { return _edit; }
    QComboBox* comboBox() const { return _combo; }
    // The row's controls that Tab stops at, in the order they stand: the input, then the
    // show/hide button.
    QList<QWidget*> tabStops() const;

private:
    void edited(const QString& typed);
    void picked(int index);
    void validate();
    void applyMask();
    void toggleMask();
    void showHelper(const QString& text, const QColor& colour);

    std::shared_ptr<SettingModel> _setting;
    SchemeTextMap _errors;
    ChangeCallback _onChanged;
    QString _language;
    SettingEditorKind _kind;
    QList<DropDownEntry> _entries;
    QString _description;
    QString _lastText;  // the text the device's settings held when this row last looked or stored
    std::optional<QString> _error;
    QColor _helperColour;  // the colour the helper's style sheet holds
    QColor _hintColour;    // the colour of the input's hint in its palette

    WrappedLabel* _name = nullptr;
    SettingInputFrame* _frame = nullptr;
    QLineEdit* _edit = nullptr;
    QComboBox* _combo = nullptr;
    QLabel* _unit = nullptr;
    GlyphButton* _eye = nullptr;
    WrappedLabel* _helper = nullptr;
};

}  // namespace morvel
