#pragma once
// Standard MIDI Files to songs: the notes of each file track and channel collected as a part,
// parts split between tablature and parts that stay MIDI (keyboards), times put on the grid of
// sixteenths, bar length and tempo chosen, and the song built through edits; and the per-part
// step that turns a part into a fingered tab track or a drum track with velocities.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/midi/smf.hpp"

#include <cstdint>
#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ortle::core {

// The most parts (a file track's notes on one channel) a MIDI file may make, tab and keyboard
// together: all 16 channels of 64 file tracks. Each keyboard part becomes a MIDI track of the
// project, so past it a file is refused (`over_song_limit`) before any part is collected.
inline constexpr std::uint64_t kMidiMaxParts = 1024;
// The most tab tracks a MIDI import builds; later tab parts are dropped with a warning.
inline constexpr std::size_t kMidiMaxTabParts = 16;
// A note further than this from the nearest whole space counts as off the grid.
inline constexpr double kMidiOffGrid = 0.2;
// No note is shorter than this many spaces.
inline constexpr double kMidiShortestNote = 0.05;
// The longest bar a song holds, in spaces.
inline constexpr std::uint32_t kMidiLongestBar = 64;
// The channel (counted from 0) that plays drums.
inline constexpr std::uint8_t kMidiPercussionChannel = 9;

// A note-on of a part on the grid: its onset space (rounded, halves away from zero), key and
// velocity as in the file.
struct PartOnset {
    std::uint64_t space = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    bool operator==(const PartOnset&) const = default;
};

// The notes and controller changes of one MIDI channel in one file track.
struct ChannelPart {
    std::string name;                      // the file track's first name, empty without one
    std::vector<PartOnset> onsets;         // every note-on, in file order
    std::vector<MidiPartNote> notes;       // every note-on with its length, in file order
    std::vector<MidiPartCc> controllers;   // controller changes but bank selects, in file order
    bool has_program = false;              // a program change came before the first note
    std::uint8_t channel = 0;              // 0 to 15; 9 is percussion
    std::uint8_t program = 0;              // 0 when none was given
    bool operator==(const ChannelPart&) const = default;
};

// A file tick as a position in spaces: tick × (960 ÷ division) ÷ 240.
double midi_tick_position(std::uint64_t tick, std::uint16_t division);

// The parts of one file track, in channel order, each with at least one onset: notes closed by
// their note-off, by the next note-on of the key, or (still open at the end) at the track's last
// event, lengths never below 0.05 space; programs given before a part's first note kept.
std::vector<ChannelPart> collect_channel_parts(const SmfTrack& track, std::uint16_t division);

// Whether a part stays MIDI rather than becoming tablature: never on the percussion channel;
// by its program when it has one (the guitars and basses 24-39 are tablature); otherwise by a
// keyboard word in its name without "guitar" or "bass".
bool is_keyboard_part(const ChannelPart& part);

// The parts split into (keyboard parts, tab parts), each keeping the given order.
std::pair<std::vector<ChannelPart>, std::vector<ChannelPart>> split_keyboard_parts(std::vector<ChannelPart> parts);

// "tempo changes: {refusal}".
std::string tempo_changes_error(const std::string& refusal);

// A tab track's name and what it reports about the part.
struct MidiTabTrack {
    std::string name;
    std::vector<std::string> warnings;
    bool operator==(const MidiTabTrack&) const = default;
};

// Adds tab part `part` as song track `index` (replacing the new song's own guitar for index 0):
// a drum track on six lanes for the percussion channel, else a guitar or bass in a standard
// tuning for the part's range; every onset placed on a lane or fingered onto a string and fret,
// the track's most common velocity as its volume and the others as note velocities. Notes that
// fit nowhere are counted in a warning; ends with the text of the first edit the song refuses.
base::Result<MidiTabTrack> add_midi_tab_track(EditSession& session, std::size_t index, const ChannelPart& part);

// A Standard MIDI File as an imported song: tab parts as tracks (at most 16), keyboard parts
// as MIDI parts, bars from the first time signature, tempo and tempo changes, and warnings for
// what was moved or left out. Refuses with the parser's sentence, a file of more than
// kMidiMaxParts parts, "This MIDI file has no notes." or the text of an edit the song refuses.
base::Result<ImportedSong> midi_file_to_song(std::span<const std::uint8_t> bytes);

}  // namespace ortle::core
