// The smallest Qt Widgets application that shows a window: the yardstick of bench_startup. It
// writes "first screen painted: minimal" to the standard error and quits once its window has been
// painted.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        if (painted) return;
        painted = true;
        QTimer::singleShot(0, qApp, [] {
            std::fprintf(stderr, "first screen painted: minimal\n");
            std::fflush(stderr);
            QCoreApplication::quit();
        });
    }

private:
    bool painted = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
