#pragma once
// The one check of a setting's value against its scheme entry. The editor row shows its verdict
// as the user types; the check before an upload or a backup and the restore of a backup take a
// value only when the same rule lets it reach the device, so that a value the row calls wrong
// reaches the device by no road.
//
// The verdict (settingValueFault), in this order:
// - empty: the text is empty, whatever the pattern;
// - wrong: it holds no match of the setting's pattern (the rules of SchemePattern: searched
//   anywhere, an empty pattern matches, an unusable one matches nothing); or the setting is a
//   whole number (type "int") and the whole text does not read as a signed 64-bit integer, or a
//   real number (type "float") and it does not read as a finite double (the strict reading of
//   Numbers.h: C locale, no blanks);
// - else valid.
// Every other type, a drop-down's "select" included, holds text.
//
// What may reach the device (isSendableSettingValue): a valid value, and an empty text whose
// pattern takes the empty text. The row asks for such a text to be filled in, but a device may
// hold a setting empty itself, and that must not keep every other change from reaching it. An
// empty number setting holds no number and never reaches the device.

#include "SettingModel.h"

#include <QString>

namespace morvel {

enum class SettingValueKind { text, wholeNumber, realNumber };

enum class SettingValueFault { none, empty, wrongValue };

// The kind of value a setting type holds: "int" a whole number, "float" a real number, any other
// (also "" and unknown types) a text.
SettingValueKind settingValueKind(const QString& type);

// What is wrong with the value of a setting of that kind and pattern (none when it is valid).
SettingValueFault settingValueFault(SettingValueKind kind, const QString& pattern, const QString& value);
// The same for the scheme's setting record: its type and its pattern.
SettingValueFault settingValueFault(const SettingModel& setting, const QString& value);

// Whether the value may reach the device (see above).
bool isSendableSettingValue(const SettingModel& setting, const QString& value);

}  // namespace morvel
