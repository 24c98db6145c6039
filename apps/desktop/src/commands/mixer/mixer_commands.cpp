#include "commands/mixer/mixer_commands.hpp"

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

}  // namespace ortle::desktop
