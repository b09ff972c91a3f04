#pragma once

// The full-screen test-pattern view and its 60 Hz motion animation.

#include "patterns/pattern_type.h"
#include "platform/graphics/color.h"
#include "platform/run_loop.h"
#include "platform/ui/view.h"

#include <memory>

namespace kelvaro {

class PatternView : public View {
public:
    // The motion timer's interval, 1/60 second.
    static constexpr double kAnimationInterval = 1.0 / 60.0;

    // Always create with std::make_shared: the animation holds the view weakly.
    PatternView(Rect frame, RunLoop& runLoop);
    ~PatternView() override;

    bool drawsItself() const override { return true; }
    void draw(Graphics& graphics, const Rect& dirty) override;
    bool isOpaque() const override;

    PatternType patternType() const { return patternType_; }
    // Every assignment, also of the same value, restarts the timers and asks for a redraw.
    void setPatternType(PatternType type);

    double brightnessMult() const { return brightnessMult_; }
    void setBrightnessMult(double m) { brightnessMult_ = m; }
    const Color& solidColor() const { return solidColor_; }
    void setSolidColor(Color c) { solidColor_ = std::move(c); }

    const std::shared_ptr<Timer>& animTimer() const { return animTimer_; }
    double motionBlurX() const { return motionBlurX_; }
    void setMotionBlurX(double x) { motionBlurX_ = x; }
    double motionBlurDir() const { return motionBlurDir_; }
    void setMotionBlurDir(double d) { motionBlurDir_ = d; }

    void setupTimers();

private:
    void animationTick();

    RunLoop& runLoop_;
    PatternType patternType_ = PatternType::solid;
    double brightnessMult_ = 1.0;
    Color solidColor_ = Color::blackColor();
    std::shared_ptr<Timer> animTimer_;
    double motionBlurX_ = 0.0;
    double motionBlurDir_ = 15.0;
};

} // namespace kelvaro
