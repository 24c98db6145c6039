#pragma once
// A VST3 controller's parameters, read once at load into records, and the parameter entries of
// the "params" and "meters" lists, whose value and display are asked of the controller each time.
// Hidden parameters stay out of the params list; read-only ones form the meters list.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

struct Vst3ParamRecord {
    std::string title;
    std::string units;
    double default_value = 0.0;
    std::uint32_t id = 0;
    std::int32_t steps = 0;
    std::int32_t unit_id = 0;
    bool program_change = false;
    bool read_only = false;
    bool hidden = false;
};

// A String128 field: the units up to the first zero (all 128 when none) as UTF-8, an unpaired
// surrogate becoming U+FFFD.
std::string string128_text(const std::int16_t* field);

// The controller's parameters in its order; one whose getParameterInfo fails is left out.
std::vector<Vst3ParamRecord> collect_vst3_params(void* controller);
// {"default", "display", "id", "output", "steps", "title", "units", "value"}.
json::Value vst3_param_entry(const Vst3ParamRecord& record, void* controller);
json::Value vst3_param_entries(const std::vector<Vst3ParamRecord>& records, void* controller);
json::Value vst3_meter_entries(const std::vector<Vst3ParamRecord>& records, void* controller);

}  // namespace ortle::plughost
