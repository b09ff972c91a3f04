/*
 * Shows a brightness as whole-percent text; 99.9 gives "99%", and NaN or infinity gives "0%".
 */
#include "chroma/chroma_settings.h"

#include <cmath>

namespace kelvaro {

std::string brightnessText(double percent) {
    if (!std::isfinite(percent))
        percent = 0;
    return std::to_string(static_cast<long long>(std::trunc(percent))) + "%";
}

} // namespace kelvaro
