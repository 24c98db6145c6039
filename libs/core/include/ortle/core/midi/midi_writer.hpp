#pragma once
// Standard MIDI File writing: a rendered song as a format-1 file with a conductor track (name,
// artist, export note, tempos, time signatures) and one track per rendered track (name,
// pitch-bend range set-up, program and controller changes, pitch bends, notes).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ortle/core/song/rendered.hpp"

namespace ortle::core {

// The order of events that share a tick.
enum class MidiEventPriority : std::uint8_t {
    Meta = 0,
    Program = 1,     // bank select and program change
    Controller = 2,  // controllers and pitch bends
    NoteOff = 3,
    NoteOn = 4,
};

// One event of a track chunk: its tick, its place among events of the same tick and its bytes
// (a whole channel message with its status byte, or a whole meta event).
struct MidiEvent {
    std::uint64_t tick = 0;
    MidiEventPriority priority = MidiEventPriority::Meta;
    std::vector<std::uint8_t> bytes;
    bool operator==(const MidiEvent&) const = default;
};

// 0xFF, the type, the data's length as a variable-length quantity, the data.
std::vector<std::uint8_t> smf_meta_event(std::uint8_t type, std::span<const std::uint8_t> data);

// One "MTrk" chunk: the events sorted by tick, then priority (stable), each after its delta time,
// then the end of track at `end_tick` (or at the last event when that is later). A delta too long
// for a four-byte quantity is carried by empty text events.
std::vector<std::uint8_t> smf_track_chunk(std::vector<MidiEvent> events, std::uint64_t end_tick);

// The 14-bit pitch-bend value of a bend in cents on the ±2400-cent range every written track sets
// up: cents ÷ 2400 × 8191 + 8192, rounded, within 0 to 16383.
std::uint16_t midi_bend_value(double cents);

// The whole file of a rendered song; texts are written in ISO 8859-1 ("?" for other characters).
// Never fails: out-of-range values are masked or clamped, a tempo too slow for the 24-bit field
// is written as the slowest it holds.
std::vector<std::uint8_t> write_midi_file(const RenderedSong& song);

// What a MIDI export asks of the song's rendering.
struct MidiExportOptions {
    bool ignore_repeats = false;                       // repeated sections played once
    bool include_muted = true;                         // muted cells sound as short notes
    std::optional<std::vector<std::uint64_t>> tracks;  // song tracks kept (absent: every track)
};

// The song rendered for a MIDI export: rendered with the two playing options, then only the
// rendered tracks whose song position is listed, in song order. Never fails.
RenderedSong render_for_midi_export(const Song& song, const MidiExportOptions& options);

// The last steps before writing: the length raised to the latest note end of any track, and,
// unless banks are kept, every program change without its bank so that no bank select is written.
void finish_midi_export(RenderedSong& rendered, bool include_banks);

}  // namespace ortle::core
