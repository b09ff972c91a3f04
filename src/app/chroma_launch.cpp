// "Launch Chroma Key Tool".

#include "app/app_delegate.h"
#include "chroma/chroma_key_window_controller.h"

namespace kelvaro {

void AppDelegate::launchChromaKey() {
    platform_.application.activateIgnoringOtherApps(true);
    // Replacing the controller releases the previous one, which takes its windows off screen.
    chromaVC = ChromaKeyWindowController::create(platform_);
    chromaVC->showWindow();
}

} // namespace kelvaro
