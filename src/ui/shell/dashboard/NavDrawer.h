#pragma once
// The side menu of the dashboard (and of the folder screen): a panel 320 wide at the left edge, as
// high as the screen, in the primary colour, over a dimmed barrier that closes it when clicked.
// From it the user adds a device to the account or deletes one by IMEI, scans the COM ports and
// the account's list again, opens the web panel in the browser, closes the menu, and logs out.
//
// Object names: "navDrawer", its panel "navDrawerPanel", the entries "drawerAddDevice",
// "drawerDeleteDevice", "drawerScan", "drawerWebPanel", "drawerBack" and "drawerLogout"; the IMEI
// dialog "imeiDialog" with "imeiDialogTitle", "imeiField" (a TextInputSettings), "imeiCancel"
// and "imeiConfirm".

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace morvel {

class Data;
class Screen;
class TextInputSettings;

class NavDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kPictureHeight = 341;
    enum class Mode { add = 1, remove = 2 };

    // `screen` is the screen the menu belongs to: the one the login page replaces at logout.
    NavDrawer(Data& data, Screen* screen, QWidget* parent = nullptr);

    void open();
    void close();
    bool isOpen() const { return isVisible(); }
    void retext();

    // Opens the add or delete dialog (offline: the toast "You are offline" instead).
    QCoro::Task<> addDevice(QString title, Mode mode);
    // The rescan: the COM ports, then (online) the account's list, with DeviceList::isScanning set for
    // the whole of it. Errors reach the caller.
    QCoro::Task<> waitScanning();
    QCoro::Task<> scanMyDevices();
    void openWebPanel();
    void back();
    QCoro::Task<> logout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isOffline() const;
    Data& data;
    QPointer<Screen> screen;
    QScrollArea* scroller;  // the panel scrolls when the window is lower than its entries
    QWidget* panel;
    QPushButton* addEntry;
    QPushButton* deleteEntry;
    QPushButton* scanEntry;
    QPushButton* webEntry;
    QPushButton* backEntry;
    QPushButton* logoutEntry;
};

// The add/delete dialog's card: the picture at the left, the title, "IMEI", the field and the two
// buttons at the right.
class ImeiDialog : public QWidget {
    Q_OBJECT
public:
    ImeiDialog(const QString& title, const QString& confirmLabel, std::function<void(ImeiDialog&)> confirm,
               std::function<void(ImeiDialog&)> cancel, QWidget* parent = nullptr);
    TextInputSettings* field() const { return imei; }
    QString text() const;
    void clear();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextInputSettings* imei;
};

}  // namespace morvel
