#pragma once
// What an upload or a download of one device reports.

namespace morvel {

// Results of an upload (and of a download, which gives only the first two).
namespace transfer {
inline constexpr int ok = 0;
inline constexpr int noReadBack = 1;  // a COM device gave no settings back (it is not connected)
inline constexpr int failed = 2;      // refused before writing, or a part was not written as sent
}  // namespace transfer

// What an upload did, part by part. It converts to its result code for the callers that need no
// more. On any failure the device keeps the edits that were not confirmed, for a retry.
struct UploadResult {
    int code = transfer::ok;
    bool refused = false;             // nothing was sent: a field or value the device cannot take, a table never read
    bool wrongDevice = false;         // nothing was sent: another tracker answers at the device's port
    bool sensorsFailed = false;       // the sensors were not confirmed, or not read back as sent
    bool sensorsLost = false;         // and the device was left without them: deleted, not written again
    bool sensorsUnconfirmed = false;  // or sent whole, with the device gone before it confirmed them
    bool sensorsUnanswered = false;  // or taken by the server, with no answer in time: the new ones or the earlier ones
    bool settingsFailed = false;     // the settings were not confirmed, or not read back as sent
    bool settingsUnconfirmed = false;  // sent, with no answer in time: the new settings or the earlier ones
    bool ok() const { return code == transfer::ok; }
    operator int() const { return code; }
};

}  // namespace morvel
