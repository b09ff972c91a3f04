// A Qt application on the X server that does nothing but run a 0.1-second
// precise timer: what Qt's event loop alone costs Kelvaro's idle check.
// bench/idle.sh measures it beside Kelvaro and bench_ten_hertz.

#include <QGuiApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start(100);
    return app.exec();
}
