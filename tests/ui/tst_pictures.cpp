// The pictures: every picture the screens and the model table name is drawn, at the size its
// screen lays it out, in the theme's colours; fits and alignments place it where asked; a path
// that names nothing shows nothing, or the logo where the device picture asks for it. Writes each
// picture to <build>/gallery/pictures/ to look at.

#include "Gallery.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Pictures.h"
#include "model/TrackerData.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <set>

using namespace morvel;
using morvel::testbed::Gallery;

namespace {

constexpr QRgb kBackground = 0xFF102030;  // a colour no picture uses, to tell painted pixels

// The bounding box of the pixels that differ from the background.
QRect paintedExtent(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kBackground) box |= QRect(x, y, 1, 1);
    return box;
}

// Within a pixel of the expected rectangle on every side (edges are antialiased).
bool near(const QRect& painted, const QRect& expected) {
    return qAbs(painted.left() - expected.left()) <= 1 && qAbs(painted.top() - expected.top()) <= 1 &&
           qAbs(painted.right() - expected.right()) <= 1 && qAbs(painted.bottom() - expected.bottom()) <= 1;
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QImage grabOf(PictureView& view, const QSize& size) {
    view.setAutoFillBackground(true);
    QPalette p = view.palette();
    p.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    view.setPalette(p);
    view.resize(size);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void everyNamedPicture_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        struct Row {
            const char* name;
            QSize size;
        };
        const QSize tab(200, 300), card(140, 120), device(137, 109), wide(513, 326);
        const Row rows[] = {
            {"login", {451, 476}},
            {"side_panel", {320, 341}},
            {"folder", {160, 100}},
            {"info", tab},
            {"settings", tab},
            {"sensors", tab},
            {"tools", tab},
            {"backup", tab},
            {"upload", tab},
            {"left_emnify", tab},
            {"main_emnify", {810, 600}},
            {"uploadMain", wide},
            {"backupMain", wide},
            {"simple_sensor_card", card},
            {"can_scanner", card},
            {"ble_scanner", card},
            {"canlog_scanner", card},
            {"constructor", card},
            {"tacho_sensor", card},
            {"aster", device},
            {"bastion", device},
            {"kite", device},
            {"anvil", device},
            {"quill", device},
            {"cedar_hv3", device},
            {"sabre", device},
        };
        for (const Row& r : rows)
            QTest::newRow(r.name) << QStringLiteral("assets/images/%1.png").arg(QLatin1String(r.name)) << r.size;
    }
    // Each loads, has the size its screen gives it, paints most of a fair share of its area and
    // is drawn in the theme's primary colour.
    void everyNamedPicture() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QCOMPARE(pictures::naturalSize(path), size);
        const QPixmap pixmap = pictures::render(path, size);
        QCOMPARE(pixmap.size(), size);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        qsizetype painted = 0;
        bool primary = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                painted += qAlpha(px) > 0;
                primary = primary || px == AppTheme::light().scheme.primary.rgba();
            }
        QVERIFY2(painted > image.width() * image.height() / 5, qPrintable(QString::number(painted)));
        QVERIFY(primary);
        image.save(QStringLiteral("%1/%2").arg(gallery, path.section(QLatin1Char('/'), -1)));
    }

    // Every device family of the model table has its picture, and so has an unknown device.
    void modelTablePictures() {
        TrackerData::Fields unknown;
        unknown.version = QStringLiteral("unknown_hv9");
        std::set<QString> paths{TrackerData(unknown).iconPath()};
        for (const auto& [code, info] : DeviceModelTable::rows()) paths.insert(info.imagePath);
        for (const QString& path : paths) QVERIFY2(pictures::naturalSize(path) == QSize(137, 109), qPrintable(path));
    }

    // A doubled device pixel ratio draws twice the pixels, not a stretched copy.
    void rendersAtTheDevicePixelRatio() {
        const QPixmap pixmap = pictures::render(QStringLiteral("assets/images/side_panel.png"), {160, 170}, 2.0);
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        QCOMPARE(pixmap.size(), QSize(320, 340));
    }

    // The side panel's head fills its own rectangle in the primary colour, so its painted extent
    // is where it was placed.
    void fitAndAlignment_data() {
        QTest::addColumn<PictureFit>("fit");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRect>("expected");
        const int centre = Qt::AlignCenter, topLeft = Qt::AlignTop | Qt::AlignLeft;
        QTest::newRow("contain grows, centred")
            << PictureFit::contain << centre << QSize(800, 682) << QRect(80, 0, 640, 682);
        QTest::newRow("contain shrinks") << PictureFit::contain << centre << QSize(160, 400) << QRect(0, 115, 160, 170);
        QTest::newRow("scale down keeps its size")
            << PictureFit::scaleDown << centre << QSize(400, 401) << QRect(40, 30, 320, 341);
        QTest::newRow("scale down shrinks")
            << PictureFit::scaleDown << centre << QSize(160, 400) << QRect(0, 115, 160, 170);
        QTest::newRow("fit height, top left")
            << PictureFit::fitHeight << topLeft << QSize(700, 682) << QRect(0, 0, 640, 682);
        QTest::newRow("bottom right") << PictureFit::scaleDown << int(Qt::AlignBottom | Qt::AlignRight)
                                      << QSize(400, 400) << QRect(80, 59, 320, 341);
    }
    void fitAndAlignment() {
        QFETCH(PictureFit, fit);
        QFETCH(int, alignment);
        QFETCH(QSize, box);
        QFETCH(QRect, expected);
        PictureView view(QStringLiteral("assets/images/side_panel.png"));
        view.setFit(fit);
        view.setAlignment(Qt::Alignment(alignment));
        QVERIFY(view.showsPicture());
        QCOMPARE(view.sizeHint(), QSize(320, 341));
        const QImage image = grabOf(view, box);
        const QRect painted = paintedExtent(image);
        QVERIFY2(near(painted, expected), qPrintable(text(painted)));
        QCOMPARE(image.pixel(expected.topLeft() + QPoint(4, 4)), AppTheme::light().scheme.primary.rgb());
    }

    // Paths that name no picture of the folder, or a picture that is not there.
    void fallback_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QStringLiteral("assets/images/nothing.png");
        QTest::newRow("outside the folder") << QStringLiteral("assets/images/../json/operators.png");
        QTest::newRow("absolute") << QStringLiteral("/assets/images/kite.png");
        QTest::newRow("another kind") << QStringLiteral("assets/images/kite.jpg");
        QTest::newRow("resource path") << QStringLiteral(":/assets/images/kite.svg");
    }
    // Without a fallback nothing is painted; the device picture's fallback is the logo at 65,
    // centred in its 137 by 109 box.
    void fallback() {
        QFETCH(QString, path);
        QVERIFY(pictures::naturalSize(path).isEmpty());
        QVERIFY(pictures::render(path, {137, 109}).isNull());
        PictureView view(path);
        QVERIFY(!view.showsPicture());
        QVERIFY(paintedExtent(grabOf(view, {137, 109})).isEmpty());
        view.setFallback(PictureFallback::logo);
        QCOMPARE(view.sizeHint(), QSize(65, 65));
        const QImage image = grabOf(view, {137, 109});
        const QRect logo = paintedExtent(image);
        QVERIFY2(logo.width() > 50 && logo.width() <= 65 && logo.height() > 50 && logo.height() <= 65,
                 qPrintable(QStringLiteral("%1x%2").arg(logo.width()).arg(logo.height())));
        QVERIFY(qAbs(logo.center().x() - 68) <= 2 && qAbs(logo.center().y() - 54) <= 3);
        bool primary = false;
        for (int y = logo.top(); y <= logo.bottom(); ++y)
            for (int x = logo.left(); x <= logo.right(); ++x)
                primary = primary || image.pixel(x, y) == AppTheme::light().scheme.primary.rgb();
        QVERIFY(primary);
    }

    // A view whose picture changes to one that is there shows it in place of the logo.
    void pictureChanges() {
        PictureView view;
        view.setFallback(PictureFallback::logo);
        view.setPicture(QStringLiteral("assets/images/side_panel.png"));
        QVERIFY(view.showsPicture());
        const QRect painted = paintedExtent(grabOf(view, {137, 109}));
        QVERIFY2(near(painted, QRect(17, 0, 103, 109)), qPrintable(text(painted)));
    }

    void initTestCase() {
        gallery = Gallery(QStringLiteral("pictures")).folder();
        QVERIFY(QDir().mkpath(gallery));
    }

private:
    QString gallery;
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
