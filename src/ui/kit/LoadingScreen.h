#pragma once
// The loading overlay: one dimmed layer over the whole window with a spinner and a short text,
// shown while a long operation runs. There is only one in the program: showing it while it is
// shown changes its text; hiding it is always safe. While it is shown, mouse and keyboard input
// to everything under it in its window is blocked, and the keyboard focus is given back to the
// widget that had it when the overlay goes.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace morvel {

class LoadingOverlay;

// The handle of one shown overlay.
class LoadingScreenController {
public:
    explicit LoadingScreenController(LoadingOverlay* overlay);
    ~LoadingScreenController();
    LoadingScreenController(const LoadingScreenController&) = delete;
    LoadingScreenController& operator=(const LoadingScreenController&) = delete;

    // Closes the text stream (when still open) and removes the overlay; returns true.
    bool close();
    // Shows a new text; false (and nothing happens) once the stream is closed or the overlay is
    // gone with its window.
    bool update(const QString& text);

    bool isOpen() const;
    LoadingOverlay* overlay() const { return layer; }

private:
    QPointer<LoadingOverlay> layer;
    bool open = true;
};

class LoadingScreen {
public:
    static LoadingScreen& shared();

    // Shows the overlay over the window of screen with the text, or changes the text of the one shown.
    void show(QWidget* screen, const QString& text);
    // Removes the overlay; nothing happens when none is shown.
    void hide();

    LoadingScreenController* controller() const { return held.get(); }
    bool isShown() const { return held && held->isOpen(); }

    // Builds and inserts a new overlay (used by show only).
    static std::unique_ptr<LoadingScreenController> showOverlay(QWidget* screen, const QString& text);

private:
    std::unique_ptr<LoadingScreenController> held;
};

// The overlay's layer itself.
class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget* parent = nullptr);
    ~LoadingOverlay() override;

    void setText(const QString& text);
    QString text() const;
    // Takes the focus from the window (remembering who had it) and starts blocking input.
    void activate();
    // Stops blocking input and gives the focus back to the widget that had it.
    void deactivate();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBox();

    QWidget* box;
    QScrollArea* scrollArea = nullptr;
    QWidget* content;
    QLabel* label;
    QVariantAnimation* dim;
    int dimAlpha = 0;
    QPointer<QWidget> previousFocus;
    bool filtering = false;
    QMetaObject::Connection focusWatch;
};

}  // namespace morvel
