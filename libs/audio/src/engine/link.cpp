/*
 * Puts a shared Ableton Link instance behind two sets of calls. The free functions switch it on or
 * off, report its status and propose a tempo through Link's app-side session state. The handle
 * from link_session_new keeps a private copy of the state for the audio thread:
 * capture_audio_state refreshes it, the queries and set_playing work on it, and commit_audio_state
 * hands it back.
 */
#include "ortle/audio/engine/link.hpp"

#include <ableton/Link.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace ortle::audio {
namespace {

constexpr double kSlowestProposal = 20.0;
constexpr double kFastestProposal = 999.0;

// The audio thread's view of the session. Capturing and committing the audio session state are
// Link's real-time calls: no allocation, no lock.
class LinkHandle final : public LinkSession {
public:
    // link_ is declared before state_, so it is already set when state_ is captured from it;
    // swapping the two members would break this.
    LinkHandle(std::shared_ptr<ableton::Link> link, double quantum)
        : link_(std::move(link)), state_(link_->captureAppSessionState()), quantum_(std::max(quantum, 1.0)) {}

    // Read live from Link's clock, unlike the tempo and beats, which stay as they were at the last
    // capture.
    std::int64_t clock_micros() const noexcept override { return link_->clock().micros().count(); }
    bool start_stop_sync_enabled() const noexcept override { return link_->isStartStopSyncEnabled(); }
    double quantum() const noexcept override { return quantum_; }

    void capture_audio_state() noexcept override { state_ = link_->captureAudioSessionState(); }
    double beat_at_time(std::int64_t micros, double quantum) const noexcept override {
        return state_.beatAtTime(std::chrono::microseconds(micros), quantum);
    }
    std::int64_t time_at_beat(double beat, double quantum) const noexcept override {
        return state_.timeAtBeat(beat, quantum).count();
    }
    // Changes only the private copy: peers learn of it after commit_audio_state, and a capture in
    // between discards it.
    void set_playing(bool playing, std::int64_t micros) noexcept override {
        state_.setIsPlaying(playing, std::chrono::microseconds(micros));
    }
    double tempo() const noexcept override { return state_.tempo(); }
    bool is_playing() const noexcept override { return state_.isPlaying(); }
    void commit_audio_state() noexcept override { link_->commitAudioSessionState(state_); }

private:
    std::shared_ptr<ableton::Link> link_;
    ableton::Link::SessionState state_;
    double quantum_;
};

}  // namespace

std::shared_ptr<ableton::Link> new_link(double start_bpm, bool enabled) {
    auto link = std::make_shared<ableton::Link>(start_bpm >= 1.0 ? start_bpm : 1.0);  // NaN too
    link->enable(enabled);
    return link;
}

void link_enable(ableton::Link& link, bool enabled) { link.enable(enabled); }

void link_set_start_stop_sync(ableton::Link& link, bool enabled) { link.enableStartStopSync(enabled); }

Owned<LinkSession> link_session_new(std::shared_ptr<ableton::Link> link, double quantum) {
    // NaN is no quantum: it counts as the smallest.
    if (std::isnan(quantum)) quantum = 1.0;
    return Owned<LinkSession>(std::make_unique<LinkHandle>(std::move(link), quantum));
}

LinkStatus link_session_status(ableton::Link& link) {
    const auto state = link.captureAppSessionState();
    return LinkStatus{static_cast<std::uint64_t>(link.numPeers()), state.tempo(), link.isEnabled(),
                      link.isStartStopSyncEnabled(), state.isPlaying()};
}

// Returns the tempo proposed after clamping, so 5 gives 20 and 2000 gives 999. NaN proposes
// nothing and returns the current tempo.
double link_session_set_tempo(ableton::Link& link, double bpm) {
    auto state = link.captureAppSessionState();
    if (std::isnan(bpm)) return state.tempo();
    const double proposed = std::clamp(bpm, kSlowestProposal, kFastestProposal);
    state.setTempo(proposed, link.clock().micros());
    link.commitAppSessionState(state);
    return proposed;
}

}  // namespace ortle::audio
