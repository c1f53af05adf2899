/*
 * Holds the rules of the sensors page's bus scans. They map a scan type to the per-type lists in
 * the scan state, switch the type in use, sort decoded entries into accepted and skipped, and
 * build the rows and cell texts of the scanned-sensor table. ScannedGroups prepares lower-cased
 * search keys once for a result, so that each search only runs contains tests. For BLE it also
 * groups entries by MAC, keeping both the group order and the entry order within each group.
 */
#include "ScanRules.h"

#include "state/Data.h"
#include "kit/AppLocalizations.h"
#include "model/Log.h"
#include "model/Numbers.h"
#include "model/TrackerData.h"
#include "sensors/raw/RawScanFile.h"

#include <QHash>

namespace morvel {

// Types are compared exactly with the scantype texts; any other text gives none.
std::optional<ScanTypeFields> scanTypeFields(Data& data, const QString& type) {
    if (type == scantype::can)
        return ScanTypeFields{&data.scanState().canRawScan, &data.scanState().canScanResult, ScanDecoder::fmsdecoder};
    if (type == scantype::can2)
        return ScanTypeFields{&data.scanState().can2RawScan, &data.scanState().can2ScanResult,
                              ScanDecoder::can2fmsdecoder};
    if (type == scantype::ble)
        return ScanTypeFields{&data.scanState().bleRawScan, &data.scanState().bleScanResult, ScanDecoder::bledecoder};
    if (type == scantype::canLog)
        return ScanTypeFields{&data.scanState().canLogRawScan, &data.scanState().canLogScanResult,
                              ScanDecoder::canlogdecoder};
    return std::nullopt;
}

void pickScanType(Data& data, const QString& type) {
    const std::optional<ScanTypeFields> fields = scanTypeFields(data, type);
    // For an unknown type, the result in use becomes none and the lines become empty, but scanType
    // is still set to the text given.
    data.scanState().scanResult = fields ? *fields->decoded : std::nullopt;
    data.scanState().rawScan = {};
    if (fields && *fields->rawLines) data.scanState().rawScan = **fields->rawLines;
    data.scanState().scanType = type;
}

DecodedEntries acceptDecodedEntries(const QList<LibUnitEntity>& entries, const QString& type) {
    DecodedEntries out;
    for (const LibUnitEntity& e : entries) {
        QString why;
        // The checks run in this order, and the first one that fails names the reason logged with
        // the entry's globalID.
        if (!rawIdFits(e.fullPgn, type))
            why = QStringLiteral("id");
        else if (!decodedPayloadFits(e.hexValue, type))
            why = QStringLiteral("value");
        else if (const auto field = TrackerSensors::fromScannedSensor(e)->fieldUnfitForLine())
            why = *field;
        if (why.isEmpty()) {
            out.accepted << e;
            continue;
        }
        ++out.skipped;
        log(QStringLiteral("[sensors_page] decoded %1 entry %2 skipped: unfit %3")
                .arg(type, QString::number(e.globalID), why));
    }
    if (out.skipped > 0)
        log(QStringLiteral("[sensors_page] decoded %1 entries skipped: %2").arg(type, QString::number(out.skipped)));
    return out;
}

QList<ScannedRow> scannedRows(const QList<LibUnitEntity>& entries, const QString& type, const QString& search) {
    return ScannedGroups(entries, type).rows(search);
}

ScannedGroups::ScannedGroups(const QList<LibUnitEntity>& entries, const QString& type) : _ble(type == scantype::ble) {
    // For types other than BLE there is one key per entry, in entry order.
    if (!_ble) {
        _keys.reserve(entries.size());
        for (const LibUnitEntity& e : entries) _keys << e.ipsName.toLower();
        return;
    }
    // Each entry's group, the groups numbered in the order of their first entry; then the
    // entries placed group after group, each group's in their order.
    QHash<QString, int> groupOf;
    groupOf.reserve(entries.size());
    // group[i] is the group number of entry i.
    QList<int> group(entries.size());
    QList<qsizetype> sizes;
    for (int i = 0; i < entries.size(); ++i) {
        const QString& mac = entries[i].fullPgn;
        auto it = groupOf.constFind(mac);
        if (it == groupOf.constEnd()) {
            it = groupOf.insert(mac, int(_macs.size()));
            _macs << mac;
            sizes << 0;
        }
        group[i] = *it;
        ++sizes[*it];
    }
    _keys.reserve(_macs.size());
    // _firsts holds one more value than there are groups, the end of the last group, so rows can
    // read the range of group g as _firsts[g] to _firsts[g+1].
    _firsts.reserve(_macs.size() + 1);
    qsizetype first = 0;
    for (qsizetype g = 0; g < _macs.size(); ++g) {
        _keys << _macs[g].toLower();
        _firsts << first;
        // For example, MACs A, B, A give groups A=0 and B=1, sizes 2 and 1, _firsts 0, 2, 3 and
        // _members 0, 2, 1.
        first += sizes[g];
    }
    _firsts << first;
    // next is each group's insert position, starting at its first slot. Filling in entry order
    // keeps each group's entries in their original order.
    QList<qsizetype> next(_firsts.begin(), _firsts.end() - 1);
    _members.resize(entries.size());
    for (int i = 0; i < entries.size(); ++i) _members[next[group[i]]++] = i;
}

QList<ScannedRow> ScannedGroups::rows(const QString& search) const {
    // The search is lower-cased so it matches the lower-cased keys without regard to case.
    const QString q = search.toLower();
    QList<ScannedRow> rows;
    if (!_ble) {
        for (int i = 0; i < _keys.size(); ++i)
            if (_keys[i].contains(q)) rows.append({false, i, {}});
        return rows;
    }
    // The reserve is the upper bound: every entry plus one header per group.
    rows.reserve(_members.size() + _macs.size());
    for (qsizetype g = 0; g < _macs.size(); ++g) {
        if (!_keys[g].contains(q)) continue;
        // A group whose MAC matches is shown whole, its header followed by all its entries.
        rows.append({true, -1, _macs[g]});
        for (qsizetype m = _firsts[g]; m < _firsts[g + 1]; ++m) rows.append({false, _members[m], {}});
    }
    return rows;
}

QStringList scannedColumnTitles(const AppLocalizations& t) {
    return {t.ipsNameLabel(), t.sensorLabel(), t.valueLabel(), t.unitLabel(), QString()};
}

QString scannedCellText(const LibUnitEntity& e, ScannedColumn column, const QString& language) {
    switch (column) {
    case ScannedColumn::ipsName:
        return e.ipsName;
    case ScannedColumn::sensor:
        // Only a language that canonicalLanguage reduces to "en" gets the English name; every
        // other language gets the Ukrainian one.
        return AppLocalizations::canonicalLanguage(language) == QLatin1String("en") ? e.sensorNameEN : e.sensorNameUA;
    case ScannedColumn::value:
        return writeRealWithPoint(e.value);
    case ScannedColumn::unit:
        return e.unit;
    case ScannedColumn::add:
        return {};
    }
    // This is reached only by a column value outside the enum, and gives an empty text.
    return {};
}

}  // namespace morvel
