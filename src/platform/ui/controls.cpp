/*
 * Implements the control models. Every setter stores its field and then calls changed so that an
 * attached peer can refresh. The FromUser methods and performClick stand for input: they are
 * ignored when the control is disabled (or, for text, not editable), and all but text entry then
 * send the action. The plain setters never send it. Radio buttons find their group by scanning
 * their superview's subviews.
 */
#include "platform/ui/controls.h"

#include <cmath>

namespace kelvaro {

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

// A new label has no peer, so these fields are set directly without any change notification.
std::shared_ptr<TextField> TextField::labelWithString(const std::string& text) {
    auto label = std::make_shared<TextField>();
    label->text_ = text;
    label->editable_ = false;
    label->bordered_ = false;
    label->drawsBackground_ = false;
    label->backgroundColor_ = Color::clearColor();
    return label;
}

void TextField::setStringValue(const std::string& text) {
    text_ = text;
    runs_.clear();
    changed();
}

void TextField::setAttributedStringValue(std::vector<TextRun> runs) {
    // The plain text becomes the runs joined in order, so stringValue stays in step: runs "ab" and
    // "c" give "abc".
    text_.clear();
    for (const TextRun& run : runs)
        text_ += run.text;
    runs_ = std::move(runs);
    changed();
}

void TextField::setStringValueFromUser(const std::string& text) {
    if (!editable_ || !isEnabled())
        return;
    text_ = text;
    runs_.clear();
    changed();
}

void TextField::setFont(Font font) {
    font_ = font;
    changed();
}

void TextField::setTextColor(Color color) {
    textColor_ = std::move(color);
    changed();
}

void TextField::setAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void TextField::setEditable(bool editable) {
    editable_ = editable;
    changed();
}

void TextField::setBordered(bool bordered) {
    bordered_ = bordered;
    changed();
}

void TextField::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    changed();
}

void TextField::setBackgroundColor(Color color) {
    backgroundColor_ = std::move(color);
    changed();
}

namespace {
std::shared_ptr<Button> makeButton(Button::Type type, const std::string& title,
                                   std::string actionName, std::function<void()> action) {
    auto button = std::make_shared<Button>(type, title);
    button->setAction(std::move(actionName), std::move(action));
    return button;
}
} // namespace

std::shared_ptr<Button> Button::checkbox(const std::string& title, std::string actionName,
                                         std::function<void()> action) {
    return makeButton(Type::CheckBox, title, std::move(actionName), std::move(action));
}

std::shared_ptr<Button> Button::push(const std::string& title, std::string actionName,
                                     std::function<void()> action) {
    return makeButton(Type::Push, title, std::move(actionName), std::move(action));
}

std::shared_ptr<Button> Button::radio(const std::string& title, std::string actionName,
                                      std::function<void()> action) {
    return makeButton(Type::Radio, title, std::move(actionName), std::move(action));
}

void Button::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void Button::setState(int state) {
    // Any nonzero state, including a negative one, is stored as on.
    state_ = state == kOff ? kOff : kOn;
    changed();
}

void Button::performClick() {
    if (!isEnabled())
        return;
    if (type_ == Type::CheckBox) {
        // Only check boxes and radios change state; a push button just sends its action.
        setState(isOn() ? kOff : kOn);
    } else if (type_ == Type::Radio) {
        if (View* parent = superview()) {
            // A radio's group is its siblings of radio type with an equal action name. A radio
            // with no superview just turns itself on.
            for (const auto& sibling : parent->subviews()) {
                auto* other = dynamic_cast<Button*>(sibling.get());
                if (other && other != this && other->type_ == Type::Radio &&
                    other->actionName() == actionName() && other->isOn())
                    other->setState(kOff);
            }
        }
        setState(kOn);
    }
    sendAction();
}

Slider::Slider(double value, double minValue, double maxValue)
    : value_(minValue), min_(minValue), max_(maxValue) {
    setDoubleValue(value);
}

void Slider::setDoubleValue(double value) {
    if (std::isnan(value))
        value = min_;
    // With a range of 0 to 100, -5 gives 0 and 120 gives 100.
    value_ = value < min_ ? min_ : (value > max_ ? max_ : value);
    changed();
}

void Slider::setDoubleValueFromUser(double value) {
    if (!isEnabled())
        return;
    setDoubleValue(value);
    // The action is sent even when clamping left the value unchanged.
    sendAction();
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> titles;
    for (const Item& item : items_)
        if (!item.separator)
            titles.push_back(item.title);
    return titles;
}

void PopUpButton::removeAllItems() {
    items_.clear();
    selected_ = -1;
    changed();
}

void PopUpButton::addItemWithTitle(const std::string& title) {
    items_.push_back({title, false});
    // The first item added becomes the selection, and later additions keep it. Separators never
    // take the selection here, so the first titled item is chosen even after a leading separator.
    if (selected_ < 0)
        selected_ = static_cast<int>(items_.size()) - 1;
    changed();
}

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (const std::string& title : titles)
        addItemWithTitle(title);
}

void PopUpButton::addSeparatorItem() {
    items_.push_back({"", true});
    changed();
}

void PopUpButton::selectItemWithTitle(const std::string& title) {
    // The selection is cleared first, so an unknown title leaves nothing selected rather than the
    // previous choice.
    selected_ = -1;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].separator && items_[i].title == title) {
            selected_ = static_cast<int>(i);
            break;
        }
    }
    changed();
}

std::optional<std::string> PopUpButton::titleOfSelectedItem() const {
    if (selected_ < 0)
        return std::nullopt;
    return items_[static_cast<size_t>(selected_)].title;
}

void PopUpButton::selectItemFromUser(const std::string& title) {
    if (!isEnabled())
        return;
    selectItemWithTitle(title);
    // An unknown title clears the selection but sends no action.
    if (selected_ >= 0)
        sendAction();
}

Box::Box(Rect frame, Type type)
    : View(frame), type_(type),
      content_(std::make_shared<View>(Rect{0, 0, frame.width, frame.height})) {
    addSubview(content_);
}

void Box::setTitle(const std::string& title) {
    title_ = title;
    changed();
}

void Box::setTitleFont(Font font) {
    titleFont_ = font;
    changed();
}

} // namespace kelvaro
