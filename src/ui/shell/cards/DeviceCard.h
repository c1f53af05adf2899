#pragma once
// The tile of one device, shown by the dashboard's grid and the folder screen: the picture with
// its source-and-status badge, the IMEI and a subtitle. A click opens the device; a secondary
// click opens the copy menu at the pointer. A screen reader hears it as a button named by the
// IMEI, the whole description (or model name) and the status.

#include "model/TrackerData.h"

#include <QWidget>

class QLabel;
class QMenu;

namespace morvel {

class Data;
class PictureView;

// A circle (primary when the status is "online" in any case, grey otherwise) around a white
// globe (an account device's source) or USB plug (any other source).
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 40;  // icon 20 and 10 of padding
    explicit StatusBadge(QWidget* parent = nullptr);
    void setState(const QString& status, const QString& source);
    QColor circleColor() const;
    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _status, _source;
};

// The device picture in a box of 137 by 109 (smaller when the tile is), the logo when it cannot be
// shown, and the badge at its lower right corner.
class DeviceImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 137;
    static constexpr int kHeight = 109;
    explicit DeviceImage(QWidget* parent = nullptr);
    void setDevice(const QString& imagePath, const QString& status, const QString& source);
    PictureView* picture() const { return _picture; }
    StatusBadge* badge() const { return _badge; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PictureView* _picture;
    StatusBadge* _badge;
};

// The IMEI and, under it, the description (or the model name) cut at 20 characters, with the whole
// text as tooltip when it was cut.
class DeviceDetails : public QWidget {
    Q_OBJECT
public:
    explicit DeviceDetails(QWidget* parent = nullptr);
    void setDevice(const QString& imei, const QString& modelName, const QString& description);

private:
    QLabel* _imei;
    QLabel* _subtitle;
};

class DeviceCard : public QWidget {
    Q_OBJECT
public:
    explicit DeviceCard(Data& data, QWidget* parent = nullptr);

    const TrackerDataPtr& tracker() const { return _tracker; }
    void setTracker(TrackerDataPtr tracker);
    bool isHovered() const { return _hovered; }

    // Opens the device, as a click does.
    void open();
    // The copy menu, opened at a global position (the pointer's); it deletes itself when closed.
    QMenu* showDeviceMenu(const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void copy(const QString& value, const QString& copiedText);

    Data& _data;
    TrackerDataPtr _tracker;
    DeviceImage* _image;
    DeviceDetails* _details;
    bool _hovered = false;
    bool _pressed = false;
};

// The screen a widget lies on, as the navigator holds it (the outermost screen around it).
QObject* screenOf(QWidget* widget);

}  // namespace morvel
