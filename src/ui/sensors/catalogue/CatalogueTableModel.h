#pragma once
// The rows of a catalogue table as an item model over the page's rows (the catalogue entry and
// its tick). The model never copies the rows: the page owns them, and a tick goes to the page's
// action, which sets it and has the model read the rows again.

#include "AddSensorRules.h"

#include <QAbstractTableModel>
#include <QString>

#include <functional>

namespace morvel {

class CatalogueTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `rows` must outlive the model. `onSelectChanged` (row, tick) is asked to set a tick.
    CatalogueTableModel(const QList<ProxieSensor>* rows, QString language,
                        std::function<void(int, bool)> onSelectChanged, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Flips the tick of a row, as a tap on the row does.
    void toggle(int row);
    // Reads the rows again (after the page changed them).
    void reload();
    void setLanguage(const QString& language);
    const QList<ProxieSensor>& rows() const { return *_rows; }

private:
    const QList<ProxieSensor>* _rows;
    QString _language;
    std::function<void(int, bool)> _onSelectChanged;
    int _shownRows = 0;
};

}  // namespace morvel
