#pragma once
// The one check of a value against a settings-scheme pattern (`val_regex`). Every place that
// checks a setting value against its scheme uses it, so that all agree on the engine and on what
// an unusable pattern means.
//
// Rules:
// - the pattern is an ECMAScript regular expression, case-sensitive, single-line ("^" and "$"
//   only at the ends of the value, "." never matches a line break);
// - it is searched anywhere in the value (anchored only where the pattern itself is);
// - an empty pattern accepts every value;
// - a pattern that is not a valid regular expression accepts no value;
// - a check runs in bounded time: one that would need more than kStepLimit steps of the engine
//   (a pattern that backtracks without end, such as "^(a|a)*$") accepts no value;
// - a value longer than kMaxCheckedLength characters is refused without being searched.
//
// The engine is ICU's; the pattern is first rewritten from ECMAScript into ICU's syntax, so that
// ECMAScript's meaning holds where the two differ ("\d", "\w", "\s" and "\b" are ASCII-only and
// "$" is the very end, as in ECMAScript; ICU's own syntax, such as possessive quantifiers,
// "\Q...\E" or set operations in brackets, is either refused or taken literally, as ECMAScript
// takes it). Matching runs over code points, so a non-ASCII character counts as one character.
// Safe to call from any thread.

#include <QString>

#include <optional>

namespace morvel {

class SchemePattern {
public:
    static constexpr qsizetype kMaxCheckedLength = 1024;
    // In ICU's time-limit units (each some thousands of matching steps, a few milliseconds).
    static constexpr int kStepLimit = 20;

    // Whether the value contains a match of the pattern (see the rules above).
    static bool matches(const QString& pattern, const QString& value);
    // Whether the pattern is a usable regular expression (an empty pattern is).
    static bool isValid(const QString& pattern);

    // The pattern in ICU's syntax with ECMAScript's meaning; none when it is not a valid
    // ECMAScript pattern. Exposed for the tests of the rewriting.
    static std::optional<QString> toIcuSyntax(const QString& pattern);
};

}  // namespace morvel
