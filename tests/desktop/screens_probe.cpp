// The desktop backend's screens service in a process of its own, on Qt's X11
// platform as Kelvaro asks for it: the screens contract's X11 side, for the
// test program's own Qt runs on the offscreen platform. It answers each line
// on standard input from Qt's event loop, so with what Qt has taken in of the
// server by then:
//   main   -> "main <x> <y> <width> <height> <x> <y> <width> <height>" (the
//             frame, then the visible frame), or "main none"

#include "platform/desktop/screens.h"

#include "desktop/stdin_commands.h"
#include <QGuiApplication>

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
    kelvaro::testing::StdinCommands commands([&](const std::string& command) {
        if (command != "main") {
            std::cout << "unknown " << command << std::endl;
            return;
        }
        const auto screen = screens.mainScreen();
        std::cout << "main "
                  << (screen ? describe(screen->frame) + " " + describe(screen->visibleFrame)
                             : std::string("none"))
                  << std::endl;
    });
    return app.exec();
}
