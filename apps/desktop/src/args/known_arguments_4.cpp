/*
 * Lists the last part of the table: required lists and records first, then optional texts.
 */
#include "args/known_arguments_parts.hpp"

namespace ortle::desktop::known_args {

using namespace project;

namespace {

// A command's arguments may be spread over the parts: add_midi_track has after here and source in
// the first part, which works because the parts are joined before the search. Moving an entry
// changes no result while pairs stay unique, since failures follow the order of the row's keys.
constexpr KnownArgument kPart[] = {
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

std::span<const KnownArgument> part_4() { return kPart; }

}  // namespace ortle::desktop::known_args
