#pragma once

// An RGBA colour with components from 0 to 1, plus the system's named colours.
// Named colours carry a name so that a backend can map them onto its own palette
// (a label in "secondary label colour" follows the desktop theme); drawing uses the
// components.

#include <string>

namespace kelvaro {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    std::string name; // empty for colours built from components

    static Color rgb(double r, double g, double b, double a = 1) { return {r, g, b, a, {}}; }
    static Color withWhite(double w, double a = 1) { return {w, w, w, a, {}}; }

    static Color blackColor() { return {0, 0, 0, 1, "black"}; }
    static Color whiteColor() { return {1, 1, 1, 1, "white"}; }
    static Color clearColor() { return {0, 0, 0, 0, "clear"}; }
    static Color redColor() { return {1, 0, 0, 1, "red"}; }
    static Color yellowColor() { return {1, 1, 0, 1, "yellow"}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1, "darkGray"}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1, "lightGray"}; }
    static Color systemBlueColor() { return {0, 122.0 / 255, 1, 1, "systemBlue"}; }
    static Color systemGreenColor() {
        return {52.0 / 255, 199.0 / 255, 89.0 / 255, 1, "systemGreen"};
    }
    static Color labelColor() { return {0, 0, 0, 0.85, "label"}; }
    static Color secondaryLabelColor() { return {0, 0, 0, 0.5, "secondaryLabel"}; }
    static Color tertiaryLabelColor() { return {0, 0, 0, 0.26, "tertiaryLabel"}; }

    bool operator==(const Color&) const = default;
};

} // namespace kelvaro
