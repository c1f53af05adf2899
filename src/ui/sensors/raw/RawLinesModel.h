#pragma once
// The rows of the raw table: the lines that the search lets through, in their order. Nothing is
// made for a line until a cell of its row is asked for: the unfiltered rows are the lines
// themselves, a row's fields are found in its line when its cells are painted, and a search keeps
// only the indexes of the lines it lets through, narrowing the rows of the search it extends.
//
// A search that has many lines to look through can run on the worker threads while the window goes
// on: the rows shown stay those of the search before until its rows are ready, and a later search
// (or other lines) replaces it, so that the rows shown in the end are always those of the last
// search asked for.

#include "RawScanFile.h"

#include <QAbstractTableModel>
#include <QFuture>
#include <QStringList>

#include <memory>

namespace morvel {

class RawLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How a search with many lines to look through is run: at once (the caller waits for the
    // worker threads), or in the background.
    enum class Filtering { now, inBackground };
    // Searches of fewer candidate lines than this are run at once also when asked in the background.
    static constexpr int kBackgroundRows = 16384;

    explicit RawLinesModel(QObject* parent = nullptr);
    ~RawLinesModel() override;

    // Shows the lines of the kind that match the search, with payloads cut at `cut` characters.
    void setLines(const QStringList& lines, const QString& scanType, const QString& search, int cut,
                  Filtering filtering = Filtering::now);
    // The whole line of a shown row.
    RawLine line(int row) const;
    bool hasRssi() const { return _ble; }
    // The search the rows shown are filtered by.
    const QString& search() const { return _search; }
    // Whether the rows of a later search (or of other lines) are still being looked for.
    bool isFiltering() const { return _pending != nullptr; }
    // The payload column; its cells also hold the row's edit and copy buttons, after the text.
    int dataColumn() const { return _ble ? 2 : 1; }
    // The buttons of a payload cell, in order.
    enum RowButton { editButton = 0, copyButton = 1 };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The rows of another search than before are shown.
    void searchShown();

private:
    // The rows of a search, and those of the shorter searches before it that it extends: each
    // with the indexes of the lines it lets through. Empty for the empty search, which shows all.
    using Narrowed = QList<std::pair<QString, QList<int>>>;
    struct Pending;

    void cancelPending();
    void show(const QStringList& lines, bool ble, const QString& search, Narrowed narrowed);
    int lineOf(int row) const;

    QStringList _lines;
    Narrowed _narrowed;
    QString _search;
    bool _ble = false;
    bool _filled = false;
    int _cut = 100;
    std::unique_ptr<Pending> _pending;
};

}  // namespace morvel
