/*
 * Reads the operator list from JSON and looks operator names up by code. MCC and MNC are read as
 * reals, clamped to 64-bit integers and joined with MNC zero-padded to two digits: MCC 255 with
 * MNC 1 gives "25501", and MNC 123 gives "255123".
 */
#include "Operators.h"

#include "Numbers.h"

namespace morvel {

Operators Operators::fromJson(const Json& obj) {
    json::requireObject(obj, "operator");
    const std::int64_t mcc = clampToInt64(json::real(obj, "MCC"));
    const std::int64_t mnc = clampToInt64(json::real(obj, "MNC"));
    Operators op;
    op.mccMnc = QString::number(mcc) + QString::number(mnc).rightJustified(2, u'0');
    op.network = json::has(obj, "Network") ? json::text(obj, "Network") : QStringLiteral("Unknown");
    return op;
}

QList<Operators> Operators::listFromJson(const Json& document) {
    json::requireArray(document, "operator list");
    QList<Operators> list;
    list.reserve(static_cast<qsizetype>(document.size()));
    for (const Json& entry : document) list.append(fromJson(entry));
    return list;
}

std::optional<QString> Operators::networkOf(const QList<Operators>& operators, const QString& mccMnc) {
    for (const auto& op : operators)
        if (op.mccMnc == mccMnc) return op.network;
    return std::nullopt;
}

QString Operators::toString() const { return mccMnc + u';' + network; }

}  // namespace morvel
