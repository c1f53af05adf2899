/*
 * Tracks which sensor records are ticked, by record identity. _ticked keeps the tick order, while
 * the pointer set _tickedSet answers look-ups, and set keeps the two in step. An anchor remembers
 * the last toggled record for shift ranges. retain drops the ticks and the anchor for records
 * outside a given list.
 */
#include "SensorSelection.h"

#include <algorithm>

namespace morvel {

bool SensorSelection::isTicked(const TrackerSensorsPtr& sensor) const {
    return sensor && _tickedSet.contains(sensor.get());
}

void SensorSelection::set(const TrackerSensorsPtr& sensor, bool tick) {
    if (!sensor) return;
    if (tick) {
        // A record already ticked is not added again, so it appears once.
        if (!_tickedSet.contains(sensor.get())) {
            _ticked << sensor;
            _tickedSet.insert(sensor.get());
        }
    } else if (_tickedSet.remove(sensor.get())) {
        _ticked.removeAll(sensor);
    }
}

void SensorSelection::toggle(const QList<TrackerSensorsPtr>& rows, int position, bool tick, bool shift) {
    if (position < 0 || position >= rows.size()) return;
    const qsizetype anchorAt = _anchor ? rows.indexOf(_anchor) : -1;
    // Example: with the anchor at row 2, shift-ticking row 5 ticks rows 2 to 5; an anchor not
    // among the rows gives a single toggle.
    if (shift && anchorAt >= 0) {
        const int from = std::min<int>(int(anchorAt), position);
        const int to = std::max<int>(int(anchorAt), position);
        for (int i = from; i <= to && i < rows.size(); ++i) set(rows[i], tick);
    } else {
        set(rows[position], tick);
    }
    // The anchor moves to the clicked row, with or without shift.
    _anchor = rows[position];
}

SensorSelection::HeaderState SensorSelection::headerState(const QList<TrackerSensorsPtr>& rows) const {
    const auto n = std::count_if(rows.begin(), rows.end(), [&](const TrackerSensorsPtr& s) { return isTicked(s); });
    if (n == 0) return HeaderState::unticked;
    // An empty list has no ticked rows, so it counts as unticked.
    return n == rows.size() ? HeaderState::ticked : HeaderState::partly;
}

void SensorSelection::tapHeader(const QList<TrackerSensorsPtr>& rows) {
    const bool tickAll = headerState(rows) == HeaderState::unticked;
    // Ticks of records outside rows are cleared as well.
    _ticked.clear();
    _tickedSet.clear();
    if (tickAll)
        for (const TrackerSensorsPtr& s : rows) set(s, true);
    _anchor.reset();
}

void SensorSelection::retain(const QList<TrackerSensorsPtr>& rows) {
    if (_ticked.isEmpty() && !_anchor) return;
    QSet<const TrackerSensors*> shown;
    shown.reserve(rows.size());
    for (const TrackerSensorsPtr& s : rows) shown.insert(s.get());
    // The set is rebuilt from the filtered list so that both stay in step.
    _ticked.removeIf([&](const TrackerSensorsPtr& s) { return !shown.contains(s.get()); });
    _tickedSet.clear();
    for (const TrackerSensorsPtr& s : _ticked) _tickedSet.insert(s.get());
    if (_anchor && !shown.contains(_anchor.get())) _anchor.reset();
}

void SensorSelection::clear() {
    _ticked.clear();
    _tickedSet.clear();
    _anchor.reset();
}

}  // namespace morvel
