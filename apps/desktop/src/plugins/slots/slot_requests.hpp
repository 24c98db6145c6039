#pragma once
// Talking to a running slot plug-in through its host, and the slots' health. Each request is one
// host exchange under the slot table's lock (slot_request); the bodies here build the request,
// read what they need from the reply and answer. The status list is where dead hosts are found:
// a host that exited or whose heartbeat stood still for 2 s is marked dead there (and a stalled
// one killed), and shows as crashed until a sync restarts it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/replies.hpp"
#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "plugins/plugin_payloads.hpp"

namespace ortle::document {
class Docs;
struct DocumentView;
}  // namespace ortle::document

namespace ortle::desktop {

class App;
class Audio;
class PluginSlotTable;

// ---- the editor window

// The editor is opened owned by `owner` (the main window's native handle, 0 for none) with the
// slot plug-in's name as its title ("Plugin" when none runs, which the host then never sees).
base::Result<void> open_plugin_editor_body(std::uint64_t owner, PluginSlotTable& table, std::string_view key);
// The reply's `open` when it is a boolean, else false.
base::Result<bool> plugin_editor_open_body(PluginSlotTable& table, std::string_view key);
base::Result<void> close_plugin_editor_body(PluginSlotTable& table, std::string_view key);

// ---- parameters and meters

// One parameter of a slot plug-in as its host lists it: its id as the plug-in gives it (a number
// or a text), its name, unit and count of steps (0: continuous), its default and current value
// normalized to 0–1 (none when the host has no finite one), the plug-in's own text for the value,
// and whether the plug-in sets it rather than takes it.
struct PluginParam {
    json::Value id;
    std::string title;
    std::string units;
    std::uint32_t steps = 0;
    std::optional<double> default_value;
    std::optional<double> value;
    std::string display;
    bool output = false;
    friend bool operator==(const PluginParam&, const PluginParam&) = default;
};

inline auto describe_json(json::Tag<PluginParam>) {
    using P = PluginParam;
    return json::record<P>("PluginParam", json::field("id", &P::id), json::field("title", &P::title),
                           json::field("units", &P::units), json::field("steps", &P::steps),
                           json::field("default", &P::default_value), json::field("value", &P::value),
                           json::field("display", &P::display), json::field("output", &P::output));
}

// The parameters of the host's `params` list, in its order. An entry that is an object with the
// key "id" (whatever its value) gives one; each other member is taken when it has its type (a
// text, a whole count of steps, a finite number, a boolean), else it is "", 0, none or false.
// Other entries, and a list that is not an array, give nothing.
std::vector<PluginParam> read_plugin_params(const json::Value& list);

// The parameters of the reply's `params` (none when it has none).
base::Result<std::vector<PluginParam>> plugin_params_body(PluginSlotTable& table, std::string_view key);

// The readings of the reply's `meters` array in its order (none when it is missing or no array).
base::Result<std::vector<MeterReading>> plugin_meters_body(PluginSlotTable& table, std::string_view key);

// The id text the host is sent: a JSON text as it is, any other value as its compact JSON.
std::string param_id_text(const json::Value& id);

// Sets one parameter of the slot's plug-in to `value` clamped to 0..1 ("Not a value." when it is
// not finite). The open document is marked changed without an undo step: the plug-in's state is
// saved with the song. The reply's "param" reading, none when it carries no numeric value.
base::Result<std::optional<ParamReading>> slot_set_plugin_param(Docs& docs, PluginSlotTable& table,
                                                                std::string_view key, const json::Value& id,
                                                                double value);

// ---- presets and reloads, which reach the document

// Loads the plug-in's preset `id` and records the change from its state before to its state
// after as one undo step (the table is free by then). Should anything fail once the preset was
// loaded, the plug-in is given its state from before again and the failure is answered.
base::Result<DocumentView> plugin_load_preset_body(Docs& docs, PluginSlotTable& table, std::string_view key,
                                                   std::string_view id);

// Restarts one slot's plug-in: the slot is retired (its state kept, its host playing on), what
// of the engine mirror holds the slot cleared, and the sources, chains and routing pushed again
// (not the song, which plays on), which starts the plug-in anew; the new instance's bridge
// crossfades from the old one, which is shut down after.
// "No song is open." without a song (the slot stays forgotten, its host goes).
base::Result<DocumentView> reload_plugin_body(Docs& docs, Audio& audio, PluginSlotTable& table, std::string_view key);

// The engine mirror cleared and the open song pushed again, so that every slot is brought in
// step and slots whose start failed are tried anew; nothing without an open song.
void push_open_song_again(Docs& docs, Audio& audio);

// ---- status

struct PluginStatus {
    std::string key;
    std::string name;
    std::string state;  // "running", "crashed", "failed", or "starting" while its start is under way
    std::optional<std::string> reason;
    std::uint32_t latency = 0;
    bool audio_input = false;
    // Blocks the host did not process in time (passed unprocessed, or silent), since it started.
    std::uint64_t late_blocks = 0;
    std::optional<std::string> builtin;  // the id of the built-in plug-in it is
    bool editor = false;                 // a running plug-in with an editor window to open
    // 2 for a mono plug-in on the stereo track that runs once per channel, keeping the image.
    std::uint32_t instances = 1;
    friend bool operator==(const PluginStatus&, const PluginStatus&) = default;
};

inline auto describe_json(json::Tag<PluginStatus>) {
    using S = PluginStatus;
    return json::record<S>("PluginStatus", json::field("key", &S::key), json::field("name", &S::name),
                           json::field("state", &S::state), json::field("reason", &S::reason),
                           json::field("latency", &S::latency), json::field("audioInput", &S::audio_input),
                           json::field("lateBlocks", &S::late_blocks), json::field("editor", &S::editor),
                           json::field("builtin", &S::builtin).omit_when_absent(),
                           json::field("instances", &S::instances));
}

// Every running slot (each host's liveness checked, its latency as the plug-in reports it now),
// every failed start and every other slot the document holds, sorted by key bytes.
std::vector<PluginStatus> plugin_status_list(PluginSlotTable& table);
// The `plugin_status` command: the list. A latency a plug-in reported since the last one becomes
// its slot's own (for this list and for the processors built from now on) and nothing is sent to
// the engine: the slot's bridge follows the report at the render's next block, and building its
// chain again here would start the track's stream through the plug-in anew.
std::vector<PluginStatus> plugin_status_body(PluginSlotTable& table);
// Compact; `reason` null when absent, `builtin` left out when absent.
std::string serialize_plugin_status(const std::vector<PluginStatus>& list);

}  // namespace ortle::desktop
