#pragma once
// The mapping curves of the GYRE host parameters, without the parameter table: a host value
// 0..1 to a core parameter's plain value. Shared by the host parameter table and by the runtime,
// which applies host values on the audio thread.
#include <cstdint>

namespace fernhollow {

enum GyreMap { gyre_map_lin = 0, gyre_map_sq2 = 1, gyre_map_log = 2, gyre_map_special = 3 };

// The plain value of core parameter `target` for host value `x` (clamped to 0..1; NaN counts
// as 0) through curve `map`; `x` itself for a target without a descriptor.
float gyrePlainFromHost(int target, int map, float x);

}  // namespace fernhollow
