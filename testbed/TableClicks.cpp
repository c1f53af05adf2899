/*
 * Locates a painted cell button through the column's CellButtonsDelegate and clicks its centre on
 * the view's viewport; clickCellButton calls cellButtonRect after scrolling the cell into view.
 */
#include "TableClicks.h"

#include "ui/kit/CellButtons.h"

#include <QAbstractItemView>
#include <QTest>

namespace morvel::testbed {

QRect cellButtonRect(QAbstractItemView* view, int row, int column, int button) {
    if (!view || !view->model()) return {};
    // Columns painted by any other delegate yield an empty rectangle here.
    auto* delegate = qobject_cast<CellButtonsDelegate*>(view->itemDelegateForColumn(column));
    if (!delegate) return {};
    // An index past the cell's buttons makes value() return a default, empty QRect.
    return delegate->buttonRects(view->model()->index(row, column)).value(button);
}

bool clickCellButton(QAbstractItemView* view, int row, int column, int button) {
    const auto fail = [&](const QString& why) {
        QTest::qFail(
            qPrintable(
                QStringLiteral("cell button %1 of row %2, column %3: %4").arg(button).arg(row).arg(column).arg(why)),
            __FILE__, __LINE__);
        return false;
    };
    if (!view || !view->model()) return fail(QStringLiteral("no view or no model"));
    // Waits at most 2000 ms for the view to show.
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 2000)) return fail(QStringLiteral("the view is not shown"));
    // Scrolls before taking the rectangle, since the rectangle is in viewport coordinates and
    // moves with scrolling.
    view->scrollTo(view->model()->index(row, column));
    const QRect rect = cellButtonRect(view, row, column, button);
    if (rect.isEmpty()) return fail(QStringLiteral("the cell shows no such button"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return true;
}

}  // namespace morvel::testbed
