#pragma once
// The one strict number parser, the one shortest-real writer, and clamped conversions for
// arithmetic on numbers that come from outside the program.

#include <QString>
#include <cstdint>
#include <optional>

namespace morvel {

// Parses the whole text (C locale, optional sign, decimal point). No blanks, no "inf"/"nan",
// no hexadecimal. Returns none when the text is not a finite number.
std::optional<double> parseReal(const QString& text);
// Parses the whole text as a decimal integer with optional sign; none on anything else or overflow.
std::optional<std::int64_t> parseInteger(const QString& text);

// The shortest text that reads back as the same double ("5", "0.1", "1e+300"); non-finite values give "0".
QString writeReal(double value);
// Like writeReal, but whole numbers keep ".0" ("5.0").
QString writeRealWithPoint(double value);

// Clamped conversions: NaN gives 0, values beyond the range give its bound.
std::int64_t clampToInt64(double value);
int clampToInt(double value);
int clampToInt(std::int64_t value);

}  // namespace morvel
