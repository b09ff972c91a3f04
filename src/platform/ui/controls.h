#pragma once

// Controls: labels and text fields, buttons (push, check box, radio), sliders,
// pop-up buttons and boxes. Each control sends one argument-less action.

#include "platform/graphics/color.h"
#include "platform/ui/view.h"

#include <functional>
#include <optional>
#include <string>

namespace kelvaro {

struct Font {
    enum class Weight { Regular, Medium, Bold };
    double size = 13;
    Weight weight = Weight::Regular;

    static Font systemFont(double size = 13) { return {size, Weight::Regular}; }
    static Font boldSystemFont(double size) { return {size, Weight::Bold}; }
    static Font systemFont(double size, Weight weight) { return {size, weight}; }
    bool operator==(const Font&) const = default;
};

enum class TextAlignment { Natural, Left, Center, Right };

// A control with a target-action pair. The action name is the selector the
// action stands for; radio buttons group by it.
class Control : public View {
public:
    using View::View;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    void setAction(std::string name, std::function<void()> action) {
        actionName_ = std::move(name);
        action_ = std::move(action);
    }
    const std::string& actionName() const { return actionName_; }
    void sendAction() const {
        if (action_)
            action_();
    }

private:
    bool enabled_ = true;
    std::string actionName_;
    std::function<void()> action_;
};

// One run of styled text.
struct TextRun {
    std::string text;
    Font font;
    Color color;
    bool operator==(const TextRun&) const = default;
};

// A text field; as a label it is non-editable, borderless and clear.
class TextField : public Control {
public:
    using Control::Control;
    Kind kind() const override { return Kind::Label; }

    // A non-editable, borderless label with a clear background.
    static std::shared_ptr<TextField> labelWithString(const std::string& text);

    const std::string& stringValue() const { return text_; }
    void setStringValue(const std::string& text);
    // Styled content; setting plain text clears it.
    const std::vector<TextRun>& attributedStringValue() const { return runs_; }
    void setAttributedStringValue(std::vector<TextRun> runs);
    // Typing into an editable field.
    void setStringValueFromUser(const std::string& text);

    const Font& font() const { return font_; }
    void setFont(Font font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);

private:
    std::string text_;
    std::vector<TextRun> runs_;
    Font font_;
    Color textColor_ = Color::labelColor();
    TextAlignment alignment_ = TextAlignment::Natural;
    bool editable_ = true;
    bool bordered_ = true;
    bool drawsBackground_ = true;
    Color backgroundColor_ = Color::whiteColor();
};

enum ControlState { kOff = 0, kOn = 1 };

class Button : public Control {
public:
    enum class Type { Push, CheckBox, Radio };

    Button(Type type, std::string title) : type_(type), title_(std::move(title)) {}
    Kind kind() const override { return Kind::Button; }

    static std::shared_ptr<Button> checkbox(const std::string& title, std::string actionName,
                                            std::function<void()> action);
    static std::shared_ptr<Button> push(const std::string& title, std::string actionName,
                                        std::function<void()> action);
    static std::shared_ptr<Button> radio(const std::string& title, std::string actionName,
                                         std::function<void()> action);

    Type type() const { return type_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    int state() const { return state_; }
    void setState(int state);
    bool isOn() const { return state_ == kOn; }

    // A click by the user: a check box toggles, a radio turns on and turns off
    // the radios of its group (same superview, same action); then the action is sent.
    // A disabled button ignores clicks.
    void performClick();

private:
    Type type_;
    std::string title_;
    int state_ = kOff;
};

class Slider : public Control {
public:
    Slider(double value, double minValue, double maxValue);
    Kind kind() const override { return Kind::Slider; }

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    double doubleValue() const { return value_; }
    // Keeps the value within the range; NaN becomes the minimum.
    void setDoubleValue(double value);
    // A move by the user: the value changes, then the action is sent.
    void setDoubleValueFromUser(double value);

private:
    double value_;
    double min_;
    double max_;
};

class PopUpButton : public Control {
public:
    struct Item {
        std::string title;
        bool separator = false;
        bool operator==(const Item&) const = default;
    };

    using Control::Control;
    Kind kind() const override { return Kind::PopUpButton; }

    const std::vector<Item>& items() const { return items_; }
    // Titles of the items that are not separators, in menu order.
    std::vector<std::string> itemTitles() const;
    void removeAllItems();
    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void addSeparatorItem();
    // Selects the first item with that title; selects nothing when there is none.
    void selectItemWithTitle(const std::string& title);
    std::optional<std::string> titleOfSelectedItem() const;
    int indexOfSelectedItem() const { return selected_; }
    // A choice by the user: select the item, then send the action.
    void selectItemFromUser(const std::string& title);

private:
    std::vector<Item> items_;
    int selected_ = -1;
};

class Box : public View {
public:
    enum class Type { Primary, Separator };

    Box(Rect frame, Type type);
    Kind kind() const override { return Kind::Box; }

    Type boxType() const { return type_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const Font& titleFont() const { return titleFont_; }
    void setTitleFont(Font font);
    // The view that holds the box's controls; its origin is the box's inner
    // bottom-left corner.
    const std::shared_ptr<View>& contentView() const { return content_; }

private:
    Type type_;
    std::string title_;
    Font titleFont_ = Font::systemFont(11);
    std::shared_ptr<View> content_;
};

} // namespace kelvaro
