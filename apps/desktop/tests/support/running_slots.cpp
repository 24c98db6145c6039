/*
 * Simulates plug-in slots with three maps under one mutex: running plug-ins, refusal texts and
 * saved states. Reference lookups and single-slot state reads and writes go into the call log,
 * failed ones included. New settings change the running entry, while states handed over or
 * remembered go to the saved map, and plugin_states() merges the two.
 */
#include "running_slots.hpp"

#include "ortle/base/format.hpp"

namespace ortle::desktop::testing {

void RunningSlots::run(std::string key, project::PluginRef ref, std::string settings) {
    const std::lock_guard lock(mutex_);
    // Running a key again replaces the whole entry, so both mute flags return to false; a refusal
    // set for the key stays, as it lives in its own map.
    running_[std::move(key)] = Running{std::move(ref), std::move(settings)};
}

void RunningSlots::refuse(std::string key, std::string text) {
    const std::lock_guard lock(mutex_);
    refusals_[std::move(key)] = std::move(text);
}

void RunningSlots::mute_after_set(std::string key) {
    const std::lock_guard lock(mutex_);
    // Has no effect unless the plug-in already runs, so call run() first.
    if (const auto it = running_.find(key); it != running_.end()) it->second.mute_after_set = true;
}

std::optional<std::string> RunningSlots::settings(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    if (const auto it = running_.find(key); it != running_.end()) return it->second.settings;
    return std::nullopt;
}

std::vector<std::string> RunningSlots::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void RunningSlots::clear_calls() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

// Takes the mutex itself, and std::mutex isn't recursive: callers must record before they lock, or
// they would deadlock.
void RunningSlots::record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::optional<project::PluginRef> RunningSlots::slot_plugin_ref(std::string_view key) {
    record(base::fill("slot_plugin_ref({})", key));
    const std::lock_guard lock(mutex_);
    if (const auto it = running_.find(key); it != running_.end()) return it->second.ref;
    return std::nullopt;
}

void RunningSlots::hand_over_saved_states(const project::PluginStates& states) {
    const std::lock_guard lock(mutex_);
    saved_ = states;
}

base::Result<void> RunningSlots::set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) {
    const std::string text(state.begin(), state.end());
    record(base::fill("set_plugin_state({},{})", key, text));
    const std::lock_guard lock(mutex_);
    // The refusal is checked first, so its text wins even when nothing runs under the key, and the
    // old settings stay.
    if (const auto it = refusals_.find(key); it != refusals_.end()) return base::fail(it->second);
    const auto it = running_.find(key);
    if (it == running_.end()) return base::fail(base::fill("No plugin is running in slot {}.", key));
    it->second.settings = text;
    // Muting starts with the first accepted settings; settings() still shows them to the test.
    it->second.muted = it->second.mute_after_set;
    return {};
}

project::PluginStates RunningSlots::plugin_states() {
    const std::lock_guard lock(mutex_);
    // Running plug-ins overwrite saved entries: with "old" saved and "new" running under one key,
    // the result holds "new". Muted slots are included as well.
    project::PluginStates states = saved_;
    for (const auto& [key, running] : running_) states[key] = {running.settings.begin(), running.settings.end()};
    return states;
}

base::Result<std::vector<std::uint8_t>> RunningSlots::plugin_state(std::string_view key) {
    record(base::fill("plugin_state({})", key));
    const std::lock_guard lock(mutex_);
    const auto it = running_.find(key);
    if (it == running_.end()) return base::fail(base::fill("No plugin is running in slot {}.", key));
    if (it->second.muted) return base::fail(base::fill("{} didn't give its settings.", it->second.ref.name));
    return std::vector<std::uint8_t>(it->second.settings.begin(), it->second.settings.end());
}

void RunningSlots::remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) {
    const std::lock_guard lock(mutex_);
    // Changes the saved map alone; a plug-in running under the key keeps its settings.
    saved_[std::string(key)] = std::move(state);
}

}  // namespace ortle::desktop::testing
