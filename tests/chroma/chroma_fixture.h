#pragma once

// A chroma key tool on the headless platform, with helpers to find its controls
// and drive it the way a user does.

#include "chroma/chroma_key_window_controller.h"
#include "platform/headless/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvaro {

class ChromaFixture : public ::testing::Test {
protected:
    // Launches the tool as the main window's button does: construct, then show.
    std::shared_ptr<ChromaKeyWindowController> launch() {
        auto controller = ChromaKeyWindowController::create(platform);
        controller->showWindow();
        return controller;
    }

    static std::shared_ptr<Button> radio(const ChromaKeyWindowController& c,
                                         const std::string& title) {
        for (const auto& r : c.patternRadios)
            if (r->title() == title)
                return r;
        ADD_FAILURE() << "no radio " << title;
        return nullptr;
    }

    static std::shared_ptr<Button> button(const ChromaKeyWindowController& c,
                                          const std::string& title) {
        for (const auto& view : c.controlPanel->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(view); b && b->title() == title)
                return b;
        ADD_FAILURE() << "no button " << title;
        return nullptr;
    }

    static std::vector<std::string> radiosOn(const ChromaKeyWindowController& c) {
        std::vector<std::string> on;
        for (const auto& r : c.patternRadios)
            if (r->isOn())
                on.push_back(r->title());
        return on;
    }

    const PropertyValue* stored(const std::string& key) const { return hp.defaults.find(key); }

    headless::HeadlessPlatform hp;
    Platform platform = hp.platform();
};

} // namespace kelvaro
