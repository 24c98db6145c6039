/*
 * Bridges plug-in slots to callers that handle state as text, and looks up a slot's plug-in
 * reference where the slots object also implements PluginSlotRefs; other objects give nullopt.
 */
#include "ortle/document/plugin_slot_refs.hpp"

#include "ortle/json/read/text_reader.hpp"

namespace ortle::document {

std::optional<project::PluginRef> slot_plugin_ref(PluginSlots& slots, std::string_view key) {
    if (auto* refs = dynamic_cast<PluginSlotRefs*>(&slots)) return refs->slot_plugin_ref(key);
    return std::nullopt;
}

base::Result<std::string> plugin_state(PluginSlots& slots, std::string_view key) {
    auto bytes = slots.plugin_state(key);
    if (!bytes) return base::fail(std::move(bytes).error());
    return std::string(bytes->begin(), bytes->end());
}

base::Result<void> set_plugin_state(PluginSlots& slots, std::string_view key, std::string_view text) {
    // Parsing only validates: the result is dropped and the original bytes go to the slot, spacing
    // included.
    if (auto parsed = json::parse_text(text); !parsed) return base::fail(std::move(parsed).error());
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return slots.set_plugin_state(key, bytes);
}

}  // namespace ortle::document
