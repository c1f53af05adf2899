#pragma once
// The add-sensor menu: one card for each way of adding that the device's hardware offers, in
// rows that wrap and scroll, and the back arrow under them. Without any category it says so.

#include "AddSensorRules.h"

#include "kit/Screen.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QScrollArea;

namespace morvel {

class IconButtonBackground;

struct AddSensorCategoryActions {
    std::function<void()> onSimple;
    std::function<void()> onCan;
    std::function<void()> onCan2;
    std::function<void()> onBle;
    std::function<void()> onCanLog;
    std::function<void()> onConstructor;
    std::function<void()> onTacho;
    std::function<void()> onBack;

    const std::function<void()>& of(AddSensorWay way) const;
};

// One card: the picture at the top, its number over the picture's right part, the title and the
// subtitle under it. A click, Enter or Space runs its action.
class AddSensorCardWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 250;
    static constexpr int kRadius = 40;
    static constexpr int kPictureWidth = 140;
    static constexpr int kPictureHeight = 120;

    AddSensorCardWidget(AddSensorCard card, std::function<void()> onTap, QWidget* parent = nullptr);
    const AddSensorCard& card() const { return _card; }
    void setCard(AddSensorCard card);
    // Where the picture is drawn, in the card's coordinates.
    static QRect pictureRect();
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AddSensorCard _card;
    std::function<void()> _onTap;
};

// Between two cards, and from the cards to the view's edges: the tab's one margin, so that a
// view of the default window holds all seven cards in two rows of four.
inline constexpr int kAddSensorCardSpacing = 8;

// How many cards of the width fit side by side in a row of the given width (at least one).
int addSensorCardColumns(int rowWidth, int cardWidth = AddSensorCardWidget::kWidth,
                         int spacing = kAddSensorCardSpacing);

class AddSensorCategoryView : public Screen {
    Q_OBJECT
public:
    AddSensorCategoryView(AddSensorCategories categories, AddSensorCategoryActions actions, int height, int width,
                          QWidget* parent = nullptr);

    // Writes the cards' texts again (after a change of language).
    void refresh() override;
    QList<AddSensorCardWidget*> cards() const { return _cards; }
    QLabel* emptyText() const { return _empty; }
    IconButtonBackground* backButton() const { return _back; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCards();

    AddSensorCategories _categories;
    AddSensorCategoryActions _actions;
    int _height;
    int _width;
    QScrollArea* _scroll;
    QWidget* _box;
    QGridLayout* _grid;
    QLabel* _empty;
    IconButtonBackground* _back;
    QList<AddSensorCardWidget*> _cards;
    int _columns = 0;
};

}  // namespace morvel
