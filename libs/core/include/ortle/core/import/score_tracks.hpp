#pragma once
// One score part becoming one song track: its instrument, strings and tuning (or six drum
// lanes), its properties, and every note placed on a string and fret — the score's own tab
// position when it is usable, otherwise fingered chord by chord, drum notes on lanes.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/import/score.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ortle::core {

// Adds score part `track` as song track `index` of the session (`total` is the song's length in
// spaces); appends the track's name to `track_names` and its warnings (a tuning remark, a count
// of notes left out) to `warnings`. Ends with the text of the first edit the song refuses.
base::Result<void> add_score_track(EditSession& session, std::size_t index, const ScoreTrack& track,
                                   std::uint32_t total, std::vector<std::string>& track_names,
                                   std::vector<std::string>& warnings);

// Writes one note at a track's space and string index: the fret (muted for a dead note), its
// technique letter unless the track is a drum track, and its velocity when it has one.
base::Result<void> place_score_note(EditSession& session, std::size_t track, bool drum_track, std::uint32_t space,
                                    std::size_t string, std::uint8_t fret, const ScoreNote& note);

// The score's own positions of one space's notes as (string index, fret) pairs, string index 0
// the lowest: only when every note has a string 1 to n, a fret 0 to 99 that sounds its pitch on
// the tuning (dead notes excepted) and no two notes share a string; none otherwise.
std::optional<std::vector<std::pair<std::size_t, std::uint8_t>>> explicit_positions(
    std::span<const ScoreNote> notes, std::size_t string_count, std::span<const std::int16_t> tuning);

}  // namespace ortle::core
