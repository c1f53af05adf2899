#pragma once
// The device password dialog: opened by the state when a device on a COM port stays locked
// after the automatic unlock. It asks for the port password (masked; letters and digits, at most
// 7), sends it to the port, repeats the reading command that met the lock and, for a status
// read, adds the device to the list and opens it again when it is the one in the management
// screen. A wrong password needs no message here: the device refuses it, the serial engine reports
// the port locked again, and the state opens a new dialog.

#include "link/Command.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace morvel {

class Data;

// Whether the command only reads from the device, so that it may be sent again alone after an
// unlock. A command that changes the device (or restarts, updates or scans it) is not repeated:
// the lock notice carries no data lines, and sent alone it would not redo the interrupted work
// (a lone sensor delete would even leave the device without sensors).
bool isRepeatableAfterUnlock(Command command);

// Runs the dialog on `screen` (a widget) for the locked port. Data::showErrorDialog is set by the
// caller and cleared here: on cancel, when the screen has gone, and when the check starts.
QCoro::Task<> showAlertDialog(Data& data, QObject* screen, QString portName, Command command);

}  // namespace morvel
