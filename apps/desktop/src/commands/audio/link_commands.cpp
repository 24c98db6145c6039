/*
 * Turns a Link session on and off, reports its state and proposes tempos to it. The session lives
 * in the audio core, and each command holds the core's lock for its whole run, so a reply
 * describes the session the command acted on. Enabling creates the session when there is none and
 * hands the engine an object made from it. Disabling tells the engine to let go before the session
 * is switched off. Replies also say whether the song could follow the session's tempo.
 */
#include <memory>

#include "commands/audio/audio_commands.hpp"
#include "dispatch/handler.hpp"
#include "ortle/audio/engine/link.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::desktop {
namespace {

// The defaults are themselves the reply while Link is off: no peers, tempo 0, and followable true,
// so that a missing session is not shown as a tempo conflict.
struct LinkStatusReply {
    bool enabled = false;
    bool start_stop_sync = false;
    std::uint64_t peers = 0;
    double tempo = 0.0;
    bool playing = false;
    bool followable = true;
};

inline auto describe_json(json::Tag<LinkStatusReply>) {
    using L = LinkStatusReply;
    return json::record<L>("LinkStatus", json::field("enabled", &L::enabled),
                           json::field("startStopSync", &L::start_stop_sync), json::field("peers", &L::peers),
                           json::field("tempo", &L::tempo), json::field("playing", &L::playing),
                           json::field("followable", &L::followable));
}

// The song's tempo where the engine plays it (in the variant it plays) when it runs the current
// timeline, else at the start of the main variant; 0 without a timeline. Speed not applied.
double song_tempo(const AudioCore& core) {
    if (!core.timeline) return 0.0;
    if (core.engine) {
        const auto& status = *core.engine->player_status;
        // The engine's position only has meaning in the timeline it was taken from. While the
        // engine still runs an older generation, looking that position up here could give the
        // tempo of another place. The acquire load also keeps the two relaxed loads below from
        // moving ahead of it.
        if (status.timeline_generation.load(std::memory_order_acquire) == core.timeline->generation) {
            const auto& timeline =
                status.second_timeline.load(std::memory_order_relaxed) != 0 ? core.timeline->written : core.timeline->main;
            return audio::tempo_at(timeline, status.position.load(std::memory_order_relaxed));
        }
    }
    return audio::tempo_at(core.timeline->main, 0.0);
}

// The accepted ratios match the speed range that transport_settings allows. For a song at 120, a
// session at 30 gives 0.25 and one at 240 gives 2.0, both followable; 250 gives about 2.08 and is
// not.
bool followable(const AudioCore& core, double link_tempo) {
    if (!core.timeline) return true;
    const double song = song_tempo(core);
    // Written as a negation so that a NaN is caught along with zero and negative tempos before the
    // division.
    if (!(song > 0.0)) return true;
    const double ratio = link_tempo / song;
    return ratio >= 0.25 && ratio <= 2.0;
}

// Reads several fields of the core, so the caller must already hold its lock.
LinkStatusReply status_of(const AudioCore& core) {
    if (!core.link) return {};
    const auto s = audio::link_session_status(*core.link);
    return {s.enabled, s.start_stop_sync, s.peers, s.tempo, s.playing, followable(core, s.tempo)};
}

LinkStatusReply link_set(Audio& audio, bool enabled, bool start_stop_sync) {
    auto core = audio.core.lock();
    if (!enabled) {
        // The exchange empties the core's slot, so disabling twice does nothing the second time,
        // while the local still holds the session for the calls below. The send result is dropped
        // so that the session is switched off even if the engine could not be told.
        if (auto link = std::exchange(core->link, nullptr)) {
            (void)send_to_engine(*core, audio::cmd::SetLink{});
            audio::link_enable(*link, false);
        }
        return {};
    }
    if (!core->link) {
        // The session starts at the tempo that is heard: a song at 120 played at speed 0.5
        // proposes 60. Without a timeline it starts at 120.
        const double start = core->timeline ? song_tempo(*core) * core->transport.speed : 120.0;
        core->link = audio::new_link(start, true);
        (void)send_to_engine(*core, audio::cmd::SetLink{audio::link_session_new(core->link, 4.0)});
    }
    // Runs for a new and for an existing session, so calling link_set again while enabled changes
    // just this flag.
    audio::link_set_start_stop_sync(*core->link, start_stop_sync);
    return status_of(*core);
}

base::Result<LinkStatusReply> link_tempo(Audio& audio, double bpm) {
    auto core = audio.core.lock();
    if (!core->link) return base::fail("Link is off.");
    // The reply gives the tempo just proposed: read back at once, the session can still show the
    // proposal before it while Link's thread catches up.
    const double proposed = audio::link_session_set_tempo(*core->link, bpm);
    auto reply = status_of(*core);
    reply.tempo = proposed;
    // status_of judged the session's tempo, which may still be the earlier one, so the answer is
    // worked out again for the proposed tempo.
    reply.followable = followable(*core, proposed);
    return reply;
}

}  // namespace

void register_link_commands(CommandSet& commands) {
    declare(commands, {"link_set", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio, bool enabled, bool sync) { return link_set(audio, enabled, sync); },
                         state<Audio>("audio"), arg<bool>("enabled"), arg<bool>("startStopSync")));
    declare(commands, {"link_status", Sync, Family::AudioControl, Plain},
            make_handler(
                [](Audio& audio) {
                    auto core = audio.core.lock();
                    return status_of(*core);
                },
                state<Audio>("audio")));
    declare(commands, {"link_tempo", Sync, Family::AudioControl, Plain},
            make_handler([](Audio& audio, double bpm) { return link_tempo(audio, bpm); },
                         state<Audio>("audio"), arg<double>("bpm")));
}

}  // namespace ortle::desktop
