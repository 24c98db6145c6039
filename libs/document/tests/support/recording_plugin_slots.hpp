#pragma once
// A fake set of plug-in slots: it records every call with its arguments in order, refuses the
// states a test names, reports the states a test sets, and knows the replacements a test gives.
// No plug-in runs in it ("No plugin is running in slot {}.") but in the slots a test starts with
// their settings; the settings remembered for a slot are kept for the test to read.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ortle/document/crash_context.hpp"
#include "ortle/document/plugin_slots.hpp"

namespace ortle::document::testing {

class RecordingSlots final : public PluginSlots {
public:
    // set_plugin_state for `key` fails with `text`.
    void refuse(std::string key, std::string text);
    // plugin_states answers these.
    void set_states(project::PluginStates states);
    // update_plugin_refs moves references from one plug-in path to another.
    void replace_path(std::string from, std::string to);
    // A plug-in runs in the slot `key` with these settings.
    void run(std::string key, std::vector<std::uint8_t> settings);
    // The settings remembered so far, by slot key.
    project::PluginStates remembered() const;

    std::vector<std::string> calls() const;
    void clear_calls();

    bool update_plugin_refs(project::Project& project) override;
    void hand_over_saved_states(const project::PluginStates& states) override;
    void release_unused_slots(const std::set<std::string>& keys) override;
    base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) override;
    project::PluginStates plugin_states() override;
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view key) override;
    void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) override;
    void set_known_plugins(std::vector<KnownPlugin> plugins) override;
    void set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) override;

private:
    void record(std::string call);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string, std::less<>> refusals_;
    project::PluginStates states_;
    std::map<std::string, std::string> replacements_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> running_;
    project::PluginStates remembered_;
};

// Crash-report lines as they were set, in order.
class RecordingCrashContext final : public CrashContext {
public:
    void set_crash_context(std::string_view name, std::string_view text) override;
    std::vector<std::pair<std::string, std::string>> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace ortle::document::testing
