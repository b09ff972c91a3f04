#pragma once

// Headless backend: the application object and the window server.
// Implements: Application with modal alerts answered from a script a test sets
// and recorded, key-downs delivered through the local monitors, animation groups
// in virtual time, termination recorded; a window server that keeps a window list.

#include "platform/headless/run_loop.h"
#include "platform/application.h"
#include "platform/ui/window.h"

#include <deque>
#include <memory>
#include <vector>

namespace kelvaro::headless {

class HeadlessApplication : public Application, public WindowServer {
public:
    explicit HeadlessApplication(VirtualRunLoop& runLoop) : runLoop_(runLoop) {}

    // Application
    void activateIgnoringOtherApps(bool flag) override;
    int runModal(Alert& alert) override;
    void addLocalKeyDownMonitor(KeyMonitor monitor) override;
    void runAnimationGroup(double duration, const std::function<void()>& changes,
                           std::function<void()> completion) override;
    void setShouldTerminateAfterLastWindowClosed(std::function<bool()> handler) override {
        shouldTerminate_ = std::move(handler);
    }
    void terminate() override { terminated = true; }

    // WindowServer
    void windowOrderedIn(const std::shared_ptr<Window>& window, bool makeKey) override;
    void windowOrderedOut(Window& window) override;
    Window* keyWindow() const override { return key_; }
    void windowClosed(Window& window) override;

    // A key-down typed by the user: the monitors see it first, in the order they
    // were added; true when it reached the key window.
    bool typeKeyDown(int keyCode);

    // Answers for the next modal alerts, in order: the button to press and,
    // for an alert with an accessory field, the text typed into it first.
    struct ModalAnswer {
        int button = kAlertFirstButtonReturn;
        std::optional<std::string> typed;
    };
    void answerNextAlert(ModalAnswer answer) { answers_.push_back(std::move(answer)); }

    // The alerts run so far, as they were when run.
    struct ShownAlert {
        std::string messageText;
        std::string informativeText;
        std::vector<std::string> buttons;
        Alert::Style style;
        bool hasAccessory;
        Rect accessoryFrame;
    };
    std::vector<ShownAlert> alerts;
    int activations = 0;
    bool terminated = false;
    std::vector<KeyEvent> keysReachingWindows;
    std::vector<double> animationDurations;

    // Windows on screen, back to front.
    std::vector<std::shared_ptr<Window>> onScreen;

private:
    VirtualRunLoop& runLoop_;
    std::deque<ModalAnswer> answers_;
    std::vector<KeyMonitor> monitors_;
    std::function<bool()> shouldTerminate_;
    Window* key_ = nullptr;
};

// Stands where a desktop peer would for one view and records its redraw
// requests: each as the rectangle asked for, the whole bounds for a request
// without one. Lets go of the view when destroyed.
class RedrawRecorder : public Peer {
public:
    explicit RedrawRecorder(std::shared_ptr<View> view);
    ~RedrawRecorder() override;
    RedrawRecorder(const RedrawRecorder&) = delete;
    RedrawRecorder& operator=(const RedrawRecorder&) = delete;

    void modelChanged() override {}
    void needsDisplay() override;
    void needsDisplayInRect(const Rect& rect) override;

    std::vector<Rect> rects;

private:
    std::shared_ptr<View> view_;
};

} // namespace kelvaro::headless
