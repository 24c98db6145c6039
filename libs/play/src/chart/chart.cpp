/*
 * Turns one track of a timeline into a play-along chart and thins such a chart for a difficulty.
 * build_chart sorts the track's notes, numbers them and their chords, and converts ticks to
 * seconds, with the lane names coming from lane_labels. apply_difficulty then walks the chart
 * chord by chord, relying on that order and on those chord numbers. It can only take notes away,
 * so a change to a harder level has to start from the full chart again.
 */
#include "ortle/play/chart/chart.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/drum_keys.hpp"
#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::play {
namespace {

// MIDI pitches of a guitar's open strings in standard tuning, lowest first. The last two entries
// are 0, so for those strings the track's tuning value is the whole pitch.
constexpr std::array<std::int16_t, 8> kOpenPitches = {40, 45, 50, 55, 59, 64, 0, 0};

std::uint8_t string_count_of(const core::SongTrack& track) { return std::min<std::uint8_t>(track.strings, 8); }

// `string` must be below 8, which both callers ensure by capping. A tuning value is an offset: -2
// on string 0 gives 40 - 2 = 38.
std::int16_t open_pitch(const core::SongTrack& track, std::size_t string) {
    return static_cast<std::int16_t>(kOpenPitches[string] + track.tuning[string]);
}

struct Thinning {
    double gap = 0;
    std::size_t per_chord = 0;  // 0: every note
};

// The gaps lie a nanosecond under 0.25 s and 0.125 s, so that chords exactly that far apart
// survive rounding. The negative gap lets every chord through, even ones at the same time.
Thinning thinning_of(ChartDifficulty difficulty) {
    switch (difficulty) {
        case ChartDifficulty::Easy: return {0.249999999, 1};
        case ChartDifficulty::Medium: return {0.124999999, 2};
        case ChartDifficulty::Hard:
        case ChartDifficulty::Expert: break;
    }
    return {-0.000000001, 0};
}

bool easy_drum_key(std::uint8_t key) {
    switch (core::remap_drum_key(key)) {
        case 35: case 36: case 37: case 38: case 40: case 49: case 57: return true;
        default: return false;
    }
}

}  // namespace

std::string_view difficulty_name(ChartDifficulty difficulty) {
    switch (difficulty) {
        case ChartDifficulty::Easy: return "easy";
        case ChartDifficulty::Medium: return "medium";
        case ChartDifficulty::Hard: return "hard";
        case ChartDifficulty::Expert: return "expert";
    }
    // Reached only by a value outside the enumeration.
    return "medium";
}

std::vector<std::string> lane_labels(const core::SongTrack& track, bool drums) {
    std::vector<std::string> labels;
    const std::uint8_t n = string_count_of(track);
    labels.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t pitch = open_pitch(track, i);
        if (!drums) {
            labels.push_back(core::note_name(pitch, false));
            continue;
        }
        // The pitch is clamped for the lookup alone; a label that falls back to the number shows
        // the real pitch.
        const auto name = core::gm_drum_name(std::clamp<std::int64_t>(pitch, 0, 127));
        labels.push_back(name ? std::string(*name) : std::to_string(pitch));
    }
    return labels;
}

std::vector<ChartNote> keep_easy_drum_keys(std::vector<ChartNote> notes) {
    std::erase_if(notes, [](const ChartNote& note) { return !easy_drum_key(note.key); });
    return notes;
}

base::Result<Chart> build_chart(const core::Song& song, const audio::Timeline& timeline, std::uint64_t track,
                                bool straight) {
    if (track >= song.tracks.size() || track >= timeline.parts.size() || timeline.parts[track].track == nullptr)
        return base::fail("No track " + std::to_string(track + 1));
    const core::SongTrack& source = song.tracks[track];
    const bool drums = core::is_drum_track(source);
    const std::int16_t transpose = drums ? 0 : source.transpose;

    const std::vector<core::PlayedNote>& played = timeline.parts[track]->notes;
    std::vector<const core::PlayedNote*> order;
    order.reserve(played.size());
    for (const core::PlayedNote& note : played) order.push_back(&note);
    // Notes that agree in start and string keep the timeline's order, so the same input gives the
    // same ids.
    std::stable_sort(order.begin(), order.end(), [](const core::PlayedNote* a, const core::PlayedNote* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->string < b->string;
    });

    Chart chart;
    chart.track = track;
    chart.drums = drums;
    chart.straight = straight;
    chart.difficulty = ChartDifficulty::Hard;
    chart.notes.reserve(order.size());
    std::uint64_t chord = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const core::PlayedNote& event = *order[i];
        // Notes with the same start tick share a chord: starts 0, 0, 480, 960 get chords 0, 0, 1,
        // 2.
        if (i > 0 && event.start != order[i - 1]->start) ++chord;
        const std::size_t string = std::min<std::size_t>(event.string, 7);
        const std::int16_t open = open_pitch(source, string);
        // The fret is counted from the open string as it sounds: key 52 on an open 40 is fret 12,
        // or fret 10 with a transpose of 2. A key below the open string is clamped to 0 further
        // down, as a negative number would wrap in the unsigned field.
        const std::int16_t fret = static_cast<std::int16_t>(event.key - static_cast<std::int16_t>(open + transpose));
        ChartNote note;
        note.id = chart.notes.size();
        note.t = audio::ticks_to_seconds(timeline, static_cast<double>(event.start));
        note.end = audio::ticks_to_seconds(timeline, static_cast<double>(event.end));
        note.string = static_cast<std::uint8_t>(string);
        note.fret = static_cast<std::uint8_t>(std::clamp<std::int16_t>(fret, 0, 99));
        note.key = event.key;
        note.chord = chord;
        note.muted = event.muted != 0;
        chart.notes.push_back(note);
    }

    std::uint64_t last_end = 0;
    bool any = false;
    // Every part counts, so a track that falls silent early still gets a chart as long as the
    // others play. Without a single note the length is taken at tick 0.
    for (const audio::TimelinePart& part : timeline.parts) {
        if (part.track == nullptr) continue;
        for (const core::PlayedNote& note : part->notes) {
            last_end = any ? std::max(last_end, note.end) : note.end;
            any = true;
        }
    }
    chart.length = audio::ticks_to_seconds(timeline, static_cast<double>(any ? last_end : 0));
    chart.lanes = lane_labels(source, drums);
    chart.full_notes = chart.notes.size();
    return chart;
}

Chart apply_difficulty(Chart chart, ChartDifficulty difficulty) {
    const Thinning thinning = thinning_of(difficulty);
    const bool easy_drums = chart.drums && difficulty == ChartDifficulty::Easy;
    std::vector<ChartNote> notes = std::move(chart.notes);
    chart.notes.clear();
    chart.difficulty = difficulty;
    // The count before thinning; on a chart that was thinned already it is the smaller number.
    chart.full_notes = notes.size();

    // Minus infinity makes the first chord's distance infinite, so it passes any gap.
    double last = -std::numeric_limits<double>::infinity();
    std::vector<ChartNote> group;
    for (std::size_t begin = 0; begin < notes.size();) {
        std::size_t end = begin;
        while (end < notes.size() && notes[end].chord == notes[begin].chord) ++end;
        group.assign(notes.begin() + static_cast<std::ptrdiff_t>(begin), notes.begin() + static_cast<std::ptrdiff_t>(end));
        begin = end;
        // Filtering comes before the gap test, so a chord left with no notes does not move `last`
        // and cannot push out the chord after it.
        if (easy_drums) group = keep_easy_drum_keys(std::move(group));
        if (group.empty()) continue;
        const double t0 = group.front().t;
        // The distance is to the last kept chord, not to the previous one. On medium, chords at 0,
        // 0.1 and 0.2 s keep the first and third, as 0.2 is past the gap from 0.
        if (t0 - last < thinning.gap) continue;
        // Drum charts skip this step, so on medium they lose whole chords but no single notes. A
        // chord within the limit keeps its string order.
        if (!chart.drums && thinning.per_chord != 0 && group.size() > thinning.per_chord) {
            std::stable_sort(group.begin(), group.end(),
                             [](const ChartNote& a, const ChartNote& b) { return a.key < b.key; });
            if (thinning.per_chord == 1) {
                group.resize(1);
            } else {
                // At least three notes are here, sorted by key: 60, 64, 67 becomes 60, 67.
                group[1] = group.back();
                group.resize(2);
            }
        }
        for (ChartNote& note : group) {
            // Ids stay equal to positions in the thinned list.
            note.id = chart.notes.size();
            chart.notes.push_back(note);
        }
        last = t0;
    }
    return chart;
}

}  // namespace ortle::play
