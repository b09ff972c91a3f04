// The keyboard lock: "Block Keyboard", the event tap and keyboard pairing.

#include "app/app_delegate.h"
#include "app/preference_keys.h"
#include "keyboard/key_decision.h"

#include <string>
#include <string_view>

namespace kelvaro {

namespace {

// Only key-down and key-up are tapped; modifier-flag changes and everything
// else reach applications untouched.
constexpr std::uint64_t kKeyEventMask =
    (std::uint64_t{1} << kEventTypeKeyDown) | (std::uint64_t{1} << kEventTypeKeyUp);

// Built once so that the per-event lookup in the tap makes no string.
const std::string kAllowedKBIDKey = keys::AllowedKBID;

// The informative texts say what keeps the tap from being made on an X server
// (the trust check asks for XInput 2 and XTEST; making the tap fails while
// another client holds a keyboard grab) and what the user can do about it.
const char* const kPermissionMessage = "Accessibility Permission Required";
const char* const kPermissionText =
    "To block the keyboard, Kelvaro needs the XInput 2 and XTEST extensions of the X server, and "
    "the X server of this display does not offer them (or cannot be reached).\n\n"
    "Run Kelvaro in an X11 session whose X server has both extensions (they are on unless they "
    "were turned off when the server was started).\n\n"
    "Once they are there, check the 'Block Keyboard' box again.";

const char* const kHookFailedMessage = "Failed to Hook Keyboard";
const char* const kHookFailedText =
    "Kelvaro could not take the keyboards: another program holds a keyboard grab, such as a "
    "screen locker, a password prompt or another keyboard blocker. Only one program at a time can "
    "hold the keyboard.\n\n"
    "Unlock the screen or close that prompt or program, then check the 'Block Keyboard' box "
    "again.";

const char* const kDisconnectedMessage = "Keyboard Disconnected";
const char* const kDisconnectedText =
    "A keyboard was disconnected while the block was active. For safety, the keyboard block has "
    "been automatically disabled.";

const char* const kPairTitle = "Pair Keyboard";
const char* const kCancelTitle = "Cancel";
const char* const kDefaultStatus = "Allowed KB: Default";
const char* const kWaitingStatus = "Press any key to pair...";

std::string pairedStatus(std::string_view keyboardType) {
    return "Allowed KB: Paired (" + std::string(keyboardType) + ")";
}

Alert keyboardAlert(const char* message, const char* informative) {
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.addButtonWithTitle("OK");
    return alert;
}

// Runs for every key-down and key-up while the tap holds the keyboards, before
// any application sees it, so while the block is on it does one store lookup
// and one parse and nothing more. True passes the event; false swallows it.
bool eventTapCallback(AppDelegate* app, const KeyEvent& event) {
    const std::int64_t keyboardType = event.integerValueField(kEventFieldKeyboardType);

    // The key-down that completes a pairing reaches no application; the
    // capture touches controls and the store, so it runs after the tap returns.
    if (app->isPairing && event.type == kEventTypeKeyDown) {
        app->platform().runLoop.async([app, keyboardType] { app->completePairing(keyboardType); });
        return false;
    }

    if (app->lockCheckbox->isOn()) {
        const PropertyValue* stored = app->platform().defaults.find(kAllowedKBIDKey);
        const std::string_view text = stored && stored->isString()
                                          ? std::string_view(stored->asString())
                                          : std::string_view();
        return keyEventPasses(keyboardType, parseKeyboardType(text));
    }
    return true;
}

void keyboardRemovalCallback(AppDelegate* app) {
    app->platform().runLoop.async([app] {
        if (!app->lockCheckbox->isOn())
            return;
        app->lockCheckbox->setState(kOff);
        app->lockCheckboxChanged();
        Alert alert = keyboardAlert(kDisconnectedMessage, kDisconnectedText);
        app->platform().application.runModal(alert);
    });
}

} // namespace

void AppDelegate::lockCheckboxChanged() {
    if (lockCheckbox->isOn() && !createEventTap()) {
        lockCheckbox->setState(kOff);
        platform_.defaults.setBool(keys::KBLock, false);
        updateKeyboardHold();
        return;
    }
    platform_.defaults.setBool(keys::KBLock, lockCheckbox->isOn());
    updateKeyboardHold();
}

void AppDelegate::updateKeyboardHold() {
    if (eventTap)
        platform_.keyTap.tapHoldKeyboards(eventTap, lockCheckbox->isOn() || isPairing);
}

bool AppDelegate::createEventTap() {
    // Once installed the tap stays for the life of the process; with the block
    // off and no pairing waiting it merely holds no keyboard.
    if (eventTap)
        return true;

    // The alerts run modally, so they wait until the current action has
    // returned; each leaves the box off once dismissed.
    auto alertLater = [this](const char* message, const char* informative) {
        platform_.runLoop.async([this, message, informative] {
            Alert alert = keyboardAlert(message, informative);
            platform_.application.runModal(alert);
            lockCheckbox->setState(kOff);
            updateKeyboardHold();
        });
    };

    if (!platform_.keyTap.isProcessTrustedWithOptions(true)) {
        alertLater(kPermissionMessage, kPermissionText);
        return false;
    }

    eventTap = platform_.keyTap.tapCreate(
        kKeyEventMask, [this](const KeyEvent& event) { return eventTapCallback(this, event); });
    if (!eventTap) {
        alertLater(kHookFailedMessage, kHookFailedText);
        return false;
    }
    platform_.keyTap.addToMainRunLoop(eventTap);
    platform_.keyTap.tapEnable(eventTap, true);
    return true;
}

void AppDelegate::startPairing() {
    if (isPairing) {
        isPairing = false;
        pairBtn->setTitle(kPairTitle);
        const auto stored = platform_.defaults.stringForKey(keys::AllowedKBID);
        if (stored && parseKeyboardType(*stored)) {
            dongleStatusLabel->setStringValue(pairedStatus(*stored));
            dongleStatusLabel->setTextColor(Color::systemGreenColor());
        } else {
            dongleStatusLabel->setStringValue(kDefaultStatus);
            dongleStatusLabel->setTextColor(Color::secondaryLabelColor());
        }
        updateKeyboardHold();
        return;
    }

    // The tap must exist to see the key press even while the block is off.
    if (!createEventTap())
        return;
    isPairing = true;
    pairBtn->setTitle(kCancelTitle);
    dongleStatusLabel->setStringValue(kWaitingStatus);
    dongleStatusLabel->setTextColor(Color::systemBlueColor());
    updateKeyboardHold();
}

void AppDelegate::completePairing(std::int64_t keyboardType) {
    isPairing = false;
    pairBtn->setTitle(kPairTitle);
    const std::string text = std::to_string(keyboardType);
    platform_.defaults.setString(keys::AllowedKBID, text);
    dongleStatusLabel->setStringValue(pairedStatus(text));
    dongleStatusLabel->setTextColor(Color::systemGreenColor());
    updateKeyboardHold();
}

// A guard that turns the block off when a keyboard is unplugged, so that the
// operator is never left with no keyboard that works. Nothing installs it at
// start-up.
void AppDelegate::setupHIDManager() {
    hidManager = platform_.hid.createManager();
    if (!hidManager)
        return;
    hidManager->setDeviceMatching({{"DeviceUsagePage", 1}, {"DeviceUsage", 6}});
    hidManager->registerDeviceRemovalCallback([this] { keyboardRemovalCallback(this); });
    hidManager->scheduleWithMainRunLoop();
    hidManager->open();
}

} // namespace kelvaro
