// Load: a long stream of key events through the tap, and a day of virtual time
// with every periodic source of the application running.

#include "app/app_fixture.h"
#include "chroma/chroma_key_window_controller.h"

#include <gtest/gtest.h>

#include <malloc.h>

namespace kelvaro {
namespace {

using testing::LaunchedApp;

TEST(Load, AHundredThousandKeyEventsAreEachDecidedOnceAndInOrder) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    app.lockCheckbox->performClick();
    ASSERT_TRUE(app.eventTap);
    launched.hp.defaults.setString("AllowedKBID", "40");

    const std::int64_t types[] = {40, 49, 50, 40, 7, 40, 300};
    constexpr int kEvents = 100000;
    // Each key goes down and up on one keyboard: a release follows its press.
    for (int i = 0; i < kEvents; ++i)
        launched.hp.keyTap.deliver(i % 2 ? kEventTypeKeyUp : kEventTypeKeyDown, types[i / 2 % 7],
                                   i / 2);

    const auto& delivered = launched.hp.keyTap.delivered;
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_EQ(delivered[i].keyboardType, types[i / 2 % 7]) << i;
        ASSERT_EQ(delivered[i].passed, types[i / 2 % 7] == 40) << i;
    }
    EXPECT_EQ(launched.hp.runLoop.pendingBlocks(), 0u);
}

TEST(Load, ADayOfVirtualTimeGrowsNothing) {
    LaunchedApp launched;
    AppDelegate& app = launched.launch();
    app.launchChromaKey();
    auto& radios = app.chromaVC->patternRadios;
    auto motion = std::find_if(radios.begin(), radios.end(),
                               [](const auto& r) { return r->title() == "Motion Blur Test"; });
    ASSERT_NE(motion, radios.end());
    (*motion)->performClick();
    ASSERT_TRUE(app.chromaVC->patternView->animTimer());

    auto& loop = launched.hp.runLoop;
    size_t timersAfterFirstHour = 0;
    size_t heapAfterFirstHour = 0;
    for (int hour = 0; hour < 24; ++hour) {
        for (int second = 0; second < 3600; second += 5) {
            launched.hp.display.postReconfiguration();
            if (second % 600 == 0)
                launched.hp.pointer.moveMouse({double(second), 1});
            loop.advance(5.0);
        }
        // The headless backend's own records grow with every call; only the
        // application's memory counts here.
        launched.hp.display.formulaCalls = {};
        launched.hp.pointer.warps = {};
        launched.hp.pointer.showCalls = {};
        // Nothing waits beyond the notices of the last two seconds.
        EXPECT_LE(loop.pendingBlocks(), 1u) << "hour " << hour;
        if (hour == 0) {
            timersAfterFirstHour = loop.validTimers();
            heapAfterFirstHour = mallinfo2().uordblks;
        }
    }
    EXPECT_EQ(loop.validTimers(), timersAfterFirstHour);
    EXPECT_EQ(timersAfterFirstHour, 2u); // the idle check and the motion test
    // Allow for allocator noise, not for anything that grows with time.
    EXPECT_LT(mallinfo2().uordblks, heapAfterFirstHour + 64 * 1024);
    EXPECT_GT(app.chromaVC->patternView->displayRequests(), 24 * 3600 * 59);
}

} // namespace
} // namespace kelvaro
