#pragma once
// The catalogue of the 23 built-in effect kinds and of the five MIDI effect kinds: each kind's
// display name, group, description and parameters with label, range, default, unit, control and
// option labels. Ranges and defaults come from the kinds' own parameter tables (the processors'
// tables of libs/audio, the MIDI effects' table of libs/project); this file adds how the front
// end shows them. Every call builds a new list that belongs to the caller.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/document/effect_info.hpp"

namespace ortle::desktop {

// The 23 built-in kinds in the effect browser's order.
std::vector<EffectInfo> builtin_effect_catalog();
// The five MIDI effect kinds ("midi.arpeggiator" … "midi.length"), all in the group "MIDI".
std::vector<EffectInfo> builtin_midi_effect_catalog();

// A parameter without options whose control follows the unit: "toggle" for "toggle", "selector"
// for "choice" and "pair", "knob" for every other unit, the empty one included.
ParamSpec make_param_spec(std::string_view id, std::string_view label, float min, float max, float default_value,
                          std::string_view unit);
// A choice parameter: 0 to the number of options − 1, unit "choice", control "selector".
ParamSpec make_choice_param(std::string_view id, std::string_view label, float default_value,
                            std::vector<std::string> options);

// The compact JSON array of a catalogue, entry by entry.
std::string effect_catalog_json(std::span<const EffectInfo> catalogue);

}  // namespace ortle::desktop
