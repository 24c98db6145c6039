/*
 * Each function takes the Audio lock, then sends the engine a command or reads or sets state kept
 * in the core or shared by the engine as atomics. For play-along, the attach call hands out the
 * capture's reading ends, and the position call then gives the song time to set against them.
 */
#include "audio/engine_queries.hpp"

#include <algorithm>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {

base::Result<std::optional<PlayAlongAttachment>> set_play_along_engine(Audio& audio, bool attach,
                                                                       std::uint16_t channel) {
    // Held to the end, so the engine that receives the ring is also the one whose rate and latency
    // are reported.
    auto core = audio.core.lock();
    // Detaching is handled before the engine check and ignores the send's result, which is why it
    // succeeds with no engine running.
    if (!attach) {
        (void)send_to_engine(*core, audio::cmd::SetPlayAlong{});
        return std::optional<PlayAlongAttachment>();
    }
    if (!core->engine) return base::fail(kAudioNotRunning);
    auto ring = audio::new_capture_ring(channel);
    if (!ring) return base::fail(std::move(ring).error());
    // The reading ends are handed out only after the engine has accepted the writing end; on a
    // refusal they are dropped with the local ring.
    if (auto sent = send_to_engine(*core, audio::cmd::SetPlayAlong{std::move(ring->engine)}); !sent)
        return base::fail(std::move(sent).error());
    PlayAlongAttachment attached;
    attached.samples = std::move(ring->samples);
    attached.marks = std::move(ring->marks);
    attached.sample_rate = core->engine->sample_rate;
    const std::optional<LatencyRecord> record = find_latency_record(core->config, core->engine.get());
    attached.latency = record ? record->seconds : 0.0;
    return std::optional<PlayAlongAttachment>(std::move(attached));
}

std::optional<PlayAlongPosition> play_along_position(Audio& audio) {
    auto core = audio.core.lock();
    if (!core->engine || !core->timeline) return std::nullopt;
    const audio::PlayerStatus& status = *core->engine->player_status;
    // A tick position has meaning only in its own timeline, so a generation mismatch gives none.
    // The acquire load also keeps the relaxed loads below from being read ahead of this check.
    if (status.timeline_generation.load(std::memory_order_acquire) != core->timeline->generation) return std::nullopt;
    if (status.playing.load(std::memory_order_relaxed) == 0 || status.counting_in.load(std::memory_order_relaxed) != 0)
        return PlayAlongPosition{};
    // The position counts ticks of whichever timeline is playing, so the conversion to seconds
    // must use that same one.
    const audio::Timeline& timeline =
        status.second_timeline.load(std::memory_order_relaxed) != 0 ? core->timeline->written : core->timeline->main;
    return PlayAlongPosition{true, audio::ticks_to_seconds(timeline, status.position.load(std::memory_order_relaxed))};
}

// The track number is read before the feed is moved into the command, and it is kept even if the
// send fails.
void set_live_midi_input(Audio& audio, audio::Owned<audio::MidiInputState> feed) {
    auto core = audio.core.lock();
    // An input opened without a live track plays on none (its track number means nothing then).
    core->live_input_track = feed && feed->thru != 0 ? std::optional<std::uint16_t>(feed->track) : std::nullopt;
    (void)send_to_engine(*core, audio::cmd::SetMidiInput{std::move(feed)});
}

// The temporary lock lasts until the return value has been copied out.
std::optional<std::uint16_t> live_midi_track(Audio& audio) { return audio.core.lock()->live_input_track; }

std::uint32_t extra_output_pairs(Audio& audio) {
    auto core = audio.core.lock();
    if (!core->engine) return 0;
    const std::uint32_t channels = core->engine->device_status->output_channels.load(std::memory_order_relaxed);
    // Raising the count to 2 first keeps the unsigned subtraction from wrapping at 0 or 1
    // channels. So 1 channel gives 0, 6 give 2, and 18 give 8, capped to 7.
    return std::min<std::uint32_t>(std::max<std::uint32_t>(channels, 2) / 2 - 1, 7);
}

std::optional<std::string> engine_device_name(Audio& audio) {
    auto core = audio.core.lock();
    if (!core->engine) return std::nullopt;
    return core->engine->output_device_name;
}

std::optional<std::filesystem::path> current_instruments_folder(Audio& audio) {
    return audio.core.lock()->instruments_dir;
}

void request_loudness_reset(Audio& audio) {
    auto core = audio.core.lock();
    // This only sets a flag and does not wait for the reset; without an engine the request is
    // dropped, not kept for the next one.
    if (core->engine) core->engine->player_status->reset_loudness.store(1, std::memory_order_release);
}

}  // namespace ortle::desktop
