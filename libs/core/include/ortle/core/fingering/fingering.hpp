#pragma once
// Fingering: on which string and at which fret each pitch of a set is played. Lists the
// playable shapes of one pitch set, scores them by how awkward they are for the fretting hand,
// and picks the best shape for one set or the best sequence of shapes for a passage. All
// functions are pure; nothing here fails (an unplayable set has no shape).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ortle::core {

// The instrument as fingering sees it.
struct Fretboard {
    std::vector<std::int16_t> open_pitches;  // one per string, in the track's string order
    std::vector<std::uint8_t> lowest_frets;  // lowest fret that may be stopped; 0 or missing = 1
    std::uint8_t highest_fret = 24;          // no fret above it is used

    bool operator==(const Fretboard&) const = default;
};

// How the search is steered.
struct FingeringOptions {
    std::optional<float> target_fret;  // a hand position to stay near; absent prefers low positions
    std::uint64_t keep = 24;           // candidate shapes kept per set when choosing a passage (0 acts as 1)
    std::uint8_t max_span = 4;         // largest fret distance between stopped notes of one shape

    bool operator==(const FingeringOptions&) const = default;
};

// One fingered note: a string index into `open_pitches` and a fret (0 = open string).
struct FretPosition {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;

    bool operator==(const FretPosition&) const = default;
};

// One position per distinct pitch of a set, in ascending pitch order, never two on one string.
using FretShape = std::vector<FretPosition>;

// The six-string guitar in standard tuning (40 45 50 55 59 64, lowest string first), no
// lowest-fret entries, highest fret 24.
Fretboard default_fingering_options();

// Every playable shape of the pitch set (repeated pitches fingered once) in enumeration order;
// empty when the set is empty, has more distinct pitches than strings, or cannot be played.
std::vector<FretShape> fingering_candidates(const Fretboard& fretboard, std::span<const std::int16_t> pitches,
                                            const FingeringOptions& options);

// The awkwardness of one shape by itself: skipped strings, stretch and height.
float shape_cost(const FretShape& shape, const FingeringOptions& options);

// The cost of moving the fretting hand from fret `hand` to the shape.
float hand_move_cost(float hand, const FretShape& shape);

// The lowest fret above 0 of the shape (the hand position it implies); none for open strings only.
std::optional<std::uint8_t> shape_anchor(const FretShape& shape);

// The best single shape for the set, near `hand` when given; none when the set cannot be played.
std::optional<FretShape> refinger_notes(const Fretboard& fretboard, std::span<const std::int16_t> pitches,
                                        std::optional<float> hand, const FingeringOptions& options);

// One shape per set, in order, chosen together so the hand moves little from set to set; an
// entry is absent where its set cannot be played (such a set takes no part in the chain).
std::vector<std::optional<FretShape>> choose_fingering(const Fretboard& fretboard,
                                                       std::span<const std::vector<std::int16_t>> sets,
                                                       const FingeringOptions& options);

}  // namespace ortle::core
