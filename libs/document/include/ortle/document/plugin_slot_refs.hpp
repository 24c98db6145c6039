#pragma once
// What the preset side asks of the plug-in slots besides PluginSlots: the reference of the
// plug-in running in a slot, and a slot's settings as the JSON text they are. A slot table that
// knows what runs in its slots (the plug-in slot table) implements PluginSlotRefs beside
// PluginSlots; one that does not (the no-engine stand-in) runs nothing, so there every key names
// no running plug-in.

#include <optional>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/document/plugin_slots.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

class PluginSlotRefs {
public:
    virtual ~PluginSlotRefs() = default;
    // A copy of the reference of the plug-in running in the slot `key`; none when none runs there.
    virtual std::optional<project::PluginRef> slot_plugin_ref(std::string_view key) = 0;
};

// The reference of the plug-in running in the slot `key` of `slots`; none when none runs there
// or the slots cannot tell.
std::optional<project::PluginRef> slot_plugin_ref(PluginSlots& slots, std::string_view key);

// The settings of the plug-in in the slot `key` as text; the slots' sentence when it has none.
base::Result<std::string> plugin_state(PluginSlots& slots, std::string_view key);

// Gives the plug-in in the slot `key` the settings `text`, which must read as JSON (else the
// reader's description, and nothing is sent); the slots' sentence when it refuses them.
base::Result<void> set_plugin_state(PluginSlots& slots, std::string_view key, std::string_view text);

}  // namespace ortle::document
