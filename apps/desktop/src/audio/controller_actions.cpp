/*
 * Carries out transport, mix and lane changes on the audio core and passes them to the engine.
 * Each action that takes Audio holds the core lock from reading the state to sending the command,
 * so no other lock holder can change that state in between. Mixes, the metronome flag and the lane
 * set are also stored in the core, while play and stop are only sent.
 */
#include "audio/controller_actions.hpp"

#include <algorithm>

#include "audio/transport_snapshot.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"

namespace ortle::desktop {

namespace {

// Play from where the engine stands, or from the start when it shows nothing.
void play_from_here(AudioCore& core, const std::optional<TransportPosition>& at) {
    // The position is scaled by 240 to give the start that Play takes: a space of 0.5 becomes 120.
    const double start = at ? at->space * 240.0 : 0.0;
    (void)send_to_engine(core, audio::cmd::Play{start, core.play_tracks});
}

}  // namespace

void set_track_mixes(Audio& audio, std::span<const MixEntry> entries) {
    auto core = audio.core.lock();
    set_track_mixes(*core, entries);
}

// For callers that already hold the core lock. The mixes are stored even when there is no engine
// to send them to.
void set_track_mixes(AudioCore& core, std::span<const MixEntry> entries) {
    for (const MixEntry& entry : entries) {
        // Removing the old entry first keeps one mix per track, so if a track comes twice in
        // `entries`, the later one wins.
        std::erase_if(core.track_mixes, [&](const MixEntry& m) { return m.track == entry.track; });
        core.track_mixes.push_back(entry);
        if (core.engine)
            (void)send_to_engine(core, audio::cmd::SetTrackMix{entry.track, entry.mute, entry.solo, entry.volume,
                                                               entry.pan});
    }
}

void toggle_play_stop(Audio& audio) {
    auto core = audio.core.lock();
    const std::optional<TransportPosition> at = transport_position(*core);
    // An unknown position counts as stopped, so the toggle then plays from 0.
    if (at && at->playing) (void)send_to_engine(*core, audio::cmd::Stop{});
    else play_from_here(*core, at);
}

void play_if_stopped(Audio& audio) {
    auto core = audio.core.lock();
    const std::optional<TransportPosition> at = transport_position(*core);
    if (at && at->playing) return;
    play_from_here(*core, at);
}

void stop_from_controller(Audio& audio) {
    auto core = audio.core.lock();
    (void)send_to_engine(*core, audio::cmd::Stop{});
}

void return_to_start(Audio& audio) {
    auto core = audio.core.lock();
    const std::optional<TransportPosition> at = transport_position(*core);
    // Read before Stop is sent, because it decides whether playback resumes from 0 or stays
    // stopped.
    const bool playing = at && at->playing;
    (void)send_to_engine(*core, audio::cmd::Stop{});
    if (playing) (void)send_to_engine(*core, audio::cmd::Play{0.0, core->play_tracks});
}

bool toggle_metronome(Audio& audio) {
    auto core = audio.core.lock();
    // The stored flag flips whether or not the send succeeds, and the returned value is the new
    // setting.
    core->transport.metronome = !core->transport.metronome;
    (void)send_to_engine(*core, transport_command(core->transport));
    return core->transport.metronome;
}

void apply_controller_change(Audio& audio, std::size_t lane, std::optional<float> gain, std::optional<float> pan,
                             std::optional<bool> mute, std::optional<bool> solo) {
    auto core = audio.core.lock();
    // A lane outside the current set, or no set at all, is ignored.
    if (!core->audio_lanes || lane >= core->audio_lanes->tracks.size()) return;
    // The sent description is never changed: the engine may be reading it.
    auto changed = std::make_shared<audio::AudioTrackSet>(*core->audio_lanes);
    audio::AudioTrackEntry& entry = changed->tracks[lane];
    // Empty arguments leave their fields as they were. Pan is limited, so 1.4 is stored as 1.0,
    // but gain is taken as given.
    if (gain) entry.gain = *gain;
    if (pan) entry.pan = std::clamp(*pan, -1.0f, 1.0f);
    if (mute) entry.muted = *mute;
    if (solo) entry.soloed = *solo;
    // Must come before the send, which moves `changed` away and would leave a null pointer to
    // store.
    core->audio_lanes = changed;
    (void)send_to_engine(*core, audio::cmd::SetAudioTracks{std::move(changed)});
}

}  // namespace ortle::desktop
