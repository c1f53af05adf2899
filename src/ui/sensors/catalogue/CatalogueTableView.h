#pragma once
// The two catalogue tables of the add-sensor menu: the simple (modem) sensors and the tachograph
// sensors. Each shows the page's rows (a catalogue entry and its tick) with a check box per row
// and one in the header that selects every row, and under the table the done button (add the
// ticked entries) and the back arrow. Both draw alike; only their rows and actions differ.

#include "CatalogueTableModel.h"

#include "kit/Screen.h"

#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <functional>

class QTableView;

namespace morvel {

class Data;
class IconButtonBackground;

struct CatalogueTableActions {
    std::function<void(bool)> onSelectAll;           // tick every row, or untick every row
    std::function<void(int, bool)> onSelectChanged;  // (row, tick)
    std::function<void()> onAddSelected;
    std::function<void()> onBack;
};

// A header that draws a check box in its first section; a click on that section asks to tick or
// untick every row.
class CatalogueHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CatalogueHeader(QWidget* parent = nullptr);
    void setOnSelectAll(std::function<void()> action) { _onSelectAll = std::move(action); }
    // Where the check box is drawn inside the first section.
    QRect indicatorRect(const QRect& section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

    void mousePressEvent(QMouseEvent* event) override;

private:
    // The style option of a first-column cell in the section's place: checkable, with a text.
    QStyleOptionViewItem firstCellOption(const QRect& section) const;
    std::function<void()> _onSelectAll;
};

class CatalogueTableView : public Screen {
    Q_OBJECT
public:
    struct Options {
        int height = 0;
        int width = 0;
        int* scrollPosition = nullptr;  // the page's remembered scroll position of this table
        QList<ProxieSensor>* proxies = nullptr;
        CatalogueTableActions actions{};
    };

    // `data` gives the interface language; `proxies` must outlive the view. Empty actions fall
    // back to setting the ticks of the rows directly.
    CatalogueTableView(const QString& name, Data& data, Options options, QWidget* parent = nullptr);

    // Reads the rows and the texts again.
    void refresh() override;

    QTableView* table() const { return _table; }
    CatalogueTableModel* model() const { return _model; }
    CatalogueHeader* header() const { return _header; }
    IconButtonBackground* doneButton() const { return _done; }
    IconButtonBackground* backButton() const { return _back; }
    QSize sizeHint() const override;

private:
    void selectAll();
    void setTick(int row, bool tick);

    Data& _data;
    Options _options;
    QTableView* _table;
    CatalogueTableModel* _model;
    CatalogueHeader* _header;
    IconButtonBackground* _done;
    IconButtonBackground* _back;
};

// The simple (modem) sensors of the catalogue.
class SimpleSensorsTableView : public CatalogueTableView {
    Q_OBJECT
public:
    SimpleSensorsTableView(Data& data, Options options, QWidget* parent = nullptr)
        : CatalogueTableView(QStringLiteral("simpleSensors"), data, std::move(options), parent) {}
};

// The tachograph sensors of the catalogue.
class TachoSensorsTableView : public CatalogueTableView {
    Q_OBJECT
public:
    TachoSensorsTableView(Data& data, Options options, QWidget* parent = nullptr)
        : CatalogueTableView(QStringLiteral("tachoSensors"), data, std::move(options), parent) {}
};

}  // namespace morvel
