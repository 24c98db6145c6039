/*
 * Collects note ticks into a plain vector that a test can compare whole.
 */
#include "score_checks.hpp"

namespace ortle::core::testing {

std::vector<double> ticks_of(const ScoreTrack& track) {
    std::vector<double> ticks;
    for (const ScoreNote& note : track.notes) ticks.push_back(note.tick);
    return ticks;
}

}  // namespace ortle::core::testing
