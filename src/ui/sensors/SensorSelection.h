#pragma once
// The ticks of the device sensor list. A tick belongs to a sensor record, not to a place in the
// list: after a row is deleted or the list is read again, every remaining tick is still on the
// sensor the user ticked, and ticks whose record has left the list are dropped.

#include "model/TrackerData.h"

#include <QList>
#include <QSet>

namespace morvel {

class SensorSelection {
public:
    enum class HeaderState { unticked, partly, ticked };

    // The ticked records, in the order in which they were ticked.
    const QList<TrackerSensorsPtr>& ticked() const { return _ticked; }
    int count() const { return int(_ticked.size()); }
    bool isEmpty() const { return _ticked.isEmpty(); }
    bool isTicked(const TrackerSensorsPtr& sensor) const;
    // The record of the last tick or untick (the start of a Shift range), or null.
    const TrackerSensorsPtr& anchor() const { return _anchor; }

    // A row's check box at position p of `rows` (the records shown, in order) was set to `tick`.
    // With Shift held and an anchor among the rows, every row from the anchor to p takes the tick;
    // otherwise only row p. The anchor becomes row p.
    void toggle(const QList<TrackerSensorsPtr>& rows, int position, bool tick, bool shift);
    // The header's state over the rows shown.
    HeaderState headerState(const QList<TrackerSensorsPtr>& rows) const;
    // A tap on the header: unticked ticks every row; otherwise clears. Clears the anchor.
    void tapHeader(const QList<TrackerSensorsPtr>& rows);
    // Keeps only ticks (and the anchor) whose record is still among the rows.
    void retain(const QList<TrackerSensorsPtr>& rows);
    void clear();

private:
    void set(const TrackerSensorsPtr& sensor, bool tick);

    QList<TrackerSensorsPtr> _ticked;
    QSet<const TrackerSensors*> _tickedSet;  // the same records, for look-ups in lists of any length
    TrackerSensorsPtr _anchor;
};

}  // namespace morvel
