#pragma once
// The message catalogue: every text the user reads, in English and in Ukrainian, taken from the
// resources :/l10n/en.json and :/l10n/uk.json. Texts are read through the typed accessors of
// AppLocalizationsAccessors (one method per key, generated from en.json at build time).
//
// Messages use a small part of ICU's message syntax: "{name}" inserts a value; "{name, plural,
// one {...} few {...} other {...}}" chooses a branch by the CLDR plural rules of the catalogue's
// language (ICU PluralRules), and "#" inside a branch stands for the number in plain digits.

#include "AppLocalizationsAccessors.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class PluralRules;
U_NAMESPACE_END

namespace morvel {

class AppLocalizations final : public AppLocalizationsAccessors {
public:
    ~AppLocalizations() override;
    AppLocalizations(const AppLocalizations&) = delete;
    AppLocalizations& operator=(const AppLocalizations&) = delete;

    // "en" or "uk".
    const QString& languageCode() const { return _language; }
    // The raw text of a key named at run time ("" for an unknown key); placeholders stay as written.
    QString textByName(QStringView key) const;

    // The canonical code of a supported language ("en", "uk"), after mapping regional and outdated
    // codes ("uk_UA", "uk-UA", "en_GB"); "" when the language is not supported.
    static QString canonicalLanguage(const QString& language);
    static bool isSupported(const QString& language) { return !canonicalLanguage(language).isEmpty(); }
    // The catalogue of a supported language, created on first use and never changed; nullptr for
    // any other language, with the reason in *error when error is given.
    static const AppLocalizations* lookup(const QString& language, QString* error = nullptr);
    // The catalogue of a language; an unsupported language gets the English catalogue.
    static const AppLocalizations& forLanguage(const QString& language);

    // The name of a supported language in that language itself ("English", "Українська"), as the
    // language switch shows it whatever the current language; "" for any other language.
    static QString languageName(const QString& language);

    // The catalogue installed by the root view for the current language (English before any).
    static const AppLocalizations& current();
    static void install(const QString& language);

    // Formats one message in a language (the catalogue's own formatter, open for tests).
    static QString formatMessage(const QString& pattern, const QString& language, std::initializer_list<L10nArg> args);

protected:
    QString _text(Key key) const override;
    QString _format(Key key, std::initializer_list<L10nArg> args) const override;

private:
    explicit AppLocalizations(const QString& language);

    QString _language;
    std::vector<QString> _texts;
    std::unique_ptr<icu::PluralRules> _plurals;
};

}  // namespace morvel
