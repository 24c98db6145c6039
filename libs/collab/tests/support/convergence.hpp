#pragma once
// Test support for shared sessions: a shared project value with a track list, and a
// convergence harness that runs two or three sessions against an in-memory sequencer with
// seeded random edits, undos, delivery order and reconnects.

#include "ortle/collab/session.hpp"
#include "ortle/json/value/value.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ortle::collab::testing {

// {"tracks": [{"id": "t-1", "setup": {}}, …]} with `tracks` entries, and a private "view".
json::Value project_with_tracks(std::size_t tracks);

// A session of participant `me` on a song of `tracks` guitar tracks and `bars` bars of 16
// spaces with the project value above, at sequence number 0.
SharedSession test_session(const std::string& me, std::size_t tracks = 2, std::uint32_t bars = 4);

struct ConvergenceOptions {
    std::uint64_t seed = 1;
    std::size_t peers = 2;  // 2 or 3
    std::size_t steps = 300;
};

// What one run found; `failures` empty means every check held.
struct ConvergenceReport {
    std::vector<std::string> failures;
    std::uint64_t sequenced = 0;  // changes the sequencer numbered
    std::uint64_t undos = 0;      // undos that succeeded
    std::uint64_t refusals = 0;   // changes the sequencer refused
    std::uint64_t reconnects = 0;
};

// Runs the peers until `steps` random actions have happened, then drains every queue. Checks:
// confirmed checksums agree at every sequence number, where the shared track list matches the
// song's tracks; no sequenced change fails to apply; a
// refused change's ops are in `dropped`; once drained, nothing is pending and every local copy
// equals its confirmed copy, which are all alike.
ConvergenceReport run_convergence(const ConvergenceOptions& options);

}  // namespace ortle::collab::testing
