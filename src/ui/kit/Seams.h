#pragma once
// What the screens take from the desktop, each behind a small interface with its production
// default: the open, save and folder dialogs, opening a web address in the browser, the
// clipboard, the application's lifecycle notices and the period of the dashboard's device poll.
// A test puts its own in place (the screen harness does) and puts the defaults back after.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class QDialog;
class QWidget;

namespace morvel {

// Opens the dialog window-modally (QDialog::open, no nested event loop) and waits for its answer:
// the result code it finished with, or none when it is destroyed first. The dialog must not delete
// itself on close before its answer is read; the caller lets it go afterwards.
QCoro::Task<std::optional<int>> showAndAwait(QDialog* dialog);

// What a file dialog asks.
struct FileDialogRequest {
    enum class Kind { open, save, folder };
    Kind kind = Kind::open;
    QString title{};
    // The file name offered at first (save).
    QString suggestedName{};
    // The extensions offered, without their dot ("json", "bin"); empty: any file.
    QStringList extensions{};
};

// Asks the user for a file to open, a file to save to, or a folder; none when cancelled. The
// dialog does not block the event loop: the caller awaits its answer, then checks that its screen
// is still there.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> choose(QWidget* parent, FileDialogRequest request) = 0;
};

// Opens a web address in the default browser; false when the system cannot open it.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// The text of the system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// The application's lifecycle: resumed (visible and receiving input), inactive (visible, without
// input), hidden, paused (not visible) and detached (shutting down).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The one source of lifecycle notices. By default it follows the application's state; a test
// stops that and sends notices of its own.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    AppLifecycleState state() const { return current; }
    // Records the state and tells every listener (also when it is the same state again).
    void notify(AppLifecycleState state);
    // Whether the application's own state changes are passed on (on by default).
    void followApplication(bool follow);

signals:
    void changed(morvel::AppLifecycleState state);

private:
    friend class Seams;
    AppLifecycle();
    AppLifecycleState current = AppLifecycleState::resumed;
    QMetaObject::Connection stateWatch;
    QMetaObject::Connection quitWatch;
};

class Seams {
public:
    static constexpr std::chrono::milliseconds kDefaultPollPeriod{10000};

    static FileDialogs& fileDialogs();
    static UrlOpener& urlOpener();
    static Clipboard& clipboard();
    static AppLifecycle& lifecycle();
    static std::chrono::milliseconds pollPeriod();

    // Each replaces the one in use (null: the production default again); the replacement must
    // outlive its use.
    static void setFileDialogs(FileDialogs* dialogs);
    static void setUrlOpener(UrlOpener* opener);
    static void setClipboard(Clipboard* clipboard);
    static void setPollPeriod(std::chrono::milliseconds period);
    // Every seam back to its production default; the lifecycle follows the application again.
    static void restoreDefaults();
};

}  // namespace morvel
