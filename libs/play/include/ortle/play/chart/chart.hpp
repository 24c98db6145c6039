#pragma once
// The play-along chart of one tab track: the notes the player is expected to play, timed in
// seconds on the engine timeline they were taken from, and its thinning for a difficulty.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/project/payloads/play_along_chart.hpp"

namespace ortle::core {
struct Song;
struct SongTrack;
}  // namespace ortle::core

namespace ortle::audio {
struct Timeline;
}  // namespace ortle::audio

namespace ortle::play {

using project::ChartDifficulty;
using project::ChartNote;
using Chart = project::PlayAlongChart;

// The chart of the track: its properties from the song, its notes and the length (the latest
// note end of any part) from the timeline, in chart order (start tick, then string, stably).
// "No track N" (N counted from 1) when the song or the timeline has no such track.
base::Result<Chart> build_chart(const core::Song& song, const audio::Timeline& timeline, std::uint64_t track,
                                bool straight);

// The chart thinned for the difficulty: chords closer than the difficulty's gap to the last kept
// one are dropped, easy keeps each chord's lowest key and medium its lowest and highest (tab
// charts), easy drums keep the main kit pieces. Ids are renumbered, chord numbers kept.
Chart apply_difficulty(Chart chart, ChartDifficulty difficulty);

// One label per string: the note name of its open pitch, or on drum tracks the General MIDI
// drum name of that key (the pitch in decimal when it has none).
std::vector<std::string> lane_labels(const core::SongTrack& track, bool drums);

// The notes whose key, after remap_drum_key, is 35, 36, 37, 38, 40, 49 or 57, in order.
std::vector<ChartNote> keep_easy_drum_keys(std::vector<ChartNote> notes);

// The name a chart gives its difficulty: "easy", "medium", "hard", "expert".
std::string_view difficulty_name(ChartDifficulty difficulty);

}  // namespace ortle::play
