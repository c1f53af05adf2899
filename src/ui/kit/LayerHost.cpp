/*
 * Keeps each layer as a list of guarded pointers and turns list order into stacking order.
 * insert() reparents a widget, sizes it to the host, appends it to its layer, then raises every
 * live widget, bottom layer first, so the last one raised ends on top. resizeEvent() gives every
 * live widget the host's rect again. The static helpers walk up a widget's parents to find a host;
 * insertOver() falls back to a CoverFollower over the bare window when none is found.
 */
#include "LayerHost.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStackedWidget>

namespace morvel {

namespace {

// Keeps an item over the whole of a window that has no layer host.
class CoverFollower : public QObject {
public:
    // Parented to the item, so the follower and its window filter go when the item is deleted.
    CoverFollower(QWidget* item, QWidget* window) : QObject(item), item(item) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && item) item->setGeometry(static_cast<QWidget*>(watched)->rect());
        // Returns false so the window still handles its own resize.
        return false;
    }

private:
    QPointer<QWidget> item;
};

}  // namespace

LayerHost::LayerHost(QWidget* parent) : QWidget(parent), stack(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("layerHost"));
    stack->setObjectName(QStringLiteral("screenStack"));
    insert(stack, Layer::screens);
}

void LayerHost::insert(QWidget* widget, Layer layer) {
    if (!widget) return;
    // Removing first keeps a widget in one list only, so inserting it again moves it to the top of
    // the given layer.
    remove(widget);
    if (widget->parentWidget() != this) widget->setParent(this);
    layers[static_cast<int>(layer)].append(widget);
    widget->setGeometry(rect());
    widget->show();
    restack();
}

void LayerHost::remove(QWidget* widget) {
    // Also drops entries whose widget has been deleted.
    for (auto& list : layers) list.removeIf([widget](const QPointer<QWidget>& w) { return w.isNull() || w == widget; });
}

QList<QWidget*> LayerHost::widgets(Layer layer) const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : layers[static_cast<int>(layer)])
        if (w) out.append(w);
    return out;
}

// Raising from the first widget of the lowest layer to the last of the highest makes the stacking
// order match the lists.
void LayerHost::restack() {
    for (const auto& list : layers)
        for (const QPointer<QWidget>& w : list)
            if (w) w->raise();
}

void LayerHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& list : layers)
        for (const QPointer<QWidget>& w : list)
            if (w) w->setGeometry(rect());
}

bool LayerHost::aboveLoading(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const auto* host = qobject_cast<const LayerHost*>(w->parentWidget());
        if (!host) continue;
        // Only the first ancestor whose parent is a host is checked; the walk ends there either
        // way.
        for (int layer = static_cast<int>(Layer::loading) + 1; layer < int(host->layers.size()); ++layer)
            for (const QPointer<QWidget>& item : host->layers[layer])
                if (item == w) return true;
        return false;
    }
    return false;
}

LayerHost* LayerHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<LayerHost*>(const_cast<QWidget*>(w))) return host;
    }
    // Without a host among the ancestors, a host lying elsewhere in the same window is looked up
    // among its children.
    if (widget && widget->window()) return widget->window()->findChild<LayerHost*>();
    return nullptr;
}

void LayerHost::insertOver(const QWidget* anchor, QWidget* item, Layer layer) {
    if (LayerHost* host = of(anchor)) {
        host->insert(item, layer);
        return;
    }
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window) return;
    item->setParent(window);
    item->setGeometry(window->rect());
    new CoverFollower(item, window);
    item->show();
    item->raise();
}

}  // namespace morvel
