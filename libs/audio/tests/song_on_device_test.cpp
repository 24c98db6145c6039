// A song played through the engine on the simulated device: the commands install the song and
// the sources and start the transport, the output callback applies them, and the song player,
// driven block by block, sends the notes to the rack. What the device receives shows where each
// note began.

#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/engine/preview_notes.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using namespace std::chrono_literals;
using core::testing::SongBuilder;

using testing::kFramesPerSpace;
using testing::kRate;

// A source whose sound tells which key it holds: key × `scale` on both sides while a key sounds,
// silence otherwise. With scales 1/256 and 1/32768 the device's mono mix of two of them still
// tells both keys apart (7 bits each).
class KeySource final : public Instrument {
public:
    explicit KeySource(float scale) : scale_(scale) {}
    void handle_midi(std::uint8_t, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        if ((status == 0x80 || (status == 0x90 && data2 == 0)) && key_ == data1) key_ = 0;
        if (status == 0x90 && data2 != 0) key_ = data1;
        if (status == 0xB0 && (data1 == 120 || data1 == 123)) key_ = 0;
    }
    void render(std::span<float> left, std::span<float> right) override {
        const float level = static_cast<float>(key_) * scale_;
        std::fill(left.begin(), left.end(), level);
        std::fill(right.begin(), right.end(), level);
    }
    void all_notes_off(bool) override { key_ = 0; }
    void note(std::uint8_t, std::uint8_t key, std::uint8_t velocity, std::uint8_t) override { key_ = velocity == 0 ? 0 : key; }

private:
    float scale_;
    int key_ = 0;
};

// The block render of this test: the song player in segments of at most 64 frames, each
// segment's frames rendered by the rack once its events have reached the sources.
void song_graph(RenderState& state, SourceRack& rack, std::span<float> left, std::span<float> right) {
    std::size_t done = 0;
    while (done < left.size()) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxSegmentFrames, left.size() - done));
        const std::uint32_t covered = play_segment(state.player, rack, frames);
        rack.rack_render(left.subspan(done, covered), right.subspan(done, covered));
        end_preview_notes(state, rack, covered);
        done += covered;
    }
    state.clock_ticks.clear();
}

constexpr float kFirstScale = 1.0f / 256.0f;
constexpr float kSecondScale = 1.0f / 32768.0f;

// The first frame of each note of one source: where its key changes to a sounding key.
std::vector<std::pair<std::size_t, int>> onsets(const std::vector<float>& mono, bool second) {
    std::vector<std::pair<std::size_t, int>> out;
    int held = 0;
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        const long both = std::lround(double(mono[frame]) / kSecondScale);  // first × 128 + second
        const int key = static_cast<int>(second ? both % 128 : both / 128);
        if (key != held && key != 0) out.emplace_back(frame, key);
        held = key;
    }
    return out;
}

TEST(SongOnDevice, TwoTracksNotesSoundAtTheFramesOfTheTimeline) {
    // Track 0 plays on spaces 0 and 8 (the high E string, frets 3 and 5: keys 67 and 69);
    // track 1 on spaces 4 and 12 (the B string, frets 7 and 9: keys 66 and 68).
    SongBuilder builder;
    builder.bars(1, 16).tempo(120).guitar().guitar();
    builder.fret(0, 0, 5, 3).fret(0, 8, 5, 5).fret(1, 4, 4, 7).fret(1, 12, 4, 9);
    auto pair = std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));

    auto capture = std::make_shared<OutputCapture>();
    DeviceEnvironment environment;
    environment.output = engine_output_factory(&song_graph);
    environment.simulated = SimulatedDevice{.block_frames = 256, .sample_rate = kRate, .input_channels = 2};
    environment.output_capture = capture;
    auto engine = engine_start(nullptr, {}, device_thread_body(std::move(environment)));
    ASSERT_TRUE(engine) << engine.error();

    ASSERT_TRUE(push_command(**engine, cmd::SetTimeline{pair}));
    ASSERT_TRUE(push_command(**engine, cmd::SetSource{0, make_owned<Instrument, KeySource>(kFirstScale)}));
    ASSERT_TRUE(push_command(**engine, cmd::SetSource{1, make_owned<Instrument, KeySource>(kSecondScale)}));
    ASSERT_TRUE(push_command(**engine, cmd::Play{0.0, std::nullopt}));

    // The song lasts 16 spaces (2 s); wait until the capture holds it.
    std::vector<float> sound;
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(10ms);
        auto captured = capture->lock();
        if (captured->samples.size() >= 16 * kFramesPerSpace + 48000) {
            EXPECT_EQ(captured->dropped, 0u);
            sound.assign(captured->samples.begin(), captured->samples.end());
            break;
        }
    }
    engine->reset();
    ASSERT_FALSE(sound.empty()) << "the device did not play two seconds";

    const auto left = onsets(sound, false);
    const auto right = onsets(sound, true);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    // The transport started at a block's first frame; every note lies where the timeline puts it.
    const std::size_t start = left[0].first;
    EXPECT_EQ(start % 256, 0u);
    EXPECT_EQ(left[0].second, 67);
    EXPECT_EQ(left[1], std::make_pair(start + 8 * kFramesPerSpace, 69));
    EXPECT_EQ(right[0], std::make_pair(start + 4 * kFramesPerSpace, 66));
    EXPECT_EQ(right[1], std::make_pair(start + 12 * kFramesPerSpace, 68));
}

}  // namespace
}  // namespace ortle::audio
