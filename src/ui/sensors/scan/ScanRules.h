#pragma once
// The bus scans of the sensors page as pure rules: the fields of the state that each scan type
// uses, picking a type, which decoded entries may become sensors, and the rows and cell texts of
// the scanned-sensor table.

#include "model/LibUnit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

class AppLocalizations;
class Data;

namespace scantype {
inline const QString can = QStringLiteral("CAN");
inline const QString can2 = QStringLiteral("CAN2");
inline const QString ble = QStringLiteral("BLE");
inline const QString canLog = QStringLiteral("CANLOG");
}  // namespace scantype

// Where one scan type keeps its last raw lines and its last decoded result, and its decoder.
struct ScanTypeFields {
    std::optional<QStringList>* rawLines = nullptr;
    std::optional<QList<LibUnitEntity>>* decoded = nullptr;
    ScanDecoder decoder = ScanDecoder::fmsdecoder;
};
// None for a text that is not one of the four types (compared exactly).
std::optional<ScanTypeFields> scanTypeFields(Data& data, const QString& type);

// Shows the type's last scan: the decoded result (none when never scanned) and its raw lines
// (empty when none) become the ones in use, and the type becomes the scan type.
void pickScanType(Data& data, const QString& type);

// Frame ids and payloads are checked by rawIdFits and decodedPayloadFits (raw/RawScanFile.h), the
// same rules as the raw scan files'.

// The decoded entries that may become sensors of the type, and how many were left out: an entry
// whose id or payload does not fit, or whose IPS name a sensor line cannot carry. Each left-out
// entry is logged.
struct DecodedEntries {
    QList<LibUnitEntity> accepted;
    int skipped = 0;
};
DecodedEntries acceptDecodedEntries(const QList<LibUnitEntity>& entries, const QString& type);

// One row of the scanned-sensor table: a BLE group's header (its MAC) or an entry of the result.
struct ScannedRow {
    bool header = false;
    int entry = -1;  // index into the result; -1 for a header
    QString mac;     // the group's MAC, for a header
    bool operator==(const ScannedRow&) const = default;
};
// BLE: groups by MAC in the order of their first entry, a group shown when its MAC contains the
// search (without regard to case), each a header then its entries. Other types: the entries
// whose IPS name contains the search.
QList<ScannedRow> scannedRows(const QList<LibUnitEntity>& entries, const QString& type, const QString& search);

// What the rows of a result are cut from, made once for its entries so that each search only
// tests texts: for BLE the groups by MAC in the order of their first entry, each MAC lower-cased
// and the indexes of its entries; for other types each entry's IPS name lower-cased.
class ScannedGroups {
public:
    ScannedGroups() = default;
    ScannedGroups(const QList<LibUnitEntity>& entries, const QString& type);
    // The rows of the search, as scannedRows gives them.
    QList<ScannedRow> rows(const QString& search) const;

private:
    bool _ble = false;
    QStringList _keys;         // lower-cased: a group's MAC (BLE), an entry's IPS name (others)
    QStringList _macs;         // BLE: each group's MAC as written
    QList<int> _members;       // BLE: the entries of the groups, group after group
    QList<qsizetype> _firsts;  // BLE: where each group's entries start in _members, and the end
};

enum class ScannedColumn { ipsName = 0, sensor = 1, value = 2, unit = 3, add = 4 };
inline constexpr int kScannedColumns = 5;
QStringList scannedColumnTitles(const AppLocalizations& texts);
// The cell of an entry: the sensor name in English when the language is "en", else in Ukrainian;
// the value in its shortest decimal form with ".0" for a whole number.
QString scannedCellText(const LibUnitEntity& entry, ScannedColumn column, const QString& language);

}  // namespace morvel
