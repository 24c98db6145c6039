// The song's playback plan and the song player on the large song (16 tracks of 2,000 bars with a
// repeat every eight bars):
//   BM_RenderBothOrders   the two renders the plan is made of (repeats laid out, written order);
//   BM_BuildTimelinePair  the whole pair, those two renders included: the goal is at most 1.5
//                         times the renders' time (compare the two in one run);
//   BM_SegmentStep        one 64-frame segment of the player at 48 kHz, with automation lanes on
//                         every track and the metronome on; `budget` is the share of the 1.333 ms
//                         real-time budget of 64 frames.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "large_song.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/render.hpp"

namespace {

using namespace ortle;

void BM_RenderBothOrders(benchmark::State& state) {
    const core::Song song = bench::large_song();
    core::RenderOptions played;
    core::RenderOptions written;
    written.ignore_repeats = true;
    for (auto _ : state) {
        core::RenderedSong a = core::render_song_events(song, played);
        core::RenderedSong b = core::render_song_events(song, written);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_RenderBothOrders)->Unit(benchmark::kMillisecond);

// A volume ramp every eight bars and an effect lane every sixteen, on every track.
std::vector<audio::TrackAutomation> automation_of(const core::Song& song) {
    std::vector<audio::TrackAutomation> automation(song.tracks.size());
    for (std::size_t t = 0; t < automation.size(); ++t) {
        for (std::uint32_t bar = 0; bar < bench::kBars; bar += 8) {
            const std::uint32_t space = bar * bench::kSpacesPerBar;
            automation[t].push_back({space, std::nullopt, "volume", float(60 + bar % 60), bar % 16 == 0});
            if (bar % 16 == 0) automation[t].push_back({space + 4, 0, "gain", float(bar % 100) / 100, true});
        }
    }
    return automation;
}

void BM_BuildTimelinePair(benchmark::State& state) {
    const core::Song song = bench::large_song();
    const std::vector<audio::TrackAutomation> automation = automation_of(song);
    std::size_t events = 0;
    for (auto _ : state) {
        audio::TimelinePair pair = audio::new_timeline(1, song, automation, {});
        events = pair.main.events.size() + pair.written.events.size();
        benchmark::DoNotOptimize(pair);
    }
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_BuildTimelinePair)->Unit(benchmark::kMillisecond);

// A rack that takes the messages and does nothing with them.
class NullRack final : public audio::RackOps {
public:
    void rack_midi(audio::RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_note(audio::RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_notes_off(bool) override { ++messages; }
    void rack_set_param(std::uint16_t, std::uint64_t, ortle::audio::ParamIndex, float) override { ++messages; }
    void rack_set_tempo(float) override {}
    std::uint64_t messages = 0;
};

void BM_SegmentStep(benchmark::State& state) {
    const core::Song song = bench::large_song();
    auto pair = std::make_shared<const audio::TimelinePair>(audio::new_timeline(1, song, automation_of(song), {}));
    audio::PlayerStatus status;
    audio::SongPlayer player = audio::new_song_player(48000);
    player.status = &status;
    (void)audio::install_timeline(player, pair);
    player.transport.metronome_on = true;
    player.transport.loop_active = true;  // the whole song, so that it never stops
    player.transport.loop_start = 0;
    player.transport.loop_end = double(audio::end_tick(pair->main));
    NullRack rack;
    audio::start_playback(player, 0, {}, rack);
    std::vector<float> left(64);
    std::vector<float> right(64);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        const std::uint32_t h = audio::play_segment(player, rack, 64);
        audio::render_click(player.click, std::span<float>(left).first(h), std::span<float>(right).first(h));
        frames += h;
    }
    const double seconds_of_audio = double(frames) / 48000;
    state.counters["frames_per_call"] = double(frames) / double(state.iterations());
    state.counters["messages_per_call"] = double(rack.messages) / double(state.iterations());
    // Seconds of work per second of audio: the share of the real-time budget the step takes.
    state.counters["budget"] = benchmark::Counter(seconds_of_audio, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SegmentStep);

}  // namespace
