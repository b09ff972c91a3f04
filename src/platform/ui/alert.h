#pragma once

// A modal alert: message, informative text, buttons in order (the first returns
// 1000, the next 1001, ...), a style and an optional accessory view.

#include "platform/ui/controls.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvaro {

constexpr int kAlertFirstButtonReturn = 1000;

struct Alert {
    enum class Style { Warning, Informational, Critical };

    std::string messageText;
    std::string informativeText;
    // Empty means the platform's single default button, "OK".
    std::vector<std::string> buttons;
    Style style = Style::Warning;
    std::shared_ptr<TextField> accessory;

    void addButtonWithTitle(const std::string& title) { buttons.push_back(title); }
};

} // namespace kelvaro
