#pragma once

// Desktop backend: the application object and the window server.
// Implements: one top-level QWidget per window model, created when the window
// first goes on screen, at its content rectangle (bottom-left screen points
// flipped once), and destroyed once nothing but it holds the model (looked at
// whenever a window goes on screen); titled windows get a title bar with the close and minimise
// buttons their style asks for and a fixed size, borderless ones none; panels
// with the utility style are tool windows; levels 3 and above stay on top; a
// child window is transient for its parent and raised above it whenever the
// parent is; ordering a window in shows it un-minimised and raised, and a window
// the window manager iconified reads as not visible to its model until then;
// a change of level to or from stay-on-top keeps the native window; the window
// itself holds the keyboard focus until the user tabs to a control; a window
// that covers a whole screen is resized with it when the screen's size or the
// monitor layout changes. The close
// box calls the model's performClose(); a mouse press on the content that no
// control takes calls mouseDown(). Modal alerts are dialogs
// with the exact texts, the buttons in order (the first is the default and sits
// on the right), a style icon and the accessory field; the same dialog can be
// shown as a notice that waits for nobody. The local key monitors
// see every key press of the application before any widget, through an
// application-wide event filter at the window level. Animation groups animate
// alpha changes; termination ends the event loop with status 0.
// Does not implement: collection behaviours, shadows, window-level ordering
// between two stay-on-top windows beyond raise order, key-up monitors.

#include "platform/desktop/run_loop.h"
#include "platform/application.h"
#include "platform/ui/window.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

class QWidget;
class QKeyEvent;

namespace kelvaro::desktop {

class WindowHost;

// The system's virtual key code of a Qt key (the codes the logic names are in
// platform/key_codes.h); -1 for keys without one.
int virtualKeyCode(int qtKey);

class QtApplication : public QObject, public Application, public WindowServer {
public:
    explicit QtApplication(QtRunLoop& runLoop);
    ~QtApplication() override;

    // Application
    void activateIgnoringOtherApps(bool flag) override;
    int runModal(Alert& alert) override;
    void addLocalKeyDownMonitor(KeyMonitor monitor) override;
    void runAnimationGroup(double duration, const std::function<void()>& changes,
                           std::function<void()> completion) override;
    void setShouldTerminateAfterLastWindowClosed(std::function<bool()> handler) override {
        shouldTerminate_ = std::move(handler);
    }
    void terminate() override;
    // The same dialog as runModal's, shown without waiting for an answer: the
    // application goes on and any button closes it. For notices, so without
    // an accessory.
    void showAlert(Alert alert);

    // WindowServer
    void windowOrderedIn(const std::shared_ptr<Window>& window, bool makeKey) override;
    void windowOrderedOut(Window& window) override;
    Window* keyWindow() const override { return key_; }
    void windowClosed(Window& window) override;

    // The top-level widget of a window model, once it has been on screen.
    QWidget* widgetOf(const Window& window) const;
    // The window models on screen, back to front.
    std::vector<Window*> windowsOnScreen() const;
    bool terminating() const { return terminating_; }

    // Hosts report activation by the user or the window manager.
    void windowActivated(Window& window) { key_ = &window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowHost& hostFor(const std::shared_ptr<Window>& window);
    // Destroys the hosts of window models that nobody but their host holds.
    void releaseUnusedHosts();
    void raiseChildren(Window& window);

    QtRunLoop& runLoop_;
    std::map<const Window*, std::unique_ptr<WindowHost>> hosts_;
    std::vector<std::shared_ptr<Window>> onScreen_;
    std::vector<KeyMonitor> monitors_;
    std::function<bool()> shouldTerminate_;
    Window* key_ = nullptr;
    bool terminating_ = false;
};

} // namespace kelvaro::desktop
