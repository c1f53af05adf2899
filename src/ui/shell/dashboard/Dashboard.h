#pragma once
// The dashboard: the main screen after sign-in or the choice to work offline. Its app bar holds the
// side menu's button, the search field, the devices/folders toggle (online only) and the account
// button; its body shows the devices of the list page by page, or the folders, or an empty state.
//
// Opening it starts the device poll and, after its first frame, fills an empty device list once
// (the COM scan and the account's list at the same time). The poll follows the application's
// lifecycle: it starts again when the application becomes active and stops when it becomes
// inactive, is paused or shuts down, and when the dashboard goes.
//
// Object names: "dashboard", its app bar "dashboardAppBar" with "dashboardMenuButton",
// "dashboardSearch", "dashboardViewToggle" and "dashboardAccountButton"; the body "dashboardBody"
// with "noDevices", "noFolders", "dashboardContent" (its list "dashboardList") and
// "dashboardPagingBar" ("dashboardPreviousPage", "dashboardNextPage", "dashboardPageLabel"); the
// side menu "navDrawer".

#include "kit/Screen.h"
#include "kit/Seams.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace morvel {

class Data;
class NavDrawer;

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

// The content: the devices of the current page (device mode) or the folders (folder mode). It
// computes the page size that fits its area and hands a new one to the state after the build.
class DashboardContent : public QWidget {
    Q_OBJECT
public:
    explicit DashboardContent(Data& data, QWidget* parent = nullptr);
    void refresh(const QString& query);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPageSize();
    Data& data;
    QListWidget* list;
    bool pageSizePending = false;
};

class DashboardBody : public QWidget {
    Q_OBJECT
public:
    explicit DashboardBody(Data& data, QWidget* parent = nullptr);
    void refresh();

private:
    Data& data;
    QStackedLayout* pages;
    QWidget* noDevices;
    QWidget* noFolders;
    QWidget* contentPage;
    DashboardContent* content;
    QWidget* pagingBar;
    QLabel* noDevicesHeading;
    QLabel* noDevicesText;
    QLabel* noFoldersHeading;
    QLabel* pageLabel;
    QPushButton* previousPage;
    QPushButton* nextPage;
};

class Dashboard : public Screen {
    Q_OBJECT
public:
    explicit Dashboard(Data& data, QWidget* parent = nullptr);
    ~Dashboard() override;

    Data& state() const { return data; }
    DashboardAppBar* appBar() const { return bar; }
    NavDrawer* drawer() const { return menu; }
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
    Data& data;
    DashboardAppBar* bar;
    DashboardBody* body;
    NavDrawer* menu;
    bool firstFillScheduled = false;
    bool holdsData = false;
    QMetaObject::Connection lifecycleWatch;
};

}  // namespace morvel
