/*
 * Lists the second part of the table, in which each argument is taken through required.
 */
#include "args/known_arguments_parts.hpp"

namespace ortle::desktop::known_args {

using namespace project;

namespace {

// The key patch serves several commands with a different type for each, which is why the command
// name is part of the lookup. The json::Value entries are taken just as take_row_arguments takes
// an unlisted key, but listing them puts them in what known_arguments returns.
constexpr KnownArgument kPart[] = {
    {"set_track_effects", "effects", required<std::vector<EffectSpec>>},
    {"set_master_effects", "effects", required<std::vector<EffectSpec>>},
    {"set_track_setup", "setup", required<TrackSetupPatch>},
    {"training_keep_take", "sharing", required<Sharing>},
    {"audio_to_midi_track", "kind", required<ToMidi>},
    {"add_bus", "kind", required<BusKind>},
    {"set_launch_quantise", "quantise", required<Quantise>},
    {"update_audio_track", "patch", required<AudioTrackPatch>},
    {"update_clip", "patch", required<ClipPatch>},
    {"update_midi_clip", "patch", required<MidiClipPatch>},
    {"update_midi_track", "patch", required<MidiTrackPatch>},
    {"update_slot_clip", "patch", required<SlotClipPatch>},
    {"add_slot_clip", "clip", required<SlotClipInput>},
    {"set_scene", "scene", required<SceneInput>},
    {"collab_join", "snapshot", required<SnapshotData>},
    {"set_view_state", "view", required<json::Value>},
    {"plugin_set_param", "id", required<json::Value>},
    {"collab_receive", "change", required<json::Value>},
};

}  // namespace

std::span<const KnownArgument> part_2() { return kPart; }

}  // namespace ortle::desktop::known_args
