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

#include <iostream>

namespace kelvaro::desktop {

namespace {

// The compositor puts its ramps back when Kelvaro's connection ends however it
// ends, so the guardian has no ramps to keep for the Wayland method.
std::unique_ptr<Display> makeDisplay(DisplayMethod method, GuardianLink* guardian) {
    if (method == DisplayMethod::WaylandGamma)
        return std::make_unique<WaylandGammaDisplay>();
    return std::make_unique<X11Display>(guardian);
}

std::unique_ptr<Pointer> makePointer(PointerMethod method, std::unique_ptr<Pointer> x11) {
    if (method == PointerMethod::Sway)
        return std::make_unique<SwayPointer>(std::move(x11), std::make_unique<SwayIpc>());
    return x11;
}

} // namespace

DesktopPlatform::DesktopPlatform(std::filesystem::path preferencesFile, SessionMethods methods)
    : defaults(std::move(preferencesFile), &runLoop,
               // Called from the store's writer thread too: one insertion keeps the line
               // whole. The store's lines carry their own "kelvaro: ".
               [](const std::string& line) { std::cerr << (line + '\n'); }),
      guardian(std::make_unique<GuardianLink>(GuardianLink::defaultProgram())),
      display(makeDisplay(methods.display, guardian.get())),
      pointer(makePointer(methods.pointer,
                          std::make_unique<X11Pointer>([this] { return runLoop.now(); }))),
      keyTap(std::make_unique<X11KeyTap>(std::chrono::seconds(3), guardian.get())),
      hid(std::make_unique<NoKeyboardDevices>()), workspace(std::make_unique<DesktopWorkspace>()),
      loginItems(std::make_unique<DesktopLoginItems>()),
      processes(std::make_unique<DesktopProcessRunner>()) {
    WindowServer::install(&application);
}

DesktopPlatform::~DesktopPlatform() {
    if (WindowServer::current() == &application)
        WindowServer::install(nullptr);
}

Platform DesktopPlatform::platform() {
    return Platform{runLoop, defaults,   *display,    *pointer,   screens,        *keyTap,
                    *hid,    *workspace, *loginItems, *processes, standardOutput, application};
}

} // namespace kelvaro::desktop
