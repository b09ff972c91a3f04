/*
 * Builds every desktop service in member order, chooses the display and pointer backends from the
 * session's methods, and hands them out together as one Platform of references. The error sink is
 * copied into each service that can fail. The guardian link is built before the display and key
 * tap, which keep a raw pointer to it, and it is destroyed after them. The application is the
 * process's window server while this object lives.
 */
#include "platform/desktop/platform.h"

#include "platform/desktop/display.h"
#include "platform/desktop/guardian_link.h"
#include "platform/desktop/hid.h"
#include "platform/desktop/key_tap.h"
#include "platform/desktop/login_items.h"
#include "platform/desktop/pointer.h"
#include "platform/desktop/process_runner.h"
#include "platform/desktop/sway_ipc.h"
#include "platform/desktop/sway_pointer.h"
#include "platform/desktop/wayland_gamma.h"
#include "platform/desktop/workspace.h"

#include <string>

namespace kelvaro::desktop {

namespace {

// The compositor puts its ramps back when Kelvaro's connection ends however it
// ends, so the guardian has no ramps to keep for the Wayland method.
std::unique_ptr<Display> makeDisplay(DisplayMethod method, GuardianLink* guardian,
                                     const ErrorSink& errors) {
    // Any method other than WaylandGamma falls back to X11, the only display here that is given
    // the guardian.
    if (method == DisplayMethod::WaylandGamma)
        return std::make_unique<WaylandGammaDisplay>(std::string(), errors);
    return std::make_unique<X11Display>(guardian, errors);
}

std::unique_ptr<Pointer> makePointer(PointerMethod method, std::unique_ptr<Pointer> x11,
                                     const ErrorSink& errors) {
    // The Sway pointer wraps the X11 pointer together with its own Sway IPC connection; otherwise
    // the X11 pointer is returned unchanged.
    if (method == PointerMethod::Sway)
        return std::make_unique<SwayPointer>(std::move(x11), std::make_unique<SwayIpc>(), errors);
    return x11;
}

} // namespace

// Members start in declaration order, not the order written here, so errors and runLoop exist
// before any service copies the sink or calls the pointer's clock.
DesktopPlatform::DesktopPlatform(std::filesystem::path preferencesFile, SessionMethods methods,
                                 ErrorSink sink)
    : errors(std::move(sink)), defaults(std::move(preferencesFile), &runLoop, errors),
      guardian(std::make_unique<GuardianLink>(GuardianLink::defaultProgram(errors),
                                              std::chrono::seconds(3), errors)),
      display(makeDisplay(methods.display, guardian.get(), errors)),
      pointer(makePointer(methods.pointer,
                          std::make_unique<X11Pointer>([this] { return runLoop.now(); }, errors),
                          errors)),
      keyTap(std::make_unique<X11KeyTap>(std::chrono::seconds(3), guardian.get(), errors)),
      hid(std::make_unique<NoKeyboardDevices>()),
      workspace(std::make_unique<DesktopWorkspace>(std::string(), errors)),
      loginItems(std::make_unique<DesktopLoginItems>()),
      processes(std::make_unique<DesktopProcessRunner>()) {
    WindowServer::install(&application);
}

DesktopPlatform::~DesktopPlatform() {
    // Uninstalls only if nothing else has been installed since, so a later platform's window
    // server is not removed.
    if (WindowServer::current() == &application)
        WindowServer::install(nullptr);
}

Platform DesktopPlatform::platform() {
    // Every field is a reference into this object, so the Platform is valid only while this
    // DesktopPlatform lives.
    return Platform{runLoop, defaults,   *display,    *pointer,   screens,        *keyTap,
                    *hid,    *workspace, *loginItems, *processes, standardOutput, application};
}

} // namespace kelvaro::desktop
