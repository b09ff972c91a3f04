#pragma once

// One QApplication for the whole test program, created on first use.

#include <QApplication>
#include <QElapsedTimer>

namespace kelvaro::testing {

inline QApplication& qtApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    static int argc = 1;
    static char name[] = "kelvaro_desktop_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the time is up.
template <class Condition> bool processEventsUntil(Condition condition, int milliseconds = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace kelvaro::testing
