/*
 * Drives AppDelegate against the headless platform to check the keyboard block end to end. The
 * checkbox installs one key tap and stores KBLock. Pairing swallows the next key-down and stores
 * its type in AllowedKBID from the main queue. Missing permission or a refused tap leaves the box
 * off, with an alert that appears only after the main queue drains. Unplugging a keyboard while
 * the block is on turns it off. Key events enter through hp.keyTap.deliver, whose result tells
 * whether the event reaches applications.
 */
#include "app/app_delegate.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvaro {
namespace {

using headless::HeadlessPlatform;

// Expected body of the permission alert, compared whole, so any change to its wording must be made
// here as well.
const std::string kPermissionText =
    "To block the keyboard, Kelvaro needs the XInput 2 and XTEST extensions of the X server, and "
    "the X server of this display does not offer them (or cannot be reached).\n\n"
    "Run Kelvaro in an X11 session whose X server has both extensions (they are on unless they "
    "were turned off when the server was started).\n\n"
    "Once they are there, check the 'Block Keyboard' box again.";

// Expected body of the alert shown when the tap cannot be created, also compared whole.
const std::string kHookFailedText =
    "Kelvaro could not take the keyboards: another program holds a keyboard grab, such as a "
    "screen locker, a password prompt or another keyboard blocker. Only one program at a time can "
    "hold the keyboard.\n\n"
    "Unlock the screen or close that prompt or program, then check the 'Block Keyboard' box "
    "again.";

class KeyboardLock : public ::testing::Test {
protected:
    void SetUp() override {
        // Launching queues work on the main queue. Draining it and clearing alerts leaves each
        // test counting only the alerts its own actions raise.
        app.applicationDidFinishLaunching();
        hp.runLoop.drainMainQueue();
        hp.application.alerts.clear();
    }

    bool down(std::int64_t keyboardType) {
        return hp.keyTap.deliver(kEventTypeKeyDown, keyboardType);
    }
    bool up(std::int64_t keyboardType) { return hp.keyTap.deliver(kEventTypeKeyUp, keyboardType); }
    // A key press and release on one keyboard; true when both came through.
    bool press(std::int64_t keyboardType) {
        const bool d = down(keyboardType);
        const bool u = up(keyboardType);
        // The key-down and key-up of one press must be decided alike, or applications would see a
        // stuck key or a lone release; each test that uses press relies on this.
        EXPECT_EQ(d, u) << "key-down and key-up of type " << keyboardType << " decided apart";
        return d && u;
    }
    void setBlock(bool on) {
        // performClick toggles, so it is called only when the box differs. The assert then catches
        // a click the app refused, for example without permission.
        if (app.lockCheckbox->isOn() != on)
            app.lockCheckbox->performClick();
        ASSERT_EQ(app.lockCheckbox->isOn(), on);
    }
    std::optional<bool> storedLock() const {
        // Only a stored bool counts; an absent key or a value of another kind gives nullopt.
        const PropertyValue* v = hp.defaults.find("KBLock");
        if (v && v->isBool())
            return v->asBool();
        return std::nullopt;
    }

    // Members initialize in declaration order, so hp must come before p and p before app, since
    // each is built from the one before.
    HeadlessPlatform hp;
    Platform p = hp.platform();
    AppDelegate app{p};
};

// ---- the block and its tap ----

TEST_F(KeyboardLock, TurningTheBoxOnInstallsOneKeyTapForTheLogin) {
    EXPECT_EQ(hp.keyTap.trustChecks, 0) << "no tap or permission check at launch";
    EXPECT_TRUE(press(60)) << "without a tap keys reach applications";

    setBlock(true);
    setBlock(false);
    setBlock(true);

    // Three clicks cause one trust check, one prompt and one tap, because the first tap is kept
    // and reused by later clicks.
    EXPECT_EQ(hp.keyTap.trustChecks, 1);
    EXPECT_EQ(hp.keyTap.promptFlags, std::vector<bool>{true});
    ASSERT_EQ(hp.keyTap.created.size(), 1u);
    const auto& tap = hp.keyTap.created[0];
    EXPECT_EQ(tap.mask, 3072u);
    EXPECT_TRUE(app.eventTap);
    EXPECT_EQ(storedLock(), true);

    setBlock(false);
    EXPECT_EQ(storedLock(), false);
    EXPECT_TRUE(app.eventTap) << "turning the block off keeps the tap";
    EXPECT_TRUE(hp.application.alerts.empty());
}

// The pairing is read from the store for each event. Each case rewrites AllowedKBID and the box
// and presses at once, with no drain. Text the parser refuses, and a stored number instead of
// text, count as no pairing: "abc" lets 49 through but not 50. With the box off every type passes,
// even one the pairing would refuse.
TEST_F(KeyboardLock, DecisionFollowsTheBoxAndTheStoredPairing) {
    setBlock(true);
    // Counting pending blocks before and after shows that deciding key events queues no main-queue
    // work.
    const size_t pendingBefore = hp.runLoop.pendingBlocks();
    const struct {
        const char* what;
        bool blockOn;
        std::optional<PropertyValue> stored;
        std::int64_t keyboardType;
        bool passes;
    } cases[] = {
        {"no pairing, below fifty", true, std::nullopt, 49, true},
        {"no pairing, fifty", true, std::nullopt, 50, false},
        {"no pairing, zero", true, std::nullopt, 0, true},
        {"paired 40, its own type", true, PropertyValue("40"), 40, true},
        {"paired 40, lower type", true, PropertyValue("40"), 39, false},
        {"paired 40, low type", true, PropertyValue("40"), 0, false},
        {"paired 40, high type", true, PropertyValue("40"), 60, false},
        {"paired -3", true, PropertyValue("-3"), -3, true},
        {"paired +7", true, PropertyValue("+7"), 7, true},
        {"paired +7, other", true, PropertyValue("+7"), 8, false},
        {"abc is no pairing", true, PropertyValue("abc"), 49, true},
        {"abc is no pairing, fifty", true, PropertyValue("abc"), 50, false},
        {"empty is no pairing", true, PropertyValue(""), 40, true},
        {"40x is no pairing", true, PropertyValue("40x"), 40, true},
        {"40x is no pairing, 60", true, PropertyValue("40x"), 60, false},
        {"' 40' is no pairing", true, PropertyValue(" 40"), 60, false},
        {"overflow is no pairing", true, PropertyValue("99999999999999999999"), 60, false},
        {"a number is not a stored pairing", true, PropertyValue(40.0), 60, false},
        {"block off, unpaired high type", false, PropertyValue("40"), 60, true},
        {"block off, no pairing, high type", false, std::nullopt, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            hp.defaults.setObject("AllowedKBID", *c.stored);
        else
            hp.defaults.removeObjectForKey("AllowedKBID");
        app.lockCheckbox->setState(c.blockOn ? kOn : kOff);
        EXPECT_EQ(press(c.keyboardType), c.passes);
    }
    EXPECT_EQ(hp.runLoop.pendingBlocks(), pendingBefore) << "deciding queues nothing";
}

TEST_F(KeyboardLock, WithoutPermissionTheBoxFallsBackAndTheAlertFollowsTheAction) {
    hp.keyTap.trusted = false;
    // Without trust the click leaves the box off and stores false at once. It prompts once,
    // creates no tap and holds the alert back until the main queue runs.
    app.lockCheckbox->performClick();

    EXPECT_FALSE(app.lockCheckbox->isOn()) << "off at once";
    EXPECT_EQ(storedLock(), false);
    EXPECT_FALSE(app.eventTap);
    EXPECT_TRUE(hp.keyTap.created.empty());
    EXPECT_EQ(hp.keyTap.promptFlags, std::vector<bool>{true});
    EXPECT_TRUE(hp.application.alerts.empty()) << "the alert waits for the action to return";

    // Whatever the box shows meanwhile, dismissing the alert leaves it off.
    app.lockCheckbox->setState(kOn);
    hp.runLoop.drainMainQueue();
    ASSERT_EQ(hp.application.alerts.size(), 1u);
    const auto& alert = hp.application.alerts[0];
    EXPECT_EQ(alert.messageText, "Accessibility Permission Required");
    EXPECT_EQ(alert.informativeText, kPermissionText);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.style, Alert::Style::Informational);
    EXPECT_FALSE(app.lockCheckbox->isOn());

    // Granting the permission later: the next attempt checks again and succeeds.
    hp.keyTap.trusted = true;
    setBlock(true);
    // The second attempt checks trust again, making two checks in all. Without a pairing, type 50
    // is then blocked.
    EXPECT_EQ(hp.keyTap.trustChecks, 2);
    EXPECT_EQ(hp.keyTap.created.size(), 1u);
    EXPECT_EQ(storedLock(), true);
    EXPECT_FALSE(press(50));
}

// A failed tap creation acts like missing permission but raises its own alert. The failed attempt
// is counted in created, so the later success makes two entries.
TEST_F(KeyboardLock, RefusedHookShowsItsAlertAndALaterAttemptTriesAgain) {
    hp.keyTap.createSucceeds = false;
    app.lockCheckbox->performClick();

    EXPECT_FALSE(app.lockCheckbox->isOn());
    EXPECT_EQ(storedLock(), false);
    EXPECT_FALSE(app.eventTap);
    EXPECT_TRUE(hp.application.alerts.empty());

    app.lockCheckbox->setState(kOn);
    hp.runLoop.drainMainQueue();
    ASSERT_EQ(hp.application.alerts.size(), 1u);
    const auto& alert = hp.application.alerts[0];
    EXPECT_EQ(alert.messageText, "Failed to Hook Keyboard");
    EXPECT_EQ(alert.informativeText, kHookFailedText);
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.style, Alert::Style::Informational);
    EXPECT_FALSE(app.lockCheckbox->isOn());

    hp.keyTap.createSucceeds = true;
    setBlock(true);
    EXPECT_EQ(hp.keyTap.trustChecks, 2);
    EXPECT_EQ(hp.keyTap.created.size(), 2u);
    EXPECT_TRUE(app.eventTap);
    EXPECT_EQ(storedLock(), true);
    // This drain shows that the successful attempt queued no second alert.
    hp.runLoop.drainMainQueue();
    EXPECT_EQ(hp.application.alerts.size(), 1u) << "no alert for the attempt that worked";
}

// ---- pairing ----

TEST_F(KeyboardLock, PairingCapturesTheNextKeyDownAndItsKeyUpGoesWithIt) {
    // With the box on, Pair turns its title to Cancel and the status line asks for a key in blue.
    setBlock(true);
    app.pairBtn->performClick();
    EXPECT_TRUE(app.isPairing);
    EXPECT_EQ(app.pairBtn->title(), "Cancel");
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Press any key to pair...");
    EXPECT_EQ(app.dongleStatusLabel->textColor(), Color::systemBlueColor());

    // No application saw the capturing key-down, so none sees its key-up,
    // though the rule in force (unpaired: type 40 is below fifty) passes it.
    EXPECT_FALSE(down(40)) << "the capturing key-down reaches no application";
    EXPECT_FALSE(up(40));
    // The key-down is swallowed at once, but its type is written only when the main queue runs, so
    // AllowedKBID is still absent here.
    EXPECT_FALSE(hp.defaults.find("AllowedKBID")) << "captured on the main queue, not inline";

    hp.runLoop.drainMainQueue();
    EXPECT_FALSE(app.isPairing);
    EXPECT_EQ(app.pairBtn->title(), "Pair Keyboard");
    // Type 40 is stored as decimal text and shown in the status line in green.
    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "40");
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Paired (40)");
    EXPECT_EQ(app.dongleStatusLabel->textColor(), Color::systemGreenColor());

    // Only type 40 passes now; 41 and 10, which pass while unpaired, are blocked.
    EXPECT_TRUE(press(40));
    EXPECT_FALSE(press(41));
    EXPECT_FALSE(press(10));

    // A new pairing replaces the old one.
    app.pairBtn->performClick();
    // A second pairing swallows both halves of type 60's press and replaces 40.
    EXPECT_FALSE(down(60));
    EXPECT_FALSE(up(60));
    hp.runLoop.drainMainQueue();
    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "60");
    EXPECT_TRUE(press(60));
    EXPECT_FALSE(press(40));
    EXPECT_TRUE(hp.application.alerts.empty());
}

// Every key-down before the drain is swallowed. After draining, the stored type is that of the
// last one, -5, and pairing has ended.
TEST_F(KeyboardLock, SeveralKeyDownsBeforeTheCaptureRunsLeaveTheLastStored) {
    setBlock(true);
    app.pairBtn->performClick();
    EXPECT_FALSE(down(60));
    EXPECT_FALSE(down(41));
    EXPECT_FALSE(down(-5));
    hp.runLoop.drainMainQueue();

    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "-5");
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Paired (-5)");
    EXPECT_FALSE(app.isPairing);
    EXPECT_TRUE(press(-5));
    EXPECT_FALSE(press(41));
}

// Cancel rebuilds the status from whatever AllowedKBID holds and stores nothing. "abc" and empty
// text show as Default in secondary colour. "+7" is shown as stored, not as 7.
TEST_F(KeyboardLock, CancelShowsWhatTheStoreHolds) {
    const struct {
        std::optional<std::string> stored;
        std::string status;
        Color color;
    } cases[] = {
        {std::nullopt, "Allowed KB: Default", Color::secondaryLabelColor()},
        {"40", "Allowed KB: Paired (40)", Color::systemGreenColor()},
        {"+7", "Allowed KB: Paired (+7)", Color::systemGreenColor()},
        {"abc", "Allowed KB: Default", Color::secondaryLabelColor()},
        {"", "Allowed KB: Default", Color::secondaryLabelColor()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        if (c.stored)
            hp.defaults.setString("AllowedKBID", *c.stored);
        else
            hp.defaults.removeObjectForKey("AllowedKBID");
        app.pairBtn->performClick();
        ASSERT_TRUE(app.isPairing);
        app.pairBtn->performClick();
        EXPECT_FALSE(app.isPairing);
        EXPECT_EQ(app.pairBtn->title(), "Pair Keyboard");
        EXPECT_EQ(app.dongleStatusLabel->stringValue(), c.status);
        EXPECT_EQ(app.dongleStatusLabel->textColor(), c.color);
        EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), c.stored) << "Cancel stores nothing";
    }
    // After a cancel the next key-down is an ordinary key again.
    EXPECT_TRUE(down(10));
    hp.runLoop.drainMainQueue();
    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "");
}

// Pairing with the box off creates the tap itself. Once the capture is done every type passes
// while the box stays off. Turning the box on reuses that tap and enforces the pairing.
TEST_F(KeyboardLock, PairingWithTheBlockOffCreatesTheTapAndThenEverythingPasses) {
    ASSERT_FALSE(app.lockCheckbox->isOn());
    app.pairBtn->performClick();
    EXPECT_EQ(hp.keyTap.created.size(), 1u);
    EXPECT_FALSE(down(60));
    EXPECT_FALSE(up(60)) << "the key-up of the captured key-down stays swallowed";
    hp.runLoop.drainMainQueue();
    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "60");

    for (std::int64_t type : {60, 40, 10, 99})
        EXPECT_TRUE(press(type)) << type;

    setBlock(true);
    EXPECT_EQ(hp.keyTap.created.size(), 1u);
    EXPECT_TRUE(press(60));
    EXPECT_FALSE(press(40));
}

// Without trust, Pair does not start pairing and leaves the title and status unchanged. It queues
// the same permission alert that the box uses.
TEST_F(KeyboardLock, PairingWithoutATapChangesNothing) {
    hp.keyTap.trusted = false;
    app.pairBtn->performClick();
    EXPECT_FALSE(app.isPairing);
    EXPECT_EQ(app.pairBtn->title(), "Pair Keyboard");
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Default");
    hp.runLoop.drainMainQueue();
    ASSERT_EQ(hp.application.alerts.size(), 1u);
    EXPECT_EQ(hp.application.alerts[0].messageText, "Accessibility Permission Required");
    EXPECT_FALSE(app.lockCheckbox->isOn());
}

// A stored pairing and a stored true for KBLock must not survive a launch. Trust is not checked
// and no HID manager is created.
TEST(KeyboardLockLaunch, EveryLaunchStartsUnpairedWithTheBlockOff) {
    HeadlessPlatform hp;
    hp.defaults.setString("AllowedKBID", "40");
    hp.defaults.setBool("KBLock", true);
    Platform p = hp.platform();
    AppDelegate app(p);
    app.applicationDidFinishLaunching();

    // The pairing key is removed, not just blanked.
    EXPECT_FALSE(hp.defaults.find("AllowedKBID"));
    const PropertyValue* lock = hp.defaults.find("KBLock");
    ASSERT_TRUE(lock);
    EXPECT_EQ(*lock, PropertyValue(false));
    EXPECT_FALSE(app.lockCheckbox->isOn());
    EXPECT_EQ(app.dongleStatusLabel->stringValue(), "Allowed KB: Default");
    EXPECT_EQ(hp.keyTap.trustChecks, 0);
    EXPECT_TRUE(hp.hid.managers.empty()) << "the disconnect guard is not installed at launch";
}

// ---- the disconnect guard ----

TEST_F(KeyboardLock, UnpluggingAKeyboardTurnsTheBlockOff) {
    // setupHIDManager must create one manager with this matching dictionary, schedule it, open it
    // and register a callback, and keep it in hidManager.
    app.setupHIDManager();
    ASSERT_EQ(hp.hid.managers.size(), 1u);
    const auto& manager = *hp.hid.managers[0];
    EXPECT_EQ(app.hidManager.get(), &manager);
    EXPECT_EQ(manager.matching,
              (std::map<std::string, int>{{"DeviceUsagePage", 1}, {"DeviceUsage", 6}}));
    EXPECT_TRUE(manager.scheduled);
    EXPECT_TRUE(manager.opened);
    EXPECT_TRUE(manager.callback);

    // Box off: the removal is ignored.
    hp.hid.removeKeyboard();
    hp.runLoop.drainMainQueue();
    EXPECT_TRUE(hp.application.alerts.empty());

    setBlock(true);
    hp.hid.removeKeyboard();
    EXPECT_TRUE(app.lockCheckbox->isOn()) << "handled on the main queue";
    // Draining turns the box off, stores false and shows one alert. The press afterwards passes,
    // which shows the tap no longer blocks.
    hp.runLoop.drainMainQueue();
    EXPECT_FALSE(app.lockCheckbox->isOn());
    EXPECT_EQ(storedLock(), false);
    ASSERT_EQ(hp.application.alerts.size(), 1u);
    const auto& alert = hp.application.alerts[0];
    EXPECT_EQ(alert.messageText, "Keyboard Disconnected");
    EXPECT_EQ(alert.informativeText,
              "A keyboard was disconnected while the block was active. For safety, the keyboard "
              "block has been automatically disabled.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alert.style, Alert::Style::Informational);
    EXPECT_TRUE(press(60)) << "the block is really off";
}

// If manager creation fails, hidManager stays empty and no manager is recorded.
TEST_F(KeyboardLock, NoHidManagerLeavesTheGuardUninstalled) {
    hp.hid.createSucceeds = false;
    app.setupHIDManager();
    EXPECT_FALSE(app.hidManager);
    EXPECT_TRUE(hp.hid.managers.empty());
}

// ---- holding the keyboards ----

TEST_F(KeyboardLock, TheTapHoldsTheKeyboardsExactlyWhileTheBoxIsOnOrAPairingWaits) {
    // Each step is an action plus whether the tap must hold the keyboards after it. After each
    // step, holding must also equal "box on or pairing waiting".
    enum class Act { ClickBox, ClickPair, Capture, Unplug, Guard, Refuse, Allow, Drain };
    struct Step {
        Act act;
        bool holds;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the box", {{Act::ClickBox, true}, {Act::ClickBox, false}, {Act::ClickBox, true}}},
        {"a pairing with the box off",
         {{Act::ClickPair, true},
          {Act::ClickPair, false},
          {Act::ClickPair, true},
          {Act::Capture, false}}},
        {"a pairing with the box on",
         {{Act::ClickBox, true},
          {Act::ClickPair, true},
          {Act::ClickPair, true},
          {Act::ClickPair, true},
          {Act::Capture, true},
          {Act::ClickBox, false}}},
        {"the box off while a pairing waits",
         {{Act::ClickPair, true},
          {Act::ClickBox, true},
          {Act::ClickBox, true},
          {Act::Capture, false}}},
        {"the removal guard", {{Act::Guard, false}, {Act::ClickBox, true}, {Act::Unplug, false}}},
        {"the removal guard while a pairing waits",
         {{Act::Guard, false},
          {Act::ClickBox, true},
          {Act::ClickPair, true},
          {Act::Unplug, true},
          {Act::Capture, false}}},
        // The refused box's alert comes after a pairing installed the tap and
        // the box was turned on again: dismissing it leaves the box off.
        {"the alert that leaves the box off",
         {{Act::Refuse, false},
          {Act::ClickBox, false},
          {Act::Allow, false},
          {Act::ClickPair, true},
          {Act::ClickPair, false},
          {Act::ClickBox, true},
          {Act::Drain, false}}},
    };
    // In the last case the refused click's alert is still queued. The pairing installs the tap,
    // Cancel ends it and the box goes on. Draining then shows the alert, which turns the box off
    // and releases the hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh platform and app for each case, so no tap, pairing or queued alert carries over.
        HeadlessPlatform hp;
        Platform p = hp.platform();
        AppDelegate app{p};
        app.applicationDidFinishLaunching();
        hp.runLoop.drainMainQueue();
        EXPECT_FALSE(hp.keyTap.holdsKeyboards());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i].act) {
            case Act::ClickBox:
                app.lockCheckbox->performClick();
                break;
            case Act::ClickPair:
                app.pairBtn->performClick();
                break;
            case Act::Capture:
                // Capture delivers a type-60 key-down and drains, which completes any pairing that
                // is waiting.
                hp.keyTap.deliver(kEventTypeKeyDown, 60);
                hp.runLoop.drainMainQueue();
                break;
            case Act::Unplug:
                hp.hid.removeKeyboard();
                hp.runLoop.drainMainQueue();
                break;
            case Act::Guard:
                app.setupHIDManager();
                break;
            case Act::Refuse:
                hp.keyTap.trusted = false;
                break;
            case Act::Allow:
                hp.keyTap.trusted = true;
                break;
            case Act::Drain:
                hp.runLoop.drainMainQueue();
                break;
            }
            EXPECT_EQ(hp.keyTap.holdsKeyboards(), c.steps[i].holds) << "after step " << i + 1;
            EXPECT_EQ(hp.keyTap.holdsKeyboards(), app.lockCheckbox->isOn() || app.isPairing)
                << "after step " << i + 1;
        }
    }
}

// With the box off and no pairing waiting, events pass without the tap's callback being asked.
// This holds after the block goes off, after a cancel and after a completed pairing.
TEST_F(KeyboardLock, WithTheBoxOffAndNoPairingTheCallbackIsNeverAsked) {
    // asked reads only the most recent delivery, so it must follow the event it concerns.
    const auto asked = [this] { return hp.keyTap.delivered.back().asked; };
    const auto typeAll = [&](const char* when) {
        SCOPED_TRACE(when);
        for (std::int64_t type : {60, 50, 40, 10, 0}) {
            EXPECT_TRUE(down(type)) << type;
            EXPECT_FALSE(asked()) << type;
            EXPECT_TRUE(up(type)) << type;
            EXPECT_FALSE(asked()) << type;
        }
    };
    hp.defaults.setString("AllowedKBID", "40");
    const size_t pendingBefore = hp.runLoop.pendingBlocks();

    setBlock(true);
    // With the box on the callback is asked, and type 60 is blocked against the pairing of 40.
    EXPECT_FALSE(press(60));
    EXPECT_TRUE(asked());
    setBlock(false);
    typeAll("the block turned off");

    app.pairBtn->performClick();
    app.pairBtn->performClick();
    typeAll("a pairing cancelled");

    app.pairBtn->performClick();
    // The capture of 60 is asked. Once drained, later keys are neither asked nor captured.
    EXPECT_FALSE(down(60));
    EXPECT_TRUE(asked());
    hp.runLoop.drainMainQueue();
    typeAll("a pairing completed");
    EXPECT_EQ(hp.defaults.stringForKey("AllowedKBID"), "60") << "no later key was captured";

    // A key swallowed while the block was on stays swallowed when it comes up
    // after the block went off; the next press of it passes.
    setBlock(true);
    EXPECT_FALSE(down(40));
    setBlock(false);
    EXPECT_FALSE(up(40));
    // The swallowed key-up is refused even though the callback was not asked.
    EXPECT_FALSE(asked());
    EXPECT_TRUE(press(40));
    EXPECT_FALSE(asked());

    hp.runLoop.drainMainQueue();
    // After a drain the pending count is back to where it started, and no step raised an alert.
    EXPECT_EQ(hp.runLoop.pendingBlocks(), pendingBefore);
    EXPECT_TRUE(hp.application.alerts.empty());
}

} // namespace
} // namespace kelvaro
