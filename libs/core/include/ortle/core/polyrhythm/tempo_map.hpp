#pragma once
// The song's tempo map and bar signatures, read from what the song stores: its starting tempo,
// the Tempo effect changes on its tracks and the lengths of its bars. Also the edit lists that
// set, move and remove tempo changes and give a bar a new signature. Positions are grid
// positions: position p starts at tick 240 × p. Nothing here changes the song.

#include <cstdint>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::core {

// One place that sets a tempo: the song's own tempo (at 0) or a track's Tempo change.
struct TempoSource {
    bool song_tempo = false;
    std::uint64_t track = 0;        // the track and its own space; meaningless for the song's tempo
    std::uint64_t track_space = 0;
    std::uint32_t position = 0;     // the grid position the change sounds at
    std::uint16_t bpm = 0;
    bool operator==(const TempoSource&) const = default;
};

// One bar: its first position and its length in spaces.
struct BarSpan {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool operator==(const BarSpan&) const = default;
};

struct TempoPoint {
    std::uint32_t space = 0;
    std::uint32_t bar = 0;  // 1-based
    double beat = 1;        // 1-based, fractional between beats
    std::uint16_t bpm = 0;
    bool operator==(const TempoPoint&) const = default;
};

struct SignatureChange {
    std::uint32_t bar = 0;  // 1-based
    std::uint32_t space = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    bool operator==(const SignatureChange&) const = default;
};

struct SongTempoMap {
    std::vector<TempoPoint> tempos;             // ascending position, one a position
    std::vector<SignatureChange> signatures;    // the first bar and every bar whose signature differs
    bool operator==(const SongTempoMap&) const = default;
};

inline auto describe_json(json::Tag<TempoPoint>) {
    return json::record<TempoPoint>("TempoPoint", json::field("space", &TempoPoint::space),
                                    json::field("bar", &TempoPoint::bar), json::field("beat", &TempoPoint::beat),
                                    json::field("bpm", &TempoPoint::bpm));
}

inline auto describe_json(json::Tag<SignatureChange>) {
    return json::record<SignatureChange>(
        "SignatureChange", json::field("bar", &SignatureChange::bar), json::field("space", &SignatureChange::space),
        json::field("numerator", &SignatureChange::numerator), json::field("denominator", &SignatureChange::denominator));
}

inline auto describe_json(json::Tag<SongTempoMap>) {
    return json::record<SongTempoMap>("SongTempoMap", json::field("tempos", &SongTempoMap::tempos),
                                      json::field("signatures", &SongTempoMap::signatures));
}

// Every place that sets a tempo, the song's tempo first, sorted stably by position (at one
// position: the song's tempo, then the tracks in order, each track's changes in stored order).
std::vector<TempoSource> tempo_sources(const Song& song);

// The bars between neighbouring bar-line positions (none for a list of one position).
std::vector<BarSpan> bar_spans(const std::vector<std::uint32_t>& bar_lines);
// The bars of the song.
std::vector<BarSpan> song_bar_spans(const Song& song);

// The map: one tempo point a position (the last source there wins) and the signature changes.
SongTempoMap build_song_tempo_map(const Song& song);

// The edits that set the tempo at a position: the song's tempo at 0, else the track changes
// there removed and one change written on the first track. Refuses BPMs outside 30 to 500, a
// position past the song's end and (above 0) a song without tracks.
base::Result<std::vector<Edit>> tempo_edits_at(const Song& song, std::uint32_t position, std::uint16_t bpm);

// The edits that remove every track's tempo change at the position (the song's tempo stays).
std::vector<Edit> tempo_removal_edits(const std::vector<TempoSource>& sources, std::uint32_t position);

// The edits of removing the tempo changes at a position; refuses a position without one.
base::Result<std::vector<Edit>> remove_tempo_edits(const Song& song, std::uint32_t position);

// The edits that move the tempo point at `from` to `to`: the track changes at `from` removed,
// then the edits of tempo_edits_at with the point's BPM at `to`. The song's own tempo is never
// removed, so moving it from 0 keeps the start and writes a change of the same BPM at `to`.
// Refuses a position without a point, then the refusals of tempo_edits_at.
base::Result<std::vector<Edit>> move_tempo_edits(const Song& song, std::uint32_t from, std::uint32_t to);

// The edits that give bar `bar` (1-based) the length of numerator/denominator: lines shifted and
// spaces inserted at the bar's end, or removed from it (refused while they hold notes, unless
// `allow_loss`). Empty when the length stays.
base::Result<std::vector<Edit>> bar_signature_edits(const Song& song, std::uint32_t bar, std::uint8_t numerator,
                                                    std::uint8_t denominator, bool allow_loss);

}  // namespace ortle::core
