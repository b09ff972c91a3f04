// The Kelvaro application: the desktop backend and the one AppDelegate.

#include "app/app_delegate.h"
#include "platform/desktop/platform.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM end the event loop, so that pending preference writes
// still reach the file. Like any quit other than closing the main window, they
// leave the pointer and the display as they are.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
}

void endLoopOnSignals() {
    if (pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    QApplication::setApplicationName("kelvaro");
    QApplication::setApplicationDisplayName("Kelvaro");
    QApplication::setDesktopFileName("kelvaro");
    endLoopOnSignals();

    kelvaro::desktop::DesktopPlatform desktop(kelvaro::FilePreferences::defaultPath());
    desktop.reportUnavailableServices();
    kelvaro::Platform platform = desktop.platform();
    {
        kelvaro::AppDelegate delegate(platform);
        desktop.runLoop.async([&delegate] { delegate.applicationDidFinishLaunching(); });
        QApplication::exec();
        desktop.defaults.flush();
    }
    return 0;
}
