// The production side of the desktop seams, against the real Qt classes with nothing replaced:
// the non-native file dialog on the offscreen platform, found among the top-level widgets and
// answered there as a user answers it (a name typed, the accept button pressed, Escape); the
// system clipboard; the URL opener through the desktop's URL handlers.

#include "RealFileDialog.h"
#include "ui/kit/Seams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// One awaited answer of the dialog seam: set when the flow has ended.
struct Answer {
    bool ended = false;
    std::optional<QString> path;
};

QCoro::Task<> ask(QWidget* parent, FileDialogRequest request, std::shared_ptr<Answer> answer) {
    std::optional<QString> path = co_await Seams::fileDialogs().choose(parent, std::move(request));
    answer->path = std::move(path);
    answer->ended = true;
}

}  // namespace

// Stands in for the browser: the desktop's handler of a URL scheme of the test's own.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void record(const QUrl& url) { opened << url; }
};

class TestDesktopSeams : public QObject {
    Q_OBJECT

    QTemporaryDir prefs;
    QTemporaryDir home;
    QWidget* window = nullptr;

private slots:
    void initTestCase() {
        QVERIFY(prefs.isValid() && home.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("morvel-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_desktopseams"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.path());
        QSettings().clear();
        Seams::restoreDefaults();
    }

    void init() {
        window = new QWidget;
        window->resize(800, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() {
        delete window;
        window = nullptr;
        // No dialog outlives its case.
        QTRY_VERIFY(!openFileDialog());
    }

    // The first dialog opens in the user's documents folder (or the home folder where there is
    // none); after an answer, the next one opens in the folder of that answer, also in a new run.
    void opensInDocumentsThenInTheLastFolder() {
        QSettings().remove(QStringLiteral("fileDialogs"));
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QFileInfo(documents).isDir()) documents = QDir::homePath();

        auto answer = std::make_shared<Answer>();
        QCoro::Task<> flow =
            ask(window, {.kind = FileDialogRequest::Kind::folder, .title = QStringLiteral("Folder")}, answer);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        QCOMPARE(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                 QFileInfo(documents).canonicalFilePath());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answer->ended);

        const QString chosen = home.filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(chosen));
        auto second = std::make_shared<Answer>();
        QCoro::Task<> choose = ask(window, {.kind = FileDialogRequest::Kind::folder}, second);
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        QVERIFY(answerFileDialog(dialog, chosen));
        QTRY_VERIFY(second->ended);
        QCOMPARE(second->path, chosen);

        // The folder is kept in the preferences, so a later run starts there too.
        QSettings().sync();
        QCOMPARE(QSettings().value(QStringLiteral("fileDialogs/lastFolder")).toString(), chosen);
        auto third = std::make_shared<Answer>();
        QCoro::Task<> again = ask(window, {.kind = FileDialogRequest::Kind::open}, third);
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        QCOMPARE(dialog->directory().absolutePath(), chosen);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(third->ended);
        QCOMPARE(third->path, std::nullopt);
    }

    // Save, open and folder each hand the chosen path back to the awaiting flow; the save dialog
    // offers the suggested name and the name filter of the extensions asked for.
    void handsBackTheChoice_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("save") << int(FileDialogRequest::Kind::save) << QStringLiteral("new-backup.json")
                              << QStringLiteral("new-backup.json");
        QTest::newRow("open") << int(FileDialogRequest::Kind::open) << QStringLiteral("held.json")
                              << QStringLiteral("held.json");
        QTest::newRow("folder") << int(FileDialogRequest::Kind::folder) << QStringLiteral("raw")
                                << QStringLiteral("raw");
    }

    void handsBackTheChoice() {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile held(folder.filePath(QStringLiteral("held.json")));
        QVERIFY(held.open(QIODevice::WriteOnly));
        held.write("{}");
        held.close();
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("raw")));
        QSettings().setValue(QStringLiteral("fileDialogs/lastFolder"), folder.path());

        FileDialogRequest request{.kind = FileDialogRequest::Kind(kind), .title = QStringLiteral("Choose")};
        if (request.kind == FileDialogRequest::Kind::save) request.suggestedName = QStringLiteral("860000000000002");
        if (request.kind != FileDialogRequest::Kind::folder) request.extensions = {QStringLiteral("json")};
        auto answer = std::make_shared<Answer>();
        QCoro::Task<> flow = ask(window, request, answer);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose"));
        if (request.kind == FileDialogRequest::Kind::save)
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                     QStringLiteral("860000000000002"));
        if (!request.extensions.isEmpty()) QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("*.json")});
        QVERIFY(answerFileDialog(dialog, typed));
        QTRY_VERIFY(answer->ended);
        QCOMPARE(answer->path, QDir(folder.path()).filePath(expected));
        // The answered dialog is let go.
        QTRY_VERIFY(!openFileDialog());
        QTRY_COMPARE(window->findChildren<QFileDialog*>().size(), 0);
    }

    // Cancel (the button or Escape) ends the flow with no path; so does the window going away
    // while the dialog is open.
    void cancelAndAWindowGoneEndTheFlow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << QStringLiteral("button");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("window gone") << QStringLiteral("gone");
    }

    void cancelAndAWindowGoneEndTheFlow() {
        QFETCH(QString, how);
        // The button that opened the dialog.
        auto* opener = new QPushButton(QStringLiteral("Restore"), window);
        opener->show();
        opener->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        auto answer = std::make_shared<Answer>();
        QCoro::Task<> flow =
            ask(window, {.kind = FileDialogRequest::Kind::save, .suggestedName = QStringLiteral("x")}, answer);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
        if (how == u"button") {
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QVERIFY(box && box->button(QDialogButtonBox::Cancel));
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        } else if (how == u"escape") {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            delete window;
            window = nullptr;
        }
        QTRY_VERIFY(answer->ended);
        QCOMPARE(answer->path, std::nullopt);
        // Answered, the dialog gives the focus back to its opener.
        if (window) QTRY_COMPARE(QApplication::focusWidget(), opener);
    }

    void clipboardIsTheSystems() {
        Seams::clipboard().setText(QStringLiteral("860000000000002"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("860000000000002"));
        QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
        QCOMPARE(Seams::clipboard().text(), QStringLiteral("from elsewhere"));
    }

    // The opener hands the address to the desktop's URL handling (a handler registered for the
    // scheme stands in for the browser); an invalid address is refused without asking it.
    void urlOpenerUsesTheDesktop() {
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("morveltest"), &recorder, "record");
        QVERIFY(Seams::urlOpener().open(QUrl(QStringLiteral("morveltest://panel/device?imei=1"))));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("morveltest://panel/device?imei=1"))});
        QVERIFY(!Seams::urlOpener().open(QUrl()));
        QDesktopServices::unsetUrlHandler(QStringLiteral("morveltest"));
    }
};

QTEST_MAIN(TestDesktopSeams)
#include "tst_desktopseams.moc"
