/*
 * Registers the commands that make a chart for a track, start a play-along on it, and report on
 * and stop that play-along. The start, state and stop handlers share one managed PlayAlong, which
 * links their separate calls. The chart handler does without it and works from the document and
 * the audio state alone.
 */
#include "commands/play_along/play_along_commands.hpp"

#include <cstdint>
#include <optional>

#include "answers/play_payloads.hpp"
#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/handler.hpp"
#include "midi_input/midi_input_state.hpp"
#include "ortle/document/docs.hpp"
#include "play_along/play_along.hpp"

namespace ortle::desktop {

void register_play_along_commands(App& app, CommandSet& commands) {
    app.states().manage<PlayAlong>();
    using Difficulty = std::optional<play::ChartDifficulty>;
    // A missing difficulty is passed on as an empty optional; no default is chosen here.
    declare(
        commands, {"play_along_chart", Async, Family::MidiInput, Plain},
        make_handler([](Docs& docs, Audio& audio, std::uint64_t track,
                        Difficulty difficulty) { return chart_for_track(docs, audio, track, difficulty); },
                     state<Docs>("docs"), state<Audio>("audio"), arg<std::uint64_t, json::Usize>("track"),
                     opt<play::ChartDifficulty>("difficulty")));
    // The argument list after the lambda follows its parameters in order. "input" appears twice
    // there: once as the label of the MidiInput state, and once as the optional number that
    // arrives as `channel`.
    declare(
        commands, {"play_along_start", Async, Family::MidiInput, Plain},
        make_handler(
            [](App& app, Docs& docs, Audio& audio, MidiInput& input, PlayAlong& play, std::uint64_t track,
               std::optional<Windows> windows, std::optional<std::uint16_t> channel, Difficulty difficulty) {
                return start_play_along(app, docs, audio, input, play, track, windows, channel, difficulty);
            },
            app_handle(), state<Docs>("docs"), state<Audio>("audio"), state<MidiInput>("input"),
            state<PlayAlong>("play"), arg<std::uint64_t, json::Usize>("track"), opt<Windows>("windows"),
            opt<std::uint16_t>("input"), opt<play::ChartDifficulty>("difficulty")));
    // The answer can be empty, unlike that of play_along_stop, which gives a PlayResult.
    declare(commands, {"play_along_state", Sync, Family::MidiInput, Plain},
            make_handler(
                [](PlayAlong& play) -> std::optional<PlayResult> { return play_along_summary(play); },
                state<PlayAlong>("play")));
    declare(commands, {"play_along_stop", Sync, Family::MidiInput, Plain},
            make_handler([](MidiInput& input, Audio& audio, PlayAlong& play) -> PlayResult {
                             return stop_play_along(input, audio, play);
                         },
                         state<MidiInput>("input"), state<Audio>("audio"), state<PlayAlong>("play")));
}

}  // namespace ortle::desktop
