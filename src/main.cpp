// The Kelvaro application: the desktop backend and the one AppDelegate.

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "platform/desktop/display_reset.h"
#include "platform/desktop/instance_lock.h"
#include "platform/desktop/platform.h"
#include "platform/desktop/session_reach.h"
#include "platform/desktop/widget_dump.h"
#include "platform/error_sink.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// SIGTERM, SIGINT and SIGHUP end Kelvaro as closing its main window does: a
// logout, a service manager or a terminal must not leave the display tinted.
// The handler only writes the signal's number down; the event loop acts on it.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: a burst of signals while ending can fill the pipe, and the
    // handler must never wait for a reader that is gone.
    [[maybe_unused]] auto written = write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// Caught from the very start, so that a signal during start-up is kept for
// the event loop instead of killing Kelvaro half-way.
void catchSignals() {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    if (std::getenv("KELVARO_WIDGET_DUMP"))
        sigaction(SIGUSR1, &action, nullptr);
}

// A signal ends the event loop, and every loop a modal alert runs inside it;
// the quit steps follow in endCleanly. With KELVARO_WIDGET_DUMP set to a file,
// SIGUSR1 writes what is on screen there (see widget_dump.h); black-box tests
// read it.
void handleSignals(kelvaro::Application& application) {
    if (signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [&application] {
        char byte = 0;
        if (read(signalPipe[0], &byte, 1) != 1)
            return;
        if (byte != SIGUSR1) {
            application.terminate();
            return;
        }
        if (const char* path = std::getenv("KELVARO_WIDGET_DUMP")) {
            const std::string dump = kelvaro::desktop::describeWidgets();
            const std::string temporary = std::string(path) + ".part";
            std::ofstream(temporary) << dump;
            std::rename(temporary.c_str(), path);
        }
    });
}

// How Kelvaro ends on purpose, by its main window's close box or by a signal:
// the pointer shown again if it was hidden and the display's own colour back,
// then the preferences on disk. It runs after the event loop has ended, so
// that no action still queued there can tint the display again.
void endCleanly(kelvaro::AppDelegate& delegate, kelvaro::desktop::DesktopPlatform& desktop) {
    delegate.applicationShouldTerminateAfterLastWindowClosed();
    desktop.defaults.flush();
}

// A second start on this display brings the running Kelvaro's window back,
// from behind other windows, from being minimised, or closed while the chroma
// key tool stays open.
void bringToFront(kelvaro::AppDelegate& delegate, kelvaro::Application& application) {
    // Still starting: the window is about to show in front by itself.
    if (!delegate.window)
        return;
    delegate.window->makeKeyAndOrderFront();
    application.activateIgnoringOtherApps(true);
}

// What is missing and how to get it, in one line.
void sayNoDisplay() {
    kelvaro::writeErrorLine(
        kelvaro::desktop::noDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
}

// The way out of a tinted screen: one line on what was done, on stdout.
int resetAndEnd() {
    const kelvaro::desktop::DisplayReset reset = kelvaro::desktop::resetDisplayColour();
    if (reset.noDisplay) {
        sayNoDisplay();
        return 1;
    }
    if (reset.failed)
        return 1;
    std::cout << kelvaro::resetReport({reset.fromSaved, reset.linear, reset.otherRunning});
    return 0;
}

// The methods this build has, and the ones this session would use. Finding
// them out asks the X server and the compositor, and changes nothing.
int listMethods() {
    const std::optional<kelvaro::desktop::SessionFacts> session =
        kelvaro::desktop::readSessionFacts();
    std::cout << kelvaro::desktop::methodsText(session);
    if (!session) {
        sayNoDisplay();
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Read before anything touches the display: help, the version and a wrong
    // line leave the screen, the windows and the files as they are.
    const kelvaro::CommandLine line =
        kelvaro::parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    switch (line.action) {
    case kelvaro::CommandLine::Action::Help:
        std::cout << kelvaro::helpText();
        return 0;
    case kelvaro::CommandLine::Action::Version:
        std::cout << kelvaro::versionText(KELVARO_VERSION);
        return 0;
    case kelvaro::CommandLine::Action::Usage:
        kelvaro::writeErrorLine(line.error);
        return kelvaro::kUsageExitStatus;
    case kelvaro::CommandLine::Action::Methods:
        return listMethods();
    case kelvaro::CommandLine::Action::Reset:
        return resetAndEnd();
    case kelvaro::CommandLine::Action::Run:
        break;
    }

    // Qt would abort without an X display; Kelvaro says what is missing.
    const std::optional<kelvaro::desktop::SessionFacts> session =
        kelvaro::desktop::readSessionFacts();
    if (!session) {
        sayNoDisplay();
        return 1;
    }

    // Settled before anything else: the desktop platform saves the display's
    // ramps as it is built, and a second copy must not touch the ramps, the
    // keyboards or the preference file of the first.
    kelvaro::desktop::InstanceLock instance(std::getenv("DISPLAY"));
    if (!instance.shouldRun())
        return 0;
    catchSignals();

    // Said at every start, once, rather than letting a tool look as if it
    // worked where it cannot.
    const auto notice = kelvaro::desktop::sessionNotice(kelvaro::desktop::judgeSession(*session));
    if (notice)
        kelvaro::writeErrorLine(notice->line);

    // The windows go to the X display that the display, pointer and keyboard
    // services use, even where Qt would pick Wayland. No session manager is
    // told about Kelvaro: it would restart it with toolkit options, which
    // Kelvaro turns down; its login item starts it at login instead.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("SESSION_MANAGER");
    QApplication qtApplication(argc, argv);
    // A name, not a display name: Qt appends a display name to every window
    // title it sets, and the windows' titles are the system's own, exactly.
    QApplication::setApplicationName("Kelvaro");
    QApplication::setDesktopFileName(KELVARO_APP_ID);
    QApplication::setWindowIcon(QIcon(":/icons/kelvaro.png"));

    kelvaro::desktop::DesktopPlatform desktop(kelvaro::FilePreferences::defaultPath(),
                                              kelvaro::desktop::chooseMethods(*session));
    kelvaro::Platform platform = desktop.platform();
    {
        kelvaro::AppDelegate delegate(platform);
        // Closing the last window only ends the event loop; the quit steps
        // are endCleanly's, the same for a signal.
        desktop.application.setShouldTerminateAfterLastWindowClosed([] { return true; });
        handleSignals(desktop.application);
        desktop.runLoop.async([&delegate, &desktop, &notice] {
            delegate.applicationDidFinishLaunching();
            // Over the main window, which stays usable meanwhile.
            if (notice) {
                kelvaro::Alert alert;
                alert.messageText = notice->title;
                alert.informativeText = notice->text;
                desktop.application.showAlert(std::move(alert));
            }
        });
        {
            kelvaro::desktop::RaiseRequests raiseRequests(
                instance, [&delegate, &desktop] { bringToFront(delegate, desktop.application); });
            QApplication::exec();
        }
        // No longer listening: a start from here on runs once this one has
        // ended, rather than being told a window that is going away was raised.
        endCleanly(delegate, desktop);
    }
    return 0;
}
