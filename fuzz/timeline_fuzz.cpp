// Any song the song-file reader accepts gives a playback plan whose lists are in order, and the
// song player walks it (start, segments, locate, lookups) without a crash or a hang.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/kve/song_file.hpp"

namespace {

// Drops every call, so the player can run its whole path with no instruments behind it.
class NullRack final : public ortle::audio::RackOps {
public:
    void rack_midi(ortle::audio::RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void rack_note(ortle::audio::RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void rack_notes_off(bool) override {}
    void rack_set_param(std::uint16_t, std::uint64_t, ortle::audio::ParamIndex, float) override {}
    void rack_set_tempo(float) override {}
};

// Run on both timelines of the pair before the player gets them, so a list out of order is caught
// here and not in the middle of playback.
void check(const ortle::audio::Timeline& timeline) {
    using namespace ortle::audio;
    if (timeline.tempo_map.empty() || timeline.tempo_map.front().tick != 0) std::abort();
    // Only a step backwards fails; events may share a tick, as the notes of a chord do.
    for (std::size_t i = 1; i < timeline.events.size(); ++i) {
        if (timeline.events[i].tick < timeline.events[i - 1].tick) std::abort();
    }
    for (std::size_t i = 1; i < timeline.clicks.size(); ++i) {
        if (timeline.clicks[i].tick < timeline.clicks[i - 1].tick) std::abort();
    }
    for (const TimelineEvent& e : timeline.events) {
        if (e.channel > 15 || e.part >= part_count(timeline)) std::abort();
    }
    const double end = double(end_tick(timeline));
    // An end of 960 gives ticks 0, 320, 960 and 1921. The added 1 keeps the last probe past the
    // end even when the timeline's end is 0.
    for (double tick : {0.0, end / 3, end, end * 2 + 1}) {
        if (std::isnan(ticks_to_seconds(timeline, tick))) std::abort();
        (void)bar_at(timeline, tick);
        // The answer is dropped: the lookup only has to return for each code from 0 to 9.
        for (std::uint8_t code = 0; code < 10; ++code) (void)next_launch_tick(timeline, std::nullopt, tick, code);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    auto read = core::read_kve_song(std::span<const std::uint8_t>(data, size));
    if (!read) return 0;
    auto pair = std::make_shared<const audio::TimelinePair>(audio::build_timeline(1, read->song));
    check(pair->main);
    check(pair->written);

    // The timeline is installed before playback starts, since the player has nothing to walk until
    // then.
    audio::SongPlayer player = audio::new_song_player(48000);
    (void)audio::install_timeline(player, pair);
    // The metronome and a one-bar count-in are turned on so that playback also goes through the
    // clicks and the lead-in.
    player.transport.metronome_on = true;
    player.transport.count_in_bars = 1;
    NullRack rack;
    audio::start_playback(player, 0, {}, rack);
    // The cap bounds the work for a long song: 200 segments of at most 64 frames are 12,800
    // frames, about 0.27 seconds at 48,000 a second. A song that stops earlier ends the loop
    // sooner.
    for (int i = 0; i < 200 && player.transport.playing; ++i) {
        const std::uint32_t h = audio::play_segment(player, rack, 64);
        // A segment of 0 would make no progress, so a caller filling a block would loop for ever;
        // one above 64 would overrun the length asked for.
        if (h < 1 || h > 64) std::abort();
    }
    // Jumps to the middle of the main timeline, whether the loop ended by its cap or because
    // playback had stopped.
    audio::locate(player, double(audio::end_tick(pair->main)) / 2, rack);
    return 0;
}
