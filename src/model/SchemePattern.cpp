#include "SchemePattern.h"

#include "Log.h"

#include <QHash>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace morvel {

namespace {

// ECMAScript's character classes, which are ASCII-only where ICU's are not.
const QString kDigit = QStringLiteral("[0-9]");
const QString kNotDigit = QStringLiteral("[^0-9]");
const QString kWord = QStringLiteral("[A-Za-z0-9_]");
const QString kNotWord = QStringLiteral("[^A-Za-z0-9_]");
// White space and line terminators, as ECMAScript's "\s" takes them.
const QString kSpaces = QStringLiteral(
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString kSpace = QStringLiteral("[") + kSpaces + QStringLiteral("]");
const QString kNotSpace = QStringLiteral("[^") + kSpaces + QStringLiteral("]");
// "." never matches a line terminator.
const QString kDot = QStringLiteral("[^\\x{A}\\x{D}\\x{2028}\\x{2029}]");
const QString kWordBoundary = QStringLiteral("(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))");
const QString kNotWordBoundary =
    QStringLiteral("(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))");
const QString kAnything = QStringLiteral("[\\x{0}-\\x{10FFFF}]");
const QString kNothing = QStringLiteral("[^\\x{0}-\\x{10FFFF}]");

bool isAsciiAlnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// One character taken literally, in a form that means the same inside and outside brackets.
QString literal(char32_t c) {
    if (isAsciiAlnum(c)) return QString(QChar(static_cast<char16_t>(c)));
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(c), 0, 16);
}

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool isIdentifierStart(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isIdentifierPart(char32_t c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Rewrites an ECMAScript pattern (without the "u" flag, with the web browsers' lenient rules for
// stray braces, brackets and escapes) into ICU's syntax with the same meaning.
class Rewriter {
public:
    explicit Rewriter(const QString& pattern) {
        const QList<uint> points = pattern.toUcs4();
        src.assign(points.begin(), points.end());
    }

    std::optional<QString> run() {
        if (!countGroups()) return std::nullopt;
        QString out;
        std::vector<GroupKind> open;
        bool quantifiable = false;  // whether the item just written may take a quantifier
        pos = 0;
        while (pos < size()) {
            const char32_t c = src[pos++];
            switch (c) {
            case '\\': {
                auto escape = atomEscape(quantifiable);
                if (!escape) return std::nullopt;
                out += *escape;
                break;
            }
            case '[': {
                auto set = characterClass();
                if (!set) return std::nullopt;
                out += *set;
                quantifiable = true;
                break;
            }
            case '(': {
                GroupKind kind = GroupKind::Capture;
                if (peek(0) == '?') {
                    if (peek(1) == ':') {
                        kind = GroupKind::Plain;
                        out += QStringLiteral("(?:");
                        pos += 2;
                    } else if (peek(1) == '=' || peek(1) == '!') {
                        // Wrapped, so that a quantifier after it applies to a group.
                        kind = GroupKind::Lookahead;
                        out += QStringLiteral("(?:(?") + QChar(static_cast<char16_t>(peek(1)));
                        pos += 2;
                    } else if (peek(1) == '<' && (peek(2) == '=' || peek(2) == '!')) {
                        kind = GroupKind::Lookbehind;
                        out += QStringLiteral("(?<") + QChar(static_cast<char16_t>(peek(2)));
                        pos += 3;
                    } else if (peek(1) == '<') {
                        // A named group: numbered like any other capture; the names are kept here.
                        pos += 2;
                        if (!groupName()) return std::nullopt;
                        out += u'(';
                    } else {
                        return std::nullopt;  // "(?i)", "(?>...)", "(?#...)" and the like
                    }
                } else {
                    out += u'(';
                }
                open.push_back(kind);
                quantifiable = false;
                break;
            }
            case ')':
                if (open.empty()) return std::nullopt;
                // A lookahead may take a quantifier (a leniency of the web's grammar), a
                // lookbehind may not.
                quantifiable = open.back() != GroupKind::Lookbehind;
                out += open.back() == GroupKind::Lookahead ? QStringLiteral("))") : QStringLiteral(")");
                open.pop_back();
                break;
            case '|':
                out += u'|';
                quantifiable = false;
                break;
            case '^':
                out += u'^';
                quantifiable = false;
                break;
            case '$':
                out += QStringLiteral("\\z");  // the very end, never before a final line break
                quantifiable = false;
                break;
            case '.':
                out += kDot;
                quantifiable = true;
                break;
            case '*':
            case '+':
            case '?':
                if (!quantifiable) return std::nullopt;
                out += QChar(static_cast<char16_t>(c));
                lazySuffix(out);
                quantifiable = false;
                break;
            case '{': {
                const auto interval = braceQuantifier();
                if (interval) {
                    if (!quantifiable || interval->isEmpty()) return std::nullopt;
                    out += *interval;
                    lazySuffix(out);
                    quantifiable = false;
                } else {
                    out += literal(c);
                    quantifiable = true;
                }
                break;
            }
            default:
                out += literal(c);
                quantifiable = true;
                break;
            }
        }
        if (!open.empty()) return std::nullopt;
        return out;
    }

private:
    enum class GroupKind { Capture, Plain, Lookahead, Lookbehind };

    qsizetype size() const { return static_cast<qsizetype>(src.size()); }
    char32_t peek(qsizetype ahead) const {
        return pos + ahead < size() ? src[static_cast<std::size_t>(pos + ahead)] : char32_t(0xFFFFFFFF);
    }

    void lazySuffix(QString& out) {
        if (peek(0) == '?') {
            out += u'?';
            ++pos;
        }
    }

    // Counts the capturing groups and collects the group names, so that "\N" and "\k<name>" can be
    // told from octal escapes and literals before the group itself is reached.
    bool countGroups() {
        pos = 0;
        while (pos < size()) {
            const char32_t c = src[pos++];
            if (c == '\\') {
                ++pos;
            } else if (c == '[') {
                while (pos < size() && src[pos] != ']') pos += src[pos] == '\\' ? 2 : 1;
                ++pos;
            } else if (c == '(') {
                if (peek(0) != '?') {
                    ++groups;
                } else if (peek(1) == '<' && peek(2) != '=' && peek(2) != '!') {
                    ++groups;
                    pos += 2;
                    QString name;
                    while (pos < size() && src[pos] != '>') name += QChar(static_cast<char16_t>(src[pos++]));
                    if (names.contains(name)) return false;  // a name is given once
                    names.insert(name, groups);
                }
            }
        }
        return true;
    }

    // The name of a named group, up to its ">" (already recorded by countGroups).
    bool groupName() {
        const qsizetype start = pos;
        if (!isIdentifierStart(peek(0))) return false;
        while (isIdentifierPart(peek(0))) ++pos;
        if (peek(0) != '>') return false;
        ++pos;
        return pos - start > 1;
    }

    // "{n}", "{n,}" or "{n,m}" at the position (just after "{"); none when the brace is a literal.
    // An empty text means a valid form with m < n, which is an error.
    std::optional<QString> braceQuantifier() {
        qsizetype at = pos;
        const auto number = [&](QString& digits) {
            while (at < size() && src[at] >= '0' && src[at] <= '9') digits += QChar(static_cast<char16_t>(src[at++]));
            return !digits.isEmpty();
        };
        QString low;
        QString high;
        if (!number(low)) return std::nullopt;
        bool comma = false;
        if (at < size() && src[at] == ',') {
            comma = true;
            ++at;
            number(high);
        }
        if (at >= size() || src[at] != '}') return std::nullopt;
        pos = at + 1;
        // Counts compared by their true values; written capped at a million, which changes
        // nothing for the values that are checked (at most kMaxCheckedLength characters).
        const auto trimmed = [](QString digits) {
            while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
            return digits;
        };
        const auto capped = [&](const QString& digits) {
            const QString v = trimmed(digits);
            return v.size() > 7 ? 1000000LL : std::min(v.toLongLong(), 1000000LL);
        };
        if (!comma) return QStringLiteral("{%1}").arg(capped(low));
        if (high.isEmpty()) return QStringLiteral("{%1,}").arg(capped(low));
        const QString a = trimmed(low);
        const QString b = trimmed(high);
        if (b.size() < a.size() || (b.size() == a.size() && b < a)) return QString();
        return QStringLiteral("{%1,%2}").arg(capped(low)).arg(capped(high));
    }

    // A legacy octal escape whose first digit is at the position: up to three digits, at most 0377.
    char32_t octal() {
        char32_t value = src[pos++] - '0';
        const bool threeDigits = value <= 3;
        if (peek(0) >= '0' && peek(0) <= '7') {
            value = value * 8 + (src[pos++] - '0');
            if (threeDigits && peek(0) >= '0' && peek(0) <= '7') value = value * 8 + (src[pos++] - '0');
        }
        return value;
    }

    // "\xHH" or "\uHHHH" after the letter; none (the letter is then literal) without the digits.
    std::optional<char32_t> hexEscape(int digits) {
        if (pos + digits > size()) return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            const int h = hexValue(src[static_cast<std::size_t>(pos + i)]);
            if (h < 0) return std::nullopt;
            value = value * 16 + static_cast<char32_t>(h);
        }
        pos += digits;
        return value;
    }

    std::optional<char32_t> unicodeEscape() {
        auto value = hexEscape(4);
        if (!value) return std::nullopt;
        // A surrogate pair written as two escapes is the one character it encodes.
        if (*value >= 0xD800 && *value <= 0xDBFF && peek(0) == '\\' && peek(1) == 'u') {
            const qsizetype back = pos;
            pos += 2;
            const auto low = hexEscape(4);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) return 0x10000 + ((*value - 0xD800) << 10) + (*low - 0xDC00);
            pos = back;
        }
        return value;
    }

    // The escapes that mean the same inside brackets and outside: a class of characters ("\d",
    // "\w", "\s" and their opposites) or a control character ("\f", "\n", "\r", "\t", "\v").
    static std::optional<QString> classEscape(char32_t c) {
        switch (c) {
        case 'd':
            return kDigit;
        case 'D':
            return kNotDigit;
        case 'w':
            return kWord;
        case 'W':
            return kNotWord;
        case 's':
            return kSpace;
        case 'S':
            return kNotSpace;
        }
        return std::nullopt;
    }
    static std::optional<char32_t> controlEscape(char32_t c) {
        switch (c) {
        case 'f':
            return 0xC;
        case 'n':
            return 0xA;
        case 'r':
            return 0xD;
        case 't':
            return 0x9;
        case 'v':
            return 0xB;
        }
        return std::nullopt;
    }

    // The escape after a "\" outside brackets.
    std::optional<QString> atomEscape(bool& quantifiable) {
        if (pos >= size()) return std::nullopt;  // a pattern ending in a lone backslash
        const char32_t c = src[pos++];
        quantifiable = true;
        if (std::optional<QString> set = classEscape(c)) return set;
        if (const std::optional<char32_t> control = controlEscape(c)) return literal(*control);
        switch (c) {
        case 'b':
            quantifiable = false;
            return kWordBoundary;
        case 'B':
            quantifiable = false;
            return kNotWordBoundary;
        case 'c':
            if ((peek(0) >= 'a' && peek(0) <= 'z') || (peek(0) >= 'A' && peek(0) <= 'Z'))
                return literal(src[pos++] % 32);
            --pos;  // "\c" without a letter: a backslash, then the "c" as it stands
            return literal('\\');
        case 'x':
            if (const auto v = hexEscape(2)) return literal(*v);
            return literal('x');
        case 'u':
            if (const auto v = unicodeEscape()) return literal(*v);
            return literal('u');
        case 'k':
            if (names.isEmpty()) return literal('k');
            if (peek(0) == '<') {
                ++pos;
                QString name;
                while (pos < size() && src[pos] != '>') name += QChar(static_cast<char16_t>(src[pos++]));
                if (pos < size() && names.contains(name)) {
                    ++pos;
                    return QStringLiteral("(?:\\%1)").arg(names.value(name));
                }
            }
            return std::nullopt;
        default:
            break;
        }
        if (c >= '0' && c <= '9') {
            --pos;
            const qsizetype start = pos;
            qlonglong number = 0;
            while (pos < size() && src[pos] >= '0' && src[pos] <= '9' && number <= groups)
                number = number * 10 + (src[pos++] - '0');
            if (c != '0' && number >= 1 && number <= groups && !(pos < size() && src[pos] >= '0' && src[pos] <= '9'))
                return QStringLiteral("(?:\\%1)").arg(number);
            // Not a group: an octal escape, or the digit itself ("\8", "\9").
            pos = start;
            if (c <= '7') return literal(octal());
            ++pos;
            return literal(c);
        }
        return literal(c);  // any other escaped character stands for itself
    }

    // A bracket expression, after its "[". ICU's own bracket syntax (nested sets, "&&", "--",
    // "[:alpha:]") has no place in ECMAScript; every member is written out literally.
    std::optional<QString> characterClass() {
        const bool negated = peek(0) == '^';
        if (negated) ++pos;
        if (peek(0) == ']') {
            ++pos;
            return negated ? kAnything : kNothing;
        }
        QString members;
        while (true) {
            if (pos >= size()) return std::nullopt;
            if (src[pos] == ']') {
                ++pos;
                break;
            }
            const auto first = classAtom();
            if (!first) return std::nullopt;
            if (peek(0) == '-' && pos + 1 < size() && src[pos + 1] != ']') {
                ++pos;
                const auto second = classAtom();
                if (!second) return std::nullopt;
                if (first->isChar && second->isChar) {
                    if (second->c < first->c) return std::nullopt;
                    members += literal(first->c) + u'-' + literal(second->c);
                } else {
                    // A class escape at either end: the "-" is a literal.
                    members += first->text() + literal('-') + second->text();
                }
            } else {
                members += first->text();
            }
        }
        return (negated ? QStringLiteral("[^") : QStringLiteral("[")) + members + u']';
    }

    struct ClassAtom {
        bool isChar = true;
        char32_t c = 0;
        QString set;  // a class escape's set when !isChar
        QString text() const { return isChar ? literal(c) : set; }
    };

    std::optional<ClassAtom> classAtom() {
        const char32_t c = src[pos++];
        if (c != '\\') return ClassAtom{true, c, {}};
        if (pos >= size()) return std::nullopt;
        const char32_t e = src[pos++];
        const auto chr = [](char32_t v) { return ClassAtom{true, v, {}}; };
        if (std::optional<QString> set = classEscape(e)) return ClassAtom{false, 0, std::move(*set)};
        if (const std::optional<char32_t> control = controlEscape(e)) return chr(*control);
        switch (e) {
        case 'b':
            return chr(0x8);
        case 'c':
            if ((peek(0) >= 'a' && peek(0) <= 'z') || (peek(0) >= 'A' && peek(0) <= 'Z') ||
                (peek(0) >= '0' && peek(0) <= '9') || peek(0) == '_')
                return chr(src[pos++] % 32);
            --pos;
            return chr('\\');
        case 'x':
            if (const auto v = hexEscape(2)) return chr(*v);
            return chr('x');
        case 'u':
            if (const auto v = unicodeEscape()) return chr(*v);
            return chr('u');
        default:
            break;
        }
        if (e >= '0' && e <= '7') {
            --pos;
            return chr(octal());
        }
        return chr(e);
    }

    std::vector<char32_t> src;
    qsizetype pos = 0;
    qlonglong groups = 0;
    QHash<QString, qlonglong> names;
};

using Compiled = std::shared_ptr<const icu::RegexPattern>;  // null: the pattern is not valid

// Patterns repeat across every device of a version, so compiled patterns are kept. The cache is
// bounded; when full it is simply emptied.
constexpr qsizetype kCacheLimit = 4096;

Compiled compile(const QString& pattern) {
    static std::mutex mutex;
    static QHash<QString, Compiled> cache;
    {
        std::lock_guard lock(mutex);
        if (const auto it = cache.constFind(pattern); it != cache.constEnd()) return it.value();
    }
    Compiled compiled;
    const std::optional<QString> rewritten = SchemePattern::toIcuSyntax(pattern);
    if (!rewritten) {
        log(QStringLiteral("[SchemePattern.matches] ERR: invalid pattern \"%1\"").arg(pattern));
    } else {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        const icu::UnicodeString text(reinterpret_cast<const UChar*>(rewritten->utf16()),
                                      static_cast<int32_t>(rewritten->size()));
        std::unique_ptr<icu::RegexPattern> made(icu::RegexPattern::compile(text, 0, where, status));
        if (U_SUCCESS(status) && made) {
            compiled = std::move(made);
        } else {
            log(QStringLiteral("[SchemePattern.matches] ERR: invalid pattern \"%1\": %2")
                    .arg(pattern, QString::fromLatin1(u_errorName(status))));
        }
    }
    std::lock_guard lock(mutex);
    if (cache.size() >= kCacheLimit) cache.clear();
    cache.insert(pattern, compiled);
    return compiled;
}

}  // namespace

std::optional<QString> SchemePattern::toIcuSyntax(const QString& pattern) { return Rewriter(pattern).run(); }

bool SchemePattern::matches(const QString& pattern, const QString& value) {
    if (pattern.isEmpty()) return true;
    if (value.size() > kMaxCheckedLength) return false;
    const Compiled regex = compile(pattern);
    if (!regex) return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input(reinterpret_cast<const UChar*>(value.utf16()), static_cast<int32_t>(value.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(regex->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    matcher->setTimeLimit(kStepLimit, status);
    const bool found = U_SUCCESS(status) && matcher->find(status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        // Too costly to decide: not accepted. The value itself may be a secret and is not logged.
        log(QStringLiteral("[SchemePattern.matches] ERR: pattern \"%1\" gave up on a value of %2 characters")
                .arg(pattern)
                .arg(value.size()));
        return false;
    }
    return U_SUCCESS(status) && found;
}

bool SchemePattern::isValid(const QString& pattern) { return pattern.isEmpty() || compile(pattern) != nullptr; }

}  // namespace morvel
