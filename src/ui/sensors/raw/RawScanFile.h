#pragma once
// The raw bus data screen decided without widgets: the fields of a raw scan line, the texts of
// its row, the search, and the raw scan file "<TYPE>.json" written from the lines and read back.
//
// What a file brings in becomes sensor fields and from there lines sent to a tracker, so a file
// is trusted no further than a scan: an id must be a frame id of 8 upper-case hex digits (CAN
// kinds) or a MAC address of 12 (BLE), a payload an even number of upper-case hex digits, at
// most as many as the kind's payload holds. Other members are skipped and counted.

#include "model/LibUnit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

// "SCAN:<id>:<n>:<hex>" split at every ":": field 1, 2 and 3 ("" when missing).
struct RawLine {
    QString id;
    QString n;
    QString hex;
};
RawLine parseRawLine(const QString& line);

// The signal strength of a BLE line: n read as a decimal integer (0 when it is not one) - 127.
qint64 rawRssi(const RawLine& line);
// How many payload characters a row shows for a window width: (width - 340) / 20 rounded toward
// zero, never below 0.
int rawDataCut(int windowWidth);
// The payload as a row shows it: its first `cut` characters and "..." when it has `cut` or more.
QString rawDataText(const QString& hex, int cut);
// Whether the line is shown for the search text: its id or payload contains it (case counts).
bool rawLineMatches(const RawLine& line, const QString& search);

// The kinds' limits.
int rawIdLength(const QString& scanType);       // 12 for "BLE", 8 for the CAN kinds, 0 otherwise
int rawPayloadDigits(const QString& scanType);  // 16 for "CAN" and "CAN2", 128 for "BLE", 64 for "CANLOG"
// Whether a text may stand as an id, or as a payload, of a line of the kind.
bool rawIdFits(const QString& id, const QString& scanType);
bool rawPayloadFits(const QString& hex, const QString& scanType);
// A decoded entry's payload: none (the record's default "") or one that fits the scan type. The
// scan and the raw file take decoded entries by this one rule.
bool decodedPayloadFits(const QString& hex, const QString& scanType);

// The file written from the lines: one member per id in the order of first occurrence, its value
// the payload of the id's last line; compact UTF-8 JSON.
QByteArray rawScanFileBytes(const QStringList& rawLines);
// Makes the file of the lines and writes it whole at `path` (a link there is followed); the error
// when it could not be written. Safe on any thread.
std::optional<QString> writeRawScanFile(const QString& path, const QStringList& rawLines);
// The file name of a kind: "<TYPE>.json".
QString rawScanFileName(const QString& scanType);
// Whether a chosen file is one of the kind: its name cut before the first "." is the kind (case
// counts).
bool rawFileOfType(const QString& path, const QString& scanType);

// A file read back.
struct RawFileRead {
    QStringList lines;    // "SCAN:<id>:0:<hex>", in the file's order
    QStringList skipped;  // the names of the members left out
    QString error;        // set when the file is not an object of texts: nothing is taken then
    bool ok() const { return error.isEmpty(); }
};
RawFileRead readRawScanFile(const QByteArray& bytes, const QString& scanType);

// Whether a sensor decoded from raw lines may become a device sensor: its frame id passes the
// kind's id check, its IPS name fits a device line and its hex value (when given) is hex.
bool decodedSensorFits(const LibUnitEntity& entity, const QString& scanType);

}  // namespace morvel
