/*
 * Derives, without widgets, what a settings row does with a setting and what the screen lists. The
 * editor kind chosen from the setting's type drives the input filter, the cursor mapping, the
 * validation verdict and the stored text form. valueText and initialText turn scheme values into
 * the row's text, and dropDownEntries with selectedEntry map stored values to list positions.
 * settingsGroups splits a scheme into numbered, ordered groups, and rowSettings narrows one group
 * to the settings the device reports. The functions keep no state of their own.
 */
#include "SettingsRules.h"

#include "model/Numbers.h"
#include "model/SettingValue.h"

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace morvel {

// A select type with no options in the row's language falls through to settingValueKind, which
// chooses between the number kinds and text.
SettingEditorKind editorKind(const QString& type, const std::optional<SchemeTextMap>& options) {
    if (type == u"select" && options && !options->empty()) return SettingEditorKind::dropDown;
    switch (settingValueKind(type)) {
    case SettingValueKind::wholeNumber:
        return SettingEditorKind::wholeNumber;
    case SettingValueKind::realNumber:
        return SettingEditorKind::realNumber;
    case SettingValueKind::text:
        break;
    }
    return SettingEditorKind::text;
}

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The length of the leading part of the text that reads as digits, one point, digits.
qsizetype realPrefixLength(const QString& text) {
    // The scan stops at the first character that is not a digit or the first point: for "12.5.3"
    // the second point stops it at length 4, so the filter keeps "12.5". A leading "-" stops it at
    // once, giving 0.
    qsizetype i = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isDigit(c)) continue;
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        break;
    }
    return i;
}

QString digitsOf(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text)
        if (isDigit(c)) kept += c;
    return kept;
}

}  // namespace

QString filterInput(SettingEditorKind kind, const QString& text) {
    switch (kind) {
    case SettingEditorKind::wholeNumber:
        return digitsOf(text);
    case SettingEditorKind::realNumber:
        return text.left(realPrefixLength(text));
    default:
        return text;
    }
}

int filteredCursor(SettingEditorKind kind, const QString& text, int cursor) {
    // The cursor is clamped into the text first. Whole numbers count the digits before it: in
    // "1a23" with the cursor at 3, two digits precede it, so it lands at 2. For real numbers the
    // kept part is a left part of the text, so the cursor only moves back to its end.
    const QString before = text.left(std::clamp(cursor, 0, int(text.size())));
    switch (kind) {
    case SettingEditorKind::wholeNumber:
        return int(digitsOf(before).size());
    case SettingEditorKind::realNumber:
        return int(std::min(before.size(), realPrefixLength(text)));
    default:
        return int(before.size());
    }
}

std::optional<QString> validationMessage(SettingEditorKind kind, const QString& text, const QString& pattern,
                                         const SchemeTextMap& errors, const FallbackMessages& fallback) {
    // An error text the scheme gives under that code wins; the catalogue's fallback is used only
    // when the scheme leaves the code out.
    const auto message = [&](const char* code, const QString& otherwise) {
        const auto it = errors.find(QString::fromLatin1(code));
        return it != errors.end() ? it->second : otherwise;
    };
    // Drop-downs, like text, are checked as text by the shared value check.
    const SettingValueKind valueKind = kind == SettingEditorKind::wholeNumber  ? SettingValueKind::wholeNumber
                                       : kind == SettingEditorKind::realNumber ? SettingValueKind::realNumber
                                                                               : SettingValueKind::text;
    switch (settingValueFault(valueKind, pattern, text)) {
    case SettingValueFault::empty:
        return message("cant_be_empty", fallback.cantBeEmpty);
    case SettingValueFault::wrongValue:
        return message("wrong_value", fallback.wrongValue);
    case SettingValueFault::none:
        break;
    }
    return std::nullopt;
}

std::optional<QString> storedText(SettingEditorKind kind, const QString& text) {
    switch (kind) {
    case SettingEditorKind::wholeNumber: {
        // A parsed number is written back through QString::number, which drops leading zeros; a
        // text that does not parse stores nothing.
        const auto n = parseInteger(text);
        if (!n) return std::nullopt;
        return QString::number(*n);
    }
    case SettingEditorKind::realNumber: {
        const auto x = parseReal(text);
        if (!x) return std::nullopt;
        return settingRealText(*x);
    }
    default:
        return text;
    }
}

QString settingRealText(double value) {
    // Infinities and NaN, which JSON cannot hold, become "0.0"; zero keeps its sign, so negative
    // zero stays "-0.0".
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buf[512];
    const double mag = std::fabs(value);
    // to_chars without a precision gives the shortest digits that read back to the same double; a
    // whole value such as 12 prints "12", and ".0" makes it "12.0".
    if (mag >= 1e-6 && mag < 1e21) {
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        QString s = QString::fromLatin1(buf, qsizetype(res.ptr - buf));
        if (!s.contains(u'.')) s += QStringLiteral(".0");
        return s;
    }
    // The exponent without the leading zeros the C library writes ("1e-07" is "1e-7").
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const QString s = QString::fromLatin1(buf, qsizetype(res.ptr - buf));
    const qsizetype e = s.indexOf(u'e');
    // e + 2 skips the 'e' and its sign: "1e-07" gives the exponent "07", stripped to "7", so the
    // result is "1e-7". A text with no exponent after the sign is returned as it stands.
    if (e < 0 || e + 2 > s.size()) return s;
    QString exponent = s.mid(e + 2);
    while (exponent.size() > 1 && exponent.startsWith(u'0')) exponent.remove(0, 1);
    return s.left(e + 2) + exponent;
}

QString valueText(const Json& value) {
    if (value.is_null()) return QString();
    if (value.is_string()) return json::toQString(value.get_ref<const std::string&>());
    // Unsigned is tested first: is_number_integer also holds for unsigned values, and reading
    // those as int64 would wrap values above its range.
    if (value.is_number_unsigned()) return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer()) return QString::number(value.get<std::int64_t>());
    if (value.is_number_float()) return settingRealText(value.get<double>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects fall back to their JSON text.
    return QString::fromUtf8(json::dump(value));
}

QString initialText(const SettingModel& setting) {
    // A null value means unset, so the default shows; with neither, the row starts empty.
    if (!setting.value.is_null()) return valueText(setting.value);
    if (!setting.defValue.is_null()) return valueText(setting.defValue);
    return QString();
}

QList<DropDownEntry> dropDownEntries(const SchemeTextMap& options) {
    QList<DropDownEntry> entries;
    for (const auto& [key, label] : options)
        entries.append({key.startsWith(QStringLiteral("x_")) ? key.mid(2) : key, label});
    return entries;
}

int selectedEntry(const QList<DropDownEntry>& entries, const QString& text) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].value == text) return i;
    return -1;
}

QList<SettingsGroup> settingsGroups(const FinalSettings& scheme, const QString& language, bool proMode,
                                    const QString& advancedTitle,
                                    const std::function<QString(std::int64_t)>& untitled) {
    // QMap keeps the group numbers ascending, the order the panels are listed in; null settings
    // are skipped.
    QMap<std::int64_t, QList<std::shared_ptr<SettingModel>>> byNumber;
    for (const auto& setting : scheme.settings)
        if (setting) byNumber[setting->group].append(setting);
    const SchemeTextMap titles = scheme.getGroups(language);
    QList<SettingsGroup> groups;
    for (auto it = byNumber.begin(); it != byNumber.end(); ++it) {
        SettingsGroup group;
        group.number = it.key();
        // Titles are keyed by the group number as decimal text, so group 3 looks up "3".
        const auto title = titles.find(QString::number(it.key()));
        group.title = title != titles.end() ? title->second : untitled(it.key());
        // The advanced group is recognised only by a title equal to advancedTitle.
        if (!proMode && group.title == advancedTitle) continue;
        group.settings = it.value();
        std::stable_sort(group.settings.begin(), group.settings.end(),
                         [](const auto& a, const auto& b) { return a->order < b->order; });
        groups.append(std::move(group));
    }
    return groups;
}

QList<std::shared_ptr<SettingModel>> rowSettings(const SettingsGroup& group, const SettingsMap& device) {
    QList<std::shared_ptr<SettingModel>> rows;
    for (const auto& setting : group.settings)
        if (setting->use && device.contains(setting->id)) rows.append(setting);
    return rows;
}

bool isExactScheme(const QString& deviceVersion, const QString& schemeName) {
    // Both sides are trimmed and lower-cased, so " ABC " matches "abc".
    return deviceVersion.trimmed().toLower() == schemeName.trimmed().toLower();
}

std::optional<SchemeVersions> schemeDownloadVersions(const QString& deviceVersion) {
    // Parts between the first and the last are ignored: "a/b/c" gives hardware "a" and software
    // "c".
    const QStringList parts = deviceVersion.split(u'/');
    if (parts.size() < 2) return std::nullopt;
    return SchemeVersions{parts.first().trimmed(), parts.last().trimmed()};
}

QString settingFieldDescription(const std::optional<QString>& error, const QString& description, const QString& text,
                                bool masked, const QString& name) {
    // An empty error counts as none, so the description, the value or the name is used instead.
    if (error && !error->isEmpty()) return *error;
    if (!description.trimmed().isEmpty()) return description;
    if (!masked && !text.isEmpty()) return text;
    return name;
}

}  // namespace morvel
