/*
 * Reads scheme documents straight from their JSON text into setting records, with a cursor that
 * moves forward over a string_view. Reader gives the token-level reads (strings, keys, literals,
 * numbers, whole values), and each returns false on anything outside the plain form, leaving the
 * cursor wherever it stopped. The readers here nest: readScheme walks the top object, readSettings
 * each setting, readSetting its members, and readTexts and readLanguage the translations. Repeated
 * keys are refused at every level, known members through a bit mask and other keys through lists
 * of views into the text. Objects, arrays and reals are handed to the JSON parser as their own
 * slice of text, and the rewritable flag gathers whether the text differs from what the writer
 * would give.
 */
#include "PlainJson.h"

#include "JsonBuilder.h"
#include "SettingTextsBody.h"

#include <algorithm>
#include <vector>

namespace morvel::plainjson {

namespace {

// Deeper than any value of a scheme; what lies deeper is left to the parser.
constexpr std::size_t kDeepest = 24;

// Only JSON's four white-space bytes count; a form feed or vertical tab stops peek, and the read
// then fails.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the well-formed UTF-8 sequence that starts at p (a byte of 0x80 or above), or 0.
std::size_t sequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    const auto tail = [&](std::size_t n, unsigned char low, unsigned char high) -> std::size_t {
        // left counts from p, so a sequence cut off by the end of the text gives 0.
        if (left < n) return 0;
        if (p[1] < low || p[1] > high) return 0;
        for (std::size_t k = 2; k < n; ++k)
            if (p[k] < 0x80 || p[k] > 0xBF) return 0;
        return n;
    };
    // The narrowed second-byte ranges refuse overlong forms (E0 below A0, F0 below 90), surrogates
    // (ED above 9F) and code points past U+10FFFF (F4 above 8F); C0, C1 and F5 upward give 0. For
    // example, E2 82 AC passes the E1 to EC branch and gives 3.
    if (c >= 0xC2 && c <= 0xDF) return tail(2, 0x80, 0xBF);
    if (c == 0xE0) return tail(3, 0xA0, 0xBF);
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return tail(3, 0x80, 0xBF);
    if (c == 0xED) return tail(3, 0x80, 0x9F);
    if (c == 0xF0) return tail(4, 0x90, 0xBF);
    if (c >= 0xF1 && c <= 0xF3) return tail(4, 0x80, 0xBF);
    if (c == 0xF4) return tail(4, 0x80, 0x8F);
    return 0;
}

QString textOf(std::string_view utf8, SchemeTextPool* pool) {
    return pool ? pool->text(utf8) : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool holds(const std::vector<std::string_view>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Sorts the caller's vector in place, so its order is lost. Two equal neighbours after sorting
// mean a repeat: b, a, b sorts to a, b, b.
bool anyRepeated(std::vector<std::string_view>& keys) {
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

using TextsBody = SettingTexts::Body;

// The translations of a setting come in two languages.
constexpr std::size_t kUsualLanguages = 2;

// The number of settings of the last scheme read on this thread: the schemes of a set are read a
// run of versions of one hardware at a time, which mostly hold as many settings each, so the
// records of the next one are given that room at once (and are not moved as they grow).
thread_local std::size_t settingsOfLastScheme = 0;

}  // namespace

char Reader::peek() {
    while (i < s.size() && isSpace(s[i])) ++i;
    // '\0' also serves as the end mark, so a NUL byte in the text reads the same way; atEnd tells
    // the two apart by the position.
    return i < s.size() ? s[i] : '\0';
}

bool Reader::take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
}

bool Reader::atEnd() { return peek() == '\0' && i == s.size(); }

bool Reader::string(std::string_view& out, bool* escaped) {
    if (!take('"')) return false;
    const std::size_t begin = i;
    bool copying = false;  // an escape was met: the text is gathered in `scratch`
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    while (i < s.size()) {
        const unsigned char c = bytes[i];
        if (c == '"') {
            // Without an escape, the view points into the text itself and lives as long as it
            // does. After an escape it points into scratch, which the next escaped string
            // overwrites.
            out = copying ? std::string_view(scratch) : s.substr(begin, i - begin);
            ++i;
            if (escaped) *escaped = copying;
            return true;
        }
        // Raw control bytes below 0x20 are refused; JSON requires them to be escaped.
        if (c < 0x20) return false;
        if (c == '\\') {
            if (!copying) {
                // On the first escape, the bytes read so far are copied once into scratch, and
                // every later byte of this string follows them there.
                scratch.assign(s.data() + begin, i - begin);
                copying = true;
            }
            // A backslash as the last byte leaves nothing to decode.
            if (++i >= s.size()) return false;
            char decoded = 0;
            switch (s[i]) {
            case '"':
                decoded = '"';
                break;
            case '\\':
                decoded = '\\';
                break;
            case '/':
                decoded = '/';
                break;
            case 'b':
                decoded = '\b';
                break;
            case 'f':
                decoded = '\f';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 't':
                decoded = '\t';
                break;
            default:
                return false;  // \u and anything else
            }
            scratch.push_back(decoded);
            ++i;
            continue;
        }
        std::size_t n = 1;
        // ASCII bytes advance one at a time. A byte from 0x80 upward must open a well-formed UTF-8
        // sequence, and the whole sequence is stepped over (and copied while gathering), so
        // malformed UTF-8 is never taken.
        if (c >= 0x80 && (n = sequenceLength(bytes + i, s.size() - i)) == 0) return false;
        if (copying) scratch.append(s.data() + i, n);
        i += n;
    }
    // The text ran out before a closing quote.
    return false;
}

bool Reader::key(std::string_view& out) {
    bool escaped = false;
    // Refusing escaped keys also keeps every key view pointing into the text itself, so keys
    // gathered into vectors for repeat checks stay valid while later strings reuse scratch.
    return string(out, &escaped) && !escaped && take(':');
}

bool Reader::literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off word such as "tru" simply compares
    // unequal.
    if (s.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
}

bool Reader::number(bool& plainInteger, std::int64_t* out) {
    // Called only after peek saw '-' or a digit, so s[i] is within the text.
    const bool negative = s[i] == '-';
    if (negative) ++i;
    std::size_t digits = 0;
    std::int64_t value = 0;
    // A leading 0 takes no further digits. In "012" the cursor stops at "1", and the caller's
    // comma-or-bracket check then fails.
    if (i < s.size() && s[i] == '0') {
        ++i;
        digits = 1;
    } else {
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // At most eighteen digits keep value below 10^18, well inside int64 (about 9.2 ×
            // 10^18), so the sum cannot overflow; a longer number is left to the parser.
            if (++digits > 18) return false;
            value = value * 10 + (s[i] - '0');
            ++i;
        }
        if (digits == 0) return false;
    }
    plainInteger = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // A dot must be followed by at least one digit, so "1." is refused.
        if (i == from) return false;
        plainInteger = false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) return false;
    // For a real only the integer part reaches out; callers tell reals apart by plainInteger being
    // false.
    if (out) *out = negative ? -value : value;
    return true;
}

bool Reader::text(QString& out, SchemeTextPool* pool) {
    const char c = peek();
    if (c == 'n') {
        if (!literal("null")) return false;
        // null gives the null QString.
        out = QString();
        return true;
    }
    std::string_view v;
    if (c != '"' || !string(v)) return false;
    out = textOf(v, pool);
    return true;
}

bool Reader::boolean(bool& out) {
    switch (peek()) {
    case 't':
        // The comma operator sets out before the literal is checked, so on a failed read out still
        // holds the guess; for example, "tx" leaves it true and returns false.
        return (out = true, literal("true"));
    case 'f':
        return (out = false, literal("false"));
    case 'n':
        return (out = false, literal("null"));
    default:
        return false;
    }
}

bool Reader::integer(std::int64_t& out) {
    const char c = peek();
    if (c == 'n') return (out = 0, literal("null"));
    if (c != '-' && (c < '0' || c > '9')) return false;
    bool plain = false;
    // A real such as 2.5 reads as a number but is refused here, because plain was cleared.
    return number(plain, &out) && plain;
}

bool Reader::value(Json& out) {
    const char c = peek();
    if (c == '"') {
        std::string_view v;
        if (!string(v)) return false;
        // Copied out, since the view may point into scratch, which later strings overwrite.
        out = std::string(v);
        return true;
    }
    if (c == 't' || c == 'f') {
        bool b = false;
        if (!boolean(b)) return false;
        out = b;
        return true;
    }
    if (c == 'n') {
        if (!literal("null")) return false;
        out = Json();
        return true;
    }
    const std::size_t begin = i;
    if (c == '-' || (c >= '0' && c <= '9')) {
        bool plain = false;
        std::int64_t n = 0;
        if (!number(plain, &n)) return false;
        if (plain) {
            // As the parser keeps them: an integer without a sign is an unsigned one.
            if (s[begin] == '-')
                out = n;
            else
                out = static_cast<std::uint64_t>(n);
            return true;
        }
    } else {
        // (The parser below tells of repeated keys itself.)
        const bool before = rewritable;
        // skip only finds where the object or array ends and checks it. It marks every object
        // rewritable, so the flag is restored and the builder's count of repeated keys decides
        // below.
        if (!skip()) return false;
        rewritable = before;
    }
    // Objects, arrays and reals are built by the parser itself, from their own text.
    const std::string_view part = s.substr(begin, i - begin);
    json::DocumentBuilder builder;
    try {
        // Only the slice is parsed; a parse failure or an exception gives false.
        if (!Json::sax_parse(part.begin(), part.end(), &builder)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (builder.repeatedKeys > 0) rewritable = true;
    out = std::move(builder.result);
    return true;
}

bool Reader::skip() { return skipAt(0); }

bool Reader::skipAt(std::size_t depth) {
    // Nesting deeper than kDeepest gives false, which keeps the recursion bounded.
    if (depth > kDeepest) return false;
    bool more = false;
    switch (peek()) {
    case '{':
        // Keys inside a skipped object are not checked for repeats and may hold escapes, so any
        // object stepped over marks the text rewritable; arrays do not.
        rewritable = true;
        ++i;
        if (take('}')) return true;
        do {
            std::string_view k;
            if (!string(k) || !take(':') || !skipAt(depth + 1) || !next('}', more)) return false;
        } while (more);
        return true;
    case '[':
        ++i;
        if (take(']')) return true;
        do {
            if (!skipAt(depth + 1) || !next(']', more)) return false;
        } while (more);
        return true;
    case '"': {
        std::string_view v;
        return string(v);
    }
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    // peek's '\0' means the end of the text or a NUL byte, and no value starts with either.
    case '\0':
        return false;
    default: {
        const char c = s[i];
        if (c != '-' && (c < '0' || c > '9')) return false;
        bool plain = false;
        return number(plain, nullptr);
    }
    }
}

bool Reader::next(char closing, bool& more) {
    const char c = peek();
    // For example, in "[1,2]" the ',' after 1 sets more and the ']' after 2 clears it. A trailing
    // comma, as in "[1,]", fails at the following value read.
    if (c != ',' && c != closing) return false;
    ++i;
    more = c == ',';
    return true;
}

namespace {

// One language's entry of a setting's translations: {"name", "desc", "unit", "options"}.
bool readLanguage(Reader& r, SchemeTextPool* pool, TextsBody::Entry& e) {
    if (!r.take('{')) return false;  // another shape: the translations are kept as they came
    if (r.take('}')) return true;
    bool more = false;
    do {
        std::string_view member;
        if (!r.key(member)) return false;
        const int kind = TextsBody::kindOf(member);
        // kindOf gives a negative number for a member it does not know. An unknown or repeated
        // member fails the whole read.
        if (kind < 0 || e.has(static_cast<TextsBody::Kind>(kind))) return false;
        if (kind == TextsBody::options) {
            if (!r.take('{')) return false;
            if (!r.take('}')) {
                std::vector<std::string_view> values;
                bool moreOptions = false;
                do {
                    std::string_view option;
                    std::string_view label;
                    // Each option is a key with a text label; a null or any other label fails.
                    if (!r.key(option) || r.peek() != '"') return false;
                    QString optionText = textOf(option, pool);
                    if (!r.string(label)) return false;
                    e.options.append({std::move(optionText), textOf(label, pool)});
                    values.push_back(option);
                    if (!r.next('}', moreOptions)) return false;
                } while (moreOptions);
                // Repeated option values are found only after all options are read, by sorting the
                // list.
                if (anyRepeated(values)) return false;
            }
        } else {
            std::string_view v;
            if (r.peek() != '"' || !r.string(v)) return false;
            e.texts[static_cast<std::size_t>(kind)] = textOf(v, pool);
        }
        // Records the member kinds in document order. Each kind gets past the check above only
        // once, so count grows by at most one per kind.
        e.order[e.count++] = static_cast<quint8>(kind);
        if (!r.next('}', more)) return false;
    } while (more);
    return true;
}

bool readTexts(Reader& r, SchemeTextPool* pool, SettingTexts& out) {
    if (!r.take('{')) return false;
    if (r.take('}')) {
        // {} gives a default SettingTexts rather than a body with no entries.
        out = SettingTexts();
        return true;
    }
    TextsBody body;
    body.entries.reserve(kUsualLanguages);
    std::vector<std::string_view> languages;
    languages.reserve(kUsualLanguages);
    bool more = false;
    do {
        std::string_view lang;
        // Repeated languages are found by a linear search, which is cheap for the usual two.
        if (!r.key(lang) || holds(languages, lang)) return false;
        languages.push_back(lang);
        TextsBody::Entry e;
        e.lang = textOf(lang, pool);
        if (!readLanguage(r, pool, e)) return false;
        body.entries.push_back(std::move(e));
        if (!r.next('}', more)) return false;
    } while (more);
    out = SettingTexts::fromRecord(std::move(body), pool);
    return true;
}

// The members of a setting object that are read, each standing once at most.
enum Member : std::uint32_t {
    kId = 1u << 0,
    kUse = 1u << 1,
    kKey = 1u << 2,
    kType = 1u << 3,
    kValue = 1u << 4,
    kDefValue = 1u << 5,
    kSecure = 1u << 6,
    kEye = 1u << 7,
    kValRegex = 1u << 8,
    kGroup = 1u << 9,
    kOrder = 1u << 10,
    kUnit = 1u << 11,
    kNeedSave = 1u << 12,
    kNeedReboot = 1u << 13,
    kI18n = 1u << 14,
};

bool readSetting(Reader& r, SchemeTextPool* pool, SettingModel& s) {
    if (!r.take('{')) return false;
    if (r.take('}')) return true;
    std::uint32_t seen = 0;
    std::vector<std::string_view> others;
    bool more = false;
    do {
        std::string_view k;
        if (!r.key(k)) return false;
        // Each known member sets its bit on first sight, and a second appearance fails the read.
        const auto once = [&seen](std::uint32_t bit) {
            if (seen & bit) return false;
            seen |= bit;
            return true;
        };
        bool ok = false;
        if (k == "id")
            ok = once(kId) && r.text(s.id, pool);
        else if (k == "use")
            ok = once(kUse) && r.boolean(s.use);
        else if (k == "key")
            ok = once(kKey) && r.text(s.key, pool);
        else if (k == "type")
            ok = once(kType) && r.text(s.type, pool);
        else if (k == "value")
            ok = once(kValue) && r.value(s.value);
        else if (k == "def_value")
            ok = once(kDefValue) && r.value(s.defValue);
        else if (k == "secure")
            ok = once(kSecure) && r.boolean(s.secure);
        else if (k == "eye")
            ok = once(kEye) && r.boolean(s.eye);
        else if (k == "val_regex")
            ok = once(kValRegex) && r.text(s.valRegex, pool);
        else if (k == "group")
            ok = once(kGroup) && r.integer(s.group);
        else if (k == "order")
            ok = once(kOrder) && r.integer(s.order);
        else if (k == "unit")
            ok = once(kUnit) && r.boolean(s.unit);
        else if (k == "need_save")
            ok = once(kNeedSave) && r.boolean(s.needSave);
        else if (k == "need_reboot")
            ok = once(kNeedReboot) && r.boolean(s.needReboot);
        else if (k == "i18n")
            ok = once(kI18n) && (r.peek() == '{' ? readTexts(r, pool, s.i18n) : r.skip());
        else if (!holds(others, k)) {
            // Members the record does not read are stepped over, but their keys are remembered, so
            // repeating one still fails, because ok stays false.
            others.push_back(k);
            ok = r.skip();
        }
        if (!ok || !r.next('}', more)) return false;
    } while (more);
    return true;
}

bool readSettings(Reader& r, std::vector<SettingModel>& records, SchemeTextPool* pool) {
    if (!r.take('{')) return false;
    if (r.take('}')) return true;
    std::vector<std::string_view> names;
    // records was reserved with the previous scheme's count, so names gets the same room.
    names.reserve(records.capacity());
    bool more = false;
    do {
        std::string_view name;
        if (!r.key(name)) return false;
        names.push_back(name);
        // A setting that is not an object is checked and stepped over, but its name still takes
        // part in the repeat check.
        if (r.peek() == '{') {
            SettingModel setting;
            if (!readSetting(r, pool, setting)) return false;
            records.push_back(std::move(setting));
        } else if (!r.skip()) {
            return false;
        }
        if (!r.next('}', more)) return false;
    } while (more);
    // Repeated setting names are found only at the end, after every record is built, and they fail
    // the whole read.
    return !anyRepeated(names);
}

// A copy of obj[key] when it is an object; otherwise, or when obj is not an object, an empty
// object.
Json objectMember(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return Json::object();
    const auto it = obj.find(key);
    return (it != obj.end() && it->is_object()) ? *it : Json::object();
}

}  // namespace

std::optional<FinalSettings> readScheme(Reader& r, SchemeTextPool* pool, bool* asWritten) {
    if (!r.take('{')) return std::nullopt;
    Json i18n = Json::object();
    std::vector<SettingModel> records;
    records.reserve(settingsOfLastScheme);
    std::vector<std::string_view> keys;
    keys.reserve(2);  // "i18n" and "settings"
    if (!r.take('}')) {
        bool more = false;
        do {
            std::string_view k;
            // Top-level keys are checked for repeats as they come, so a second "settings" fails at
            // once.
            if (!r.key(k) || holds(keys, k)) return std::nullopt;
            keys.push_back(k);
            bool ok = false;
            if (k == "i18n")
                ok = r.value(i18n);
            else if (k == "settings")
                ok = r.peek() == '{' ? readSettings(r, records, pool) : r.skip();
            else
                ok = r.skip();
            if (!ok || !r.next('}', more)) return std::nullopt;
        } while (more);
    }
    // Reached only when the whole document was read.
    if (asWritten) *asWritten = !r.rewritable;
    // Updated only after a successful read; a failed one leaves the previous count for the next
    // scheme.
    settingsOfLastScheme = records.size();
    // An i18n that is missing, null or lacks these members gives empty objects for errors and
    // groups.
    return FinalSettings::fromRecords(objectMember(i18n, "errors"), objectMember(i18n, "groups"), std::move(records));
}

}  // namespace morvel::plainjson
