/*
 * Decides whether a setting value is empty, wrong or valid, and whether it may be sent to the
 * device. The type text picks the kind, and the kind decides which number reading applies after
 * the pattern test.
 */
#include "SettingValue.h"

#include "Numbers.h"
#include "SchemePattern.h"

namespace morvel {

SettingValueKind settingValueKind(const QString& type) {
    if (type == u"int") return SettingValueKind::wholeNumber;
    if (type == u"float") return SettingValueKind::realNumber;
    return SettingValueKind::text;
}

SettingValueFault settingValueFault(SettingValueKind kind, const QString& pattern, const QString& value) {
    // Emptiness is checked first, so an empty value reports empty even when the pattern would
    // reject it.
    if (value.isEmpty()) return SettingValueFault::empty;
    if (!SchemePattern::matches(pattern, value)) return SettingValueFault::wrongValue;
    switch (kind) {
    case SettingValueKind::wholeNumber:
        if (!parseInteger(value)) return SettingValueFault::wrongValue;
        break;
    case SettingValueKind::realNumber:
        if (!parseReal(value)) return SettingValueFault::wrongValue;
        break;
    case SettingValueKind::text:
        break;
    }
    return SettingValueFault::none;
}

SettingValueFault settingValueFault(const SettingModel& setting, const QString& value) {
    return settingValueFault(settingValueKind(setting.type), setting.valRegex, value);
}

bool isSendableSettingValue(const SettingModel& setting, const QString& value) {
    switch (settingValueFault(setting, value)) {
    case SettingValueFault::none:
        return true;
    case SettingValueFault::empty:
        // The pattern is tried again here because the empty check came before it in
        // settingValueFault; a number kind fails whatever its pattern.
        return settingValueKind(setting.type) == SettingValueKind::text &&
               SchemePattern::matches(setting.valRegex, value);
    case SettingValueFault::wrongValue:
        break;
    }
    return false;
}

}  // namespace morvel
