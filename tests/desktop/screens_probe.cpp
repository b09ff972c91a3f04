// The desktop backend's screens service in a process of its own, on Qt's X11
// platform as Kelvaro asks for it: the screens contract's X11 side, for the
// test program's own Qt runs on the offscreen platform. It answers each line
// on standard input from Qt's event loop, so with what Qt has taken in of the
// server by then:
//   main   -> "main <x> <y> <width> <height> <x> <y> <width> <height>" (the
//             frame, then the visible frame), or "main none"

#include "platform/desktop/screens.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <iostream>
#include <string>

namespace {

std::string describe(const kelvaro::Rect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    kelvaro::desktop::QtScreens screens;
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, static_cast<size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command != "main") {
                std::cout << "unknown " << command << std::endl;
                continue;
            }
            const auto screen = screens.mainScreen();
            std::cout << "main "
                      << (screen ? describe(screen->frame) + " " + describe(screen->visibleFrame)
                                 : std::string("none"))
                      << std::endl;
        }
    });
    return app.exec();
}
