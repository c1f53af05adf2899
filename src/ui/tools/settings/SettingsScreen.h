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
// Panels and rows are built once and refreshed in place: a group's rows are built when its panel
// is first opened, out of sight and laid out once, and are kept (hidden) while the panel is
// closed, so typing is never interrupted by the state's notifications and a panel opened again
// shows the same rows with their edits, cursor and focus. Closed panels are not refreshed; opening
// one refreshes its rows.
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

class QAbstractButton;
class QFrame;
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

private:
    void onSettingChanged(SettingModel& setting);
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
};

// One group: the header with its title and the expand icon, and while expanded the group's rows
// with a thin line above every row but the first. The rows are built at the first expansion and
// kept from then on.
class SettingsGroupPanel : public QWidget {
    Q_OBJECT
public:
    SettingsGroupPanel(std::int64_t number, QWidget* parent = nullptr);

    std::int64_t number() const { return _number; }
    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QString title() const;
    // The rows built so far (none before the first expansion), shown or not.
    QList<SettingWidget*> rows() const;
    SettingWidget* row(const QString& id) const;

    // Shows the group's title and, while expanded, its rows: a row is added for a setting that has
    // none, kept (and told the device's value) for one that has, and removed for one that is gone.
    // A row kept from before a change of language is built again when the panel is opened.
    void showGroup(const QString& title, const QList<std::shared_ptr<SettingModel>>& settings,
                   const SettingsMap& device, const SchemeTextMap& errors, const QString& language,
                   const std::function<void(SettingModel&)>& changed);

signals:
    void toggled(bool expanded);

private:
    void placeRows(const QList<SettingWidget*>& rows);

    std::int64_t _number;
    bool _expanded = false;
    bool _built = false;    // the rows have been built once
    bool _opening = false;  // expanded since the last showGroup
    QAbstractButton* _header;
    QWidget* _body;
    QVBoxLayout* _bodyLayout;
    QList<SettingWidget*> _rows;
    QList<QFrame*> _lines;  // the line above every row but the first
};

}  // namespace morvel
