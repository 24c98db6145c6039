#pragma once
// The large song the rendering and timeline benchmarks share: 16 tracks of 2,000 bars (or fewer) with a
// repeat every eight bars, chords, single notes, bends, slides, vibrato, muted strings and a
// tempo change every 64 bars.

#include <cstdint>

#include "ortle/core/song/song.hpp"

namespace bench {

using namespace ortle::core;

inline constexpr std::uint32_t kBars = 2000;
inline constexpr std::uint32_t kSpacesPerBar = 16;
inline constexpr std::size_t kTracks = 16;

inline void put(SongTrack& track, std::uint32_t space, std::uint8_t string, std::uint8_t cell, char letter = 0) {
    track.notes[space * kSpaceBytes + string] = cell;
    if (letter != 0) track.notes[space * kSpaceBytes + kTechniqueOffset + string] = static_cast<std::uint8_t>(letter);
}

// `bar_count` bars (the whole song by default; a multiple of eight keeps the repeats whole).
inline Song large_song(std::uint32_t bar_count = kBars) {
    Song song;
    BarList bars;
    for (std::uint32_t b = 0; b < bar_count; ++b) {
        Bar bar{kSpacesPerBar, 0, 0};
        if (b % 8 == 0) bar.flags |= kBarOpenRepeat;
        if (b % 8 == 7) {
            bar.flags |= kBarCloseRepeat;
            bar.repeat_count = 1;
        }
        bars.bars.push_back(bar);
    }
    song.bars = bars;
    song.bar_count = static_cast<std::uint16_t>(bar_count);
    const std::uint32_t spaces = bar_count * kSpacesPerBar;
    for (std::size_t t = 0; t < kTracks; ++t) {
        SongTrack track = t == kTracks - 1 ? new_track(InstrumentKind::Drums{}, spaces)
                                           : new_track(InstrumentKind::Guitar{6}, spaces);
        if (t % 3 == 1) track.program |= 0x80;  // some tracks do not let ring
        for (std::uint32_t space = 0; space < spaces; ++space) {
            const std::uint8_t fret = static_cast<std::uint8_t>(0x80 + (space * 7 + t) % 12);
            switch (space % 8) {
                case 0:  // a strummed chord
                    for (std::uint8_t s = 0; s < 6; ++s) put(track, space, s, fret);
                    break;
                case 2: put(track, space, 1, fret, 'h'); break;
                case 3: put(track, space, 1, 0, 'b'); break;  // bend the sounding note
                case 4: put(track, space, 2, fret, '~'); break;
                case 5: put(track, space, 2, 0x85, '/'); break;  // slide to fret 5
                case 6: put(track, space, 3, 17); break;       // muted
                default: put(track, space, 4, fret); break;
            }
        }
        if (t == 0) {
            for (std::uint32_t bar = 0; bar < bar_count; bar += 64) {
                const std::uint16_t distance = bar == 0 ? 0 : 64 * kSpacesPerBar;
                track.effect_changes.push_back({distance, 3, 2, static_cast<std::uint16_t>(100 + bar % 80)});
            }
        }
        song.tracks.push_back(std::move(track));
    }
    return song;
}

}  // namespace bench
