// A window moved and resized as a whole, as the test card is when its screen
// changes size: where its views end up.

#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <memory>

namespace kelvaro {
namespace {

TEST(WindowFrame, ContentFollowsAndSubviewsKeepFillingOrCentring) {
    auto window = std::make_shared<Window>(Rect{0, 0, 1920, 1080}, kWindowStyleBorderless);
    auto content = std::make_shared<View>(Rect{0, 0, 1920, 1080});
    window->setContentView(content);

    auto filling = std::make_shared<View>(Rect{0, 0, 1920, 1080});
    // This view fills a view that fills the content, so it is expected to follow the resize
    // through both levels.
    auto insideFilling = std::make_shared<View>(Rect{0, 0, 1920, 1080});
    filling->addSubview(insideFilling);
    // Exactly centred: its middle, 780 + 180 and 465 + 75, is the screen's (960, 540), so after
    // the resize it is expected at 640 - 180, 360 - 75 = (460, 285).
    auto centred = std::make_shared<View>(Rect{780, 465, 360, 150});
    auto corner = std::make_shared<View>(Rect{50, 50, 820, 350});
    // One point right of centre, this view is expected not to move at all, so only an exact centre
    // is treated as centred.
    auto offCentre = std::make_shared<View>(Rect{781, 465, 360, 150});
    for (const auto& view : {filling, centred, corner, offCentre})
        content->addSubview(view);

    // The window moves to x 960, but the content is expected to keep its origin at 0, 0 and take
    // only the new size.
    window->setFrame({960, 0, 1280, 720});

    EXPECT_EQ(window->frame(), (Rect{960, 0, 1280, 720}));
    const struct {
        const char* view;
        std::shared_ptr<View> model;
        Rect frame;
    } cases[] = {
        {"content view", content, {0, 0, 1280, 720}},
        {"view that filled the content", filling, {0, 0, 1280, 720}},
        {"view that filled that one", insideFilling, {0, 0, 1280, 720}},
        {"centred view", centred, {460, 285, 360, 150}},
        {"view at a corner", corner, {50, 50, 820, 350}},
        {"view a point off the centre", offCentre, {781, 465, 360, 150}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.model->frame(), c.frame) << c.view;
}

TEST(WindowFrame, WithoutContentOnlyTheFrameChanges) {
    // No content view is set here, so after setFrame the content view is expected to still be
    // null.
    Window window({100, 100, 420, 450}, kWindowStyleTitled);
    window.setFrame({0, 0, 640, 480});
    EXPECT_EQ(window.frame(), (Rect{0, 0, 640, 480}));
    EXPECT_EQ(window.contentView(), nullptr);
}

} // namespace
} // namespace kelvaro
