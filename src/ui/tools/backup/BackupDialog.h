#pragma once
// The backup dialog: which parts of the device go into the backup (settings, sensors, and which
// sensors by IPS name), then Save, which looks up the device's settings scheme (downloading it when
// it is missing), asks where to save with a proposed name and writes the file.

#include "BackupRules.h"
#include "model/TrackerData.h"
#include "kit/ScreenFlow.h"

#include <QAbstractTableModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

namespace morvel {

class Data;

// The device's sensors, one row each in device order: the selection box, "ID" (the row's position
// from 1) and "NAME" (the IPS name). The box shows the selection's flag for the row's name.
class SensorSelectionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { selectColumn, idColumn, nameColumn, columnCount_ };
    using OnChanged = std::function<void(QHash<QString, bool>)>;

    SensorSelectionModel(SensorList sensors, OnChanged onChanged, QObject* parent = nullptr);
    void setSelection(const QHash<QString, bool>& selection);
    const SensorList& sensors() const { return _sensors; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Hands onChanged the selection with the row's name flipped.
    void toggleRow(int row);

private:
    SensorList _sensors;
    QHash<QString, bool> _selection;
    OnChanged _onChanged;
};

// The data table of the sensors with a select-all box in its heading, at most 180 high, its rows
// scrolling under the heading. Laid out whole, it is as high as all its rows and scrolls with what
// holds it.
class SensorSelectionTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 180, kHeadingHeight = 38, kRowHeight = 40;

    SensorSelectionTable(SensorList sensors, SensorSelectionModel::OnChanged onChanged, QWidget* parent = nullptr);
    void setSelection(const QHash<QString, bool>& selection);
    void setWhole(bool whole);
    bool isWhole() const { return _whole; }
    // The table's height at most 180 high, and laid out whole.
    int cappedHeight() const;
    int wholeHeight() const;
    SensorSelectionModel* model() const { return _model; }
    QTableView* view() const { return _view; }
    QCheckBox* headingBox() const { return _heading; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeHeadingBox();

    SensorSelectionModel* _model;
    QTableView* _view;
    QCheckBox* _heading;
    QHash<QString, bool> _selection;
    SensorSelectionModel::OnChanged _onChanged;
    bool _whole = false;
};

// The dialog's content (400 wide) and its Save.
class BackupDialogContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;

    BackupDialogContent(Data& data, TrackerDataPtr tracker, QWidget* screen, QWidget* parent = nullptr);

    const BackupSelection& selection() const { return _state; }
    // The action row's buttons, driven by the state (set by the dialog).
    void setButtons(QPushButton* cancel, QPushButton* save);
    // Writes the widgets from the state.
    void refresh();
    // Save: the scheme, the document, the save dialog, the file; closes the dialog when written.
    QCoro::Task<> performBackup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The card scrolls as one when the window cuts it: the table then stands whole in it rather
    // than scrolling on its own beside the card's scroll bar.
    void fitTable();

    QCoro::Task<> backupSteps(ScreenFlow& flow);
    void setSaving(bool saving);

    Data& _data;
    TrackerDataPtr _tracker;
    QPointer<QWidget> _screen;
    BackupSelection _state;
    QCheckBox* _settingsBox;
    QCheckBox* _sensorsBox;
    SensorSelectionTable* _table = nullptr;
    QWidget* _countRow;
    QLabel* _count;
    QWidget* _warningRow;
    QPointer<QPushButton> _save;
    QPointer<QWidget> _card;
    QWidget* _spinner = nullptr;
    // Whether Save had the focus when it started saving.
    bool _saveHadFocus = false;
};

// Opens the backup dialog for the device over the screen (not closed by a click outside it).
// Completes when the dialog closes.
QCoro::Task<> showBackUpDialog(QWidget* screen, Data& data, TrackerDataPtr tracker);

}  // namespace morvel
