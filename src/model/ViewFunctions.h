#pragma once
// How a sensor's bits are read into an integer (TransformFunction) and how that integer is shown
// to the user (ViewFunction, with its conversion object).
//
// Device values are 64-bit signed integers as stored in a sensor's fields. No conversion
// reinterprets bits: there is no half-precision or IEEE decoding and no sign extension, whatever
// a value's name suggests.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace morvel {

// Turns a device integer into the text the user sees, and a typed text back into the device
// integer. Typed texts are trimmed and a decimal comma is accepted. Results saturate at the
// 64-bit range; nothing overflows. A typed real scaled by 100 or 1000 gives the whole number it
// denotes (0,29 gives 29 with F16_div100), then truncates toward zero (1.005 gives 100).
class ViewInterface {
public:
    virtual ~ViewInterface() = default;
    virtual QString transformToView(std::int64_t value) const = 0;
    virtual std::int64_t transformToDevice(const QString& text) const = 0;
};

// The value as a plain integer.
class VoidViewFun final : public ViewInterface {
public:
    static const VoidViewFun& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// An inverted flag: 0 or less shows "1", anything else "0".
class U8_invers final : public ViewInterface {
public:
    static const U8_invers& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// An integer scaled by 100, shown truncated toward zero.
class SU16_32_div100 final : public ViewInterface {
public:
    static const SU16_32_div100& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// An integer scaled by 1000, shown truncated toward zero.
class SU16_32_div1000 final : public ViewInterface {
public:
    static const SU16_32_div1000& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// The value as a real number ("12.0").
class F16_div1 final : public ViewInterface {
public:
    static const F16_div1& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// The value divided by 100 as a real number ("12.34").
class F16_div100 final : public ViewInterface {
public:
    static const F16_div100& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

// The value divided by 1000 as a real number ("1.234").
class F16_div1000 final : public ViewInterface {
public:
    static const F16_div1000& instance();
    QString transformToView(std::int64_t value) const override;
    std::int64_t transformToDevice(const QString& text) const override;
};

class ViewFunction;

// How the device reads a sensor's bits into an integer: width and byte order.
class TransformFunction {
public:
    enum Value {
        us8,       // code 0: 8-bit value
        us16,      // code 1: 16-bit value
        usf32,     // code 2: 32-bit value (integer or real)
        usd64,     // code 3: 64-bit value (integer or real)
        us16_be,   // code 5: 16-bit value, big-endian
        usf32_be,  // code 6: 32-bit value, big-endian
        usd64_be,  // code 7: 64-bit value, big-endian
        string,    // code 4: text
        Default,   // code 255: unknown code
    };

    constexpr TransformFunction(Value v = Default) : v(v) {}
    constexpr Value value() const { return v; }
    constexpr operator Value() const { return v; }

    int code() const;
    QString name() const;

    // Every value in declaration order.
    static const QList<TransformFunction>& values();
    // The first value with that code, else Default.
    static TransformFunction getEnum(std::int64_t code);
    // The value of that exact name, or none.
    static std::optional<TransformFunction> fromName(const QString& name);
    // Names of the transforms that fit a length in bits (0 or less counts as up to 8).
    static QStringList listbyLength(std::int64_t bits);

private:
    Value v;
};

// How a sensor's integer is shown to the user.
class ViewFunction {
public:
    enum Value {
        u8,
        s8,
        u16,
        s16,
        f16,
        f16_div100,
        f16_div1000,
        u32,
        s32,
        f32,
        f32_div100,
        f32_div1000,
        u64,
        s64,
        d64,
        u16_div100,
        s16_div100,
        u16_div1000,
        s16_div1000,
        u32_div100,
        s32_div100,
        u32_div1000,
        s32_div1000,
        u8_invers,
        string,
        sf16,
        sf16_div100,
        sf16_div1000,
        Default,  // code 255: any unknown code
    };

    constexpr ViewFunction(Value v = Default) : v(v) {}
    constexpr Value value() const { return v; }
    constexpr operator Value() const { return v; }

    // The number stored in a sensor: the position for every value but Default (255).
    int code() const;
    QString name() const;
    const ViewInterface& view() const;

    // Every value in declaration order.
    static const QList<ViewFunction>& values();
    // The first value with that code, else Default.
    static ViewFunction getEnum(std::int64_t code);
    // The value of that exact name, or none.
    static std::optional<ViewFunction> fromName(const QString& name);
    // The views that fit a transform, in the order offered to the user.
    static QList<ViewFunction> getAvailableViewFunctions(TransformFunction transform);

private:
    Value v;
};

}  // namespace morvel
