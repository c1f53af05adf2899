/*
 * Turns the SIM card's values into drop-down entry indexes and display texts, each function
 * reading only its argument and the header's lists.
 */
#include "EmnifyRules.h"

#include "model/Numbers.h"

#include <cmath>

namespace morvel {

int simStateIndex(const QString& status) { return int(kSimStates.indexOf(status.toLower())); }

int limitIndex(const QStringList& choices, const QString& value) { return int(choices.indexOf(value)); }

QString simCounterText(const QString& value) {
    const std::optional<double> number = parseReal(value);
    if (!number) return value;
    // Rounds to whole hundredths, so 87.65432 gives 8765, then 87.65.
    const double hundredths = std::round(*number * 100.0);
    // Beyond the range where hundredths are exact the text has no decimals to cut.
    if (!std::isfinite(hundredths) || std::fabs(hundredths) >= 9007199254740992.0) return value;
    const double rounded = hundredths / 100.0;
    // A rounded -0.001 gives -0 here, which is written as 0.
    return writeReal(rounded == 0.0 ? 0.0 : rounded);
}

bool isOnlineDescription(const QString& description) {
    return description.compare(QLatin1String("online"), Qt::CaseInsensitive) == 0;
}

}  // namespace morvel
