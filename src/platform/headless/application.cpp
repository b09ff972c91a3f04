/*
 * Plays the application and window server for tests without a display. Modal alerts take their
 * answers from a queue and record what was shown, key-downs pass through the monitors, and
 * animation completions run later on the virtual run loop. Window order and the key window are
 * kept in onScreen and key_.
 */
#include "platform/headless/application.h"

#include <algorithm>

namespace kelvaro::headless {

void HeadlessApplication::activateIgnoringOtherApps(bool) {
    ++activations;
}

int HeadlessApplication::runModal(Alert& alert) {
    // With no scripted answer left, the default answer presses the first button and types nothing.
    ModalAnswer answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    // Typed text goes in before the alert is recorded.
    if (alert.accessory && answer.typed)
        alert.accessory->setStringValueFromUser(*answer.typed);
    alerts.push_back({alert.messageText, alert.informativeText, alert.buttons, alert.style,
                      alert.accessory != nullptr,
                      alert.accessory ? alert.accessory->frame() : Rect{}});
    return answer.button;
}

void HeadlessApplication::addLocalKeyDownMonitor(KeyMonitor monitor) {
    monitors_.push_back(std::move(monitor));
}

void HeadlessApplication::runAnimationGroup(double duration, const std::function<void()>& changes,
                                            std::function<void()> completion) {
    animationDurations.push_back(duration);
    changes();
    // changes run at once; completion runs only after duration has passed in virtual time.
    if (completion)
        runLoop_.asyncAfter(duration, std::move(completion));
}

void HeadlessApplication::windowOrderedIn(const std::shared_ptr<Window>& window, bool makeKey) {
    // Erasing first keeps one entry per window, so ordering in again moves it to the front.
    std::erase_if(onScreen, [&](const auto& w) { return w.get() == window.get(); });
    onScreen.push_back(window);
    if (makeKey)
        key_ = window.get();
}

void HeadlessApplication::windowOrderedOut(Window& window) {
    std::erase_if(onScreen, [&](const auto& w) { return w.get() == &window; });
    if (key_ == &window)
        key_ = onScreen.empty() ? nullptr : onScreen.back().get();
}

void HeadlessApplication::windowClosed(Window&) {
    // Terminates only when no window is left, a handler is set and it answers true.
    if (onScreen.empty() && shouldTerminate_ && shouldTerminate_())
        terminate();
}

bool HeadlessApplication::typeKeyDown(int keyCode) {
    std::optional<KeyEvent> event = KeyEvent{kEventTypeKeyDown, 0, keyCode, {}};
    // Copy: a monitor may add another while it runs.
    const auto monitors = monitors_;
    for (const auto& monitor : monitors) {
        // A monitor may change the event or swallow it by returning nothing, which stops later
        // monitors.
        event = monitor(*event);
        if (!event)
            return false;
    }
    keysReachingWindows.push_back(*event);
    return true;
}

RedrawRecorder::RedrawRecorder(std::shared_ptr<View> view) : view_(std::move(view)) {
    view_->setPeer(this);
}

RedrawRecorder::~RedrawRecorder() {
    // Clears the peer only if no other peer has taken the view since.
    if (view_->peer() == this)
        view_->setPeer(nullptr);
}

void RedrawRecorder::needsDisplay() {
    rects.push_back(view_->bounds());
}

void RedrawRecorder::needsDisplayInRect(const Rect& rect) {
    rects.push_back(rect);
}

} // namespace kelvaro::headless
