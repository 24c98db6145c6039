/*
 * Events leave the engine's ring through drain_session_events, which turns them into log entries
 * or finished recordings according to the logging switch at that moment. Starting and taking a log
 * both drain first, so that events already queued fall on the right side of the switch. The
 * recordings such a drain yields go back into waiting_recordings, from where the next drain
 * returns them ahead of newer ones.
 */
#include "audio/launch_log.hpp"

#include <cstdlib>
#include <limits>
#include <utility>

#include "audio/audio_state.hpp"
#include "ortle/audio/player/transport.hpp"

namespace ortle::desktop {

namespace {

// The id of the track an event names: kind 1 numbers the audio tracks, any other kind the
// tablature tracks followed by the MIDI tracks.
const std::string* resolve_track(const SessionPlayers& players, std::uint16_t kind, std::uint16_t index) {
    // With 3 tablature and 2 MIDI tracks, index 4 of another kind is the second MIDI track and
    // index 5 resolves to null. The pointer refers into the players' lists, so it holds only while
    // those stay unchanged.
    if (kind == 1) return index < players.audio_tracks.size() ? &players.audio_tracks[index] : nullptr;
    const std::size_t first = players.tab_tracks.size();
    if (index < first) return &players.tab_tracks[index];
    if (index - first < players.midi_tracks.size()) return &players.midi_tracks[index - first];
    return nullptr;
}

// NaN marks an unknown time, because 0.0 could be a real position. NaN compares unequal even to
// itself, so readers must test for it with isnan.
double event_time(const audio::SessionEvent& event) {
    return event.second_known != 0 ? event.second : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

std::vector<FinishedSlotRecording> drain_session_events(SessionPlayers& players) {
    // The waiting list is emptied here even when there is no ring to read, so a caller that
    // doesn't commit the result must store it back or the recordings are lost.
    std::vector<FinishedSlotRecording> out = std::exchange(players.waiting_recordings, {});
    if (!players.session_events || !*players.session_events) return out;
    std::vector<audio::SessionEvent> events;
    while (auto event = players.session_events->pop()) events.push_back(std::move(*event));
    for (auto& event : events) {
        using Kind = audio::SessionEventKind;
        switch (event.kind) {
            case Kind::Launched:
            case Kind::Stopped: {
                const std::string* track = resolve_track(players, event.audio, event.index);
                if (track == nullptr || !players.launch_logging) break;
                std::optional<std::uint32_t> row;
                // A stop leaves the row empty, which is what tells it from a launch in the log.
                if (event.kind == Kind::Launched) row = event.value;
                players.launch_log.push_back({*track, row, event.tick, event_time(event)});
                break;
            }
            case Kind::BackToArrangement:
                if (players.launch_logging)
                    players.launch_log.push_back({"", std::nullopt, event.tick, std::numeric_limits<double>::quiet_NaN()});
                break;
            case Kind::RecordingEnded:
            case Kind::RecordingEndedSecond: {
                const std::string* track = resolve_track(players, event.audio, event.index);
                // A recording of a track that resolves to nothing is released with the event.
                if (track != nullptr) out.push_back({*track, std::move(event.buffer), event.tick, event.value});
                break;
            }
            case Kind::RecordingStarted:
                break;
        }
    }
    return out;
}

void record_launches_engine(Audio& audio) {
    auto core = audio.core.lock();
    SessionPlayers& players = core->session_players;
    // The right side runs first and takes the old waiting list along, so the assignment loses
    // nothing. Draining before the log is cleared keeps events from before the start out of the
    // new log.
    players.waiting_recordings = drain_session_events(players);
    players.launch_logging = true;
    players.launch_log.clear();
}

std::optional<TakenLaunchLog> take_launch_log(Audio& audio) {
    auto core = audio.core.lock();
    SessionPlayers& players = core->session_players;
    // Logging is still on during this drain, so launches left in the ring reach the log before it
    // is taken.
    players.waiting_recordings = drain_session_events(players);
    const bool logging = std::exchange(players.launch_logging, false);
    std::vector<LaunchLogEntry> entries = std::exchange(players.launch_log, {});
    // By now the switch is off and the entries are moved out, so returning nothing here discards
    // them; a second call can't recover them.
    if (!core->timeline || !core->engine) return std::nullopt;
    const double position = audio::play_position(*core->engine->player_status);
    if (!logging || entries.empty()) return std::nullopt;
    return TakenLaunchLog{std::move(entries), position, core->timeline};
}

SessionEventRing new_session_event_ring() {
    auto ring = audio::SpscRing<audio::SessionEvent>::make(audio::kSessionEventRingEntries);
    // A ring of a fixed, small size is only refused when memory has run out.
    if (!ring) std::abort();
    // The two ends part here: the sending end moves to its own heap object under an Owned handle,
    // while the receiving end is held by value.
    return SessionEventRing{
        audio::Owned<audio::RingProducer<audio::SessionEvent>>(
            std::make_unique<audio::RingProducer<audio::SessionEvent>>(std::move(ring->producer))),
        std::move(ring->consumer)};
}

}  // namespace ortle::desktop
