#pragma once
// The backup tab of the management screen: a picture and two buttons. Backup writes the device's
// settings and a chosen part of its sensors to a file the user names; Restore reads such a file
// and applies it to the device's record in memory, after the hardware check, a confirmation and,
// when both have sensors, the choice between appending and replacing. Nothing here talks to the
// device: restored values reach it with the next upload.

#include "model/Backup.h"
#include "model/TrackerData.h"
#include "kit/Buttons.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace morvel {

class Data;
class PictureView;

// One of the tab's two buttons, 180 by 48, corners of 8, a 1 px accent outline, label size 18:
// filled with the accent colour and a white label, except the one labelled with the current
// language's "Restore", which is white with an accent label.
class BackUpBtn : public LabelButton {
    Q_OBJECT
public:
    static inline const QColor kAccent{0xFF4BAEDC};
    BackUpBtn(const QString& label, Action onPressed, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    bool isOutlined() const { return _outlined; }

private:
    bool _outlined = false;
};

class BackUpScreen : public Screen {
    Q_OBJECT
public:
    explicit BackUpScreen(Data& data, QWidget* parent = nullptr);

    // The device the tab was built for.
    const TrackerDataPtr& device() const { return _device; }

    // Backup: the check of the device's data, then the backup dialog (or the error dialog).
    QCoro::Task<> handleBackup();
    // The whole restore flow.
    QCoro::Task<> handleRestore();

    // The restore's dialogs, each over `screen` and closed by a click outside it (no answer).
    static QCoro::Task<std::optional<bool>> showVersionMismatchDialog(QWidget* screen, QString backupHw,
                                                                      QString deviceVersion);
    static QCoro::Task<std::optional<bool>> showRestoreConfirmDialog(QWidget* screen, int sensorsCount,
                                                                     int settingsCount);
    static QCoro::Task<std::optional<SensorRestoreStrategy>>
    showSensorsConflictDialog(QWidget* screen, int deviceSensors, int backupSensors);
    // Not waited for.
    static void showRestoreSuccessDialog(QWidget* screen, int sensorsCount, int settingsCount);

protected:
    void refresh() override;

private:
    QCoro::Task<> backupSteps(ScreenFlow& flow);
    QCoro::Task<> restoreSteps(ScreenFlow& flow);

    Data& _data;
    TrackerDataPtr _device;
    PictureView* _picture;
    BackUpBtn* _backup;
    BackUpBtn* _restore;
};

}  // namespace morvel
