// The Kelvaro application: the desktop backend and the one AppDelegate.

#include "app/app_delegate.h"
#include "platform/desktop/platform.h"
#include "platform/desktop/widget_dump.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM end the event loop, so that pending preference writes
// still reach the file. Like any quit other than closing the main window, they
// leave the pointer and the display as they are.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
}

// With KELVARO_WIDGET_DUMP set to a file, SIGUSR1 writes what is on screen
// there (see widget_dump.h); black-box tests read it.
void handleSignals() {
    if (pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        if (read(signalPipe[0], &byte, 1) != 1)
            return;
        if (byte != SIGUSR1) {
            QCoreApplication::exit(0);
            return;
        }
        if (const char* path = std::getenv("KELVARO_WIDGET_DUMP")) {
            const std::string dump = kelvaro::desktop::describeWidgets();
            const std::string temporary = std::string(path) + ".part";
            std::ofstream(temporary) << dump;
            std::rename(temporary.c_str(), path);
        }
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (std::getenv("KELVARO_WIDGET_DUMP"))
        sigaction(SIGUSR1, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName("kelvaro");
    QApplication::setApplicationDisplayName("Kelvaro");
    QApplication::setDesktopFileName("kelvaro");
    handleSignals();

    kelvaro::desktop::DesktopPlatform desktop(kelvaro::FilePreferences::defaultPath());
    kelvaro::Platform platform = desktop.platform();
    {
        kelvaro::AppDelegate delegate(platform);
        desktop.runLoop.async([&delegate] { delegate.applicationDidFinishLaunching(); });
        QApplication::exec();
        desktop.defaults.flush();
    }
    return 0;
}
