#pragma once
// The drum parts written into MIDI clips: the basic beat of a beat lane, and the drummer, which
// writes a styled part (a 16-step pattern a style and intensity, or the 12/8 blues grid) into a
// stretch of a clip, with an optional fill in its last whole bar, a kick that can follow the
// strong hits of a tablature track, and a crash at the stretch's start. General MIDI
// percussion keys; positions in spaces. Everything is deterministic.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/project/midi/midi_track.hpp"

namespace ortle::project {

struct DrummerStyle {
    std::string_view id;
    std::string_view label;
};

// The drummer's styles in the order the front end lists them.
std::span<const DrummerStyle> drummer_style_table();

// Whether the text is one of the styles' ids, compared byte for byte.
bool is_drummer_style(std::string_view id);

// The most bars the drummer writes in one call (the most bars a song holds), and the longest
// stretch in spaces (that many bars of 64 sixteenths).
inline constexpr std::uint64_t kMaxDrummerBars = 65535;
inline constexpr double kMaxDrummerSpaces = 65535.0 * 64.0;
inline constexpr std::string_view kDrummerStretchTooLong =
    "The drummer writes at most 65,535 bars of up to 64 sixteenths at a time; choose a shorter section.";

// The refusal of a beat lane over a song longer than kMaxDrummerSpaces (a song file may
// declare bars of any length; the lane's notes grow with the song).
inline constexpr std::string_view kBeatLaneTooLong =
    "A beat lane covers at most 65,535 bars of up to 64 sixteenths; this song is longer.";

// The basic beat over the bar lines (ascending): per bar hi-hats on the eighths (100 on the
// beat, 75 between), kick and snare in turn on each quarter, every note 1 space long, `at`
// counted from the first bar line; each bar's notes ordered by `at`, then key.
std::vector<MidiNote> basic_beat_notes(std::span<const std::uint32_t> bar_lines);

// A place where the followed track hits strongly: time in spaces from the song's start.
struct FollowHit {
    double time = 0;
    double score = 0;
    bool operator==(const FollowHit&) const = default;
};

// The strong hits of song track `track`, from its notes rendered without strum spread and
// without unrolling repeats, in time order. Refuses a track the song lacks ("No track {}."), a
// drum track and a track without notes.
base::Result<std::vector<FollowHit>> follow_hits(const core::Song& song, std::uint64_t track);

// What the drummer writes: the stretch [from, to) in spaces from the song's start, a style id
// of the table, the intensity (above 2 counts as 2), whether its last whole bar gets a fill,
// and the strong hits the kick follows (none: the style's kicks).
struct DrumSection {
    double from = 0;
    double to = 0;
    std::string_view style;
    std::uint8_t intensity = 0;
    bool fill = false;
    const std::vector<FollowHit>* follow = nullptr;
};

// Writes the section into the clip, replacing the notes the stretch held, over the song's bar
// lines (ascending; continued past the song's end in its last bar's length). Refuses a style
// not in the table, a stretch outside the clip and a stretch longer than kMaxDrummerBars bars
// or kMaxDrummerSpaces spaces; the clip is then unchanged.
base::Result<void> write_drum_section(MidiClip& clip, std::span<const std::uint32_t> bar_lines,
                                      const DrumSection& section);

}  // namespace ortle::project
