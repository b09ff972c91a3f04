/*
 * Lets the base window handle the click, then reopens a hidden control panel while the controller
 * still lives.
 */
#include "chroma/chroma_window.h"

#include "chroma/chroma_key_window_controller.h"

namespace kelvaro {

void ChromaWindow::mouseDown() {
    Window::mouseDown();
    const auto controller = windowController.lock();
    if (controller && !controller->controlPanel->isVisible())
        controller->toggleControls();
}

} // namespace kelvaro
