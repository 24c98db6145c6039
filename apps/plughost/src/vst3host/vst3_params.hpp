#pragma once
// A VST3 controller's parameters, read once at load into records, and the parameter entries of
// the "params" and "meters" lists, whose value and display are asked of the controller each time.
// Hidden parameters stay out of the params list; read-only ones form the meters list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The id of set_param's text when it is a decimal number of 32 unsigned bits (digits, one optional
// leading "+"), else none.
std::optional<std::uint32_t> parse_vst3_param_id(std::string_view text);
// A preset id "listId:index": both parts decimal numbers of 32 signed bits (an optional sign, then
// digits), split at the first ":"; none otherwise.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_vst3_preset_id(std::string_view text);
// The parameter a set_param text names: the id (parse_vst3_param_id) when a record has it, else the
// first record whose title equals the text with ASCII letters compared without case; null when none.
const Vst3ParamRecord* find_vst3_param(const std::vector<Vst3ParamRecord>& records, std::string_view text);

}  // namespace ortle::plughost
