/*
 * Binds the names of the mixer, routing, cue and group commands to the functions that carry them
 * out. Registering runs no edit: it stores handlers, and a later call decodes the arguments, fills
 * in the managed state and enters the lambda, which forwards to one function. Commands declared
 * View wrap that function's result in view_answer; the two Plain ones, get_routing_grid and
 * get_cues, return what they read directly.
 */
#include "commands/mixer/mixer_commands.hpp"

#include "audio/audio_state.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/json/record/codec.hpp"

namespace ortle::desktop {

// Handlers registered here ask for no state but Docs, so this set can be registered without Audio.
void register_mixer_commands(CommandSet& commands) {
    using Text = std::string;
    // Descriptors are matched to the lambda's parameters by place, while the quoted string is the
    // key a caller sends. A parameter can be renamed freely; changing a key changes the command
    // for its callers.
    declare(commands, {"add_bus", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text name,
                            project::BusKind kind) { return view_answer(add_bus(docs, name, kind)); },
                         state<Docs>("docs"), arg<Text>("name"), arg<project::BusKind>("kind")));
    declare(commands, {"remove_bus", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text id) { return view_answer(remove_bus(docs, id)); },
                         state<Docs>("docs"), arg<Text>("id")));
    declare(commands, {"update_bus", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text id,
                            project::BusPatch patch) { return view_answer(update_bus(docs, id, patch)); },
                         state<Docs>("docs"), arg<Text>("id"), arg<project::BusPatch>("patch")));
    // The key is linkedTrack although the parameter is called linked. It is optional, and without
    // it the track is added with no link to a tab track.
    declare(commands, {"add_audio_track", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text name, std::optional<Text> linked) {
                    return view_answer(add_audio_track(docs, name, linked));
                },
                state<Docs>("docs"), arg<Text>("name"), opt<Text>("linkedTrack")));
    declare(commands, {"remove_audio_track", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text id) { return view_answer(remove_audio_track(docs, id)); },
                         state<Docs>("docs"), arg<Text>("id")));
    // The patch is decoded into its typed form before the lambda runs, so update_audio_track can
    // test its effects without reading JSON.
    declare(commands, {"update_audio_track", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text id, project::AudioTrackPatch patch) {
                    return view_answer(update_audio_track(docs, id, patch));
                },
                state<Docs>("docs"), arg<Text>("id"), arg<project::AudioTrackPatch>("patch")));
    // The tab track is named by its position, counted from 0, where the update and remove commands
    // around it take a text id.
    declare(commands, {"set_track_setup", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, std::uint64_t track, project::TrackSetupPatch setup) {
                    return view_answer(set_track_setup(docs, track, setup));
                },
                state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"),
                arg<project::TrackSetupPatch>("setup")));
    // Leaving source out is meaningful: it asks for an instrument with no input.
    declare(commands, {"set_instrument_input", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text track, std::optional<Text> source) {
                    return view_answer(set_instrument_input(docs, track, source));
                },
                state<Docs>("docs"), arg<Text>("track"), opt<Text>("source")));
}

void register_routing_commands(CommandSet& commands) {
    using Text = std::string;
    // Declared Plain without WritesProject, as it only reads.
    declare(commands, {"get_routing_grid", Async, Family::Tracks, Plain},
            make_handler([](Docs& docs, Audio& audio) { return get_routing_grid(docs, audio); },
                         state<Docs>("docs"), state<Audio>("audio")));
    declare(
        commands, {"set_routing", Async, Family::Tracks, View},
        make_handler([](Docs& docs, Text track,
                        project::Routing routing) { return view_answer(set_routing(docs, track, routing)); },
                     state<Docs>("docs"), arg<Text>("track"), arg<project::Routing>("routing")));
    // Source and dest are both text, so swapping their descriptors would still compile and would
    // address the wrong cell.
    declare(commands, {"set_routing_cell", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text source, Text dest, project::CellPatch patch) {
                    return view_answer(set_routing_cell(docs, source, dest, patch));
                },
                state<Docs>("docs"), arg<Text>("source"), arg<Text>("dest"),
                arg<project::CellPatch>("patch")));
    declare(commands, {"add_cue", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text name,
                            std::uint16_t pair) { return view_answer(add_cue(docs, name, pair)); },
                         state<Docs>("docs"), arg<Text>("name"), arg<std::uint16_t>("pair")));
    // Level and mute are separately optional, so a call can change one and say nothing of the
    // other. An absent value stays an empty optional rather than becoming 0 dB or false.
    declare(commands, {"set_cue_level", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text cue, Text source, std::optional<double> level, std::optional<bool> mute) {
                    return view_answer(set_cue_level(docs, cue, source, level, mute));
                },
                state<Docs>("docs"), arg<Text>("cue"), arg<Text>("source"), opt<double>("levelDb"),
                opt<bool>("mute")));
    // Unlike the level above, the amount is required; there is no default step.
    declare(commands, {"cue_more_me", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text cue, Text source,
                            double amount) { return view_answer(cue_more_me(docs, cue, source, amount)); },
                         state<Docs>("docs"), arg<Text>("cue"), arg<Text>("source"),
                         arg<double>("amountDb")));
    declare(commands, {"get_cues", Async, Family::Tracks, Plain},
            make_handler([](Docs& docs) { return get_cues(docs); }, state<Docs>("docs")));
    // Members are track ids in one list; new_track_group receives them with the set-ups, and its
    // refusal ends the edit.
    declare(commands, {"add_track_group", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text name, std::vector<Text> members) {
                    return view_answer(add_track_group(docs, name, members));
                },
                state<Docs>("docs"), arg<Text>("name"), arg<std::vector<Text>>("members")));
    declare(commands, {"update_track_group", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Text id, project::GroupPatch patch) {
                    return view_answer(update_track_group(docs, id, patch));
                },
                state<Docs>("docs"), arg<Text>("id"), arg<project::GroupPatch>("patch")));
    declare(commands, {"remove_track_group", Async, Family::Tracks, View},
            make_handler([](Docs& docs, Text id) { return view_answer(remove_track_group(docs, id)); },
                         state<Docs>("docs"), arg<Text>("id")));
    // Takes Audio as well as Docs because a tab track's mix is held by the practice mixer. The
    // gain in the change is added to the present level, not put in its place: an audio track at 10
    // dB given a change of 6 reaches 16 and is clamped to 12.
    declare(commands, {"set_track_mix", Async, Family::Tracks, View},
            make_handler(
                [](Docs& docs, Audio& audio, Text track, project::MixChange change) {
                    return view_answer(set_track_mix(docs, audio, track, change));
                },
                state<Docs>("docs"), state<Audio>("audio"), arg<Text>("track"),
                arg<project::MixChange>("change")));
}

}  // namespace ortle::desktop
