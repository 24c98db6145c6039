#pragma once
// The "params" argument of the effect response-curve commands: parameter ids mapped to numbers.

#include <map>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::project {

// Parameter id to value, in ascending key order; any key is accepted.
using CurveParams = std::map<std::string, float>;

// Reads the argument's value. Refuses anything but an object ("invalid type: {}, expected a
// map") and a member that is not a number ("invalid type: {}, expected f32"); integers are
// converted and doubles narrowed to single precision.
base::Result<CurveParams> read_curve_params(const json::Value& value);

}  // namespace ortle::project
