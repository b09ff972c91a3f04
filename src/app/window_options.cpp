// "Always on Top" and "Run at Startup".

#include "app/app_delegate.h"
#include "app/preference_keys.h"

namespace kelvaro {

namespace {

// Adds the login item only when none of that name exists, so enabling twice leaves a single entry.
const char* const kAddLoginItemScript =
    "tell application \"System Events\"\n"
    "    if not (exists login item \"Kelvaro\") then\n"
    "        make login item at end with properties {path:\"/Applications/Kelvaro.app\", "
    "hidden:false}\n"
    "    end if\n"
    "end tell";

// Deletes the login item only when it exists, so disabling an item that is already gone does
// nothing.
const char* const kRemoveLoginItemScript = "tell application \"System Events\"\n"
                                           "    if exists login item \"Kelvaro\" then\n"
                                           "        delete login item \"Kelvaro\"\n"
                                           "    end if\n"
                                           "end tell";

} // namespace

void AppDelegate::alwaysOnTopCheckboxChanged() {
    window->setLevel(alwaysOnTopCheckbox->isOn() ? kWindowLevelFloating : kWindowLevelNormal);
}

// The preference is written before the change is tried; on 13.0 and later a failed registration
// puts the checkbox and the preference back to their previous state, so both match what is really
// in force.
void AppDelegate::startupCheckboxChanged() {
    const bool enable = startupCheckbox->isOn();
    Preferences& defaults = platform_.defaults;
    LoginItems& loginItems = platform_.loginItems;
    defaults.setBool(keys::RunAtStartup, enable);

    // Below 13.0 the script path runs instead, and the preference keeps the new value whatever the
    // script does; executeScript runs only when compiling succeeded.
    if (loginItems.operatingSystemVersion().atLeast(13, 0, 0)) {
        const auto error = enable ? loginItems.registerMainApp() : loginItems.unregisterMainApp();
        if (!error)
            return;
        platform_.standardOutput.writeLine("Failed to change startup status: " + *error);
        startupCheckbox->setState(enable ? kOff : kOn);
        defaults.setBool(keys::RunAtStartup, !enable);
        return;
    }

    // Older platforms: the login item is managed by a script; its outcome is not reported.
    if (loginItems.compileScript(enable ? kAddLoginItemScript : kRemoveLoginItemScript))
        loginItems.executeScript();
}

} // namespace kelvaro
