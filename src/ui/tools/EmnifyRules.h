#pragma once
// What the SIM card screen shows and offers, decided without widgets.

#include <QString>
#include <QStringList>

namespace morvel {

// The card states the state drop-down offers, by value, in order.
inline const QStringList kSimStates{QStringLiteral("enabled"), QStringLiteral("disabled")};
// The values of the limit drop-downs, in order.
inline const QStringList kSmsLimits{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")};
inline const QStringList kTrafficLimits{QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50")};

// The entry of the state drop-down a card state selects: the one equal to the state lower-cased;
// -1 (no entry) for any other state.
int simStateIndex(const QString& status);
// The entry of a limit drop-down equal to the value; -1 when none is.
int limitIndex(const QStringList& choices, const QString& value);

// A usage counter as shown: a number (read in the C locale) keeps its whole part and at most two
// decimals, rounded ("87.65432" gives "87.65", "123456" stays whole, "1234.5" stays); a text that
// is not a number is shown as it stands.
QString simCounterText(const QString& value);

// Whether the connectivity description is drawn in the success colour: "online" in any case.
bool isOnlineDescription(const QString& description);

}  // namespace morvel
