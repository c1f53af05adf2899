/*
 * Keeps guarded pointers to screens, root first and top last, and mirrors them into a stacked
 * widget that shows the top one. A screen deleted elsewhere leaves a null entry: changes prune
 * these first, and the read methods skip them. Every change ends in showTop, which switches the
 * stack and emits currentChanged; only then are the old screens discarded. `of` finds a window's
 * navigator as a direct child of its LayerHost, and isStillShown relies on that.
 */
#include "Navigator.h"

#include "LayerHost.h"
#include "Screen.h"

#include <QStackedWidget>

namespace morvel {

Navigator::Navigator(QStackedWidget* stack, QObject* parent) : QObject(parent), stack(stack) {
    setObjectName(QStringLiteral("navigator"));
}

void Navigator::push(Screen* screen) {
    if (!screen) return;
    // Null entries are dropped so the list only grows by live screens.
    entries.removeIf([](const QPointer<Screen>& s) { return s.isNull(); });
    entries.append(screen);
    stack->addWidget(screen);
    showTop();
}

void Navigator::replace(Screen* screen) {
    if (!screen) return;
    entries.removeIf([](const QPointer<Screen>& s) { return s.isNull(); });
    // Taken out after pruning, so `old` is the live top, or null when the stack is empty.
    Screen* old = entries.isEmpty() ? nullptr : entries.takeLast().data();
    entries.append(screen);
    stack->addWidget(screen);
    showTop();
    // Discarded only after the new screen is current, so the stack never falls back to some other
    // widget while the old one leaves.
    discard(old);
}

bool Navigator::pop() {
    entries.removeIf([](const QPointer<Screen>& s) { return s.isNull(); });
    // The root is never popped: with [root] alone this returns false.
    if (entries.size() < 2) return false;
    Screen* old = entries.takeLast();
    showTop();
    discard(old);
    return true;
}

void Navigator::reset(Screen* root) {
    if (!root) return;
    QList<QPointer<Screen>> old;
    // The swap empties `entries`, so showTop sees only the new root; the old screens are discarded
    // after it is shown.
    old.swap(entries);
    entries.append(root);
    stack->addWidget(root);
    showTop();
    for (const QPointer<Screen>& s : old) discard(s);
}

Screen* Navigator::current() const {
    // From the top down, skipping screens deleted since the last change.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

int Navigator::depth() const {
    return int(std::count_if(entries.begin(), entries.end(), [](const QPointer<Screen>& s) { return !s.isNull(); }));
}

QList<Screen*> Navigator::screens() const {
    QList<Screen*> out;
    for (const QPointer<Screen>& s : entries)
        if (s) out.append(s);
    return out;
}

bool Navigator::holds(const QWidget* widget) const {
    // Walks up the parent chain, so a widget inside a held screen counts: a tab page whose parent
    // is a held screen matches on the second step.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (const QPointer<Screen>& s : entries)
            if (s && s == w) return true;
    return false;
}

bool Navigator::isStillShown(const QObject* screen) {
    if (!screen) return false;
    const auto* widget = qobject_cast<const QWidget*>(screen);
    // Any object that is not a widget counts as still there.
    if (!widget) return true;
    if (const Navigator* navigator = of(widget)) return navigator->holds(widget);
    return widget->isVisible();
}

Navigator* Navigator::of(const QWidget* widget) {
    LayerHost* host = LayerHost::of(widget);
    // Only a navigator parented directly to the host is found.
    return host ? host->findChild<Navigator*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Navigator::discard(Screen* screen) {
    if (!screen) return;
    // Hidden at once so it vanishes now, even though the object lives until the event loop turns.
    screen->hide();
    stack->removeWidget(screen);
    screen->deleteLater();
}

void Navigator::showTop() {
    Screen* top = current();
    if (top) stack->setCurrentWidget(top);
    // Emitted even when no screen is left, with null.
    emit currentChanged(top);
}

}  // namespace morvel
