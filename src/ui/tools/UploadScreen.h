#pragma once
// The Sync tab of a device: Upload writes the selected device's edited settings and sensors to
// the device (over its COM port or through the device server) after checking them; Download
// reads the device's settings and sensors back, replacing the edits. Each runs under the loading
// overlay; failures end in a dialog or a toast, never in silence taken for success.

#include "state/Data.h"
#include "kit/Screen.h"
#include "kit/ScreenFlow.h"

#include <QCoro/QCoroTask>
#include <QPushButton>

#include <functional>

namespace morvel {

class PictureView;

// A transfer button: 180 × 48, its label in size 18, corners rounded (radius 8) and a 1 px
// accent border (the focus ring's colour, 2 px, while it has the focus); outlined (white fill, accent label) when its label is the Download text of the
// language in use, else filled (accent fill, white label). A press runs its action.
class UploadBtn : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 48;

    UploadBtn(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

    const QString& label() const { return _label; }
    // Sets the label and draws the button by it.
    void setLabel(const QString& label);
    bool isOutlined() const { return _outlined; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    std::function<void()> _action;
    bool _outlined = false;
};

class UploadScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 610;
    static constexpr int kPictureGap = 32;

    explicit UploadScreen(Data& data, QWidget* parent = nullptr);

    // The two operations, as the buttons run them. Each awaits its whole flow.
    QCoro::Task<> upload();
    QCoro::Task<> download();
    // Whether an operation of this screen runs.
    bool isBusy() const { return _flows.isBusy(); }

protected:
    void refresh() override;
    // The state's operations for the device; replaceable where a test needs them to fail by an error.
    virtual QCoro::Task<Data::UploadResult> runUpload(TrackerDataPtr device);
    virtual QCoro::Task<int> runDownload(TrackerDataPtr device);

private:
    FlowFrame transferFrame(const QString& operation) const;
    QCoro::Task<> uploadSteps(ScreenFlow& flow);
    QCoro::Task<> downloadSteps(ScreenFlow& flow);

    Data& _data;
    FlowGate _flows;
    PictureView* _picture;
    UploadBtn* _uploadButton;
    UploadBtn* _downloadButton;
};

}  // namespace morvel
