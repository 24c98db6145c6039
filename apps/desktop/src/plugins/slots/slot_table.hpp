#pragma once
// The plug-in slot table: every hosted plug-in instance of the open document (a plug-in effect
// of any chain, or a plug-in instrument source) runs in an ortle-plughost process of its own,
// and the table records them by slot key. For each key it keeps the running host with the
// reference it was started from, its rate, latency and audio input; the reason when its last
// start failed; and its last known state, which outlives restarts, failures and reloads.
//
// Invariants: a key is in at most one of `running` and `failed`; `saved_states` is only added to
// or overwritten, and replaced whole only by reset_slots_for_document; removing a running slot
// shuts its host down without waiting for the process (the reaper thread does that).
//
// One mutex guards the table. It is the innermost lock of the program (after Docs, the Audio
// lock, the Plugins lock), and it is never held while a host is waited for: a request takes its
// slot's host out (a shared reference) under the table's lock, lets the lock go, and waits under
// the slot's own lock, which keeps each host to one request at a time. A slot whose plug-in hangs
// holds up only requests to that slot; every other slot answers meanwhile. Starts run without the
// table's lock too, and are entered into it when they are done.
//
// The table also keeps what a host's death must not take: each slot's last known state (the last
// one it gave or was given) and the parameter values set since then, which a restarted instance
// is given after that state.
//
// The table is what the document reaches as its PluginSlots, what the audio pushes reach as
// their PluginProcessors (and OfflineEffects), what the shared-session code asks whether a
// failed state crashed its host, and what the preset side asks for a running slot's reference.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "app/events.hpp"
#include "audio/engine_neighbours.hpp"
#include "audio/offline_effects.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/document/plugin_slots.hpp"
#include "ortle/document/plugin_state_outcomes.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

// The shared handles a bridge passes blocks through: the host's exchange and its stopped flag.
using HostLink = plughost::ExchangeWriter;

// A link that joins the running host's exchange after its last published block, with the same
// shared handles the host keeps.
HostLink host_link_of(const plughost::PluginHost& host);

// The exchange of every slot host: 4 channels, 4096 frames a block.
inline constexpr std::uint32_t kSlotChannels = 4;
inline constexpr std::uint32_t kSlotFrames = 4096;

// How the table reaches host processes. Tests record the requests or answer them themselves.
struct SlotHostCalls {
    std::function<base::Result<plughost::StartedHost>(const std::filesystem::path& program, std::uint32_t channels,
                                                      std::uint32_t frames)>
        start;
    std::function<base::Result<json::Object>(plughost::PluginHost& host, const json::Value& request)> request;
};

// start_plugin_host and host_request with the given options.
SlotHostCalls real_host_calls(plughost::HostOptions options = {});

struct SlotTableOptions {
    // The normal host program; none: plugin_host_path (beside the running program).
    std::function<base::Result<std::filesystem::path>()> host_program;
    // The 32-bit host program; none: plugin_host_for.
    std::function<std::optional<std::filesystem::path>()> host_x86;
    // Empty members: the real calls.
    SlotHostCalls calls;
};

struct RunningSlot {
    std::shared_ptr<plughost::PluginHost> host;
    // Held while a request to the host waits (never with the table's lock held).
    std::shared_ptr<std::mutex> busy = std::make_shared<std::mutex>();
    project::PluginRef plugin;  // as started, after relinking
    std::uint32_t sample_rate = 0;
    std::uint32_t latency = 0;  // as the load reply reported it
    bool audio_input = false;   // the load reply described an instrument input
    bool editor = false;        // the load reply offered an editor window
    std::uint32_t instances = 1;  // 2: a mono plug-in the host runs once per channel
};

// The host of a reloaded slot, kept running while the bridge on the new instance fades from it:
// it goes once that bridge raises `done`, or at `until`.
struct RetiringSlot {
    std::shared_ptr<plughost::PluginHost> host;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    bool handed = false;  // a bridge was given it to fade from
    std::chrono::steady_clock::time_point until;
};

// How long a retiring host waits for the new instance's bridge to be made (its plug-in loads
// meanwhile), and then for that bridge to finish its crossfade (the engine installs it at its
// next period).
inline constexpr std::chrono::seconds kRetireStartLimit{60};
inline constexpr std::chrono::seconds kRetireFadeLimit{2};

// A slot the document holds, as its last push named it.
struct HeldSlot {
    project::PluginRef plugin;
    std::optional<std::string> waiting;  // why it does not start (no audio engine); none: its start follows
};

struct FailedSlot {
    project::PluginRef plugin;  // the reference the start was made for, after relinking
    std::string reason;
    bool unlisted = false;  // refused because the plug-in list lacked it
};

// The table's contents; reached only through PluginSlotTable::lock().
struct SlotTableData {
    std::vector<KnownPlugin> known;
    std::vector<ShippedPluginEntry> shipped;
    std::unordered_map<std::string, RunningSlot> running;
    std::unordered_map<std::string, RetiringSlot> retiring;  // by the key they were reloaded under
    std::unordered_map<std::string, FailedSlot> failed;
    project::PluginStates saved_states;  // key -> the bytes of the state's JSON text
    // key -> the parameters set since its saved state was taken or given ("set" id text and
    // normalised value, in the order first set, the last value of each).
    std::unordered_map<std::string, std::vector<std::pair<std::string, double>>> param_changes;
    // Keys whose last failed setState ended with the host dead or silent.
    std::unordered_set<std::string> state_crashed;
    // Set when set_known_plugins dropped a failure that the list's lack of a plug-in caused.
    bool relisted = false;
    // Every slot of the document by key, started or not (kept to the document's keys by
    // stop_unused_slots, emptied by reset_slots_for_document).
    std::map<std::string, HeldSlot> held;
    // The keys of running plug-ins the status found reporting another latency than their slot had.
    std::set<std::string> latency_changed;
};

// Asks the host for its state: the reply's `state` as compact JSON text ("null" when the reply
// has none); none when the request fails. The caller has the host to itself (its slot's busy lock,
// or a host no table holds) and does not hold the table.
std::optional<std::string> read_slot_state(const SlotHostCalls& calls, plughost::PluginHost& host);

// Records a parameter set since the slot's saved state (replacing an earlier value of the id).
void note_param_change(SlotTableData& data, const std::string& key, const std::string& id, double value);

// A running slot's host handed out for one request, with the lock that keeps it to one caller.
struct SlotTurn {
    std::string key;
    std::shared_ptr<plughost::PluginHost> host;
    std::shared_ptr<std::mutex> busy;
    std::string name;  // the slot plug-in's name
};

class PluginSlotTable final : public PluginSlots,
                              public PluginProcessors,
                              public OfflineEffects,
                              public PluginStateOutcomes,
                              public PluginSlotRefs {
public:
    explicit PluginSlotTable(SlotTableOptions options = {});
    ~PluginSlotTable() override;
    PluginSlotTable(const PluginSlotTable&) = delete;
    PluginSlotTable& operator=(const PluginSlotTable&) = delete;

    struct Locked {
        std::unique_lock<std::mutex> hold;
        SlotTableData& data;
    };
    // The contents under the table's lock, for the operations of this folder.
    Locked lock();
    const SlotTableOptions& options() const { return options_; }

    // ---- the table's own operations, each under the lock for its whole run
    // The failures of plug-ins the list lacked and now has are dropped (see take_relisted_failures).
    void set_known_plugins(std::vector<KnownPlugin> plugins) override;
    bool take_relisted_failures() override;
    // The slots whose plug-in a status list since the last call found reporting a new latency
    // (each slot has the new one; building its processors again compensates it).
    std::set<std::string> take_latency_changes();
    void set_shipped_plugins(std::vector<ShippedPluginEntry> plugins) override;
    void remember_plugin_state(std::string_view key, std::vector<std::uint8_t> state) override;
    // Every running slot removed (each host shut down), every failure record dropped, the saved
    // states replaced by `states`.
    void reset_slots_for_document(const project::PluginStates& states);
    // Of the running slot under the key; none when no slot runs there.
    std::optional<std::string> slot_plugin_name(std::string_view key);
    std::optional<project::PluginRef> slot_plugin_ref(std::string_view key) override;
    std::optional<std::string> slot_plugin_path(std::string_view key);
    // The saved states merged with what every running host answers to getState; the merge is
    // kept as the saved states (and the parameter changes it holds are dropped).
    project::PluginStates plugin_states() override;
    // The running slot removed (its state kept first when its host gives one, the host shut
    // down) and its failure record dropped, so that the next sync starts it afresh.
    void forget_slot(std::string_view key);
    // The same for a reload, except that the host is not shut down yet: it keeps playing until the
    // bridge on the next instance under the key (the next realtime_effect_processor) has faded
    // from it to the new one, or the retiring limits pass.
    void retire_slot(std::string_view key);
    // Shuts down the retiring hosts whose crossfade is over or whose time ran out.
    void drop_retired_hosts();
    // Shuts down the key's retiring host unless a bridge was given it to fade from (the reload
    // built no effect of the slot: it plays an instrument, or no song is open).
    void drop_unhanded_host(std::string_view key);
    // The keys with a host retiring.
    std::vector<std::string> retiring_keys();
    // Every running slot whose key is not in `keys` removed, its state kept first; failure
    // records and saved states stay.
    void stop_unused_slots(const std::set<std::string>& keys);

    // ---- requests to a running slot (the table's lock is let go before any of them waits)
    // The running slot's host and its lock; none without a running slot.
    std::optional<SlotTurn> take_turn(std::string_view key);
    // The host's reply, or its reason; "No plugin is running in slot {}." without a running slot.
    base::Result<json::Object> slot_request(std::string_view key, const json::Value& request);
    // The running plug-in's state text, "No plugin is running in slot {}." or "{} didn't give
    // its settings."; the state is kept as the slot's saved state.
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view key) override;
    // Sends the state (JSON text) to the running plug-in; the parser's message for text that is
    // not JSON (nothing sent), else the request's reason.
    base::Result<void> set_plugin_state(std::string_view key, std::span<const std::uint8_t> state) override;
    bool host_failed_on_state(std::string_view key) const override;

    // ---- the document's seam
    bool update_plugin_refs(project::Project& project) override;
    void hand_over_saved_states(const project::PluginStates& states) override { reset_slots_for_document(states); }
    void release_unused_slots(const std::set<std::string>& keys) override { stop_unused_slots(keys); }

    // ---- the engine's processors (slot_processors.cpp)
    void sync_slot_plugins(const project::PluginRef& plugin, std::uint32_t sample_rate) override;
    void hold_slot_plugins(std::span<const project::PluginRef> plugins, const std::optional<std::string>& waiting) override;
    base::Result<audio::Owned<audio::Instrument>> realtime_instrument_processor(const project::PluginRef& plugin,
                                                                                std::uint32_t sample_rate) override;
    base::Result<std::unique_ptr<audio::Effect>> realtime_effect_processor(const project::PluginRef& plugin,
                                                                           std::uint32_t sample_rate) override;
    base::Result<audio::Owned<audio::Instrument>> offline_instrument_processor(const project::PluginRef& plugin,
                                                                               std::uint32_t sample_rate,
                                                                               OfflineProcessors& keep_alive) override;
    base::Result<std::unique_ptr<audio::Effect>> offline_effect_processor(const project::PluginRef& plugin,
                                                                         std::uint32_t sample_rate,
                                                                         OfflineProcessors& keep_alive) override;

private:
    void keep_states_of(std::vector<std::pair<std::string, RunningSlot>> removed);

    SlotTableOptions options_;
    mutable std::mutex mutex_;
    SlotTableData data_;
};

// The managed state that holds the program's table; the Audio state holds it too (as its
// plug-in processors) and the document reaches it as its plug-in slots.
// The payload of `plugin-status-changed`: an empty object (the page asks for the status anew).
struct PluginStatusChanged {
    friend bool operator==(const PluginStatusChanged&, const PluginStatusChanged&) = default;
};
inline auto describe_json(json::Tag<PluginStatusChanged>) {
    return json::record<PluginStatusChanged>("PluginStatusChanged");
}
inline constexpr auto kPluginStatusChanged = declare_event<PluginStatusChanged>("plugin-status-changed");

// Tells the windows (kPluginStatusChanged) when a slot's host ended by itself, so that a page
// showing its status asks at once; from any thread, until ended.
class HostStopEvents {
public:
    explicit HostStopEvents(std::function<void()> emit) : emit_(std::move(emit)) {}
    void host_stopped() {
        const std::lock_guard hold(mutex_);
        if (emit_) emit_();
    }
    // No event after this returns (the program is going).
    void end() {
        const std::lock_guard hold(mutex_);
        emit_ = nullptr;
    }

private:
    std::mutex mutex_;
    std::function<void()> emit_;
};

struct SlotTableState {
    std::shared_ptr<PluginSlotTable> table;
    std::shared_ptr<HostStopEvents> stop_events;  // none in tests that make their own table
};

}  // namespace ortle::desktop
