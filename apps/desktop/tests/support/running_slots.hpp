#pragma once
// A fake slot table whose slots run plug-ins a test starts, each with its reference and
// settings text: it answers slot_plugin_ref and the settings, takes new settings, and records
// every call in order. A test can make a slot refuse new settings, or stop answering for its
// settings once it was given new ones. Keys no plug-in runs under answer "No plugin is running in
// slot {}.".

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/document/plugin_slots.hpp"

namespace ortle::desktop::testing {

class RunningSlots final : public PluginSlots, public PluginSlotRefs {
public:
    // A plug-in runs in the slot `key`.
    void run(std::string key, project::PluginRef ref, std::string settings);
    // set_plugin_state for `key` fails with `text`.
    void refuse(std::string key, std::string text);
    // Once given new settings, the slot `key` fails every request for its settings.
    void mute_after_set(std::string key);
    // The settings the plug-in of the slot holds now.
    std::optional<std::string> settings(const std::string& key) const;

    std::vector<std::string> calls() const;
    void clear_calls();

    std::optional<project::PluginRef> slot_plugin_ref(std::string_view key) override;
    bool update_plugin_refs(project::Project&) override { return false; }
    void hand_over_saved_states(const project::PluginStates& states) override;
    void release_unused_slots(const std::set<std::string>&) override {}
    base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) override;
    project::PluginStates plugin_states() override;
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view key) override;
    void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) override;
    void set_known_plugins(std::vector<KnownPlugin>) override {}
    void set_shipped_plugins(std::vector<ShippedPluginEntry>) override {}

private:
    struct Running {
        project::PluginRef ref;
        std::string settings;
        bool mute_after_set = false;
        bool muted = false;
    };
    void record(std::string call);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, Running, std::less<>> running_;
    std::map<std::string, std::string, std::less<>> refusals_;
    project::PluginStates saved_;
};

}  // namespace ortle::desktop::testing
