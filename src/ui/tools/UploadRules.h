#pragma once
// What the upload and download screen writes and reports, decided without widgets.

#include "state/device/UploadResult.h"

#include <QString>
#include <QStringList>

#include <array>

namespace morvel {

// The application log line of the check before an upload, the two truth values (settings valid,
// sensors valid) written as a list: "[UPLOAD TO SERVER] CHECKING: [true, false]".
QString uploadCheckLine(const std::array<bool, 2>& valid);

// Whether an upload may start after its check: both values true.
bool uploadAllowed(const std::array<bool, 2>& valid);

// What the screen tells the user after an operation.
enum class TransferNotice {
    none,                 // done: nothing is shown
    deviceNotConnected,   // an upload whose device on a COM port gave no settings back
    uploadFailed,         // an upload refused before writing, or one whose transfer failed
    unknownError,         // a download whose device on a COM port gave no settings lines
    sensorsLost,          // an upload that left the device without its sensors (deleted, not written again)
    sensorsUnconfirmed,   // an upload whose sensors were sent whole to a device that went away before confirming them
    wrongDevice,          // an upload refused because another tracker answers at the device's port
    settingsUnconfirmed,  // an upload whose settings the server took and did not confirm in time
};

// The notice of an upload's result code: 0 is done, 1 is a device that is not connected, and
// every other code is a failure; no unknown code reads as success. A device left without its
// sensors is told above all else: uploading again writes them back.
TransferNotice uploadNotice(int code, bool sensorsLost = false);
// The notice of an upload: what the device was left holding comes first, then the result code.
TransferNotice uploadNotice(const UploadResult& result);
// Whether the notice is said in a dialog rather than a passing toast: what the device now holds
// differs from what the user sees.
bool noticeNeedsDialog(TransferNotice notice);
// The whole outcome of an upload told in a dialog: what the device was left holding, as catalogue
// keys, the sensors' first, then the settings'. An upload refused before anything was sent has
// the refusal only.
QStringList uploadOutcomeKeys(const UploadResult& result);
// The notice of a download's result code: 0 is done, anything else an unknown error.
TransferNotice downloadNotice(int code);

// Whether a transfer button is drawn outlined (white fill, accent label): the one whose label is
// the Download text of the language in use. Any other is drawn filled.
bool isOutlinedTransferButton(const QString& label, const QString& downloadLabel);

}  // namespace morvel
