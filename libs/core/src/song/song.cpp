/*
 * Builds fresh tracks and header bytes and converts between stored note cells and note values.
 * new_track picks the limits and program for the instrument, sizes the per-space arrays and takes
 * its tuning from the first preset that tuning_presets gives. The two cell functions are a pair
 * and must agree on the cell constants.
 */
#include "ortle/core/song/song.hpp"

#include "ortle/core/song/tuning.hpp"

#include <algorithm>

namespace ortle::core {

std::array<std::uint8_t, 32> reset_header_bytes(std::uint8_t file_flags) {
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = 3;
    bytes[1] = '2';
    bytes[2] = '.';
    bytes[3] = '0';
    bytes[4] = 0;
    bytes[5] = file_flags;
    return bytes;
}

// Any kind that is not guitar, bass or banjo takes the drum branch, so a new instrument kind needs
// its own branch here.
SongTrack new_track(const InstrumentKind& kind, std::uint32_t space_count) {
    SongTrack track;
    if (const auto* guitar = std::get_if<InstrumentKind::Guitar>(&kind.value)) {
        track.strings = std::min(guitar->strings, kMaxStrings);
        track.highest_fret = guitar->strings >= 7 ? 27 : 24;
        track.program = 27;
    } else if (const auto* bass = std::get_if<InstrumentKind::Bass>(&kind.value)) {
        track.strings = std::min(bass->strings, kMaxStrings);
        track.highest_fret = 24;
        track.program = 33;
    } else if (std::holds_alternative<InstrumentKind::Banjo>(kind.value)) {
        track.strings = 5;
        track.highest_fret = 22;
        track.program = 105;
    } else {
        track.strings = 6;
        track.highest_fret = 99;
        track.program = 0;
        track.drums = true;
        track.display_midi_numbers = true;
    }
    track.space_count = space_count;
    // The count is widened before multiplying so that a large space count does not wrap in 32
    // bits.
    track.notes.assign(static_cast<std::size_t>(space_count) * kSpaceBytes, 0);
    track.time_regions = std::vector<std::uint8_t>(static_cast<std::size_t>(space_count) * 2, 1);

    const auto presets = tuning_presets(kind);
    if (!presets.empty()) {
        const auto pitches = presets.front().pitches;
        // Tuning is stored as an offset from the standard pitch of each string. Strings beyond the
        // shorter of the two lists, or a string count without presets, keep the tuning SongTrack
        // starts with.
        for (std::size_t i = 0; i < kStandardPitches.size() && i < pitches.size(); ++i) {
            const int offset = int{pitches[i]} - int{kStandardPitches[i]};
            track.tuning[i] = static_cast<std::int8_t>(std::clamp(offset, -128, 127));
        }
    }
    return track;
}

// A stored 0 means no limit was given and reads as 24; larger values are capped, so 120 reads as
// 99.
std::uint8_t effective_highest_fret(const SongTrack& track) {
    if (track.highest_fret == 0) return 24;
    return std::min<std::uint8_t>(track.highest_fret, 99);
}

NoteValue note_value_from_cell(std::uint8_t cell) {
    if (cell >= kCellFret) return NoteValue::Fret{static_cast<std::uint8_t>(cell - kCellFret)};
    if (cell == kCellMuted) return NoteValue::Muted{};
    if (cell == kCellStop) return NoteValue::Stop{};
    // Cells below the fret range that match no known mark read as empty rather than failing.
    return NoteValue::Empty{};
}

std::uint8_t cell_from_note_value(const NoteValue& value) {
    // Only the low seven bits of the fret are kept, so fret 130 is written as fret 2.
    if (const auto* fret = std::get_if<NoteValue::Fret>(&value.value))
        return static_cast<std::uint8_t>(kCellFret + (fret->fret & 0x7f));
    if (std::holds_alternative<NoteValue::Muted>(value.value)) return kCellMuted;
    if (std::holds_alternative<NoteValue::Stop>(value.value)) return kCellStop;
    return kCellEmpty;
}

}  // namespace ortle::core
