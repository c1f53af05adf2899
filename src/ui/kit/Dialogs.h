#pragma once
// The dialog kit. Every dialog is one card (`AppDialog`): a rounded card with a coloured icon
// disc over its top edge, a bold centred title, an optional message, optional content and the
// action buttons. A dialog is shown in the dialogs layer of the window over a barrier; nothing
// waits in a nested event loop: each dialog completes a callback or a task with its result.
//
// Results: a confirmation gives true or false, an input dialog the trimmed text or none, and a
// dismissible dialog closed by a click on the barrier gives none. A dialog whose screen is
// deleted while it is open closes with none.
//
// Keys: the first focus is on the text field, else on the Cancel of a confirmation of a
// destructive action (a warning), else on the filled button; Enter presses the
// focused button, else the filled one (a field that acts on Enter itself, such as the input
// field, which confirms, keeps its Enter: see kSubmitsOnEnter); Escape presses the
// first button of an action row (the Cancel), and a dialog without one is dismissed by it like by
// a click on the barrier, where that is allowed. Tab goes round the dialog's own controls. When a
// dialog closes, the focus goes back to the widget that had it when the dialog opened, if that
// widget is still there and visible.

#include "LayerHost.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace morvel {

using DialogResult = std::optional<QVariant>;
// Rewrites the text of an edit (an input filter); applied to every edit of an input field.
using InputFilter = std::function<QString(const QString&)>;
// Checks a confirmed text: a message to show under the field, or none to accept it.
using InputValidator = std::function<std::optional<QString>(const QString&)>;

// The property of a field that acts on Enter by itself: in a dialog, Enter in it presses no button.
inline constexpr char kSubmitsOnEnter[] = "submitsOnEnter";
// The property of the button a dialog opens with the focus on, in place of its filled one: the
// Cancel of a confirmation whose action cannot be taken back.
inline constexpr char kFirstFocus[] = "dialogFirstFocus";

// Keeps only the characters that each, alone, match the pattern (for example "[a-zA-Z0-9]").
InputFilter allowOnly(const QString& characterPattern);

// Glyphs of the bundled icon font used by dialogs.
namespace dialogIcon {
inline constexpr char32_t errorOutline = 0xe001;
inline constexpr char32_t checkCircle = 0xe86c;
inline constexpr char32_t deleteForever = 0xe92b;
inline constexpr char32_t lock = 0xe897;
inline constexpr char32_t info = 0xe88e;
}  // namespace dialogIcon

// The card of every dialog.
class AppDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxWidth = 380;

    // `content` and every action row are taken over by the card.
    AppDialog(const QString& title, const std::optional<QString>& message, char32_t icon, std::optional<QColor> tone,
              QWidget* content, const QList<QWidget*>& actions, int maxWidth = kDefaultMaxWidth,
              QWidget* parent = nullptr);

    int maxWidth() const { return widthLimit; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Shows the scroll bar only when the content is higher than the card, so that a card that
    // fits lays its text out at the whole width it was measured at.
    void fitScrolling();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* card;
    QScrollArea* scroll;
    QWidget* body;
    // The action rows, under the scrolled part; null when the card has none.
    QWidget* actionsBox = nullptr;
    QWidget* iconDisc;
    int widthLimit;
};

// The named options of AppDialogs::input.
struct InputDialogOptions {
    bool barrierDismissible = true;
    std::optional<QString> description;
    Qt::InputMethodHints keyboardType = Qt::ImhNone;
    bool obscureText = false;
    InputValidator validator;
};

class AppDialogs {
public:
    using Builder = std::function<QWidget*()>;

    // Shows the built view as a modal dialog over the window of `screen`, over a barrier in the
    // given colour (the scheme's scrim, black, at alpha 153 when none is given). `done` gets the
    // value the dialog is closed with; none when a click on the barrier dismisses it (only when
    // dismissible), when `screen` is null, or when the screen is deleted while the dialog is open.
    // The dialog stands in `layer`: the dialogs' own, or the questions' above the loading overlay.
    static void present(QWidget* screen, const Builder& builder, std::function<void(DialogResult)> done,
                        std::optional<QColor> barrierColor = std::nullopt, bool barrierDismissible = true,
                        Layer layer = Layer::dialogs);
    static QCoro::Task<DialogResult> present(QWidget* screen, Builder builder,
                                             std::optional<QColor> barrierColor = std::nullopt,
                                             bool barrierDismissible = true, Layer layer = Layer::dialogs);

    // An AppDialog (width at most 380), always dismissible; the value an action closes it with.
    static QCoro::Task<DialogResult> show(QWidget* screen, QString title, std::optional<QString> message, char32_t icon,
                                          QList<QWidget*> actions, QWidget* content = nullptr,
                                          std::optional<QColor> tone = std::nullopt);

    // One "OK" button; completes when closed by the button or the barrier.
    static QCoro::Task<> error(QWidget* screen, QString message, QString title);
    // One button with the given label; completes when closed.
    static QCoro::Task<> info(QWidget* screen, QString message, QString buttonLabel, QString title);
    // Cancel and confirm: false, true; none when dismissed by the barrier.
    static QCoro::Task<std::optional<bool>> warning(QWidget* screen, QString cancelLabel, QString confirmLabel,
                                                    QString message, QString title);

    using InputOptions = InputDialogOptions;
    // A one-line text field; the trimmed text when confirmed (button or Enter) and accepted by
    // the validator; none on cancel or on a click on the barrier. maxLength <= 0: no limit.
    static QCoro::Task<std::optional<QString>> input(QWidget* screen, QString cancelLabel, QString confirmLabel,
                                                     QString hint, char32_t icon, QList<InputFilter> filters,
                                                     int maxLength, QString title,
                                                     InputDialogOptions options = InputDialogOptions());

    // The shared close actions: each closes the topmost dialog of the window of `screen`
    // with none, true or false.
    static std::function<void()> closeDialog(QWidget* screen);
    static std::function<void()> confirmDialog(QWidget* screen);
    static std::function<void()> cancelDialog(QWidget* screen);
    // Closes the topmost open dialog of the window of `screen` with the result; false when none is open.
    static bool closeTop(QWidget* screen, DialogResult result);
    // Closes the open dialog that holds `widget` (its card, content or a button) with the result;
    // false when `widget` is in no open dialog.
    static bool closeContaining(QWidget* widget, DialogResult result);
    // Lays out again the open dialog that holds `widget`, after its content changed its height.
    static void relayout(QWidget* widget);
    // The number of dialogs open over the window of `screen`.
    static int openCount(QWidget* screen);

    // Button rows for AppDialog actions. Two buttons of equal width side by side, or one above the
    // other at the whole width when the longer label does not fit half the row (outlined, then filled in
    // `fill`, primary when absent, with its text in `text`, on-primary when absent). The first
    // is the Cancel that Escape presses, the second the one Enter presses.
    static QWidget* actionRow(const QString& firstLabel, const QString& secondLabel, std::function<void()> firstAction,
                              std::function<void()> secondAction, std::optional<QColor> fill = std::nullopt,
                              std::optional<QColor> text = std::nullopt);
    // One full-width button filled in the primary colour; Enter presses it.
    static QWidget* primaryAction(const QString& label, std::function<void()> action);
};

// The input dialog's content and its behaviour (filters, counter, error text, confirm).
class InputDialogField : public QWidget {
    Q_OBJECT
public:
    InputDialogField(const QString& hint, QList<InputFilter> filters, int maxLength, bool obscureText,
                     Qt::InputMethodHints keyboardType, InputValidator validator, QWidget* parent = nullptr);

    QLineEdit* field() const { return edit; }
    std::optional<QString> errorText() const { return error; }
    // Trims the text and checks it; emits accepted(text) when it passes, else shows the message.
    void confirm();

signals:
    void accepted(const QString& text);

private:
    void onEdited(const QString& text);
    void setError(std::optional<QString> message);
    void updateCounter();

    QLineEdit* edit;
    QLabel* errorLabel;
    QLabel* counter;
    QList<InputFilter> filters;
    InputValidator validator;
    std::optional<QString> error;
    int limit;
};

}  // namespace morvel
