/*
 * Lists the first part of the table, pairing a command and key with an instantiation of required
 * or optional that take_row_arguments calls through a plain function pointer.
 */
#include "args/known_arguments_parts.hpp"

namespace ortle::desktop::known_args {

using namespace project;

namespace {

// The search goes by command and key together and stops at the first match, so a later entry for
// the same pair would never be reached. Remap names its codec because the type is only an alias of
// a std::map; the codec adds the rule that keys are plainly written note numbers.
constexpr KnownArgument kPart[] = {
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
};

}  // namespace

std::span<const KnownArgument> part_1() { return kPart; }

}  // namespace ortle::desktop::known_args
