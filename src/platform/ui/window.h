#pragma once

// Windows and panels. A window's frame is its content rectangle in screen
// points, origin bottom-left.

#include "platform/graphics/color.h"
#include "platform/ui/view.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvaro {

enum WindowStyle : unsigned {
    kWindowStyleBorderless = 0,
    kWindowStyleTitled = 1 << 0,
    kWindowStyleClosable = 1 << 1,
    kWindowStyleMiniaturizable = 1 << 2,
    kWindowStyleResizable = 1 << 3,
    kWindowStyleUtility = 1 << 13,
};

enum WindowLevel : int {
    kWindowLevelNormal = 0,
    kWindowLevelFloating = 3,
    kWindowLevelMainMenu = 24,
};

constexpr unsigned kCollectionBehaviorCanJoinAllSpaces = 1;
constexpr unsigned kCollectionBehaviorFullScreenPrimary = 128;

class WindowServer;

class Window : public std::enable_shared_from_this<Window> {
public:
    Window(Rect contentRect, unsigned styleMask, bool isPanel = false);
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    unsigned styleMask() const { return styleMask_; }
    bool isPanel() const { return isPanel_; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    // The content rectangle in screen points.
    Rect frame() const { return frame_; }
    void setFrameOrigin(Point origin);
    // Moves and resizes the window. Its content view takes the new size; views
    // that filled their superview keep filling it and centred ones stay centred.
    void setFrame(Rect frame);
    // Centres the window on the screen; the backend places it.
    void center();
    bool centerRequested() const { return centerRequested_; }

    int level() const { return level_; }
    void setLevel(int level);

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    void setContentView(const std::shared_ptr<View>& view);

    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool shadow) { hasShadow_ = shadow; }
    unsigned collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(unsigned behavior) { collectionBehavior_ = behavior; }
    bool isFloatingPanel() const { return floatingPanel_; }
    void setFloatingPanel(bool floating) { floatingPanel_ = floating; }

    virtual bool canBecomeKeyWindow() const { return (styleMask_ & kWindowStyleTitled) != 0; }
    virtual bool canBecomeMainWindow() const { return canBecomeKeyWindow(); }

    // An iconified window is not visible, though nothing ordered it out.
    bool isVisible() const { return visible_ && !miniaturized_; }
    bool isMiniaturized() const { return miniaturized_; }
    // Told by the backend when the user iconifies or restores the window
    // through the desktop; ordering the window in or out ends it.
    void setMiniaturized(bool miniaturized) { miniaturized_ = miniaturized; }
    bool isKeyWindow() const;
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();

    // A child window moves with its parent and is ordered above it.
    void addChildWindowAbove(const std::shared_ptr<Window>& child);
    const std::vector<std::weak_ptr<Window>>& childWindows() const { return children_; }
    Window* parentWindow() const { return parent_; }

    // A mouse press in the window's content; the base does nothing.
    virtual void mouseDown() {}
    // The close box: the window goes off screen and the application is told.
    void performClose();

    class WindowPeer {
    public:
        virtual ~WindowPeer() = default;
        virtual void windowChanged() = 0;
    };
    WindowPeer* peer() const { return peer_; }
    void setPeer(WindowPeer* peer) { peer_ = peer; }

private:
    void changed();
    void restoreIconifiedParent();

    unsigned styleMask_;
    bool isPanel_;
    std::string title_;
    Rect frame_;
    bool centerRequested_ = false;
    int level_ = kWindowLevelNormal;
    std::shared_ptr<View> contentView_;
    Color backgroundColor_ = Color::whiteColor();
    bool opaque_ = true;
    bool hasShadow_ = true;
    unsigned collectionBehavior_ = 0;
    bool floatingPanel_ = false;
    bool visible_ = false;
    bool miniaturized_ = false;
    std::vector<std::weak_ptr<Window>> children_;
    Window* parent_ = nullptr;
    WindowPeer* peer_ = nullptr;
};

// The backend's window system: which windows are on screen, which one is key,
// and what happens when one is closed. One is installed per process.
class WindowServer {
public:
    virtual ~WindowServer() = default;

    static WindowServer* current();
    static void install(WindowServer* server);

    virtual void windowOrderedIn(const std::shared_ptr<Window>& window, bool makeKey) = 0;
    virtual void windowOrderedOut(Window& window) = 0;
    virtual Window* keyWindow() const = 0;
    // The user closed a window through its close box.
    virtual void windowClosed(Window& window) = 0;
};

} // namespace kelvaro
