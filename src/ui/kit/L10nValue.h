#pragma once
// A value put into a message of the catalogue: a text, or a whole number written in plain
// decimal digits (no grouping, no locale digits).

#include <QString>
#include <QStringView>

#include <concepts>
#include <limits>
#include <type_traits>
#include <optional>

namespace morvel {

class L10nValue {
public:
    L10nValue(const QString& text) : _text(text) {}
    L10nValue(const char* text) : _text(QString::fromUtf8(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) L10nValue(T number) : L10nValue(toInt64(number)) {}
    L10nValue(qint64 number) : _text(QString::number(number)), _number(number) {}

    const QString& text() const { return _text; }
    // The whole number, when the value is one.
    std::optional<qint64> number() const { return _number; }

private:
    template <std::integral T>
    static qint64 toInt64(T number) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (number > static_cast<T>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
        }
        return static_cast<qint64>(number);
    }

    QString _text;
    std::optional<qint64> _number;
};

// A named value of a message.
struct L10nArg {
    QStringView name;
    L10nValue value;
};

}  // namespace morvel
