#pragma once
// The plug-in slots of tracks, buses and the master as the open document reaches them. A slot is
// known by its key: the state key of the plug-in reference it serves. The plug-in link
// implements it; until then the program uses the no-engine implementation (no_engine.hpp).

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// A plug-in class the last scan found: what a plug-in reference is matched against.
struct KnownPlugin {
    std::string format;  // "vst3", "vst2", "clap" or "lv2"
    std::string cid;     // the class id, may be empty
    std::string path;    // the plug-in file or bundle
    friend bool operator==(const KnownPlugin&, const KnownPlugin&) = default;
};

// A plug-in that ships with the program, present in its built-in folder.
struct ShippedPluginEntry {
    std::string id;
    std::string name;
    std::string path;  // where it is installed now
    std::vector<std::string> class_ids;
    std::string bundle;                       // the file name of its bundle
    std::vector<std::string> former_bundles;  // names the bundle had in earlier releases
    friend bool operator==(const ShippedPluginEntry&, const ShippedPluginEntry&) = default;
};

class PluginSlots {
public:
    virtual ~PluginSlots() = default;

    // Updates every plug-in reference of the project for which a replacement is known; whether
    // any changed.
    virtual bool update_plugin_refs(project::Project& project) = 0;
    // Closes and forgets every running slot, then keeps the saved states (key → bytes) for the
    // slots that start later.
    virtual void hand_over_saved_states(const project::PluginStates& states) = 0;
    // Stops and forgets every slot whose key is not among `keys`.
    virtual void release_unused_slots(const std::set<std::string>& keys) = 0;
    // Sends the state to the plug-in of that slot; the sentence when none runs there or it refuses.
    virtual base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) = 0;
    // The state of every slot, by key, for saving with the project.
    virtual project::PluginStates plugin_states() = 0;
    // The current settings of the plug-in running in the slot `key`: "No plugin is running in
    // slot {key}." when none runs there, "{name} didn't give its settings." when it answers
    // without them.
    virtual base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view key) = 0;
    // Keeps settings under `key`, replacing earlier ones: a plug-in started later in that slot is
    // given them.
    virtual void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) = 0;
    // Replaces the plug-in classes of the last scan (after every rescan, and as a scan finds them).
    virtual void set_known_plugins(std::vector<KnownPlugin> plugins) = 0;
    // Whether a slot whose start failed because the list lacked its plug-in may start now that
    // the list has it (since the last call): its failure was dropped, and the next sync of the
    // open song starts it.
    virtual bool take_relisted_failures() { return false; }
    // Sets the plug-ins that ship with the program (once, at start-up).
    virtual void set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) = 0;
};

}  // namespace ortle::document
