#pragma once
// Tempo sync with other programs on the local network (Ableton Link). The desktop side makes the
// Link instance when the user switches Link on, reads its state for the tempo-sync view and
// proposes tempos, always on the application thread's session state; the engine follows the
// session through a handle made here, on the audio thread's own state.

#include <cstdint>
#include <memory>

#include "ortle/audio/engine/link_session.hpp"
#include "ortle/audio/engine/owned.hpp"

namespace ableton {
class Link;
}

namespace ortle::audio {

// What the tempo-sync view shows.
struct LinkStatus {
    std::uint64_t peers = 0;  // other participants connected now
    double tempo = 0;         // BPM
    bool enabled = false;
    bool start_stop_sync = false;
    bool playing = false;
};

// A new Link instance at `start_bpm` (at least 1), joined to the network when `enabled`.
std::shared_ptr<ableton::Link> new_link(double start_bpm, bool enabled = true);

// Joins or leaves the network session.
void link_enable(ableton::Link& link, bool enabled);
// Shares start and stop with the peers, or not.
void link_set_start_stop_sync(ableton::Link& link, bool enabled);

// The engine's handle on the session: its clock and the audio thread's captured state, with a
// quantum of at least 1 beat (0.5 gives 1).
Owned<LinkSession> link_session_new(std::shared_ptr<ableton::Link> link, double quantum);

// The session as the application thread sees it now.
LinkStatus link_session_status(ableton::Link& link);

// Proposes a tempo to every peer, clamped to 20..999 BPM, and returns the tempo proposed. A value
// that is not a number is refused: nothing changes, and the session's tempo is returned. Link's own
// thread applies each commit after the call, so a status read at once can still show an earlier
// proposal; the returned tempo is the one the session takes.
double link_session_set_tempo(ableton::Link& link, double bpm);

}  // namespace ortle::audio
