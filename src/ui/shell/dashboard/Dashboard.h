#pragma once
// The dashboard: the main screen after sign-in or the choice to work offline. Its app bar holds the
// side menu's button, the search field, the devices/folders toggle (online only) and the account
// button; its body shows the devices of the list page by page, or the folders, or an empty state.
//
// Opening it starts the device poll and, after its first frame, fills an empty device list once
// (the COM scan and the account's list at the same time). The opening is spread over turns of the
// event loop, none of them long: the first builds and shows the app bar and the body; the next
// ones build the cards of a page ahead, match the list, then bind the cards of the first page at
// the page size that fits, which the frame after shows; the side menu is built after that (or at
// once, when it is asked for). The poll follows the application's lifecycle: it starts again when
// the application becomes active and stops when it becomes inactive, is paused or shuts down, and
// when the dashboard goes.
//
// Object names: "dashboard", its app bar "dashboardAppBar" with "dashboardMenuButton",
// "dashboardSearch", "dashboardViewToggle" and "dashboardAccountButton"; the body "dashboardBody"
// with "dashboardOpening" (blank, until the body first shows the state), "noDevices", "noFolders",
// "dashboardContent" (holding "trackerGridView" and "folderGridView") and the paging bar
// "paginationBar"; the side menu "navDrawer".

#include "kit/Screen.h"
#include "kit/Seams.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace morvel {

class Data;
class FolderGridView;
class NavDrawer;
class NoDevices;
class NoFolders;
class PaginationBar;
class TrackerGridView;

// The app bar, 55 high in the primary colour (also the folder screen's).
class DashboardAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 55;
    DashboardAppBar(Data& data, std::function<void()> openMenu, std::function<void()> openAccount,
                    QWidget* parent = nullptr);
    // Texts, the toggle's visibility (online only) and its icon, and the search text.
    void refresh();

    QLineEdit* searchField() const { return search; }
    QToolButton* viewToggle() const { return toggle; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Data& data;
    QToolButton* menu;
    QLineEdit* search;
    QToolButton* toggle;
    QToolButton* account;
};

// The content: the device grid of the current page (device mode) or the folder grid (folder
// mode). It computes the page size that fits its area and hands a new one to the state after the
// build.
class DashboardContent : public QWidget {
    Q_OBJECT
public:
    explicit DashboardContent(Data& data, QWidget* parent = nullptr);
    void refresh();
    // The paging bar under the content: its room is kept out of the page whether or not it is
    // shown, so that the page size never depends on what was shown before.
    void setPagingBar(QWidget* bar) { pagingBar = bar; }
    // The page size that fits a page (the content and the paging bar) of that size.
    int pageSizeFor(QSize page) const;
    // Builds the cards of a page ahead (see TileGrid::prepareTiles).
    void prepareTiles(int tiles);
    // Builds the folder tiles of a screenful ahead, while the device view is shown: the change to
    // the folder view then only binds them. Returns whether more are left to build.
    bool prepareFolderTiles(int batch);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyPageSize();
    Data& data;
    QStackedLayout* pages;
    TrackerGridView* devices;
    FolderGridView* folders;
    QPointer<QWidget> pagingBar;
    bool pageSizePending = false;
};

// The body: the empty state of the mode when nothing matches the search, else the content with
// the paging bar under it (device mode, from two pages on).
class DashboardBody : public QWidget {
    Q_OBJECT
public:
    explicit DashboardBody(Data& data, QWidget* parent = nullptr);
    // Shows what the state holds; until the first call, nothing (the opening's first turns).
    void refresh();
    // Which page the body would show (the list is matched, for the views that follow).
    void match();
    // Hands the state the page size that fits the body, before the cards are bound.
    void fitPageSize();
    // The cards of a page that fits the body, built ahead.
    void prepare();
    // Folder tiles built ahead, `batch` at a time (DashboardContent::prepareFolderTiles).
    bool prepareFolders(int batch);

private:
    Data& data;
    QWidget* blank;
    QStackedLayout* pages;
    NoDevices* noDevices;
    NoFolders* noFolders;
    QWidget* contentPage;
    DashboardContent* content;
    PaginationBar* pagingBar;
};

class Dashboard : public Screen {
    Q_OBJECT
public:
    explicit Dashboard(Data& data, QWidget* parent = nullptr);
    ~Dashboard() override;

    Data& state() const { return data; }
    DashboardAppBar* appBar() const { return bar; }
    // The side menu, built when it is first asked for if the opening has not built it yet.
    NavDrawer* drawer();
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    // Opens the account credentials dialog over the screen (the screen behind blurs while it enters).
    QCoro::Task<> openAccount();

    // The first fill, once per dashboard, only on an empty device list.
    QCoro::Task<> _initAsyncStuff();
    void _startTimer();
    void _stopTimer();
    void didChangeAppLifecycleState(AppLifecycleState state);

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The opening's turns after the first, each posted by the one before.
    void openingStep(int step);
    Data& data;
    DashboardAppBar* bar;
    DashboardBody* body;
    NavDrawer* menu = nullptr;
    bool opened = false;  // the body shows the state
    bool firstFillScheduled = false;
    bool holdsData = false;
    QMetaObject::Connection lifecycleWatch;
};

// Opens the account credentials dialog over `screen` (the dashboard or a folder screen): the
// screen behind blurs while the dialog enters.
QCoro::Task<> openAccountDialog(Screen* screen, Data& data);

}  // namespace morvel
