#pragma once
// Starting and syncing slot plug-ins. Whenever the engine needs the processor of a plug-in, its
// slot is brought in step first: a healthy host of the same plug-in (format, class id, and path
// when the class id is empty) at the same rate is re-used; otherwise the old host is shut down and
// a new one started with the slot's state carried over (the running host's own when only the rate
// changed, else the saved one). A failed start is recorded with its reason and not retried for the
// same plug-in until the slot is forgotten or the document changes, or, when the plug-in list
// lacked the plug-in, until a scan lists it.
//
// A reference brought in from a project, package or preset may name any file. After relinking, a
// plug-in starts only from a path of the last scan of the same format or of a shipped plug-in
// (the "fake" test plug-in needs no file); anything else is refused before any process starts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

struct SyncedSlot {
    HostLink link;
    std::uint32_t latency = 0;
};

struct StartedPlugin {
    std::unique_ptr<plughost::PluginHost> host;
    HostLink link;
    std::uint32_t latency = 0;
    bool audio_input = false;
    bool editor = false;  // the plug-in has an editor window the host can open
    std::uint32_t instances = 1;  // 2: a mono plug-in run once per channel
};

// Same format and class id, and the same path when the class id is empty (bytes compared).
bool same_plugin(const project::PluginRef& a, const project::PluginRef& b);

// The running host re-used, a new one started, or the recorded failure of the same plug-in
// returned without trying again. The table is locked to decide and to enter the new host, not
// while the host starts or is asked for its state.
base::Result<SyncedSlot> sync_slot_plugins(PluginSlotTable& table, const project::PluginRef& plugin,
                                           std::uint32_t sample_rate);

// The parameters set since a slot's saved state, in the order first set ("set" id text, value).
using ParamChanges = std::vector<std::pair<std::string, double>>;

// Starts a host for the plug-in and loads it, then its state (text that is not JSON is passed
// over; a state the plug-in refuses fails the start), then the parameter values (one the
// plug-in refuses is passed over). Takes no lock.
base::Result<StartedPlugin> start_slot_plugin(const SlotHostCalls& calls, const std::filesystem::path& host_program,
                                              const project::PluginRef& plugin, std::uint32_t sample_rate,
                                              const std::optional<std::string>& state, const ParamChanges& params = {});

// The `load` request of a plug-in: vst3, clap and lv2 with `class`, vst2 without, the fake with
// gain 0.5 and latency 0 only.
json::Value load_request(const project::PluginRef& plugin, std::uint32_t sample_rate);

// What a `load` reply says: the latency when it is a non-negative integer (its low 32 bits),
// else 0; an audio input when `instrumentInput` is an object.
struct LoadReply {
    std::uint32_t latency = 0;
    bool audio_input = false;
    bool editor = false;  // "editor": true; a host that does not say has none to offer
    std::uint32_t instances = 1;  // "instances": 2 for a mono plug-in the host runs once per channel
};
LoadReply read_load_reply(const json::Object& reply);

// The host program for the plug-in file or bundle at `path`: "This plugin can't load here. {}"
// for another platform, the 32-bit host for a 32-bit Windows binary (or "This is a 32-bit plugin,
// and the 32-bit plugin helper is missing."), else the normal host.
base::Result<std::filesystem::path> check_loadable(const SlotTableOptions& options, const std::string& path);

// check_loadable for the reference's path (after relinking and the list check), under the lock.
base::Result<std::filesystem::path> check_loadable_locked(PluginSlotTable& table, const project::PluginRef& plugin);

// With the table held: none when the (relinked) reference may start a host, else "{} isn't in
// the plug-in list; add its folder and rescan." (a path that does not exist passes here, so that
// the start reports it missing).
std::optional<std::string> unlisted_plugin(const SlotTableData& data, const project::PluginRef& plugin);

// Why the plug-in cannot start, found without starting anything: an unsupported format ("{}
// plugins aren't supported yet."), a file that is not there ("Missing: {} isn't installed on this
// PC (looked for {})."); none when a start may be tried.
std::optional<std::string> unstartable_plugin(const project::PluginRef& plugin);

// With the table held: every cause a start of the (relinked) reference would fail with before a
// host runs (not in the list, unstartable, not loadable on this machine); none when none applies.
std::optional<std::string> slot_refusal(const SlotTableOptions& options, const SlotTableData& data,
                                        const project::PluginRef& plugin);

}  // namespace ortle::desktop
