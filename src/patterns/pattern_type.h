#pragma once

namespace kelvaro {

// The sixteen test patterns, in declaration order.
enum class PatternType {
    solid,
    smpte,
    smpte70,
    grid,
    grayscale,
    vfx,
    colorGradient,
    checkerboard,
    pluge,
    safeArea,
    circleHatch,
    focusStar,
    motionBlur,
    pixelGrid,
    linePairs,
    isoResolution,
};

} // namespace kelvaro
