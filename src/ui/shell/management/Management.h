#pragma once
// The screen of one opened device: the app bar with the IMEI, a column of side tabs with the
// device's title block, and the screen of the selected tab beside them. While it is open it is
// the state's main context (where dialogs raised by background events open); leaving it puts
// the previous main context back.

#include "shell/ShellRules.h"
#include "kit/Screen.h"

#include <QAbstractButton>
#include <QPointer>

#include <map>

class QLabel;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace morvel {

class Data;
class IconButtonBackground;
class PictureView;

// The label key's text, the icon and the wide layout's picture of each tab.
QString tabLabel(SidebarTab tab);
char16_t tabIcon(SidebarTab tab);
QString tabPicture(SidebarTab tab);

// One side tab: an accent bar 4 by 28, the icon (21 px) and the label on one line. The selected
// one is filled in the primary container colour with a primary border, a soft shadow, a primary
// accent bar and a bold label; its accent bar changes over 220 ms.
class SidebarTabButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kAccentMs = 220;
    SidebarTabButton(SidebarTab tab, QWidget* parent = nullptr);
    SidebarTab tab() const { return _tab; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // How far the accent bar has turned to the selected colour (0 to 1).
    double accentLevel() const { return _level; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarTab _tab;
    bool _selected = false;
    double _level = 0;
    QVariantAnimation* _animation;
};

// The device's identity: the IMEI, the model line and, for a device of the account, its status
// and the time since its last contact.
class TitleBlock : public QWidget {
    Q_OBJECT
public:
    TitleBlock(bool wide, const QString& namePrefix, QWidget* parent = nullptr);
    void showDevice(const Data& data);

private:
    bool _wide;
    QLabel* _imei;
    QLabel* _model;
    QWidget* _statusRow;
    QLabel* _status;
    QLabel* _since;
};

class Management : public Screen {
    Q_OBJECT
public:
    // Opens on `tab`: its screen is the only one built, in the turn after this one (or when a tab is
    // chosen before); another tab's is built when it is chosen.
    explicit Management(Data& data, SidebarTab tab = SidebarTab::status, QWidget* parent = nullptr);
    ~Management() override;

    SidebarTab selectedTab() const { return _selected; }
    void selectTab(SidebarTab tab);
    // The screen hosted for the selected tab; null until the opening has built it.
    Screen* tabScreen() const { return _tabScreen; }
    bool isWide() const { return _wide; }
    // Puts the saved main context back and closes the screen.
    void goBack();

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Screen* makeTabScreen(SidebarTab tab);
    void applyLayout();

    Data& _data;
    QPointer<QObject> _savedMainContext;
    bool _savedContext = false;
    SidebarTab _selected = SidebarTab::status;
    bool _wide = false;
    QPointer<Screen> _tabScreen;

    QToolButton* _back;
    QLabel* _title;
    QWidget* _side;
    QWidget* _panel;
    PictureView* _picture;
    QVBoxLayout* _pictureColumn;
    QScrollArea* _list;
    std::map<SidebarTab, SidebarTabButton*> _tabs;
    TitleBlock* _narrowTitle;
    QWidget* _footer;
    IconButtonBackground* _circleBack;
    TitleBlock* _wideTitle;
    QWidget* _host;
    QVBoxLayout* _hostLayout;
};

}  // namespace morvel
