#pragma once

// The borderless full-screen window of the chroma key tool. It takes keyboard
// focus although it has no title bar, and a click on it brings back a hidden
// control panel.

#include "platform/ui/window.h"

#include <memory>

namespace kelvaro {

class ChromaKeyWindowController;

class ChromaWindow : public Window {
public:
    using Window::Window;

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
    void mouseDown() override;

    // Held weakly: the controller owns the window, not the other way round.
    std::weak_ptr<ChromaKeyWindowController> windowController;
};

} // namespace kelvaro
