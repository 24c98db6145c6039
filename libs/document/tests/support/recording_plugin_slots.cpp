/*
 * Plays the plug-in slots without loading a plug-in: calls are written down as texts, and answers
 * come from tables a test fills beforehand. Refusals, running settings, saved states and
 * remembered states are separate tables, so a state passed in through one call does not come back
 * through another. Each class guards its data with its own mutex. record() locks for itself, so it
 * is called before a method takes the lock for its table.
 */
#include "recording_plugin_slots.hpp"

#include <variant>

#include "ortle/base/format.hpp"

namespace ortle::document::testing {

namespace {

// Takes both maps and plain sets of keys: an entry with a `first` gives that, any other is the key
// itself. The comma depends on the text so far, not on the position, so an empty key at the front
// leaves no trace.
std::string keys_text(const auto& keys) {
    std::string out;
    for (const auto& k : keys) {
        if (!out.empty()) out += ',';
        if constexpr (requires { k.first; }) out += k.first;
        else out += k;
    }
    return out;
}

}  // namespace

// The refusal holds for every later set_plugin_state on this key; a second call replaces its text.
void RecordingSlots::refuse(std::string key, std::string text) {
    const std::lock_guard lock(mutex_);
    refusals_[std::move(key)] = std::move(text);
}

void RecordingSlots::set_states(project::PluginStates states) {
    const std::lock_guard lock(mutex_);
    states_ = std::move(states);
}

void RecordingSlots::replace_path(std::string from, std::string to) {
    const std::lock_guard lock(mutex_);
    replacements_[std::move(from)] = std::move(to);
}

void RecordingSlots::run(std::string key, std::vector<std::uint8_t> settings) {
    const std::lock_guard lock(mutex_);
    running_[std::move(key)] = std::move(settings);
}

project::PluginStates RecordingSlots::remembered() const {
    const std::lock_guard lock(mutex_);
    return remembered_;
}

std::vector<std::string> RecordingSlots::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingSlots::clear_calls() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

void RecordingSlots::record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Swaps each path found in the table, in the track sources and track effects, and tells whether
// any was found. A path is looked up once per call: with a to b and b to c set, a reference at a
// becomes b now and c only on the next call.
bool RecordingSlots::update_plugin_refs(project::Project& project) {
    record("update_plugin_refs()");
    const std::lock_guard lock(mutex_);
    bool changed = false;
    auto update = [&](project::PluginRef& ref) {
        const auto it = replacements_.find(ref.path);
        if (it == replacements_.end()) return;
        ref.path = it->second;
        changed = true;
    };
    for (project::TrackSetup& s : project.tracks) {
        if (auto* p = std::get_if<project::Plugin>(&s.source)) update(p->plugin);
        for (project::EffectSpec& e : s.effects)
            if (e.plugin) update(*e.plugin);
    }
    return changed;
}

void RecordingSlots::hand_over_saved_states(const project::PluginStates& states) {
    record(base::fill("hand_over_saved_states({})", keys_text(states)));
}

void RecordingSlots::release_unused_slots(const std::set<std::string>& keys) {
    record(base::fill("release_unused_slots({})", keys_text(keys)));
}

base::Result<void> RecordingSlots::set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) {
    // The bytes are written as characters, so a state of 65, 66 reads "AB". The call is recorded
    // even when it is refused below.
    record(base::fill("set_plugin_state({},{})", key, std::string(state.begin(), state.end())));
    const std::lock_guard lock(mutex_);
    if (const auto it = refusals_.find(key); it != refusals_.end()) return base::fail(it->second);
    return {};
}

// Returns what set_states gave, not what remember_plugin_state collected.
project::PluginStates RecordingSlots::plugin_states() {
    record("plugin_states()");
    const std::lock_guard lock(mutex_);
    return states_;
}

// Only keys given to run() count as running; any other key fails with a text that names the slot.
base::Result<std::vector<std::uint8_t>> RecordingSlots::plugin_state(std::string_view key) {
    record(base::fill("plugin_state({})", key));
    const std::lock_guard lock(mutex_);
    if (const auto it = running_.find(key); it != running_.end()) return it->second;
    return base::fail(base::fill("No plugin is running in slot {}.", key));
}

void RecordingSlots::remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) {
    record(base::fill("remember_plugin_state({},{})", key, std::string(state.begin(), state.end())));
    const std::lock_guard lock(mutex_);
    // The key is copied into a string, so the entry does not depend on the caller's buffer. A
    // later state for the same key replaces this one.
    remembered_[std::string(key)] = std::move(state);
}

void RecordingSlots::set_known_plugins(std::vector<KnownPlugin> plugins) {
    record(base::fill("set_known_plugins({})", plugins.size()));
}

void RecordingSlots::set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) {
    record(base::fill("set_shipped_plugins({})", plugins.size()));
}

// Lines are appended, so setting the same name twice keeps both texts in order.
void RecordingCrashContext::set_crash_context(std::string_view name, std::string_view text) {
    const std::lock_guard lock(mutex_);
    lines_.emplace_back(std::string(name), std::string(text));
}

std::vector<std::pair<std::string, std::string>> RecordingCrashContext::lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace ortle::document::testing
