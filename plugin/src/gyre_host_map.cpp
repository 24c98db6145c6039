/*
 * Clamps a host value to 0..1 and shapes it between the limits of the core parameter's descriptor.
 */
#include "gyre_host_map.hpp"

#include <algorithm>
#include <cmath>

#include "qze.h"

namespace fernhollow {

float gyrePlainFromHost(int target, int map, float x) {
    // NaN is caught first because std::clamp would let it through.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    const qze_gyre_param_t* info = target >= 0 ? qze_gyre_param_info(static_cast<std::uint32_t>(target)) : nullptr;
    if (info == nullptr) return x;
    if (map == gyre_map_sq2) return info->max * x * x;
    // Runs from min at 0 to max at 1 in equal ratios, so min must be above zero.
    if (map == gyre_map_log) return info->min * std::pow(info->max / info->min, x);
    return info->min + (info->max - info->min) * x;
}

}  // namespace fernhollow
