#include "Seams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include "link/Completer.h"

namespace morvel {

namespace {

// The preferences key of the folder the last file dialog was answered in.
constexpr auto kLastFolderKey = "fileDialogs/lastFolder";

// Where a file dialog opens: the folder used last (kept across runs), else the user's documents
// folder, else the home folder.
QString startFolder() {
    const QString last = QSettings().value(QLatin1String(kLastFolderKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void rememberFolder(const QString& chosen, FileDialogRequest::Kind kind) {
    const QString folder = kind == FileDialogRequest::Kind::folder ? QFileInfo(chosen).absoluteFilePath()
                                                                   : QFileInfo(chosen).absolutePath();
    QSettings().setValue(QLatin1String(kLastFolderKey), folder);
}

// The desktop's dialogs, shown without a nested event loop and awaited. The dialog is not deleted
// on close: its answer is read after `finished`, and only then is it let go. A dialog destroyed
// while it is open (its window went away) ends the flow as a cancel.
class DesktopFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> choose(QWidget* parent, FileDialogRequest request) override {
        QPointer<QFileDialog> dialog = new QFileDialog(parent, request.title, startFolder());
        dialog->setObjectName(QStringLiteral("desktopFileDialog"));
        dialog->setWindowModality(Qt::WindowModal);
        switch (request.kind) {
        case FileDialogRequest::Kind::open:
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogRequest::Kind::save:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
            break;
        case FileDialogRequest::Kind::folder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        if (!request.extensions.isEmpty()) {
            QStringList patterns;
            for (const QString& e : request.extensions) patterns << QStringLiteral("*.") + e;
            dialog->setNameFilter(patterns.join(u' '));
        }
        const std::optional<int> result = co_await showAndAwait(dialog.data());
        std::optional<QString> chosen;
        if (dialog && result == QDialog::Accepted) {
            const QStringList files = dialog->selectedFiles();
            if (!files.isEmpty() && !files.first().isEmpty()) chosen = files.first();
        }
        if (dialog) dialog->deleteLater();
        if (chosen) rememberFolder(*chosen, request.kind);
        co_return chosen;
    }
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override {
        if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text);
    }
    QString text() const override {
        QClipboard* c = QGuiApplication::clipboard();
        return c ? c->text() : QString();
    }
};

DesktopFileDialogs desktopDialogs;
DesktopUrlOpener desktopOpener;
SystemClipboard systemClipboard;

FileDialogs* dialogsInUse = &desktopDialogs;
UrlOpener* openerInUse = &desktopOpener;
Clipboard* clipboardInUse = &systemClipboard;
std::chrono::milliseconds pollPeriodInUse = Seams::kDefaultPollPeriod;

AppLifecycleState fromApplication(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::resumed;
}

}  // namespace

QCoro::Task<std::optional<int>> showAndAwait(QDialog* dialog) {
    if (!dialog) co_return std::nullopt;
    Completer<std::optional<int>> answer(qApp);
    // Direct connections: the answer is taken as the dialog gives it, before anything can delete
    // the dialog; the awaiting flow resumes from the event loop.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int result) mutable { answer.complete(result); });
    QObject::connect(dialog, &QObject::destroyed, qApp, [answer]() mutable { answer.complete(std::nullopt); });
    // The control that opened the dialog gets the focus back when it closes, and the window under
    // the dialog its activation, also where no window manager gives it back: the in-window dialogs
    // that follow take the keyboard from there.
    const QPointer<QWidget> opener = QApplication::focusWidget();
    const QPointer<QWidget> owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    dialog->open();
    const std::optional<int> result = co_await answer;
    // A popup the dialog leaves open (the completion list of its file name field) would hold the
    // application in popup mode, where a window's activation is not taken: it goes with the dialog.
    while (QWidget* popup = QApplication::activePopupWidget())
        if (!popup->close()) break;
    if (owner && owner->isVisible()) owner->activateWindow();
    if (opener && opener->isVisible() && opener->isEnabled()) opener->setFocus(Qt::OtherFocusReason);
    co_return result;
}

AppLifecycle::AppLifecycle() { followApplication(true); }

void AppLifecycle::notify(AppLifecycleState state) {
    current = state;
    emit changed(state);
}

void AppLifecycle::followApplication(bool follow) {
    disconnect(stateWatch);
    disconnect(quitWatch);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!follow || !app) return;
    current = fromApplication(QGuiApplication::applicationState());
    stateWatch = connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState state) { notify(fromApplication(state)); });
    quitWatch = connect(app, &QCoreApplication::aboutToQuit, this, [this] { notify(AppLifecycleState::detached); });
}

FileDialogs& Seams::fileDialogs() { return *dialogsInUse; }
UrlOpener& Seams::urlOpener() { return *openerInUse; }
Clipboard& Seams::clipboard() { return *clipboardInUse; }
std::chrono::milliseconds Seams::pollPeriod() { return pollPeriodInUse; }

AppLifecycle& Seams::lifecycle() {
    static AppLifecycle* instance = [] {
        auto* lifecycle = new AppLifecycle;
        // Lives as long as the application object.
        if (QCoreApplication* app = QCoreApplication::instance()) lifecycle->setParent(app);
        return lifecycle;
    }();
    return *instance;
}

void Seams::setFileDialogs(FileDialogs* dialogs) { dialogsInUse = dialogs ? dialogs : &desktopDialogs; }
void Seams::setUrlOpener(UrlOpener* opener) { openerInUse = opener ? opener : &desktopOpener; }
void Seams::setClipboard(Clipboard* clipboard) { clipboardInUse = clipboard ? clipboard : &systemClipboard; }
void Seams::setPollPeriod(std::chrono::milliseconds period) { pollPeriodInUse = period; }

void Seams::restoreDefaults() {
    setFileDialogs(nullptr);
    setUrlOpener(nullptr);
    setClipboard(nullptr);
    setPollPeriod(kDefaultPollPeriod);
    lifecycle().followApplication(true);
}

}  // namespace morvel
