/*
 * Drives a screen's refreshes: requestRefresh posts at most one queued call while pending is set,
 * refreshNow clears pending so an already posted call does nothing, and the first show refreshes a
 * screen never refreshed.
 */
#include "Screen.h"

#include "LayerHost.h"
#include "Navigator.h"

#include <QMetaObject>

namespace morvel {

Screen::Screen(QWidget* parent) : QWidget(parent) {}

void Screen::requestRefresh() {
    if (pending) return;
    pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending) refreshNow();
        },
        Qt::QueuedConnection);
}

void Screen::refreshNow() {
    pending = false;
    ++refreshes;
    refresh();
    emit refreshed();
}

void Screen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refreshes == 0) refreshNow();
}

Navigator* Screen::navigator() const { return Navigator::of(this); }

LayerHost* Screen::layers() const { return LayerHost::of(this); }

}  // namespace morvel
