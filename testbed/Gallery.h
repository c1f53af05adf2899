#pragma once
// The gallery: pictures of the screens, each in every language the application speaks, written
// under <build>/gallery/ for people to look at (and for the check that every screen has them).
// One Gallery stands for one area of it, a folder and a way of naming its files:
//
//     void render_data() { Gallery::addLanguageRows(); }
//     void render() {
//         QFETCH(QString, language);
//         ScreenHarness h({.language = language});
//         ...
//         QVERIFY(tools.save(h.window(), "status_offline", language));  // tools/status_offline_uk.png
//     }
//     const Gallery tools{"tools"};

#include <QString>
#include <QStringList>

class QWidget;

namespace morvel::testbed {

class Gallery {
public:
    // The area's pictures in <build>/gallery/<area>/ (the gallery's top folder when the area is
    // empty), named <name>_<language>.png, each taken when its screen has come to rest: what was
    // queued delivered and every entry animation, fade and view change ended (Animations.h).
    explicit Gallery(QString area = {});
    // The area's pictures named <prefix>_<language>_<name>.png.
    static Gallery prefixed(QString area, QString prefix);

    // The gallery's top folder.
    static QString top();
    // The languages every screen is shown in, and the column "language" of a _data table with a
    // row for each of them.
    static QStringList languages();
    static void addLanguageRows();

    QString area() const { return _area; }
    QString folder() const;
    // The picture's file; nothing is made on disk. A state drawn without words (a spinner, a table
    // of hexadecimal data) looks the same in every language and is drawn once: its language is
    // empty and its file is named <name>.png (<prefix>_<name>.png).
    QString path(const QString& name, const QString& language) const;
    // Whether the row of a _data table is the one that draws the pictures without words.
    static bool drawsWordlessPictures(const QString& language) { return language == languages().first(); }
    // Waits until the screen is at rest, then writes the grab of the widget (the harness's window,
    // mostly) as the picture, making the folder when it is missing. False, with a failure recorded
    // that names the file, when an animation never ends, when the file could not be written or when
    // the layout check (LayoutCheck.h) finds what the picture shows broken: a cut text, overlapping
    // widgets, a faint text.
    bool save(QWidget& widget, const QString& name, const QString& language) const;

private:
    QString _area;
    QString _prefix;
};

}  // namespace morvel::testbed
