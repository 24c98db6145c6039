#pragma once
// The play-along chart of one tab track, the reply of the play-along chart and start commands.

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// The difficulty a chart's notes were chosen for.
enum class ChartDifficulty : std::uint8_t { Easy, Medium, Hard, Expert };

inline auto describe_json(json::Tag<ChartDifficulty>) {
    return json::names<ChartDifficulty>("ChartDifficulty", {{ChartDifficulty::Easy, "easy"},
                                                            {ChartDifficulty::Medium, "medium"},
                                                            {ChartDifficulty::Hard, "hard"},
                                                            {ChartDifficulty::Expert, "expert"}});
}

// One note to play.
struct ChartNote {
    std::uint64_t id = 0;      // the note's number within the chart
    double t = 0.0;            // start, seconds from the song's start
    double end = 0.0;          // end, seconds
    std::uint8_t string = 0;   // the note's lane
    std::uint8_t fret = 0;
    std::uint8_t key = 0;      // MIDI key
    std::uint64_t chord = 0;   // notes struck together share it
    bool muted = false;

    bool operator==(const ChartNote&) const = default;
};

inline auto describe_json(json::Tag<ChartNote>) {
    return json::record<ChartNote>("ChartNote", json::field("id", &ChartNote::id), json::field("t", &ChartNote::t),
                                   json::field("end", &ChartNote::end), json::field("string", &ChartNote::string),
                                   json::field("fret", &ChartNote::fret), json::field("key", &ChartNote::key),
                                   json::field("chord", &ChartNote::chord), json::field("muted", &ChartNote::muted));
}

struct PlayAlongChart {
    std::uint64_t track = 0;          // the tab track's index
    bool drums = false;
    std::vector<std::string> lanes;   // one name per lane; a note's string is its lane index
    std::vector<ChartNote> notes;     // in chart order
    bool straight = false;            // built for the song played straight through, no repeats
    double length = 0.0;              // seconds
    ChartDifficulty difficulty = ChartDifficulty::Medium;
    std::uint64_t full_notes = 0;     // notes before thinning for the difficulty

    bool operator==(const PlayAlongChart&) const = default;
};

inline auto describe_json(json::Tag<PlayAlongChart>) {
    return json::record<PlayAlongChart>(
        "PlayAlongChart", json::field("track", &PlayAlongChart::track), json::field("drums", &PlayAlongChart::drums),
        json::field("lanes", &PlayAlongChart::lanes), json::field("notes", &PlayAlongChart::notes),
        json::field("straight", &PlayAlongChart::straight), json::field("length", &PlayAlongChart::length),
        json::field("difficulty", &PlayAlongChart::difficulty),
        json::field("fullNotes", &PlayAlongChart::full_notes));
}

}  // namespace ortle::project
