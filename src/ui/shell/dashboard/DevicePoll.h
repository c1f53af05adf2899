#pragma once
// What keeps the dashboard's device list current: the COM scan that fills the list from the
// ports, and the periodic poll of the account's devices on the device server.
//
// At most one poll runs in the program: its timer is Data::statusTimer, and a start is skipped
// while that field holds a timer. Each expiry runs one cycle; a cycle asks the device server for
// the account's list (GET /api/imeis) and adds, updates and removes the account's entries of the
// list; COM entries are never touched. A cycle that finds DeviceList::isScanning set does nothing, and
// so does one started while another is on its way (Data::isPolling).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

class QObject;

namespace morvel {

class Data;

// The COM scan: empties the whole device list (at once, before its first wait), then adds one COM
// entry per port that answered, in the order of the scan, and keeps the ports it could not open
// for lack of permission or because another program holds them (Data::refusedPorts). Gives true
// when done; an error of the device link reaches the caller.
QCoro::Task<bool> initPort(Data& data);

namespace devicepoll {

// Starts the poll when the account is online (a token that is neither empty nor "OFFLINE") and no
// poll runs yet; every start makes `context` the screen on which device-wide dialogs open. The
// timer is a child of `data`, so it never outlives the state.
void start(Data& data, QObject* context, std::chrono::milliseconds period);
// Stops the poll when one runs; cycles waiting for their reply still finish.
void stop(Data& data);

// One cycle: nothing while data.devices().isScanning or while another cycle runs; otherwise the request, then what applyReply does,
// without keeping the window's thread: the reply is decoded and compared with a snapshot of the
// account's entries on a worker, and the window's thread takes the snapshot and applies the values
// a slice per turn, then changes the list (additions, order, removals) in one step with one notice.
// Entries whose values stay as they are are not touched, and a reply that changes nothing notifies
// nothing. Never throws; failures are logged as "[updateTrackerStatuses] ERROR: <error>".
QCoro::Task<> runCycle(Data& data);

// Applies one reply body (UTF-8 JSON) to the device list: new account devices are added, known
// ones take the reply's status, time stamp and versions, account devices the reply no longer
// lists are removed, and the list is sorted (COM entries first). A body of exactly "Error" changes
// nothing. Gives the error that ended the cycle ("" when none); changes made before the error
// stay, except that an element which is not an object stops the cycle before any change.
QString applyReply(Data& data, const QByteArray& body);

}  // namespace devicepoll
}  // namespace morvel
