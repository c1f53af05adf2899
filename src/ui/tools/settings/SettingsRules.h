#pragma once
// What the settings screen and its editor rows show and store, decided without widgets: the
// editor kind of a setting, the input filters, the validation message, the stored text forms,
// the drop-down entries, the groups of a scheme and the rows of a group.

#include "model/Json.h"
#include "model/SettingModel.h"
#include "model/TrackerData.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace morvel {

enum class SettingEditorKind { text, wholeNumber, realNumber, dropDown };

// The editor of a setting type: "int" a whole number, "float" a real number, "select" a drop-down
// when the setting has at least one option in the row's language, anything else text.
SettingEditorKind editorKind(const QString& type, const std::optional<SchemeTextMap>& options);

// What an input keeps of a typed or pasted text: whole numbers keep only the digits, real numbers
// the longest leading part of digits with at most one decimal point, text everything.
QString filterInput(SettingEditorKind kind, const QString& text);
// Where the cursor stands after the filter, given where it stood in the unfiltered text.
int filteredCursor(SettingEditorKind kind, const QString& text, int cursor);

// The two messages a scheme may leave out, in the catalogue's words.
struct FallbackMessages {
    QString cantBeEmpty;
    QString wrongValue;
};
// The message under an input for its text, none when the text is valid: the verdict of the one
// setting value check (SettingValue.h), which the check before an upload and the restore also
// follow, so that the row, the upload and the restore agree.
// What a screen reader is told of a setting's field besides its name and value: the message under
// it (its error, else the setting's description); without one, the value it holds (never the
// value of a masked field), and the name when there is nothing else. Never empty: an empty
// description would be read as the field's placeholder, the setting's default value.
QString settingFieldDescription(const std::optional<QString>& error, const QString& description, const QString& text,
                                bool masked, const QString& name);

std::optional<QString> validationMessage(SettingEditorKind kind, const QString& text, const QString& pattern,
                                         const SchemeTextMap& errors, const FallbackMessages& fallback);

// The text a change of the input stores in the device's settings, none when nothing is stored
// (a whole or real number that does not parse). Whole numbers lose their leading zeros, reals
// take their shortest round-trip form with a fractional part.
std::optional<QString> storedText(SettingEditorKind kind, const QString& text);

// A real number as the settings store it: its shortest round-trip digits, always with a
// fractional part ("12.0", "0.5"), and with an exponent from 1e21 upwards and below 1e-6
// ("1e+21", "1e-7").
QString settingRealText(double value);

// The text form of a scheme value: a string as it stands, an integer in decimal, a real in the
// stored form above, a boolean as "true" or "false", null as "".
QString valueText(const Json& value);
// The value a row starts from: the setting's value, else its default, else "".
QString initialText(const SettingModel& setting);

// One entry of a drop-down: the value stored (the option's key without a leading "x_") and the
// label shown.
struct DropDownEntry {
    QString value;
    QString label;
    bool operator==(const DropDownEntry&) const = default;
};
QList<DropDownEntry> dropDownEntries(const SchemeTextMap& options);
// The entry whose value is the text, -1 when none is.
int selectedEntry(const QList<DropDownEntry>& entries, const QString& text);

// One group panel of the screen.
struct SettingsGroup {
    std::int64_t number = 0;
    QString title;
    QList<std::shared_ptr<SettingModel>> settings;  // by order; equal orders keep the scheme's order
};
// The groups a scheme lists, in ascending number. A group without a title in the language is
// named by untitled(number); the group titled advancedTitle is listed only in PRO mode.
QList<SettingsGroup> settingsGroups(const FinalSettings& scheme, const QString& language, bool proMode,
                                    const QString& advancedTitle, const std::function<QString(std::int64_t)>& untitled);
// The settings of a group that get a row: those the device reports and the scheme marks in use.
QList<std::shared_ptr<SettingModel>> rowSettings(const SettingsGroup& group, const SettingsMap& device);

// Whether the scheme is the one of the device's exact version (trimmed, regardless of case).
bool isExactScheme(const QString& deviceVersion, const QString& schemeName);

// The hardware and software version a missing scheme is downloaded for: the first and the last
// part of the version split at "/", trimmed; none when the version has no "/".
struct SchemeVersions {
    QString hardware;
    QString software;
};
std::optional<SchemeVersions> schemeDownloadVersions(const QString& deviceVersion);

}  // namespace morvel
