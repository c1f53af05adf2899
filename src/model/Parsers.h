#pragma once
// Readers of a tracker's reply lines (status, settings, sensor table and sensor values), the
// reader of sensor limits and the order of setting ids. None of them throws.

#include "TrackerData.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace morvel {

// The INFO status line: the line is split at every ":" and read by position. A line of fewer
// than 25 parts (or "") gives a record of empty texts.
TrackerStatuses statusFromString(const QString& line);

// The "SETT:read" reply: for each line the text after its first ":", trimmed; its first four
// characters are the id, everything from the sixth character on the value. Shorter lines are
// skipped; a later id replaces the earlier value in place.
SettingsMap settingsFromStringTEST(const QStringList& lines);

// The "SENS:read" sensor lines with the values of the "SENS:data" lines; the n-th data line
// belongs to the n-th sensor.
SensorList sensorsFromString(const QStringList& sensorLines, const QStringList& dataLines);

// A limit typed by the user or stored: an integer text as it is, else a decimal number (a decimal
// comma is accepted) rounded half away from zero and clamped to the 64-bit range; else 0.
// Surrounding blanks are ignored.
std::int64_t parseSensorLimit(const QString& text);

// Sorts setting ids ascending by their hexadecimal value (any length); a non-hexadecimal id
// counts as 0. Ids of equal value keep their order.
void sortKeys(QStringList& keys);

}  // namespace morvel
