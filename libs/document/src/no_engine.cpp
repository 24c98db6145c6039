/*
 * Stands in for the audio engine and its plug-in slots when none runs: it stores what it is handed
 * and gives it back, while requests to a running plug-in fail. Each access to the stored data
 * holds the object's mutex, and getters return copies, so callers never keep a reference into
 * guarded state.
 */
#include "ortle/document/no_engine.hpp"

#include "ortle/base/format.hpp"

namespace ortle::document {

PracticeState NoEngineAudio::track_mix_snapshot() {
    const std::lock_guard lock(mutex_);
    return practice_;
}

void NoEngineAudio::restore_practice_state(const PracticeState& state) {
    const std::lock_guard lock(mutex_);
    practice_ = state;
}

void NoEnginePluginSlots::hand_over_saved_states(const project::PluginStates& states) {
    const std::lock_guard lock(mutex_);
    saved_ = states;
}

// Refuses without touching saved_; states are stored through hand_over_saved_states, which
// replaces the whole map, or remember_plugin_state, which sets one key.
base::Result<void> NoEnginePluginSlots::set_plugin_state(std::string_view key, std::span<const std::uint8_t>) {
    return base::fail(base::fill("No plug-in runs in {}.", key));
}

project::PluginStates NoEnginePluginSlots::plugin_states() {
    const std::lock_guard lock(mutex_);
    return saved_;
}

// Fails even for a key that saved_ holds, because it answers for a running plug-in only. Saved
// states are read through plugin_states.
base::Result<std::vector<std::uint8_t>> NoEnginePluginSlots::plugin_state(std::string_view key) {
    return base::fail(base::fill("No plugin is running in slot {}.", key));
}

void NoEnginePluginSlots::remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) {
    const std::lock_guard lock(mutex_);
    saved_[std::string(key)] = std::move(state);
}

void NoEnginePluginSlots::set_known_plugins(std::vector<KnownPlugin> plugins) {
    const std::lock_guard lock(mutex_);
    known_ = std::move(plugins);
}

void NoEnginePluginSlots::set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) {
    const std::lock_guard lock(mutex_);
    shipped_ = std::move(plugins);
}

std::vector<KnownPlugin> NoEnginePluginSlots::known_plugins() {
    const std::lock_guard lock(mutex_);
    return known_;
}

std::vector<ShippedPluginEntry> NoEnginePluginSlots::shipped_plugins() {
    const std::lock_guard lock(mutex_);
    return shipped_;
}

}  // namespace ortle::document
