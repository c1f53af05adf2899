#pragma once
// A mobile operator of the operator list that ships with the application
// (a JSON array of {"MCC": number, "MNC": number, "Network": text}).

#include "Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvel {

class Operators {
public:
    QString mccMnc;   // MCC in decimal, then MNC in decimal padded to two digits ("25501")
    QString network;  // the operator's name

    // Reads one entry. "MCC" and "MNC" must be numbers (cut to integers) or absent (0), else
    // JsonTypeError; a missing "Network" gives "Unknown".
    static Operators fromJson(const Json& obj);
    // Reads the whole list; entries that are not objects make it fail with JsonTypeError.
    static QList<Operators> listFromJson(const Json& document);
    // The name of the operator with that code, or none.
    static std::optional<QString> networkOf(const QList<Operators>& operators, const QString& mccMnc);

    // "<mccMnc>;<network>", for diagnostics.
    QString toString() const;

    bool operator==(const Operators&) const = default;
};

}  // namespace morvel
