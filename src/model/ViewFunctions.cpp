/*
 * Converts sensor values between device integers and user text, and maps transform and view codes
 * and names to their enumerations. Each conversion class is a stateless singleton reached through
 * instance(), and ViewFunction::view picks one for each view value. Both enumeration wrappers look
 * up codes and names through the shared allValues list, while the name and code arrays are read by
 * position, so they must follow the enumerators' declaration order.
 */
#include "ViewFunctions.h"

#include "Numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace morvel {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A typed text as every conversion reads it: trimmed, decimal comma taken as a point.
QString prepared(const QString& text) {
    QString t = text.trimmed();
    // Every comma becomes a point: "1,5" reads as "1.5", and "1,000.5" becomes "1.000.5", whose
    // integer part is 1.
    t.replace(u',', u'.');
    return t;
}

// The integer before the first point of a prepared text, or none.
std::optional<std::int64_t> integerPart(const QString& text) {
    const QString t = prepared(text);
    const qsizetype point = t.indexOf(u'.');
    // The fraction is cut off before parsing, so "-12.7" gives -12, truncated toward zero with no
    // rounding.
    return parseInteger(point < 0 ? t : t.left(point));
}

std::int64_t saturatingMul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // The builtin reports overflow instead of wrapping; the true product is negative exactly when
    // the signs differ, so 2^62 times 4 gives kMax and 2^62 times -4 gives kMin.
    if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return r;
}

std::int64_t scaledIntegerToDevice(const QString& text, std::int64_t factor) {
    const auto part = integerPart(text);
    // The fraction is lost before scaling: "12,7" with factor 100 gives 1200, and an unreadable
    // text gives 0.
    return part ? saturatingMul(*part, factor) : 0;
}

std::int64_t realToDevice(const QString& text, double factor) {
    const auto r = parseReal(prepared(text));
    if (!r) return 0;
    // The typed decimal times the factor, truncated toward zero and held to the 64-bit range.
    // The product in double precision can fall just short of a whole number that the typed text
    // denotes exactly (0.29 * 100 gives 28.999999999999996): when the next whole number away
    // from zero, divided back, is the very double that was typed, that number is meant.
    const double product = *r * factor;
    const std::int64_t truncated = clampToInt64(product);
    constexpr double kExact = 9007199254740992.0;  // 2^53: whole numbers below it are exact doubles
    // Worked: 0.29 times 100 is 28.999999999999996, truncated to 28; 29 / 100 equals the double
    // 0.29, so 29 is returned. For 1.005 the product lies just under 100.5 and truncates to 100;
    // 101 / 100 is 1.01, not 1.005, so 100 stays. Only one step away from zero is tried, and only
    // below 2^53.
    if (std::fabs(product) < kExact && static_cast<double>(truncated) != product) {
        const std::int64_t further = product < 0 ? truncated - 1 : truncated + 1;
        if (static_cast<double>(further) / factor == *r) return further;
    }
    return truncated;
}

// The shortest text that reads back as the same double, in plain notation from 1e-6 up to 1e21
// and with an exponent outside that range; whole numbers carry ".0".
QString realToView(double v) {
    // Both +0 and -0 compare equal to 0, so zero always shows as "0.0", never "-0.0".
    if (v == 0) return QStringLiteral("0.0");
    std::array<char, 400> buf{};
    const double a = std::fabs(v);
    // With a format but no precision, to_chars writes the shortest text that reads back as v: 1e20
    // gives "100000000000000000000", 1e21 gives "1e+21", 1e-7 gives "1e-07".
    const auto format = (a >= 1e-6 && a < 1e21) ? std::chars_format::fixed : std::chars_format::scientific;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, format);
    QString s = QString::fromLatin1(buf.data(), static_cast<qsizetype>(res.ptr - buf.data()));
    // Fixed whole numbers get ".0" ("12" becomes "12.0"); exponent forms such as "1e+21" are left
    // as they are.
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}

// Indexed by ViewFunction::Value, so the names must stay in declaration order; name() reads
// position v.
constexpr std::array<const char*, 29> kViewNames = {
    "u8",          "s8",         "u16",         "s16",          "f16",         "f16_div100",
    "f16_div1000", "u32",        "s32",         "f32",          "f32_div100",  "f32_div1000",
    "u64",         "s64",        "d64",         "u16_div100",   "s16_div100",  "u16_div1000",
    "s16_div1000", "u32_div100", "s32_div100",  "u32_div1000",  "s32_div1000", "u8_invers",
    "string",      "sf16",       "sf16_div100", "sf16_div1000", "Default",
};

constexpr std::array<const char*, 9> kTransformNames = {
    "us8", "us16", "usf32", "usd64", "us16_be", "usf32_be", "usd64_be", "string", "Default",
};
// Parallel to kTransformNames by position, though codes do not follow positions: string sits at
// position 7 with code 4, and us16_be at position 4 with code 5.
constexpr std::array<int, 9> kTransformCodes = {0, 1, 2, 3, 5, 6, 7, 4, 255};

// Every value of an enumeration class (TransformFunction, ViewFunction) in order, and the lookups
// by code and by name that both share.
template <class E>
const QList<E>& allValues() {
    static const QList<E> all = [] {
        QList<E> l;
        // Relies on Default being the last enumerator and the values running from 0 without gaps;
        // the static list is built once, on the first call.
        for (int i = 0; i <= E::Default; ++i) l.append(E(static_cast<typename E::Value>(i)));
        return l;
    }();
    return all;
}

template <class E>
E valueOfCode(std::int64_t code) {
    // The first match wins and an unknown code gives Default, so ViewFunction::getEnum(28) and
    // getEnum(100) both give Default, whose code is 255.
    for (const E e : allValues<E>())
        if (e.code() == code) return e;
    return E::Default;
}

template <class E>
std::optional<E> valueOfName(const QString& name) {
    // Exact, case-sensitive comparison; "Default" is itself a name, so fromName("Default") gives
    // Default, not none.
    for (const E e : allValues<E>())
        if (e.name() == name) return e;
    return std::nullopt;
}

}  // namespace

// ---- conversion objects ----

const VoidViewFun& VoidViewFun::instance() {
    // One function-local static per class, made on the first call and shared by every caller.
    static const VoidViewFun f;
    return f;
}
QString VoidViewFun::transformToView(std::int64_t value) const { return QString::number(value); }
// Only the integer part counts: "12,9" gives 12, an unreadable text 0.
std::int64_t VoidViewFun::transformToDevice(const QString& text) const { return integerPart(text).value_or(0); }

const U8_invers& U8_invers::instance() {
    static const U8_invers f;
    return f;
}
QString U8_invers::transformToView(std::int64_t value) const {
    // Device 0 shows "1" and device 1 shows "0".
    return value <= 0 ? QStringLiteral("1") : QStringLiteral("0");
}
std::int64_t U8_invers::transformToDevice(const QString& text) const {
    const auto part = integerPart(text);
    // Typed "1" or more gives 0; typed "0", a negative or an unreadable text gives 1, so a shown
    // text typed back gives the same device value.
    return (!part || *part < 1) ? 1 : 0;
}

const SU16_32_div100& SU16_32_div100::instance() {
    static const SU16_32_div100 f;
    return f;
}
// Integer division truncates toward zero: 1299 shows "12", -1299 shows "-12".
QString SU16_32_div100::transformToView(std::int64_t value) const { return QString::number(value / 100); }
std::int64_t SU16_32_div100::transformToDevice(const QString& text) const { return scaledIntegerToDevice(text, 100); }

const SU16_32_div1000& SU16_32_div1000::instance() {
    static const SU16_32_div1000 f;
    return f;
}
QString SU16_32_div1000::transformToView(std::int64_t value) const { return QString::number(value / 1000); }
std::int64_t SU16_32_div1000::transformToDevice(const QString& text) const { return scaledIntegerToDevice(text, 1000); }

const F16_div1& F16_div1::instance() {
    static const F16_div1 f;
    return f;
}
// Device 12 shows "12.0".
QString F16_div1::transformToView(std::int64_t value) const { return realToView(static_cast<double>(value)); }
std::int64_t F16_div1::transformToDevice(const QString& text) const { return realToDevice(text, 1.0); }

const F16_div100& F16_div100::instance() {
    static const F16_div100 f;
    return f;
}
// 1234 shows "12.34"; typing "12,34" gives 1234 back.
QString F16_div100::transformToView(std::int64_t value) const { return realToView(static_cast<double>(value) / 100.0); }
std::int64_t F16_div100::transformToDevice(const QString& text) const { return realToDevice(text, 100.0); }

const F16_div1000& F16_div1000::instance() {
    static const F16_div1000 f;
    return f;
}
// 1234 shows "1.234"; typing "1.234" gives 1234 back.
QString F16_div1000::transformToView(std::int64_t value) const {
    return realToView(static_cast<double>(value) / 1000.0);
}
std::int64_t F16_div1000::transformToDevice(const QString& text) const { return realToDevice(text, 1000.0); }

// ---- TransformFunction ----

int TransformFunction::code() const { return kTransformCodes[static_cast<std::size_t>(v)]; }

QString TransformFunction::name() const { return QString::fromLatin1(kTransformNames[static_cast<std::size_t>(v)]); }

const QList<TransformFunction>& TransformFunction::values() { return allValues<TransformFunction>(); }

TransformFunction TransformFunction::getEnum(std::int64_t code) { return valueOfCode<TransformFunction>(code); }

std::optional<TransformFunction> TransformFunction::fromName(const QString& name) {
    return valueOfName<TransformFunction>(name);
}

QStringList TransformFunction::listbyLength(std::int64_t bits) {
    // Thresholds are inclusive: 12 bits gives the two 16-bit names, 32 bits the 32-bit ones, and
    // 33 or more the 64-bit ones.
    if (bits <= 8) return {QStringLiteral("us8")};
    if (bits <= 16) return {QStringLiteral("us16"), QStringLiteral("us16_be")};
    if (bits <= 32) return {QStringLiteral("usf32"), QStringLiteral("usf32_be")};
    return {QStringLiteral("usd64"), QStringLiteral("usd64_be")};
}

// ---- ViewFunction ----

int ViewFunction::code() const { return v == Default ? 255 : static_cast<int>(v); }

QString ViewFunction::name() const { return QString::fromLatin1(kViewNames[static_cast<std::size_t>(v)]); }

const ViewInterface& ViewFunction::view() const {
    // Every enumerator is listed, so a compiler warning on unhandled cases can flag a new view;
    // f16, f32, d64 and sf16 share the unscaled real view, and the integer views, string, Default
    // and any value outside the enumeration end at the plain integer view.
    switch (v) {
    case f16:
    case f32:
    case d64:
    case sf16:
        return F16_div1::instance();
    case f16_div100:
    case f32_div100:
    case sf16_div100:
        return F16_div100::instance();
    case f16_div1000:
    case f32_div1000:
    case sf16_div1000:
        return F16_div1000::instance();
    case u16_div100:
    case s16_div100:
    case u32_div100:
    case s32_div100:
        return SU16_32_div100::instance();
    case u16_div1000:
    case s16_div1000:
    case u32_div1000:
    case s32_div1000:
        return SU16_32_div1000::instance();
    case u8_invers:
        return U8_invers::instance();
    case u8:
    case s8:
    case u16:
    case s16:
    case u32:
    case s32:
    case u64:
    case s64:
    case string:
    case Default:
        break;
    }
    return VoidViewFun::instance();
}

const QList<ViewFunction>& ViewFunction::values() { return allValues<ViewFunction>(); }

ViewFunction ViewFunction::getEnum(std::int64_t code) { return valueOfCode<ViewFunction>(code); }

std::optional<ViewFunction> ViewFunction::fromName(const QString& name) { return valueOfName<ViewFunction>(name); }

QList<ViewFunction> ViewFunction::getAvailableViewFunctions(TransformFunction transform) {
    // Each list is in the order offered to the user; the big-endian transforms offer the same
    // views as us16, usf32 and usd64.
    switch (transform.value()) {
    case TransformFunction::us8:
        return {u8, s8, u8_invers};
    case TransformFunction::us16:
    case TransformFunction::us16_be:
        return {u16,        s16,         f16,         sf16,        u16_div100,  s16_div100,
                f16_div100, sf16_div100, u16_div1000, s16_div1000, f16_div1000, sf16_div1000};
    case TransformFunction::usf32:
    case TransformFunction::usf32_be:
        return {u32, s32, f32, u32_div100, s32_div100, f32_div100, u32_div1000, s32_div1000, f32_div1000};
    case TransformFunction::usd64:
    case TransformFunction::usd64_be:
        return {u64, s64, d64};
    case TransformFunction::string:
        return {string};
    case TransformFunction::Default:
        break;
    }
    // Default, or any value outside the enumeration, offers no view.
    return {};
}

}  // namespace morvel
