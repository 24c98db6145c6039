#pragma once
// The one interface through which the host drives its loaded plug-in, whatever its standard.
// The request handler, the audio thread and the main loop call only these operations, on the one
// instance that PluginCell holds, always under PluginCell's lock. Parameter values cross it
// normalised to 0..1; the JSON values it gives back go into reply lines as they are:
//   parameter entry {"id", "title", "units", "steps", "default", "value", "display", "output"}
//   (a meter is an entry whose "output" is true), preset entry {"id", "name", "bank"}, and the
//   state value, which must come back unchanged through JSON text (bytes as base64 texts).
// Destroying an instance is its whole teardown (editor window, plug-in, module). Instances are
// made on the main thread and processed on the audio thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

class HostedPlugin {
public:
    virtual ~HostedPlugin() = default;

    // The display name ("name" of the load reply).
    virtual std::string name() const = 0;
    // The processing delay in samples ("latency" of the load reply).
    virtual std::uint32_t latency() const = 0;
    // The delay as it stands after the requests so far, for the "latency" request: a kind whose
    // plug-in reports it only from a block first runs one when none has run since it was loaded.
    virtual std::uint32_t current_latency() { return latency(); }
    // The delay the plug-in reported in the block just processed, read on the audio thread after
    // each block; none for a kind whose delay is asked for only on the main thread.
    virtual std::optional<std::uint32_t> reported_latency() const { return std::nullopt; }
    // One block: reads `frames` samples of each input, writes the first `frames` samples of each
    // output it covers; `events` are the block's MIDI events in exchange order (not sorted, and
    // a frame may lie at or past `frames`). Audio thread.
    virtual void process(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames,
                         std::span<const MidiEvent> events) = 0;
    // Sets the parameter whose "id" has the decimal text `id` (or as the kind allows, its title);
    // "No parameter {}." when none matches.
    virtual base::Result<void> set_param(std::string_view id, double value) = 0;
    // The "id" (as decimal text) of the parameter that set_param takes `id` for, where the kind
    // also takes other names for it (an LV2 port symbol, a VST2 name in any letter case); none
    // when it takes none but the id and the title.
    virtual std::optional<std::string> param_id_of(std::string_view) const { return std::nullopt; }
    // Sets a parameter by its numeric id before a block's process; an unknown id changes nothing.
    // Audio thread.
    virtual void set_param_index(std::uint32_t id, double value) = 0;
    // Opens the editor in a host window owned by `owner` (0: none); hidden when `show` is false.
    virtual base::Result<void> open_editor(std::int64_t owner, std::string_view title, bool show) = 0;
    virtual void close_editor() = 0;
    // Whether the plug-in has an editor window this host can open on Linux (X11), as far as it
    // says so before one is opened; the load reply reports it as "editor".
    virtual bool has_editor() const = 0;
    // Periodic main-thread work, when the lock was free.
    virtual void idle() = 0;
    virtual bool editor_open() const = 0;
    virtual json::Value param_list() const = 0;
    virtual json::Value meter_list() const = 0;
    virtual json::Value preset_list() const = 0;
    virtual base::Result<void> load_preset(std::string_view id) = 0;
    virtual json::Value get_state() const = 0;
    // Restores a state that get_state gave; a value of another shape gives the kind's text.
    virtual base::Result<void> set_state(const json::Value& state) = 0;
};

// The entries of a parameter list whose "output" is the JSON value true, in order (the default
// meter list).
json::Value output_entries(const json::Value& params);

}  // namespace ortle::plughost
