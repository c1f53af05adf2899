#include "Decorative.h"

#include <QAction>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace morvel {

QWidget* actionButton(QAction* action) {
    if (!action) return nullptr;
    for (QObject* o : action->associatedObjects())
        if (auto* w = qobject_cast<QWidget*>(o); w && !qobject_cast<QLineEdit*>(w)) return w;
    return nullptr;
}

QWidget* markDecorative(QAction* action) {
    QWidget* button = actionButton(action);
    if (button) button->setProperty(kDecorative, true);
    return button;
}

}  // namespace morvel
