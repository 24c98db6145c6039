#pragma once
// An LV2 plug-in's control ports and writable parameters as the host's parameter entries
// {"id", "title", "units", "steps", "default", "value", "display", "output"}, with values
// normalised to 0..1 (logarithmically when the description says so and its minimum is above 0).
//
// The entries, in order: visible control inputs (not hidden), every writable parameter (id 10000
// + position), visible control outputs (neither latency nor hidden). Only the first two kinds
// can be set.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lv2host/lv2_description.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

// 0..1 for a plain value; 0 when the minimum is not below the maximum.
double lv2_normalised(const Lv2PortDescription& port, double plain);
// The plain value a normalised one sets (clamped to 0..1; toggles switch at 0.5, integers round
// halves away from zero).
float lv2_plain_value(const Lv2PortDescription& port, double normalised);
// 1 for a toggle, the scale points − 1 or the range for an integer, else 0.
std::uint32_t lv2_steps(const Lv2PortDescription& port);
// A scale point's label within 1e-4; "On"/"Off"; a whole number; 0, 1 or 2 decimals by size;
// the unit after one space for the last two.
std::string lv2_display(const Lv2PortDescription& port, float plain);

json::Value lv2_param_entry(const Lv2PortDescription& port, float plain, bool output);

bool lv2_visible_input(const Lv2PortDescription& port);
bool lv2_visible_output(const Lv2PortDescription& port);

// Which settable description an id text names: a decimal index ("+5", "05"), else a symbol
// (exactly) or a name (ASCII case ignored); inputs before writable parameters each time.
const Lv2PortDescription* find_lv2_param(std::span<const Lv2PortDescription> ports,
                                         std::span<const Lv2PortDescription> parameters, std::string_view id);
// The settable description with this index, or null.
const Lv2PortDescription* find_lv2_param_index(std::span<const Lv2PortDescription> ports,
                                               std::span<const Lv2PortDescription> parameters, std::uint32_t index);

}  // namespace ortle::plughost
