/*
 * Loads the message catalogues from JSON resources, keeps one per supported language in a
 * process-wide registry, and formats their messages. lookup maps a language to its canonical code
 * and creates that catalogue under a mutex on first use; forLanguage, current and install all
 * resolve through it and fall back to English. Each accessor reads its text by key index through
 * _text, which takes empty entries from the English catalogue. _format hands the text to
 * MessageFormatter, which fills placeholders and picks plural branches with the catalogue's ICU
 * plural rules.
 */
#include "AppLocalizations.h"

#include "model/Json.h"
#include "model/Log.h"

#include <QFile>
#include <QLocale>

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <mutex>
#include <optional>

namespace morvel {

namespace {

// Copies the UTF-16 buffer of the ICU string into a QString of the same length, so the result does
// not refer to ICU's buffer.
QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// Linear search by name: with duplicate names the first argument wins, and nullptr means the
// message names an argument that was not passed.
const L10nValue* findArg(std::initializer_list<L10nArg> args, QStringView name) {
    for (const L10nArg& a : args)
        if (a.name == name) return &a.value;
    return nullptr;
}

bool isIdentifierChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// A recursive reader of the message subset. A malformed message is written out as far as it
// could be read; it never throws.
class MessageFormatter {
public:
    // Holds views of the pattern and of the argument list, so both must outlive run(); rules may
    // be null, which leaves only '=N' and 'other' branches selectable.
    MessageFormatter(const icu::PluralRules* rules, QStringView pattern, std::initializer_list<L10nArg> args)
        : rules(rules), p(pattern), args(args) {}

    // Reads the pattern at top level, where a '}' is copied as text and '#' stays plain because no
    // number is in scope.
    QString run() {
        QString out;
        message(out, false, std::nullopt);
        return out;
    }

private:
    void skipBlanks() {
        while (i < p.size() && p[i].isSpace()) ++i;
    }

    QStringView identifier() {
        const qsizetype start = i;
        while (i < p.size() && isIdentifierChar(p[i])) ++i;
        return p.mid(start, i - start);
    }

    // Reads up to the '}' that closes a branch (consumed) or to the end.
    void message(QString& out, bool inBranch, std::optional<qint64> hash) {
        while (i < p.size()) {
            const QChar c = p[i];
            // A '}' ends only a plural branch; placeholder has already consumed that branch's '{'.
            if (c == u'}' && inBranch) {
                ++i;
                return;
            }
            // '#' becomes the number of the enclosing plural, e.g. "{n, plural, other {# items}}"
            // with n = 3 gives "3 items"; with no number it stays '#'.
            if (c == u'#' && hash) {
                out += QString::number(*hash);
                ++i;
                continue;
            }
            if (c == u'{') {
                placeholder(out);
                continue;
            }
            out += c;
            ++i;
        }
    }

    // Called at a '{'. Wherever the syntax breaks off, the text read since that '{' is copied
    // literally and reading resumes at the offending character, so at top level "{a b}" comes out
    // unchanged.
    void placeholder(QString& out) {
        const qsizetype open = i++;
        skipBlanks();
        const QStringView name = identifier();
        skipBlanks();
        if (name.isEmpty() || i >= p.size()) {
            out += p.mid(open, i - open);
            return;
        }
        if (p[i] == u'}') {
            ++i;
            // A simple placeholder with no matching argument is kept as written, e.g. "{count}".
            if (const L10nValue* v = findArg(args, name))
                out += v->text();
            else
                out += p.mid(open, i - open);
            return;
        }
        if (p[i] != u',') {
            out += p.mid(open, i - open);
            return;
        }
        ++i;
        skipBlanks();
        const QStringView kind = identifier();
        skipBlanks();
        // Only the plural kind is understood: "{n, select, ...}" copies "{n, select" and the rest
        // is read as ordinary text.
        if (kind != u"plural" || i >= p.size() || p[i] != u',') {
            out += p.mid(open, i - open);
            return;
        }
        ++i;
        const L10nValue* value = findArg(args, name);
        // A missing argument, or one that gives no number, leaves only the 'other' branch
        // reachable.
        const std::optional<qint64> number = value ? value->number() : std::nullopt;
        std::map<QString, QString> branches;
        while (true) {
            skipBlanks();
            if (i >= p.size()) break;
            if (p[i] == u'}') {
                ++i;
                break;
            }
            // A category is the run of characters up to '{' or a blank, e.g. "one" or "=0"; a
            // category not followed by '{' ends the branch list, and the remainder is read as
            // ordinary text.
            const qsizetype catStart = i;
            while (i < p.size() && p[i] != u'{' && !p[i].isSpace()) ++i;
            const QString category = p.mid(catStart, i - catStart).toString();
            skipBlanks();
            if (i >= p.size() || p[i] != u'{') break;
            ++i;
            QString text;
            message(text, true, number);
            // emplace keeps the first branch of a repeated category.
            branches.emplace(category, text);
        }
        out += choose(branches, number);
    }

    // Tries an exact '=N' branch, then the plural category of N, then 'other', else returns an
    // empty string; in English, 1 picks '=1' if present, otherwise 'one', and 5 picks 'other'.
    QString choose(const std::map<QString, QString>& branches, std::optional<qint64> number) const {
        if (number) {
            if (auto it = branches.find(u'=' + QString::number(*number)); it != branches.end()) return it->second;
            if (rules) {
                const QString category = fromIcu(rules->select(static_cast<double>(*number)));
                if (auto it = branches.find(category); it != branches.end()) return it->second;
            }
        }
        if (auto it = branches.find(QStringLiteral("other")); it != branches.end()) return it->second;
        return {};
    }

    const icu::PluralRules* rules;
    QStringView p;
    std::initializer_list<L10nArg> args;
    qsizetype i = 0;
};

// Function-local statics, so the mutex and the registry are built on first use whatever the order
// of static initialisation.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// Owns every catalogue and never removes one, so the pointers that lookup hands out stay valid
// until exit.
std::map<QString, std::unique_ptr<AppLocalizations>>& registry() {
    static std::map<QString, std::unique_ptr<AppLocalizations>> r;
    return r;
}

// Set by install, or lazily by current; it points into the registry.
const AppLocalizations* installed = nullptr;

}  // namespace

// _texts is sized before reading so that index lookups stay in range when the file is missing or
// broken; on an exception, keys read before it keep their texts and the rest stay empty, and _text
// fills those from English.
AppLocalizations::AppLocalizations(const QString& language) : _language(language) {
    _texts.resize(kAppLocalizationKeyCount);
    QFile file(QStringLiteral(":/l10n/%1.json").arg(language));
    try {
        if (!file.open(QIODevice::ReadOnly)) throw JsonTypeError("cannot open " + file.fileName().toStdString());
        const Json doc = json::parse(file.readAll());
        json::requireObject(doc, "catalogue");
        for (int k = 0; k < kAppLocalizationKeyCount; ++k) _texts[k] = json::str(doc, kAppLocalizationKeyNames[k]);
    } catch (const std::exception& e) {
        log(QStringLiteral("Message catalogue %1 could not be read: %2").arg(language, QString::fromUtf8(e.what())));
    }
    // If the rules cannot be created, _plurals is null and messages can choose only '=N' or
    // 'other' branches.
    UErrorCode status = U_ZERO_ERROR;
    _plurals.reset(icu::PluralRules::forLocale(icu::Locale(language.toLatin1().constData()), status));
    if (U_FAILURE(status)) {
        log(QStringLiteral("Plural rules of %1 are not available: %2")
                .arg(language, QString::fromLatin1(u_errorName(status))));
        _plurals.reset();
    }
}

AppLocalizations::~AppLocalizations() = default;

// Linear search over the key names; unlike _text, it gives an empty text as it is, with no English
// fallback.
QString AppLocalizations::textByName(QStringView key) const {
    for (int k = 0; k < kAppLocalizationKeyCount; ++k)
        if (key == QLatin1StringView(kAppLocalizationKeyNames[k])) return _texts[k];
    return {};
}

QString AppLocalizations::_text(Key key) const {
    const int k = static_cast<int>(key);
    QString text = _texts[k];
    // Empty texts of a non-English catalogue come from English, and English returns its own text
    // even when empty, so the recursion stops after one step.
    if (text.isEmpty() && _language != u"en") return forLanguage(QStringLiteral("en"))._text(key);
    return text;
}

QString AppLocalizations::_format(Key key, std::initializer_list<L10nArg> args) const {
    // The pattern may be the English fallback, yet it is formatted with this catalogue's plural
    // rules.
    return MessageFormatter(_plurals.get(), _text(key), args).run();
}

QString AppLocalizations::formatMessage(const QString& pattern, const QString& language,
                                        std::initializer_list<L10nArg> args) {
    // An unsupported language formats with the English plural rules.
    return MessageFormatter(forLanguage(language)._plurals.get(), pattern, args).run();
}

QString AppLocalizations::canonicalLanguage(const QString& language) {
    if (language.trimmed().isEmpty()) return {};
    // Blank input has already returned; a code QLocale does not recognise falls into the default
    // case and counts as unsupported.
    switch (QLocale(language.trimmed()).language()) {
    case QLocale::English:
        return QStringLiteral("en");
    case QLocale::Ukrainian:
        return QStringLiteral("uk");
    default:
        return {};
    }
}

const AppLocalizations* AppLocalizations::lookup(const QString& language, QString* error) {
    const QString code = canonicalLanguage(language);
    if (code.isEmpty()) {
        if (error)
            *error = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                                    "The supported languages are \"en\" and \"uk\".")
                         .arg(language);
        return nullptr;
    }
    // The lock covers both the map access and construction, so concurrent first uses of one
    // language build a single catalogue.
    std::lock_guard lock(registryMutex());
    auto& slot = registry()[code];
    if (!slot) slot.reset(new AppLocalizations(code));
    return slot.get();
}

const AppLocalizations& AppLocalizations::forLanguage(const QString& language) {
    if (const AppLocalizations* found = lookup(language)) return *found;
    // "en" is always supported, so this second lookup does not return nullptr.
    return *lookup(QStringLiteral("en"));
}

QString AppLocalizations::languageName(const QString& language) {
    const QString code = canonicalLanguage(language);
    if (code == u"en") return forLanguage(code).englishLabel();
    if (code == u"uk") return forLanguage(code).ukrainianLabel();
    return {};
}

const AppLocalizations& AppLocalizations::current() {
    // Lazy, so callers that read texts before any install get English.
    if (!installed) installed = &forLanguage(QStringLiteral("en"));
    return *installed;
}

// An unsupported language installs the English catalogue.
void AppLocalizations::install(const QString& language) { installed = &forLanguage(language); }

}  // namespace morvel
