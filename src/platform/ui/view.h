#pragma once

// Retained view models. The logic owns them; a backend reflects them on screen
// through a peer and turns user input into the models' own calls.

#include "platform/geometry.h"
#include "platform/graphics/graphics.h"

#include <memory>
#include <vector>

namespace kelvaro {

class View;
class Window;

// The backend's side of a model. A model tells its peer whenever it changes.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void modelChanged() = 0;
    virtual void needsDisplay() {}
    // A part of the view to draw again, in the view's bounds; a peer that cannot
    // redraw a part redraws the whole.
    virtual void needsDisplayInRect(const Rect& /*rect*/) { needsDisplay(); }
    virtual void subviewAdded(const std::shared_ptr<View>& /*child*/) {}
};

class View : public std::enable_shared_from_this<View> {
public:
    enum class Kind { Plain, Label, Button, Slider, PopUpButton, Box };

    explicit View(Rect frame = {}) : frame_(frame) {}
    virtual ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    virtual Kind kind() const { return Kind::Plain; }
    // Views that draw themselves override draw(); the base draws nothing.
    virtual bool drawsItself() const { return false; }
    virtual void draw(Graphics& /*graphics*/, const Rect& /*dirty*/) {}
    // True when draw() covers every point of the dirty rectangle with opaque
    // colour, so nothing behind the view needs drawing first.
    virtual bool isOpaque() const { return false; }

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);

    bool wantsLayer() const { return wantsLayer_; }
    void setWantsLayer(bool wants) { wantsLayer_ = wants; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    void addSubview(const std::shared_ptr<View>& child);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    // The window this view is in, through its superviews; null when in none.
    Window* window() const;
    void setHostWindow(Window* window) { hostWindow_ = window; }

    // Asks for a redraw of the whole view.
    void setNeedsDisplay(bool flag = true);
    // Asks for a redraw of the part of the view in rect (bounds coordinates).
    void setNeedsDisplayInRect(const Rect& rect);
    // Redraw requests so far, whole or in part.
    int displayRequests() const { return displayRequests_; }

    Peer* peer() const { return peer_; }
    void setPeer(Peer* peer) { peer_ = peer; }

protected:
    void changed() {
        if (peer_)
            peer_->modelChanged();
    }

private:
    Rect frame_;
    bool hidden_ = false;
    double alpha_ = 1.0;
    bool wantsLayer_ = false;
    double cornerRadius_ = 0;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    Window* hostWindow_ = nullptr;
    int displayRequests_ = 0;
    Peer* peer_ = nullptr;
};

} // namespace kelvaro
