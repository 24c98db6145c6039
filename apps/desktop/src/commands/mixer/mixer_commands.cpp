#include "commands/mixer/mixer_commands.hpp"

#include "audio/audio_state.hpp"
#include "commands/view_answer.hpp"
#include "ortle/json/record/codec.hpp"

namespace ortle::desktop {

void register_mixer_commands(CommandSet& commands) {
    using Text = std::string;
    must_add(commands, "add_bus",
             make_handler([](Docs& docs, Text name, project::BusKind kind) { return view_answer(add_bus(docs, name, kind)); },
                          state<Docs>("docs"), arg<Text>("name"), arg<project::BusKind>("kind")));
    must_add(commands, "remove_bus",
             make_handler([](Docs& docs, Text id) { return view_answer(remove_bus(docs, id)); }, state<Docs>("docs"),
                          arg<Text>("id")));
    must_add(commands, "update_bus",
             make_handler([](Docs& docs, Text id,
                             project::BusPatch patch) { return view_answer(update_bus(docs, id, patch)); },
                          state<Docs>("docs"), arg<Text>("id"), arg<project::BusPatch>("patch")));
    must_add(commands, "add_audio_track",
             make_handler([](Docs& docs, Text name, std::optional<Text> linked) {
                 return view_answer(add_audio_track(docs, name, linked));
             },
                          state<Docs>("docs"), arg<Text>("name"), opt<Text>("linkedTrack")));
    must_add(commands, "remove_audio_track",
             make_handler([](Docs& docs, Text id) { return view_answer(remove_audio_track(docs, id)); },
                          state<Docs>("docs"), arg<Text>("id")));
    must_add(commands, "update_audio_track",
             make_handler([](Docs& docs, Text id, project::AudioTrackPatch patch) {
                 return view_answer(update_audio_track(docs, id, patch));
             },
                          state<Docs>("docs"), arg<Text>("id"), arg<project::AudioTrackPatch>("patch")));
    must_add(commands, "set_track_setup",
             make_handler([](Docs& docs, std::uint64_t track, project::TrackSetupPatch setup) {
                 return view_answer(set_track_setup(docs, track, setup));
             },
                          state<Docs>("docs"), arg<std::uint64_t, json::Usize>("track"),
                          arg<project::TrackSetupPatch>("setup")));
    must_add(commands, "set_instrument_input",
             make_handler([](Docs& docs, Text track, std::optional<Text> source) {
                 return view_answer(set_instrument_input(docs, track, source));
             },
                          state<Docs>("docs"), arg<Text>("track"), opt<Text>("source")));
}

void register_routing_commands(CommandSet& commands) {
    using Text = std::string;
    must_add(commands, "get_routing_grid",
             make_handler([](Docs& docs, Audio& audio) { return get_routing_grid(docs, audio); }, state<Docs>("docs"),
                          state<Audio>("audio")));
    must_add(commands, "set_routing",
             make_handler([](Docs& docs, Text track, project::Routing routing) {
                 return view_answer(set_routing(docs, track, routing));
             },
                          state<Docs>("docs"), arg<Text>("track"), arg<project::Routing>("routing")));
    must_add(commands, "set_routing_cell",
             make_handler([](Docs& docs, Text source, Text dest, project::CellPatch patch) {
                 return view_answer(set_routing_cell(docs, source, dest, patch));
             },
                          state<Docs>("docs"), arg<Text>("source"), arg<Text>("dest"), arg<project::CellPatch>("patch")));
    must_add(commands, "add_cue",
             make_handler([](Docs& docs, Text name, std::uint16_t pair) { return view_answer(add_cue(docs, name, pair)); },
                          state<Docs>("docs"), arg<Text>("name"), arg<std::uint16_t>("pair")));
    must_add(commands, "set_cue_level",
             make_handler([](Docs& docs, Text cue, Text source, std::optional<double> level, std::optional<bool> mute) {
                 return view_answer(set_cue_level(docs, cue, source, level, mute));
             },
                          state<Docs>("docs"), arg<Text>("cue"), arg<Text>("source"), opt<double>("levelDb"),
                          opt<bool>("mute")));
    must_add(commands, "cue_more_me",
             make_handler([](Docs& docs, Text cue, Text source, double amount) {
                 return view_answer(cue_more_me(docs, cue, source, amount));
             },
                          state<Docs>("docs"), arg<Text>("cue"), arg<Text>("source"), arg<double>("amountDb")));
    must_add(commands, "get_cues", make_handler([](Docs& docs) { return get_cues(docs); }, state<Docs>("docs")));
    must_add(commands, "add_track_group",
             make_handler([](Docs& docs, Text name, std::vector<Text> members) {
                 return view_answer(add_track_group(docs, name, members));
             },
                          state<Docs>("docs"), arg<Text>("name"), arg<std::vector<Text>>("members")));
    must_add(commands, "update_track_group",
             make_handler([](Docs& docs, Text id, project::GroupPatch patch) {
                 return view_answer(update_track_group(docs, id, patch));
             },
                          state<Docs>("docs"), arg<Text>("id"), arg<project::GroupPatch>("patch")));
    must_add(commands, "remove_track_group",
             make_handler([](Docs& docs, Text id) { return view_answer(remove_track_group(docs, id)); },
                          state<Docs>("docs"), arg<Text>("id")));
    must_add(commands, "set_track_mix",
             make_handler([](Docs& docs, Audio& audio, Text track, project::MixChange change) {
                 return view_answer(set_track_mix(docs, audio, track, change));
             },
                          state<Docs>("docs"), state<Audio>("audio"), arg<Text>("track"),
                          arg<project::MixChange>("change")));
}

}  // namespace ortle::desktop
