// The clip-launcher session at full load: 64 event clips and 64 audio clips playing, through the
// segment step and the mixing of the audio clips, 64 frames at 48 kHz. The figure to read is the
// time per segment against the real-time budget of 64 frames (1.333 ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "large_song.hpp"
#include "ortle/audio/player/locate.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/session/session.hpp"
#include "ortle/audio/session/session_graph.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace {

using namespace ortle::audio;

class NullRack final : public RackOps {
public:
    void rack_midi(RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_note(RackSlot, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override { ++messages; }
    void rack_notes_off(bool) override {}
    void rack_set_param(std::uint16_t, std::uint64_t, ortle::audio::ParamIndex, float) override {}
    void rack_set_tempo(float) override {}
    std::uint64_t messages = 0;
};

void BM_SessionSegment(benchmark::State& state) {
    const auto pair = std::make_shared<const TimelinePair>(new_timeline(1, bench::large_song(), {}, {}));
    SongPlayer player = new_song_player(48000);
    (void)install_timeline(player, pair);
    Session session(48000);
    player.session = &session;
    SessionGraph view(session);
    NullRack rack;
    const auto take = std::make_shared<const std::vector<float>>(2 * 96000, 0.25f);
    std::vector<ClipNote> notes;
    for (int i = 0; i < 16; ++i) notes.push_back({i * 240.0, i * 240.0 + 200, std::uint8_t(40 + i), 100, 0});
    for (std::uint16_t t = 0; t < kSessionTracks; ++t) {
        SessionAction action;
        action.kind = ActionKind::Play;
        action.clip = t < 64 ? build_midi_clip(0, {}, notes, 3840) : build_audio_clip(take, 2, 0, 0, 3840);
        action.clip_id = t;
        if (t < 128) session.schedule(player, t, 0, std::move(action), 0);
    }
    session.status_step(player);
    start_playback(player, 0, {}, rack);
    std::vector<float> left(64);
    std::vector<float> right(64);
    for (auto _ : state) {
        std::uint32_t done = 0;
        while (done < 64) {
            const std::uint32_t h = play_segment(player, rack, 64 - done);
            // Each audio track's strip asks for its clip as the block render does.
            for (std::size_t t = 0; t < kSessionTracks - kTabSlots; ++t) {
                (void)view.render_clip(t, 48000, nullptr, std::span(left).subspan(done, h),
                                       std::span(right).subspan(done, h));
            }
            view.begin_sub_block();
            done += h;
        }
        if (player.transport.position > 3840.0 * 1000) locate(player, 0, rack);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["budget_fraction"] =
        benchmark::Counter(double(state.iterations()) * 64.0 / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionSegment)->Unit(benchmark::kMicrosecond);

}  // namespace
