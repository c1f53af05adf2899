#pragma once
// The dashboard's device grid (the cards of the current page), its paging bar, and the empty
// state shown when no device matches the search. Each follows the state: it refreshes whenever
// the state notifies or the search text changes.

#include "kit/Screen.h"

#include "model/TrackerData.h"

#include <functional>

class QLabel;
class QToolButton;

namespace morvel {

class Data;
class TileGrid;

class TrackerGridView : public Screen {
    Q_OBJECT
public:
    explicit TrackerGridView(Data& data, QWidget* parent = nullptr);
    TileGrid* grid() const { return _grid; }
    const QList<TrackerDataPtr>& devices() const { return _devices; }

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;

private:
    Data& _data;
    TileGrid* _grid;
    QList<TrackerDataPtr> _devices;
    bool _behind = false;  // a refresh was passed over while the dashboard showed its folders
};

// A round arrow button of the paging rows: an icon of the icon font, with a tooltip.
QToolButton* pagingButton(char16_t icon, const QString& objectName, QWidget* parent);

// The page position between the paging buttons ("Page 2 of 5"), drawn as four labels (two of them
// bold) and read by a screen reader as one text, its accessible name.
class PagePosition : public QWidget {
    Q_OBJECT
public:
    explicit PagePosition(QWidget* parent = nullptr);
};

class PaginationBar : public Screen {
    Q_OBJECT
public:
    explicit PaginationBar(Data& data, QWidget* parent = nullptr);

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Data& _data;
    bool _behind = false;  // as the device grid's
    QToolButton* _first;
    QToolButton* _previous;
    QToolButton* _next;
    QToolButton* _last;
    PagePosition* _position;
    QLabel* _pageWord;
    QLabel* _page;
    QLabel* _ofWord;
    QLabel* _total;
};

// One step of an empty state's instruction card.
struct EmptyStateStep {
    char16_t icon;
    QString title;
    QString help;
};

// The scrollable, centred composition of an empty state: a picture of an icon in two tinted
// circles, a heading and a line under it, an instruction card of steps, and the tip box.
class EmptyStateView : public Screen {
    Q_OBJECT
public:
    struct Texts {
        QString heading{}, subheading{}, cardTitle{};
        QList<EmptyStateStep> steps{};
        // The tip box; by default the tip that the device be online.
        QString tipTitle{}, tip{};
    };
    using TextSource = std::function<Texts()>;
    EmptyStateView(char16_t icon, bool boldHeading, TextSource texts, QWidget* parent = nullptr);

protected:
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the card and the tip the width they will have (520, less where the page is narrower)
    // and the height their wrapped texts need at that width.
    void fitBoxes();

    TextSource _texts;
    QWidget* _page;
    QWidget* _card;
    QWidget* _tip;
    QLabel* _heading;
    QLabel* _subheading;
    QLabel* _cardTitle;
    QList<QLabel*> _stepTitles, _stepHelps;
    QLabel* _tipTitle;
    QLabel* _tipText;
};

// No device matches the search. With the state, a scan that could not open a port says so in
// place of "No devices found": the heading counts the ports, the tip names them and what to do.
class NoDevices : public EmptyStateView {
    Q_OBJECT
public:
    explicit NoDevices(QWidget* parent = nullptr);
    explicit NoDevices(Data& data, QWidget* parent = nullptr);
};

}  // namespace morvel
