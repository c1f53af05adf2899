#pragma once
// The layers of the main window, in their fixed order from bottom to top: screens (the
// navigator's stack), dialogs, the loading overlay, questions that must be answered while the
// overlay covers a running flow (the question before quitting during a write), toasts. A widget put into a layer covers the
// whole host and follows its size; it stands above everything in its own layer and below every
// higher layer.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>

class QStackedWidget;

namespace morvel {

enum class Layer { screens = 0, dialogs = 1, loading = 2, questions = 3, toasts = 4 };

class LayerHost : public QWidget {
    Q_OBJECT
public:
    explicit LayerHost(QWidget* parent = nullptr);

    // Takes the widget as a child, puts it on top of its layer and shows it.
    void insert(QWidget* widget, Layer layer);
    // Takes the widget out of its layer (it stays a child until deleted).
    void remove(QWidget* widget);
    // The widgets of a layer, bottom first.
    QList<QWidget*> widgets(Layer layer) const;

    // The stack that holds the screens (the navigator's).
    QStackedWidget* screenStack() const { return stack; }

    // Whether the widget lies in an item of a layer above the loading overlay's (a question the
    // user answers while the overlay covers the screens).
    static bool aboveLoading(const QWidget* widget);
    // The host of the window a widget lies in, or nullptr.
    static LayerHost* of(const QWidget* widget);
    // Puts an item into a layer of the window of anchor. Without a host in that window, the item
    // covers the anchor's window directly and follows its size.
    static void insertOver(const QWidget* anchor, QWidget* item, Layer layer);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restack();

    QStackedWidget* stack = nullptr;
    std::array<QList<QPointer<QWidget>>, 5> layers;
};

}  // namespace morvel
