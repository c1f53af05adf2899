/*
 * Turns upload and download results into what the screen logs, allows and tells the user. The
 * UploadResult overload of uploadNotice picks a notice by priority and falls back to the code-only
 * overload. noticeNeedsDialog then decides between a dialog and a toast, and uploadOutcomeKeys
 * spells out a dialog's message as catalogue keys, one for the sensors and one for the settings.
 */
#include "UploadRules.h"

namespace morvel {

namespace {

QLatin1String truth(bool value) { return value ? QLatin1String("true") : QLatin1String("false"); }

}  // namespace

QString uploadCheckLine(const std::array<bool, 2>& valid) {
    return QStringLiteral("[UPLOAD TO SERVER] CHECKING: [%1, %2]").arg(truth(valid[0]), truth(valid[1]));
}

bool uploadAllowed(const std::array<bool, 2>& valid) { return valid[0] && valid[1]; }

TransferNotice uploadNotice(int code, bool sensorsLost) {
    // The lost-sensors flag counts only with a nonzero code. For example, (0, true) gives none and
    // (2, true) gives sensorsLost.
    if (sensorsLost && code != 0) return TransferNotice::sensorsLost;
    switch (code) {
    case 0:
        return TransferNotice::none;
    case 1:
        return TransferNotice::deviceNotConnected;
    default:
        return TransferNotice::uploadFailed;
    }
}

TransferNotice uploadNotice(const UploadResult& result) {
    // The order of the tests sets the priority. A wrong device outranks everything, and the sensor
    // and settings flags count only with a nonzero code. The fallback passes false, so that only
    // the code decides.
    if (result.wrongDevice) return TransferNotice::wrongDevice;
    if ((result.sensorsUnconfirmed || result.sensorsUnanswered) && result.code != 0)
        return TransferNotice::sensorsUnconfirmed;
    if (result.sensorsLost && result.code != 0) return TransferNotice::sensorsLost;
    if (result.settingsUnconfirmed && result.code != 0) return TransferNotice::settingsUnconfirmed;
    return uploadNotice(result.code, false);
}

bool noticeNeedsDialog(TransferNotice notice) {
    return notice == TransferNotice::sensorsLost || notice == TransferNotice::sensorsUnconfirmed ||
           notice == TransferNotice::wrongDevice || notice == TransferNotice::settingsUnconfirmed;
}

QStringList uploadOutcomeKeys(const UploadResult& result) {
    if (result.wrongDevice) return {QStringLiteral("wrongDeviceOnPort")};
    if (result.refused) return {QStringLiteral("errorSavingData")};
    // Past the two refusals, exactly two keys are produced: one chosen by the sensor flags in a
    // fixed order, then one chosen by the settings flags.
    QStringList keys;
    if (!result.sensorsFailed)
        keys << QStringLiteral("sensorsWritten");
    else if (result.sensorsUnconfirmed)
        keys << QStringLiteral("sensorsUnconfirmedAfterUpload");
    else if (result.sensorsUnanswered)
        keys << QStringLiteral("sensorsUnansweredByServer");
    else if (result.sensorsLost)
        keys << QStringLiteral("sensorsLostUploadAgain");
    else
        keys << QStringLiteral("sensorsNotTaken");
    if (!result.settingsFailed)
        keys << QStringLiteral("settingsWritten");
    else if (result.settingsUnconfirmed)
        keys << QStringLiteral("settingsUnconfirmedAfterUpload");
    else if (result.code == transfer::noReadBack)
        keys << QStringLiteral("deviceNotConnectedForTransfer");
    else
        keys << QStringLiteral("settingsNotTaken");
    return keys;
}

TransferNotice downloadNotice(int code) { return code == 0 ? TransferNotice::none : TransferNotice::unknownError; }

bool isOutlinedTransferButton(const QString& label, const QString& downloadLabel) { return label == downloadLabel; }

}  // namespace morvel
