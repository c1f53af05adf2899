/*
 * Parses numbers strictly over std::from_chars, formats shortest round-trip reals over
 * std::to_chars, and provides saturating casts. Both parsers accept one leading '+' themselves and
 * require from_chars to consume the whole text.
 */
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace morvel {

std::optional<double> parseReal(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    // Empty text is refused here, so dereferencing *b below is always valid.
    if (bytes.isEmpty() || text.size() != bytes.size()) return std::nullopt;
    const char* b = bytes.constData();
    const char* e = b + bytes.size();
    // from_chars accepts no leading '+'; allow it explicitly.
    if (*b == '+') {
        ++b;
        // A second sign after '+' is refused, so "+-1" and "++1" give none.
        if (b == e || *b == '-' || *b == '+') return std::nullopt;
    }
    for (const char* p = b; p != e; ++p) {
        const char c = *p;
        // This whitelist rejects blanks and letters before from_chars runs; otherwise the general
        // format would read "inf" and "nan".
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
    }
    double value = 0;
    const auto res = std::from_chars(b, e, value, std::chars_format::general);
    // "1e400" is out of range and gives none, and trailing text such as "1.5x" fails the ptr
    // check.
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || text.size() != bytes.size()) return std::nullopt;
    const char* b = bytes.constData();
    const char* e = b + bytes.size();
    if (*b == '+') {
        ++b;
        if (b == e || *b == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto res = std::from_chars(b, e, value, 10);
    if (res.ec != std::errc() || res.ptr != e) return std::nullopt;
    return value;
}

QString writeReal(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    if (value == 0) return QStringLiteral("0");
    // Plain notation from 1e-6 up to below 1e21, exponent notation beyond, as number texts of
    // the device server and the schemes are written.
    char buf[512];
    const double mag = std::fabs(value);
    // For example, 0.1 prints fixed as "0.1", while 1e-7 and 1e21 print scientific as "1e-07" and
    // "1e+21".
    const auto fmt = (mag >= 1e-6 && mag < 1e21) ? std::chars_format::fixed : std::chars_format::scientific;
    const auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
    return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

QString writeRealWithPoint(double value) {
    QString s = writeReal(value);
    // Exponent texts such as "1e+21" are left unchanged, while "5" becomes "5.0".
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}

std::int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or above it is out of range.
    constexpr double kMax = 9223372036854775808.0;
    // The comparisons come before the cast because casting an out-of-range double to an integer is
    // undefined behaviour. -2^63 itself maps to min, which is its exact value.
    if (value >= kMax) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

int clampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int clampToInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace morvel
