/*
 * Pure rules behind the sensor editor, built on the shared parsers, the view-function table and
 * the mode labels of SensorRows. Names, limit conversions and available view functions all go
 * through ViewFunction::getEnum. Save's check runs the name test before the hold-time test.
 * applySensorEdits then converts the typed limits with the working copy's view function.
 */
#include "EditSensorRules.h"

#include "model/Numbers.h"
#include "model/Parsers.h"
#include "SensorRows.h"
#include "model/ViewFunctions.h"

namespace morvel {

namespace {

// Codes 0 to 27 have names; viewFunctionNameOf treats any code outside this range as unnamed.
constexpr int kNamedViewFunctions = 28;

// Text that is not an integer falls back to code 0, so the limit conversions always have a view
// function.
ViewFunction viewOf(const QString& viewFunction) {
    return ViewFunction::getEnum(parseInteger(viewFunction).value_or(0));
}

}  // namespace

const QStringList& viewFunctionNames() {
    // Built on first use and kept after that; position n holds code n's name, which
    // viewFunctionNameOf relies on when indexing.
    static const QStringList names = [] {
        QStringList out;
        for (int code = 0; code < kNamedViewFunctions; ++code) out << ViewFunction::getEnum(code).name();
        return out;
    }();
    return names;
}

std::optional<QString> viewFunctionNameOf(const QString& viewFunction) {
    const std::optional<std::int64_t> code = parseInteger(viewFunction);
    // The range is checked before indexing, so a device's 255 gives no name instead of reading
    // past the table.
    if (!code || *code < 0 || *code >= kNamedViewFunctions) return std::nullopt;
    return viewFunctionNames()[int(*code)];
}

QStringList availableViewFunctionNames(const QString& transformFunction) {
    const std::optional<std::int64_t> code = parseInteger(transformFunction);
    QStringList out;
    for (const ViewFunction& v : ViewFunction::getAvailableViewFunctions(TransformFunction::getEnum(code.value_or(0))))
        out << v.name();
    return out;
}

QList<int> offeredModeCodes(const QList<Sensors>& catalogue, const QString& globalId) {
    const std::optional<std::int64_t> id = parseInteger(globalId);
    if (!id) return {};
    const Sensors* entry = nullptr;
    // The loop runs to the end, so when several entries share the id the last one is used.
    for (const Sensors& s : catalogue)
        if (s.globalID == *id) entry = &s;
    if (!entry) return {};
    QList<int> out;
    // Codes without a label, such as 6, are dropped; the second test keeps only codes that fit an
    // int, so a large code cannot truncate into a labelled one.
    for (std::int64_t code : entry->availableModeFunction)
        if (modeFunctionCodes().contains(int(code)) && code == int(code)) out << int(code);
    return out;
}

QString shownModeLabel(const QString& modeFunction, const QStringList& offeredLabels) {
    const std::optional<std::int64_t> code = parseInteger(modeFunction);
    if (code && modeFunctionCodes().contains(int(*code)) && *code == int(*code)) return modeFunctionName(modeFunction);
    return offeredLabels.isEmpty() ? QString() : offeredLabels.first();
}

QString modeCodeOfLabel(const QString& label) {
    for (int code : modeFunctionCodes())
        if (modeFunctionName(QString::number(code)) == label) return QString::number(code);
    return QStringLiteral("0");
}

QString limitToView(const QString& viewFunction, const QString& limit) {
    return viewOf(viewFunction).view().transformToView(parseSensorLimit(limit));
}

QString limitToDevice(const QString& viewFunction, const QString& text) {
    return QString::number(viewOf(viewFunction).view().transformToDevice(text));
}

bool holdTimeRefused(const QString& holdTime) {
    const std::optional<std::int64_t> value = parseInteger(holdTime.trimmed());
    // Trimmed first, so " 3 " is refused as well; 0, 5 and non-integer text pass.
    return value && *value >= 1 && *value <= 4;
}

bool ipsNameTakenByOther(const TrackerData& device, const TrackerSensors* edited, const QString& name) {
    const QString wanted = name.trimmed();
    // Null records are skipped, and the edited record is excluded by address, so keeping its own
    // name is no duplicate.
    for (const TrackerSensorsPtr& sensor : device.sensors)
        if (sensor && sensor.get() != edited && sensor->ipsName.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SensorSaveCheck checkSensorSave(const TrackerData& device, const TrackerSensors* edited, const QString& ipsName,
                                const QString& holdTime) {
    // With both problems present, Save reports the duplicate name.
    if (ipsNameTakenByOther(device, edited, ipsName)) return SensorSaveCheck::duplicateName;
    if (holdTimeRefused(holdTime)) return SensorSaveCheck::refusedHoldTime;
    return SensorSaveCheck::ok;
}

void applySensorEdits(TrackerSensors& record, const TrackerSensors& copy, const SensorEdits& edits) {
    record.modeFunction = copy.modeFunction;
    record.viewFunction = copy.viewFunction;
    // The copy's view function is the one just picked, and the typed limits are in that view.
    record.lowerLimit = limitToDevice(copy.viewFunction, edits.lowerLimit);
    record.upperLimit = limitToDevice(copy.viewFunction, edits.upperLimit);
    record.ipsName = edits.ipsName;
    record.holdTime = edits.holdTime;
    record.averaging = edits.averaging;
}

}  // namespace morvel
