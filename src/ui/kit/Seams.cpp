#include "Seams.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>

namespace morvel {

namespace {

// The desktop's dialogs, shown without a nested event loop and awaited.
class DesktopFileDialogs final : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> choose(QWidget* parent, FileDialogRequest request) override {
        QPointer<QFileDialog> dialog = new QFileDialog(parent, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        switch (request.kind) {
        case FileDialogRequest::Kind::open:
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            dialog->setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogRequest::Kind::save:
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->selectFile(request.suggestedName);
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
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) co_return std::nullopt;
        co_return files.first();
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
