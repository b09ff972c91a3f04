#pragma once

// Linear gradients through evenly spaced stops, as every backend draws them.

#include "platform/geometry.h"
#include "platform/graphics/color.h"
#include "raster/scanline_raster.h"

#include <vector>

namespace kelvaro::raster {

// The colour at t (0 to 1) of a gradient through evenly spaced stops, interpolated
// linearly per component between the two neighbouring stops.
Color gradientColor(const std::vector<Color>& stops, double t);

// The gradient's direction in the seam's points (y up) for an angle in degrees,
// exact at multiples of 90.
Vec gradientDirection(double angleDegrees);

// Where the gradient starts and how long it runs along its direction d: from the
// rectangle's corner that comes first along the direction to the one that comes last.
void gradientSpan(const Rect& rect, Vec d, double& startProjection, double& length);

} // namespace kelvaro::raster
