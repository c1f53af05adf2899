#pragma once
// The settings tab of the management screen: the selected device's settings through the settings
// scheme of its version, one collapsible panel per group (ascending group number) and one editor
// row per setting the device reports and the scheme marks in use. An edit changes only the
// device's settings map in the state; the sync tab writes it to the device.
//
// With no scheme held for the version, the screen says so and downloads the scheme in the
// background (one download per version at a time); the scheme shows once it has arrived. A scheme
// that is not the exact one of the device's version shows a warning banner above the groups. The
// group titled "Advanced" is listed only in PRO mode.
//
// Panels and rows are built once and refreshed in place. A group's rows are built, in order, as
// they come into the list's view: opening a panel builds those the view shows, the turns after it
// the next view's worth in slices of a few milliseconds, and scrolling the rest; a row that takes
// the focus has the row after it built, so that Tab never skips one. Built rows are kept (hidden)
// while the panel is closed, so typing is never interrupted by the state's notifications and a
// panel opened again shows the same rows with their edits, cursor and focus. Closed panels are not
// refreshed; opening one refreshes its rows.
//
// Tab goes in the order the list shows: a group's header, then the editors of its rows, then the
// next header. A notch of the mouse wheel moves the list by as many rows as the desktop's wheel
// setting asks for lines (three by default).
//
// Object names: the screen "settingsScreen", the text without a scheme "settingsNoScheme", the
// banner "settingsBanner" (its title "settingsBannerTitle", its text "settingsBannerText"), the
// list "settingsList", a panel "settingsGroup_<n>", its header "settingsGroupHeader_<n>" and its
// body "settingsGroupBody_<n>"; the rows are named by SettingWidget.

#include "SettingsRules.h"
#include "kit/Screen.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <utility>

class QAbstractButton;
class QFrame;
class QSpacerItem;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace morvel {

class Data;
class SettingsGroupPanel;
class SettingWidget;

// The scheme downloads the settings screens of one state have running, by version; it lives
// beside the state, so that screens opened again do not start the same download twice.
class SchemeDownloads : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static SchemeDownloads& of(Data& data);
    // Whether a download for the version may start now (none of it runs); marks it running.
    bool begin(const QString& key);
    void end(const QString& key) { _running.remove(key); }
    bool running(const QString& key) const { return _running.contains(key); }

private:
    QSet<QString> _running;
};

class SettingsScreen : public Screen {
    Q_OBJECT
public:
    explicit SettingsScreen(Data& data, QWidget* parent = nullptr);

    // The group numbers of the panels listed, top to bottom.
    QList<std::int64_t> listedGroups() const;
    SettingsGroupPanel* panel(std::int64_t group) const;
    // Opens or closes a panel as a tap on its header does.
    void setExpanded(std::int64_t group, bool expanded);
    // The editor row of a setting, when its panel is open (a closed panel's rows are kept, hidden:
    // SettingsGroupPanel::rows()).
    SettingWidget* row(const QString& id) const;

protected:
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSettingChanged(SettingModel& setting);
    SettingWidget* buildRow(const std::shared_ptr<SettingModel>& setting, QWidget* parent);
    // Builds the rows of the open panels that stand above the view's bottom (with `ahead`, above
    // one view further down as well, within the turn's time budget, the rest in later turns).
    void fillView(bool ahead);
    void scheduleFill();
    // Puts the Tab chain and the children of the block into the order the list shows.
    void orderFocus();
    void focusMoved(QWidget* now);
    void updateScrollStep();
    void startDownload(const QString& version);
    // Refreshes the screen once the schemes that start-up loads are in.
    static QCoro::Task<> awaitSchemes(QPointer<SettingsScreen> screen, QPointer<Data> data);
    static QCoro::Task<> download(QPointer<SettingsScreen> screen, QPointer<Data> data,
                                  QPointer<SchemeDownloads> downloads, QString key, QString version,
                                  SchemeVersions versions);
    void dropPanels();

    Data& _data;
    QLabel* _noScheme;
    QFrame* _banner;
    QLabel* _bannerTitle;
    QLabel* _bannerText;
    QScrollArea* _scroll;
    QFrame* _block;
    QVBoxLayout* _blockLayout;
    std::shared_ptr<FinalSettings> _scheme;  // the scheme the panels were built from
    bool _awaitingSchemes = false;           // awaitSchemes runs
    std::map<std::int64_t, SettingsGroupPanel*> _panels;
    QList<std::int64_t> _order;
    QList<QFrame*> _separators;
    // What rows built from now on show: the error texts and the language of the last refresh.
    SchemeTextMap _errors;
    QString _language;
    bool _fillScheduled = false;
};

// One group: the header with its title and the expand icon, and while expanded the group's rows
// with a thin line above every row but the first. The rows are built in order, as the list needs
// them (fill), and kept from then on; the rows not built yet hold their estimated place.
class SettingsGroupPanel : public QWidget {
    Q_OBJECT
public:
    using RowBuilder = std::function<SettingWidget*(const std::shared_ptr<SettingModel>&, QWidget* parent)>;
    static constexpr int kEstimatedRowHeight = 96;

    SettingsGroupPanel(std::int64_t number, RowBuilder build, QWidget* parent = nullptr);

    std::int64_t number() const { return _number; }
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QString title() const;
    QAbstractButton* header() const { return _header; }
    // The rows built so far (none before the first expansion), shown or not, in the list's order.
    QList<SettingWidget*> rows() const;
    SettingWidget* row(const QString& id) const;
    // Whether every setting of the group has its row.
    bool complete() const { return _rows.size() >= _settings.size(); }
    // The height of one row as the panel reckons for the rows not built yet.
    int estimatedRowHeight() const;

    // Shows the group's title and, while expanded, its rows: a row built before is kept (and told
    // the device's value) for a setting that has one, and removed for one that is gone; a setting
    // new between built rows gets its row at once, the others when the list needs them. Rows kept
    // from before a change of language are built again when the panel is opened.
    void showGroup(const QString& title, const QList<std::shared_ptr<SettingModel>>& settings,
                   const SettingsMap& device, const SchemeTextMap& errors, const QString& language);
    // Builds, in order, the rows whose tops stand above `bottom` when the body starts at `top`
    // (both in the list's coordinates, the rows `width` wide), until `timeUp` says the turn's time
    // is spent; gives the body's height, built rows measured and the others estimated.
    int fill(int top, int bottom, int width, const std::function<bool()>& timeUp);
    // Builds the next row not built yet; false when there is none.
    bool buildNext();
    // Whether rows were added, removed or moved since the last call.
    bool takeRowsChanged() { return std::exchange(_rowsChanged, false); }

signals:
    void toggled(bool expanded);

private:
    void placeRows(const QList<SettingWidget*>& rows);
    void updateFiller();

    std::int64_t _number;
    RowBuilder _build;
    bool _expanded = false;
    bool _opening = false;  // expanded since the last showGroup
    bool _rowsChanged = false;
    QAbstractButton* _header;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QSpacerItem* _filler;                            // the place of the rows not built yet
    QList<std::shared_ptr<SettingModel>> _settings;  // every setting that gets a row, in order
    QList<SettingWidget*> _rows;                     // the rows of the first settings, as far as built
    QList<QFrame*> _lines;                           // the line above every row but the first
};

}  // namespace morvel
