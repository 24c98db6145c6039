/*
 * Builds the short texts that describe tracks: the content of a note cell, the label of a track or
 * string, and a summary of each track. track_summary draws on the two label functions, but a name
 * from the setups goes before the generated one. Drum tracks get no string names.
 */
#include "ortle/core/song/labels.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/song/queries.hpp"

#include <string>

namespace ortle::core {

std::string cell_text(const SongTrack& track, std::uint64_t space, std::uint64_t string) {
    const std::array<std::uint8_t, kSpaceBytes> record = space_bytes(track, space);
    // The string number indexes the record directly, so it is checked here; a space outside the
    // track has already become a record of zeros.
    if (string >= kMaxStrings) return {};
    std::string text;
    const std::uint8_t letter = record[kTechniqueOffset + string];
    // Shows printable ASCII without the blank. The letter stands before the fret, so h on fret 5
    // reads h5.
    if (letter >= 33 && letter <= 126) text += static_cast<char>(letter);
    const std::uint8_t cell = record[string];
    if (cell >= kCellFret) {
        text += std::to_string(cell - kCellFret);
    } else if (cell == kCellMuted) {
        text += 'x';
    } else if (cell == kCellStop) {
        text += '*';
    }
    return text;
}

std::string track_label(const SongTrack& track, std::uint64_t index) {
    const std::uint64_t number = index + 1;
    if (is_drum_track(track)) return base::fill("Track {} - Drums", number);
    return base::fill("Track {} - {}", number, gm_program_name(track.program));
}

std::string string_label(const SongTrack& track, std::uint64_t string, bool use_flats) {
    if (string >= kMaxStrings) return {};
    // The check above keeps this range at exactly one string, which front() needs.
    const std::int16_t pitch = track_string_pitches(track, string, string + 1).front();
    if (track.display_midi_numbers) return std::to_string(pitch);
    return std::string(pitch_class_name(pitch, use_flats));
}

std::vector<TrackSummary> track_summary(const Song& song, std::uint64_t first_index,
                                        std::span<const TrackSetup> setups) {
    std::vector<TrackSummary> out;
    out.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const SongTrack& track = song.tracks[i];
        // With a first_index of 4, the song's first track reads setups[4] and falls back to a
        // label starting with Track 5.
        const std::uint64_t index = first_index + i;
        TrackSummary summary;
        if (index < setups.size() && setups[index].name && !base::is_blank(*setups[index].name)) {
            summary.name = *setups[index].name;
        } else {
            summary.name = track_label(track, index);
        }
        summary.string_count = track.strings;
        if (is_drum_track(track)) {
            summary.category = category_drums;
        } else {
            const std::uint64_t strings = std::min<std::uint64_t>(track.strings, kMaxStrings);
            for (std::uint64_t s = 0; s < strings; ++s) summary.string_names.push_back(string_label(track, s, false));
            // Clearing the low three bits gives the first program of a family of eight: 29 becomes
            // 24, a guitar, and 35 becomes 32, a bass.
            switch (track.program & 0x78) {
                case 24: summary.category = category_guitar; break;
                case 32: summary.category = category_bass; break;
                default: summary.category = category_other; break;
            }
        }
        out.push_back(std::move(summary));
    }
    return out;
}

}  // namespace ortle::core
