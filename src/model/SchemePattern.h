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
// - a value longer than kMaxCheckedLength characters is refused without being searched (the
//   engine's backtracking is recursive and a very long value could exhaust the stack).
//
// Matching runs over UTF-32 text, so a non-ASCII character counts as one character.
// Safe to call from any thread.

#include <QString>

namespace morvel {

class SchemePattern {
public:
    static constexpr qsizetype kMaxCheckedLength = 1024;

    // Whether the value contains a match of the pattern (see the rules above).
    static bool matches(const QString& pattern, const QString& value);
    // Whether the pattern is a usable regular expression (an empty pattern is).
    static bool isValid(const QString& pattern);
};

}  // namespace morvel
