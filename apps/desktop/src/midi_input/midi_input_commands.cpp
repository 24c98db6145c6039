/*
 * Connects the MIDI input commands to the functions that carry them out and sets up the
 * `MidiInput` state they work on. Each handler is a thin lambda followed by one descriptor per
 * parameter, in the same order: shared state, a required argument or an optional one. Binding goes
 * by position, so a parameter and its descriptor must be moved together. The two commands that put
 * notes into the song, step writing and the end of a recording, are marked `WritesDocument`.
 */
#include "midi_input/midi_input_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "args/key_maps.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/handler.hpp"
#include "midi_input/midi_input_state.hpp"
#include "midi_input/midi_recording.hpp"
#include "midi_input/step_entry.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/midi/midi_out.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

void register_midi_input_commands(App& app, CommandSet& commands, std::shared_ptr<audio::MidiPortLayer> ports) {
    // A null layer means the system's own ports. Handlers reach the layer through the `MidiInput`
    // state, which takes it over on the next line.
    if (!ports) ports = audio::system_midi_ports();
    app.states().manage<MidiInput>(std::move(ports));
    using Keys = std::vector<std::uint8_t>;
    declare(commands, {"midi_inputs", Sync, Family::EngineCore, Plain},
            make_handler([](MidiInput& input) { return audio::list_midi_inputs(input.ports()); },
                         state<MidiInput>("input")));
    declare(commands, {"midi_outputs", Async, Family::Playback, Plain},
            make_handler([](MidiInput& input) { return audio::list_midi_outputs(input.ports()); },
                         state<MidiInput>("input")));
    // Without "port" the current input is closed and "track" has no effect. The old input is
    // closed before the new one is opened, so a failed connection leaves none selected. Live
    // effects are looked up with the tab tracks counted first: with 3 tab tracks, track 4 is the
    // MIDI track at index 1.
    declare(commands, {"midi_input_set", Sync, Family::MidiInput, Plain},
            make_handler(
                [](MidiInput& input, Docs& docs, Audio& audio, std::optional<std::string> port,
                   std::optional<std::uint16_t> track) {
                    return set_midi_input(input, docs, audio, port, track);
                },
                state<MidiInput>("input"), state<Docs>("docs"), state<Audio>("audio"),
                opt<std::string>("port"), opt<std::uint16_t>("track")));
    declare(
        commands, {"midi_input_state", Sync, Family::MidiInput, Plain},
        make_handler([](MidiInput& input) { return midi_input_snapshot(input); }, state<MidiInput>("input")));
    declare(commands, {"midi_step_mode", Sync, Family::MidiInput, Plain},
            make_handler([](App& app, MidiInput& input,
                            bool on) { return set_step_mode(app, input, on, base::real_clock()); },
                         app_handle(), state<MidiInput>("input"), arg<bool>("on")));
    // The chord comes wholly from the arguments and `MidiInput` is not passed, so writing does not
    // depend on which input is selected.
    declare(commands, {"midi_step_write", Async, Family::MidiInput, Plain, WritesDocument},
            make_handler(
                [](Docs& docs, std::uint64_t track, std::uint64_t space, Keys keys,
                   std::optional<Keys> velocities, std::uint32_t step, std::optional<Remap> remap) {
                    return write_step_chord(docs, track, space, keys, velocities, step, remap);
                },
                state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"),
                arg<std::uint64_t, json::Usize>("space"), arg<Keys>("keys"), opt<Keys>("velocities"),
                arg<std::uint32_t>("step"), opt<Remap, RemapCodec>("remap")));
    // Callers know the argument as "midiTrack" while the lambda calls it `target`; the string is
    // the part that must stay stable.
    declare(commands, {"midi_record_start", Sync, Family::MidiInput, Plain},
            make_handler(
                [](MidiInput& input, Docs& docs, std::optional<std::string> target) {
                    return start_midi_recording(input, docs, target);
                },
                state<MidiInput>("input"), state<Docs>("docs"), opt<std::string>("midiTrack")));
    declare(commands, {"midi_record_stop", Async, Family::MidiInput, Plain, WritesDocument},
            make_handler(
                [](MidiInput& input, Docs& docs, std::optional<std::uint32_t> grid,
                   std::optional<Remap> remap, std::optional<bool> overdub, std::optional<double> quantize) {
                    // The fields are filled by position, so their order must follow
                    // `RecordStopChoice`. An option left out stays an empty optional, which keeps
                    // a missing "overdub" distinct from false.
                    return stop_midi_recording(input, docs,
                                               RecordStopChoice{grid, std::move(remap), overdub, quantize});
                },
                state<MidiInput>("input"), state<Docs>("docs"), opt<std::uint32_t>("grid"),
                opt<Remap, RemapCodec>("remap"), opt<bool>("overdub"), opt<double>("quantize")));
}

}  // namespace ortle::desktop
