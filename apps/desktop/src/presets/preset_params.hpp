#pragma once
// What a stored preset holds, checked before it is applied or passed on: a built-in effect
// preset's parameters (read, then filtered against the kind's catalogue entry), and the plug-ins
// a chain preset needs and which of them are missing here.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

using PresetParams = std::map<std::string, float>;

// The "params" member of a preset file read as an object of numbers (absent counts as null);
// the reader's description when it is not one.
base::Result<PresetParams> read_preset_params(const json::Value& preset);

// The parameters that the specs know (ids compared byte for byte, the first spec of an id
// counting), each clamped to its spec's [min, max]; a value that is not finite after clamping
// is dropped.
PresetParams filter_preset_params(const PresetParams& params, std::span<const ParamSpec> specs);

// One entry per element of `chain` (an array of effects) that holds a "plugin" member, in chain
// order: {"cid", "format", "name", "path", "vendor"}, each copied from that member or null. Any
// other value gives none.
std::vector<json::Value> needed_plugins(const json::Value& chain);

// The display names of the entries of `needs` (an array) that `is_available` does not pass, in
// order: an entry's "name" when it is a string, else "A plugin". Any other value gives none.
std::vector<std::string> missing_plugin_names(const json::Value& needs,
                                              const std::function<bool(const json::Value&)>& is_available);

}  // namespace ortle::desktop
