#pragma once
// The factory presets of the built-in and MIDI effect kinds: named parameter sets compiled into
// the program, listed by kind and looked up by name. The three delay kinds share one list.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ortle::desktop {

struct FactoryPreset {
    std::string name;
    std::vector<std::pair<std::string, float>> params;  // only what the preset sets, in its order

    friend bool operator==(const FactoryPreset&, const FactoryPreset&) = default;
};

// The kind's presets in their order; empty for a kind without presets and for any other text
// (kinds compare byte for byte).
std::vector<FactoryPreset> factory_presets(std::string_view kind);

// The parameters of the kind's first preset whose name equals `name` trimmed of white space,
// ASCII letters compared without case; none when no preset matches.
std::optional<std::map<std::string, float>> factory_preset(std::string_view kind, std::string_view name);

}  // namespace ortle::desktop
