#include "args/known_arguments.hpp"

#include <cstdint>
#include <vector>

#include "args/argument_records.hpp"
#include "args/chain_ref.hpp"
#include "args/key_maps.hpp"
#include "ortle/hub/op/hub_op.hpp"
#include "args/theme.hpp"
#include "export/export_job.hpp"
#include "ortle/project/midi/midi_events.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi/notes_as_tab.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/automation_payloads.hpp"
#include "ortle/project/payloads/curve_params.hpp"
#include "ortle/project/payloads/lane_ref.hpp"
#include "ortle/project/payloads/note_tool.hpp"
#include "ortle/project/payloads/play_along_chart.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"
#include "ortle/project/payloads/track_patches.hpp"
#include "ortle/project/session/session_payloads.hpp"
#include "ortle/project/sharing/share_info.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::desktop {

namespace {

template <class T, class C = json::Codec<T>>
std::optional<std::string> required(const args::ArgItem& item) {
    auto r = args::take_required<T, C>(item);
    if (r) return std::nullopt;
    return std::move(r).error();
}

template <class T, class C = json::Codec<T>>
std::optional<std::string> optional(const args::ArgItem& item) {
    auto r = args::take_optional<T, C>(item);
    if (r) return std::nullopt;
    return std::move(r).error();
}

using namespace project;

constexpr KnownArgument kKnown[] = {
    // Lists, maps and records of the editing and recording commands.
    {"set_midi_notes", "cc", optional<std::vector<MidiCc>>},
    {"set_midi_notes", "notes", required<std::vector<MidiNote>>},
    {"midi_notes_as_tab", "notes", required<std::vector<NoteIn>>},
    {"join_midi_clips", "clips", required<std::vector<std::string>>},
    {"midi_step_write", "velocities", optional<std::vector<std::uint8_t>>},
    {"midi_step_write", "remap", optional<Remap, RemapCodec>},
    {"midi_record_stop", "remap", optional<Remap, RemapCodec>},
    {"export_midi", "tracks", optional<std::vector<std::uint64_t>, json::ListOf<json::Usize>>},
    {"transpose_song", "tracks", optional<std::vector<std::uint64_t>, json::ListOf<json::Usize>>},
    {"add_midi_track", "source", optional<SoundSource>},
    {"play_along_start", "difficulty", optional<ChartDifficulty>},
    {"play_along_chart", "difficulty", optional<ChartDifficulty>},
    {"play_along_start", "windows", optional<Windows>},
    {"set_section_rig", "rig", optional<RigIn>},
    {"record_start", "punch", optional<PunchRange>},
    {"preview_effect_param", "lane", required<LaneRef>},
    {"transfer_effect", "from", required<ChainRef>},
    {"transfer_effect", "to", optional<ChainRef>},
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
    {"collab_describe", "changes", required<std::vector<json::Value>>},
    {"insert_polyrhythm", "parts", required<std::vector<PolyrhythmPart>>},
    {"insert_polymeter", "meters", required<std::vector<PolymeterMeter>>},
    {"transport_track_mix", "mix", required<MixArgs>},
    {"update_bus", "patch", required<BusPatch>},
    {"transport_settings", "settings", required<SettingsPatch>},
    {"set_audio_setup", "setup", required<AudioSetupJson>},
    {"set_routing_cell", "patch", required<CellPatch>},
    {"set_routing", "routing", required<Routing>},
    {"update_track_group", "patch", required<GroupPatch>},
    {"set_track_mix", "change", required<MixChange>},
    {"addin_run", "params", required<AddinParams>},
    {"amp_tone", "params", required<CurveParams>},
    {"compressor_curve", "params", required<CurveParams>},
    {"eq_response", "params", required<CurveParams>},
    // The Hub's generic operation.
    {"hub_call", "op", required<hub::HubOp>},
    {"theme_save", "theme", required<Theme>},
    {"hub_songs", "query", required<SongQuery>},
    {"put_chords_on_track", "chords", required<std::vector<DetectedChord>>},
    {"replace_automation_ranges", "edits", required<std::vector<RangeEdit>>},
    {"set_automation_holds", "holds", required<std::vector<HoldSpec>>},
    {"midi_note_tool", "tool", required<NoteTool>},
    {"share_package", "info", required<ShareInfo>},
    {"export_audio", "request", required<ExportRequest>},
    // Optional texts.
    {"stop_recording", "label", optional<std::string>},
    {"start_recording", "device", optional<std::string>},
    {"controller_focus_device", "track", optional<std::string>},
    {"controller_focus_device", "effect", optional<std::string>},
    {"controller_set_port", "port", optional<std::string>},
    {"training_examples", "profile", optional<std::string>},
    {"training_open_exercise", "file", optional<std::string>},
    {"training_exercises", "file", optional<std::string>},
    {"add_audio_track", "linkedTrack", optional<std::string>},
    {"set_instrument_input", "source", optional<std::string>},
    {"add_midi_track", "after", optional<std::string>},
    {"duplicate_midi_clip", "track", optional<std::string>},
};

}  // namespace

std::span<const KnownArgument> known_arguments() { return kKnown; }

std::optional<std::string> take_row_arguments(const CommandRow& row, const Payload& payload) {
    for (std::string_view key : row.keys) {
        const args::ArgItem item{row.name, key, payload};
        std::optional<std::string> failure;
        bool known = false;
        for (const KnownArgument& k : kKnown) {
            if (k.command == row.name && k.key == key) {
                failure = k.take(item);
                known = true;
                break;
            }
        }
        if (!known) failure = required<json::Value>(item);
        if (failure) return failure;
    }
    return std::nullopt;
}

}  // namespace ortle::desktop
