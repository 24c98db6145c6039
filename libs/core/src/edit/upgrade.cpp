/*
 * Brings songs of older formats up to the current one in place, and rebuilds a song's bar list
 * from bar lines. The upgrade first takes the bar lines from the old song, then converts each
 * track, then rewrites the header fields and stores the lines again as bars. The track conversion
 * depends on the old format number, so that number is replaced only after the tracks are done.
 */
#include "ortle/core/edit/upgrade.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace ortle::core {

namespace {

constexpr std::uint8_t kFirstTimeRegionFormat = 113;
constexpr std::uint16_t kTempoByteCap = 250;

struct OldEffect {
    EffectKind kind;
    bool keeps_value;
    // Added to the old value byte, so that a letter can reach past 255: 't' with byte 30 becomes
    // tempo 280.
    std::uint16_t added;
};

// The effect change that an old effect letter (note byte 16) becomes, if any.
std::optional<OldEffect> old_effect_of(std::uint8_t letter) {
    switch (letter) {
        case 'C': return OldEffect{EffectKind::Chorus, true, 0};
        case 'D': return OldEffect{EffectKind::StrokeDown, false, 0};
        case 'I': return OldEffect{EffectKind::Instrument, true, 0};
        case 'P': return OldEffect{EffectKind::Pan, true, 0};
        case 'R': return OldEffect{EffectKind::Reverb, true, 0};
        case 'T': return OldEffect{EffectKind::Tempo, true, 0};
        case 'U': return OldEffect{EffectKind::StrokeUp, false, 0};
        case 'V': return OldEffect{EffectKind::Volume, true, 0};
        case 't': return OldEffect{EffectKind::Tempo, true, 250};
        default: return std::nullopt;
    }
}

// Turns the old effect letters of a track into its effect-change list and clears them.
void convert_old_effect_letters(SongTrack& track) {
    std::vector<EffectChangeEntry> changes;
    std::uint64_t previous = 0;
    const std::size_t spaces = track.notes.size() / kSpaceBytes;
    for (std::size_t s = 0; s < spaces; ++s) {
        std::uint8_t* record = track.notes.data() + s * kSpaceBytes;
        if (const auto effect = old_effect_of(record[kOldEffectByte])) {
            const std::uint16_t value =
                effect->keeps_value ? static_cast<std::uint16_t>(record[kOldEffectValueByte] + effect->added) : 0;
            // Entries store the distance from the previous effect, not the position: effects at
            // spaces 4 and 10 are stored as 4 and 6.
            const std::uint64_t distance = s - previous;
            changes.push_back({static_cast<std::uint16_t>(std::min<std::uint64_t>(distance, 65535)),
                               effect_kind_code(effect->kind), 2, value});
            previous = s;
        }
        // Cleared in every space, also where the letter was not recognised.
        record[kOldEffectByte] = 0;
        record[kOldEffectValueByte] = 0;
    }
    track.effect_changes = std::move(changes);
}

// Gives the track a time-region pair per space and turns pairs with a zero byte into (1, 1).
void make_time_regions_valid(SongTrack& track) {
    // A missing list starts as zeros, which the loop below then turns into (1, 1) pairs.
    if (!track.time_regions) track.time_regions.emplace(std::size_t{track.space_count} * 2, 0);
    std::vector<std::uint8_t>& pairs = *track.time_regions;
    for (std::size_t at = 0; at + 1 < pairs.size(); at += 2) {
        if (pairs[at] == 0 || pairs[at + 1] == 0) {
            pairs[at] = 1;
            pairs[at + 1] = 1;
        }
    }
}

}  // namespace

// A bar takes its double-bar and opening-repeat marks from the line on its left, and its closing
// repeat and count from the line on its right. Lines at 0, 16 and 24 give bars of length 16 and 8;
// fewer than two lines give an empty list.
void set_bar_list(Song& song, std::span<const BarLine> lines) {
    BarList list;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const BarLine& a = lines[i - 1];
        const BarLine& b = lines[i];
        // A line that does not lie beyond the one before it would make a bar of no length, so that
        // pair is skipped.
        if (b.space <= a.space) continue;
        Bar bar;
        bar.length = b.space - a.space;
        bar.flags = static_cast<std::uint8_t>((a.double_bar ? kBarDouble : 0) | (a.open_repeat ? kBarOpenRepeat : 0) |
                                              (b.close_repeat ? kBarCloseRepeat : 0));
        bar.repeat_count = b.close_repeat ? b.repeat_count : 0;
        list.bars.push_back(bar);
    }
    song.bar_count = static_cast<std::uint16_t>(std::min<std::size_t>(list.bars.size(), 65535));
    song.bars = std::move(list);
}

void upgrade_song_format(Song& song) {
    if (song.format >= kCurrentFormat) return;
    // Taken while the song still has its old format and flags, both of which change below.
    const std::vector<BarLine> lines = bar_line_map(song);
    for (SongTrack& track : song.tracks) {
        if (song.format < kFirstTimeRegionFormat) convert_old_effect_letters(track);
        make_time_regions_valid(track);
    }
    song.file_flags = static_cast<std::uint8_t>(song.file_flags | kNewSongFileFlags);
    song.format = kCurrentFormat;
    set_bar_list(song, lines);
    // Only the byte is capped: a tempo of 300 stays in song.tempo and gives 250 here.
    song.tempo_byte = static_cast<std::uint8_t>(std::min(song.tempo, kTempoByteCap));
    song.flag_space_count = 0;
    song.spare_word = 0;
    // Built from the file flags, so it has to follow their update above.
    song.header_bytes = reset_header_bytes(song.file_flags);
    song.header_word = 0;
    song.version_text = "2.0";
}

}  // namespace ortle::core
