#pragma once
// Folder mode of the dashboard: the grid of folder tiles, the empty state when no folder matches
// the search, and the folder screen that shows one folder's devices page by page.

#include "DeviceGrid.h"
#include "kit/Screen.h"

#include "model/TrackerData.h"

#include <QHash>

class QLabel;
class QToolButton;

namespace morvel {

class DashboardAppBar;
class Data;
class NavDrawer;
class IconButtonBackground;
class PictureView;
class TileGrid;

// The tile of one folder: its picture, its name (cut at 16 with the whole name as tooltip) and
// the number of devices of the whole list in it. A click opens the folder screen.
class FolderWidget : public QWidget {
    Q_OBJECT
public:
    FolderWidget(Data& data, QWidget* parent = nullptr);
    const QString& folderName() const { return _name; }
    // The folder and the number of devices of the whole list in it.
    void setFolder(const QString& name, int devices);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void open();

    Data& _data;
    QString _name;
    PictureView* _picture;
    QLabel* _title;
    QLabel* _count;
    bool _hovered = false;
};

class FolderGridView : public Screen {
    Q_OBJECT
public:
    explicit FolderGridView(Data& data, QWidget* parent = nullptr);
    TileGrid* grid() const { return _grid; }
    const QStringList& names() const { return _names; }

protected:
    void refresh() override;

private:
    Data& _data;
    TileGrid* _grid;
    QStringList _names;
};

class NoFolders : public EmptyStateView {
    Q_OBJECT
public:
    explicit NoFolders(QWidget* parent = nullptr);
};

// The devices of one folder that match the search, as device cards, with its own page size
// (from the window's size), a paging row from two pages on, and a round back button.
class FolderScreen : public Screen {
    Q_OBJECT
public:
    // The round back button: the 35 px arrow and 8 of blue around it.
    static constexpr int kBackButtonSide = 35 + 2 * 8;

    FolderScreen(Data& data, QString folderName, QWidget* parent = nullptr);
    const QString& folderName() const { return _folderName; }
    TileGrid* grid() const { return _grid; }
    // The dashboard's app bar above the body, and the side menu behind its menu button.
    DashboardAppBar* appBar() const { return _bar; }
    NavDrawer* drawer() const { return _drawer; }

    // Opens the folder over the dashboard: page 0, the current folder, and a fade-in.
    static FolderScreen* open(Data& data, const QString& folderName, QWidget* from);

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Data& _data;
    QString _folderName;
    QList<TrackerDataPtr> _devices;
    QWidget* _top;
    TileGrid* _grid;
    QLabel* _empty;
    QWidget* _footer;  // the back button and the folder's name at the left, the paging row centred
    QLabel* _folderTitle;
    QWidget* _pager;
    QToolButton* _previous;
    QLabel* _pageText;
    QToolButton* _next;
    IconButtonBackground* _back;
    DashboardAppBar* _bar;
    NavDrawer* _drawer;
};

}  // namespace morvel
