#include "TableHeader.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QVariant>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>

namespace morvel {

namespace {

void applyInset(QTableView* view) {
    QHeaderView* header = view->horizontalHeader();
    const QString sheet = QStringLiteral("QHeaderView::section { padding-left: %1px; }").arg(cellTextInset(view));
    if (header->styleSheet() != sheet) header->setStyleSheet(sheet);
}

// Follows the table's style: a style sheet set on the table (or on the application) after the
// header was aligned moves its cells' texts.
class HeaderAligner : public QObject {
public:
    explicit HeaderAligner(QTableView* view) : QObject(view), _view(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The sheets of the table and its parents take effect once these events are handled:
        // the inset is measured after them.
        if (watched == _view &&
            (event->type() == QEvent::StyleChange || event->type() == QEvent::Polish || event->type() == QEvent::Show))
            QTimer::singleShot(0, this, [this] {
                if (_view) applyInset(_view);
            });
        return false;
    }

private:
    QPointer<QTableView> _view;
};

}  // namespace

int cellTextMargin(const QWidget* view) {
    return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}

int cellTextInset(const QAbstractItemView* view) {
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    opt.rect = QRect(0, 0, 200, 40);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = QStringLiteral("X");
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QRect text = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
    return text.left() + cellTextMargin(view);
}

void alignHeaderWithCells(QTableView* view) {
    static const char* const aligned = "morvelHeaderAligned";
    if (!view->property(aligned).toBool()) {
        view->setProperty(aligned, true);
        new HeaderAligner(view);
    }
    applyInset(view);
}

}  // namespace morvel
