/*
 * Drives the audio output callback block by block without a sound device and checks the samples,
 * status values and ring traffic. Harness builds an OutputState that holds one end of each ring
 * while the test holds the other, so a test pushes commands, previews or input, renders, and then
 * looks at what came out and what came back. The global script pointer hands the living Harness's
 * CallbackScript to scripted_graph, which stands in for the engine's mix, so two must not be alive
 * together. The last test swaps in a graph that plays a timeline and counts allocations over 1000
 * blocks.
 */
#include "ortle/audio/engine/output_callback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "alloc_counter.hpp"
#include "fake_engine.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/preview_notes.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "test_chain.hpp"
#include "test_instrument.hpp"
#include "test_values.hpp"

namespace ortle::audio {
namespace {

using core::testing::SongBuilder;

// What the scripted graph writes each block: a constant mix, constant hardware pairs (routed as
// the mask says) and clock ticks.
struct CallbackScript {
    float mix_left = 0.0f;
    float mix_right = 0.0f;
    // Index k is hardware pair k, device channels 2k + 1 and 2k + 2 counted from one; bit k of
    // routed says whether that pair is in use.
    std::array<float, 8> pair_left{};
    std::array<float, 8> pair_right{};
    std::uint8_t routed = 0;
    std::vector<ClockTick> ticks;
    int blocks = 0;
};
// The graph function receives no pointer to the test, so its script has to be reached through a
// global. It points into the living Harness and is null otherwise.
CallbackScript* script = nullptr;

void scripted_graph(RenderState& r, SourceRack&, std::span<float> left, std::span<float> right) {
    ++script->blocks;
    std::fill(left.begin(), left.end(), script->mix_left);
    std::fill(right.begin(), right.end(), script->mix_right);
    for (std::size_t k = 0; k < 8; ++k) {
        // Writes a full block into each of the eight pairs, routed or not, so the callback must
        // have sized those buffers for the block before it calls the graph.
        std::fill_n(r.hw_out_left[k].begin(), left.size(), script->pair_left[k]);
        std::fill_n(r.hw_out_right[k].begin(), left.size(), script->pair_right[k]);
        r.hw_out_routed[k] = (script->routed >> k) & 1u;
    }
    r.hw_out_frames = left.size();
    // The ticks belong to one block; without the clear, those of earlier blocks would be reported
    // again.
    r.clock_ticks.clear();
    for (const ClockTick& t : script->ticks) r.clock_ticks.push_back(t);
}

std::uint64_t fake_now = 0;
std::uint64_t fake_step = 0;
// Moves on by fake_step after each reading, so two readings in a row differ by exactly one step
// and a block's measured time doesn't depend on the machine.
std::uint64_t fake_stopwatch() noexcept {
    const std::uint64_t now = fake_now;
    fake_now += fake_step;
    return now;
}

// An output state on rings of the test's own, with the scripted graph.
struct Harness {
    // The global script points at this member, so a Harness must stay where it was built. The
    // members below it keep the test's ends of the rings after the constructor has moved the
    // callback's ends into the state.
    CallbackScript graph_script;
    SpscRing<EngineCommand> commands = *SpscRing<EngineCommand>::make(kCommandRingCapacity);
    SpscRing<PreviewRef> previews = *SpscRing<PreviewRef>::make(kPreviewRingCapacity);
    SpscRing<float> input = *SpscRing<float>::make(kInputRingCapacity);
    SpscRing<ClockMark> clock = *SpscRing<ClockMark>::make(64);
    SpscRing<Released> released = *SpscRing<Released>::make(kReleaseRingCapacity);
    std::shared_ptr<DeviceStatus> status = std::make_shared<DeviceStatus>();
    std::shared_ptr<InputShared> input_shared = std::make_shared<InputShared>();
    std::shared_ptr<PreviewStart> preview_start = std::make_shared<PreviewStart>();
    std::shared_ptr<PlayerStatus> player = std::make_shared<PlayerStatus>();
    std::shared_ptr<RackMeters> meters = std::make_shared<RackMeters>();
    // Declared last and so destroyed first, while the test's ends of the rings and the shared
    // status objects still exist.
    std::unique_ptr<OutputState> state;

    explicit Harness(std::uint16_t channels, SampleFormat format = SampleFormat::f32, std::uint32_t rate = 48000,
                     std::shared_ptr<const SoundFont> soundfont = nullptr) {
        // Must be set before the first block is rendered, since scripted_graph reads the pointer
        // without checking it.
        script = &graph_script;
        OutputSide side{std::move(soundfont),
                        player,
                        meters,
                        status,
                        input_shared,
                        preview_start,
                        std::move(commands.consumer),
                        std::move(previews.consumer),
                        std::move(input.consumer),
                        std::move(clock.producer),
                        std::move(released.producer)};
        state = std::move(*new_output_state(std::move(side), OutputFormat{channels, rate, format}, scripted_graph));
    }
    ~Harness() { script = nullptr; }

    std::vector<float> block_f32(std::uint64_t frames) {
        // The 99 is out of range for output, so a sample that the callback leaves unwritten stands
        // out. The two numbers passed on are the block's time in nanoseconds and the output
        // latency in microseconds. At least one sample per frame is reserved even with zero
        // channels.
        std::vector<float> buffer(frames * std::max<std::uint64_t>(state->output_channels, 1), 99.0f);
        render_output_f32(*state, buffer.data(), buffer.size(), 1000, 250);
        return buffer;
    }
};

// On stereo, pair 0 is added to the mix and the sum is clamped: 0.95 + 0.1 gives 1.0 and -1.25 +
// 0.2 gives -1.0. Mono averages the two sides after that, (1.0 + 0.7) / 2 = 0.85. Further channels
// carry their own pair if it is routed, otherwise the mirrored main output or silence. A playing
// preview replaces whatever the extra channels would carry, and on the main pair it is added.
TEST(OutputCallback, DeviceChannels) {
    struct Case {
        const char* what;
        std::uint16_t channels;
        float mix_left, mix_right;
        std::uint8_t routed;
        bool mirror;
        float preview;
        std::vector<float> frame;  // the first frame written
    };
    const std::vector<Case> cases = {
        {"stereo: mix plus pair 0, clamped", 2, 0.25f, -0.5f, 0b1, false, 0.0f, {0.35f, -0.3f}},
        {"stereo clamps", 2, 0.95f, -1.25f, 0b1, false, 0.0f, {1.0f, -1.0f}},
        {"stereo without pair 0 routed", 2, 0.25f, -0.5f, 0b0, false, 0.0f, {0.25f, -0.5f}},
        {"stereo with a preview", 2, 0.25f, -0.5f, 0b0, false, 0.125f, {0.375f, -0.375f}},
        {"mono", 1, 0.9f, 0.5f, 0b1, false, 0.0f, {(1.0f + 0.7f) * 0.5f}},
        {"six channels, pair 1 routed", 6, 0.25f, -0.5f, 0b10, false, 0.0f, {0.25f, -0.5f, 1.0f, -1.0f, 0.0f, 0.0f}},
        {"six channels mirrored", 6, 0.25f, -0.5f, 0b10, true, 0.0f, {0.25f, -0.5f, 1.0f, -1.0f, 0.25f, -0.5f}},
        {"six channels, pair 2 routed", 6, 0.25f, -0.5f, 0b110, false, 0.0f, {0.25f, -0.5f, 1.0f, -1.0f, 0.3f, -0.4f}},
        {"a preview on every extra channel, unclamped", 6, 0.25f, -0.5f, 0b110, true, 0.125f,
         {0.375f, -0.375f, 0.125f, 0.125f, 0.125f, 0.125f}},
    };
    for (const Case& c : cases) {
        Harness h(c.channels);
        h.graph_script.mix_left = c.mix_left;
        h.graph_script.mix_right = c.mix_right;
        // Pair 1 lies beyond full scale on both sides, which shows that the extra channels are
        // clamped too. The pairs not listed become zero.
        h.graph_script.pair_left = {0.1f, 1.5f, 0.3f};
        h.graph_script.pair_right = {0.2f, -1.5f, -0.4f};
        h.graph_script.routed = c.routed;
        h.input_shared->mirror_main_to_extra = c.mirror ? 1 : 0;
        // The 100 samples outlast the 16-frame block, so the preview is still sounding in the last
        // frame checked below.
        if (c.preview != 0.0f) {
            ASSERT_TRUE(h.previews.producer.push(
                std::make_shared<const PreviewBuffer>(PreviewBuffer{std::vector<float>(100, c.preview)})));
        }
        const std::vector<float> out = h.block_f32(16);
        ASSERT_EQ(out.size(), 16u * c.channels) << c.what;
        for (std::size_t ch = 0; ch < c.frame.size(); ++ch) {
            EXPECT_FLOAT_EQ(out[ch], c.frame[ch]) << c.what << ", channel " << ch + 1;
            // The last frame is checked as well as the first, so a fault in stepping through the
            // interleaved buffer would show.
            EXPECT_FLOAT_EQ(out[15 * c.channels + ch], c.frame[ch]) << c.what << ", last frame, channel " << ch + 1;
        }
    }
}

// Eight stereo pairs end at device channel 16. With all of them routed, channels 17 to 20 have no
// pair of their own and can carry nothing but the mirrored main output: 0.25 + 0.5 = 0.75 on the
// left, and -0.5 - 0.75 = -1.25, clamped to -1.0, on the right.
TEST(OutputCallback, ChannelsBeyondSixteenNeverCarryAPair) {
    for (const bool mirror : {false, true}) {
        Harness h(20);
        h.graph_script.mix_left = 0.25f;
        h.graph_script.mix_right = -0.5f;
        h.graph_script.pair_left.fill(0.5f);
        h.graph_script.pair_right.fill(-0.75f);
        h.graph_script.routed = 0xFF;
        h.input_shared->mirror_main_to_extra = mirror ? 1 : 0;
        const std::vector<float> out = h.block_f32(4);
        for (std::size_t ch = 2; ch < 16; ++ch) EXPECT_EQ(out[ch], ch % 2 == 0 ? 0.5f : -0.75f) << ch + 1;
        for (std::size_t ch = 16; ch < 20; ++ch) {
            // Device channel ch + 1: odd numbers mirror L (pair 0 + mix), even ones R, clamped.
            const float expected = !mirror ? 0.0f : (ch % 2 == 0 ? 0.75f : -1.0f);
            EXPECT_EQ(out[ch], expected) << ch + 1;
        }
    }
}

// Integer formats scale by the size of their negative end, so 0.5 becomes 16384 in 16 bits, while
// 1.0 would be 32768 and is held at 32767. Unsigned 16-bit samples put silence at 32768. The f64
// row expects 0.1f widened to double, which is not the same number as 0.1.
TEST(OutputCallback, Conversions) {
    struct Case {
        SampleFormat format;
        float value;
        double expected;
    };
    const Case cases[] = {
        {SampleFormat::i16, 1.0f, 32767},       {SampleFormat::i16, -1.0f, -32768},    {SampleFormat::i16, 0.5f, 16384},
        {SampleFormat::u16, 1.0f, 65535},       {SampleFormat::u16, 0.0f, 32768},      {SampleFormat::u16, -1.0f, 0},
        {SampleFormat::i24, 1.0f, 8388607},     {SampleFormat::i24, -1.0f, -8388608},  {SampleFormat::i32, 1.0f, 2147483647},
        {SampleFormat::i32, -1.0f, -2147483648.0}, {SampleFormat::f32, -0.25f, -0.25}, {SampleFormat::f64, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        Harness h(2, c.format);
        h.graph_script.mix_left = c.value;
        h.graph_script.mix_right = c.value;
        // Room for 8 stereo frames at 8 bytes a sample, the widest format here. The 16 passed to
        // render_output counts samples, not frames.
        std::vector<std::uint8_t> buffer(8 * 2 * 8);
        render_output(*h.state, c.format, buffer.data(), 16, 0, 0);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(read_float_sample(buffer.data(), c.format, i), read_float_sample(buffer.data(), c.format, 0));
        }
        double got = 0;
        switch (c.format) {
            case SampleFormat::i16: got = reinterpret_cast<std::int16_t*>(buffer.data())[0]; break;
            case SampleFormat::u16: got = reinterpret_cast<std::uint16_t*>(buffer.data())[0]; break;
            // A 24-bit sample takes up a whole 32-bit word with its sign extended, so it reads
            // back as an int32 without shifting.
            case SampleFormat::i24:
            case SampleFormat::i32: got = reinterpret_cast<std::int32_t*>(buffer.data())[0]; break;
            case SampleFormat::f32: got = reinterpret_cast<float*>(buffer.data())[0]; break;
            case SampleFormat::f64: got = reinterpret_cast<double*>(buffer.data())[0]; break;
            default: break;
        }
        EXPECT_EQ(got, c.expected) << sample_format_name(c.format) << " " << c.value;
    }
}

// When input has piled up, the callback throws away the oldest blocks so that live input doesn't
// lag behind. Ten blocks of 64 frames and 3 channels are 1920 samples; it drops 8 * 192 = 1536,
// takes the next 192 and leaves 192 queued.
TEST(OutputCallback, TenStalledInputBlocksLeaveAtMostOneQueued) {
    Harness h(2);
    h.input_shared->input_channels = 3;
    const std::uint64_t frames = 64;
    for (std::uint64_t i = 0; i < 10 * frames * 3; ++i) ASSERT_TRUE(h.input.producer.push(static_cast<float>(i)));
    h.block_f32(frames);
    RenderState& r = *h.state->render;
    EXPECT_EQ(r.graph_input_channels, 3u);
    EXPECT_EQ(r.graph_input_frames, frames);
    // The oldest eight blocks went; the ninth was taken; the tenth stays.
    EXPECT_EQ(r.graph_input[0], static_cast<float>(8 * frames * 3));
    EXPECT_EQ(h.state->input.item_count(), frames * 3);
    // A frame still being written is left for the next block.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(h.input.producer.push(-1.0f));
    // The queue now holds 194 samples. One whole block of 192 is taken and the two samples of the
    // unfinished 3-channel frame stay, because taking them would shift the channels of later
    // frames.
    h.block_f32(frames);
    EXPECT_EQ(r.graph_input_frames, frames);
    EXPECT_EQ(h.state->input.item_count(), 2u);
    h.block_f32(frames);
    EXPECT_EQ(r.graph_input_frames, 0u);  // nothing whole arrived
    // Without input channels the graph's input stays as it was.
    h.input_shared->input_channels = 0;
    // Five is neither 0 nor 64, so a write by the callback of either value would show.
    r.graph_input_frames = 5;
    h.block_f32(frames);
    EXPECT_EQ(r.graph_input_frames, 5u);
}

// The load is the time spent in thousandths of the block's duration. A higher load is stored at
// once, while a lower one lets the stored figure sink a little per block, so a brief peak stays
// visible for a while.
TEST(OutputCallback, StampsStatusAndKeepsADecayingLoad) {
    Harness h(2);
    // Replaces the clock that measures the callback, which makes the load exact: one step of 10 ms
    // against 10 ms of budget is 1000.
    h.state->stopwatch = fake_stopwatch;
    // 480 frames at 48 kHz is 10 ms of budget.
    fake_step = 10'000'000;
    h.block_f32(480);
    EXPECT_EQ(h.status->cpu_permille.load(), 1000u);
    EXPECT_EQ(h.status->block_frames.load(), 480u);
    EXPECT_EQ(h.status->output_channels.load(), 2u);
    EXPECT_EQ(h.status->output_latency_us.load(), 250u);
    // The stamp counts milliseconds since the Unix epoch; a value counted from the machine's start
    // would be far below this bound.
    EXPECT_GT(h.status->last_callback_ms.load(), 1'600'000'000'000u);
    fake_step = 0;
    h.block_f32(480);
    // This block takes no time, so the stored peak falls by a sixteenth, 1000 / 16 = 62 in whole
    // numbers, to 938.
    EXPECT_EQ(h.status->cpu_permille.load(), 1000u - 62u);
    struct Case {
        std::uint32_t peak, load, expected;
    };
    // The peak falls by a sixteenth but by at least one, so 10 becomes 9 although 10 / 16 is 0,
    // and a small peak does reach zero. Zero stays zero instead of wrapping. A current load above
    // the decayed peak wins: 990 beats 938.
    const Case decay[] = {{10, 0, 9}, {1, 0, 0}, {0, 0, 0}, {1000, 0, 938}, {1000, 990, 990}, {16, 0, 15}};
    for (const Case& c : decay) EXPECT_EQ(decayed_load_permille(c.peak, c.load), c.expected) << c.peak;
    EXPECT_EQ(block_load_permille(20'000'000, 48000, 480), 2000u);
    // Ten seconds for a 10 ms block would be 1,000,000 and is capped at 10000. A block of zero
    // frames gives 0, with no division by its length.
    EXPECT_EQ(block_load_permille(10'000'000'000, 48000, 480), 10000u);
    EXPECT_EQ(block_load_permille(10'000'000, 48000, 0), 0u);
}

// A tick becomes a mark that ties an output frame and a time to a position in the song. The frame
// counter runs on while nothing is captured, so in the second block tick offset 10 is frame 64 +
// 10 = 74.
TEST(OutputCallback, ClockMarksWhileCapturing) {
    Harness h(2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    h.graph_script.ticks = {{0, nan}, {10, 1.5}, {63, 2.0}};
    h.block_f32(64);
    EXPECT_EQ(h.clock.consumer.item_count(), 0u);  // not capturing
    h.input_shared->capturing = 1;
    std::vector<float> buffer(128);
    // Starting 100 ns below the largest value makes the tick offsets pass the end of the 64-bit
    // range, which unsigned addition wraps: 63 frames are 1,312,500 ns.
    const std::uint64_t near_wrap = std::numeric_limits<std::uint64_t>::max() - 100;
    render_output_f32(*h.state, buffer.data(), buffer.size(), near_wrap, 0);
    auto first = h.clock.consumer.pop();
    auto second = h.clock.consumer.pop();
    auto third = h.clock.consumer.pop();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->output_frame, 64u);
    EXPECT_EQ(first->time_ns, near_wrap);
    // NaN compares unequal even to itself, so it needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(first->song_seconds));
    EXPECT_EQ(second->output_frame, 74u);
    EXPECT_EQ(second->time_ns, near_wrap + 208333u);  // 10 frames: 208333.3 ns, truncated
    EXPECT_EQ(third->time_ns, (near_wrap + 1312500u));  // wraps around
    EXPECT_EQ(third->song_seconds, 2.0);
    // A full ring drops marks silently.
    for (int i = 0; i < 30; ++i) h.block_f32(64);
    // Thirty blocks of three ticks offer 90 marks to an empty ring of 64, and nobody takes any out
    // in between.
    EXPECT_EQ(h.clock.consumer.item_count(), 64u);
}

// One preview sounds at a time, and a queued one begins at the start of a block, not in the middle
// of the block where the previous one ended. Finished buffers travel through the release ring, so
// their last reference isn't dropped inside the callback.
TEST(OutputCallback, PreviewsPlayOnceAndGoBackToTheDesktopSide) {
    Harness h(2);
    auto preview = std::make_shared<const PreviewBuffer>(PreviewBuffer{std::vector<float>(100, 0.5f)});
    h.block_f32(32);  // frame counter 32
    // Pushes a copy of the pointer; the test keeps its own reference so that use_count can show
    // where the other one is.
    ASSERT_TRUE(h.previews.producer.push(preview));
    ASSERT_TRUE(h.previews.producer.push(
        std::make_shared<const PreviewBuffer>(PreviewBuffer{std::vector<float>(10, -0.25f)})));
    std::vector<float> out = h.block_f32(64);
    EXPECT_EQ(h.preview_start->frame.load(), 32u);
    EXPECT_EQ(out[0], 0.5f);
    out = h.block_f32(64);  // samples 64..99, then nothing until the next preview starts
    // The first block played samples 0 to 63, which leaves 36 for this one. Frame 35 is the last
    // with sound, and frame 36 is silent although another preview is waiting.
    EXPECT_EQ(out[2 * 35], 0.5f);
    EXPECT_EQ(out[2 * 36], 0.0f);
    EXPECT_EQ(h.released.consumer.item_count(), 1u);  // the finished preview
    // One reference is the test's and the other sits in the release ring; draining the ring drops
    // the second.
    EXPECT_EQ(preview.use_count(), 2);
    drain_released(h.released.consumer);
    EXPECT_EQ(preview.use_count(), 1);
    out = h.block_f32(64);
    // The second preview starts three blocks in, at frame 32 + 64 + 64 = 160.
    EXPECT_EQ(h.preview_start->frame.load(), 160u);
    EXPECT_EQ(out[0], -0.25f);
    EXPECT_EQ(out[2 * 10], 0.0f);
}

// The graph writes as many frames as the device asks for into the mix and into all eight pairs, so
// those buffers must fit the block before it runs. The last frame, 0.5 + 0.25, and the size of the
// last pair show that the growth reached the end.
TEST(OutputCallback, LargerBlocksGrowTheBuffers) {
    Harness h(2);
    h.graph_script.mix_left = 0.5f;
    h.graph_script.pair_left[0] = 0.25f;
    h.graph_script.routed = 1;
    const std::vector<float> out = h.block_f32(10000);
    EXPECT_EQ(out[2 * 9999], 0.75f);
    EXPECT_EQ(h.state->mix_left.size(), 10000u);
    EXPECT_EQ(h.state->render->hw_out_right[7].size(), 10000u);
    EXPECT_TRUE(h.state->render->live_input);
}

// Four commands queued ahead of one block are applied in that block, in order. Filling slot 1
// makes the rack two slots long. The parameter change comes before there is a chain on that slot,
// and its record still returns like the others.
TEST(OutputCallback, CommandsApplyInOrderAndTheirLeftoversGoBack) {
    Harness h(2);
    auto log = std::make_shared<testing::InstrumentLog>();
    ASSERT_TRUE(h.commands.producer.push(cmd::SetSource{1, testing::test_instrument({.level = 0.5f, .log = log})}));
    ASSERT_TRUE(h.commands.producer.push(cmd::SetEffectParam{cmd::ChainIndex::rack(1), 0, testing::test_param("gain"), 2.0f}));
    ASSERT_TRUE(h.commands.producer.push(cmd::SetTrackChain{1, testing::one_effect_chain({})}));
    ASSERT_TRUE(h.commands.producer.push(cmd::SetSource{1, testing::test_instrument({.level = 0.25f})}));
    h.block_f32(16);
    EXPECT_EQ(h.state->rack->size(), 2u);
    ASSERT_NE(h.state->rack->chain(1), nullptr);
    EXPECT_TRUE(h.state->render->sources_changed);
    EXPECT_EQ(h.state->commands.item_count(), 0u);
    // Four records went back; the second SetSource carries the first source.
    ASSERT_EQ(h.released.consumer.item_count(), 4u);
    std::vector<std::uint8_t> tags;
    bool first_source_back = false;
    while (auto item = h.released.consumer.pop()) {
        auto& command = std::get<EngineCommand>(*item);
        tags.push_back(command.tag());
        // The fourth record is the second SetSource. Applying it swaps the sources, so the record
        // that comes back holds the replaced one, which is then destroyed on this side.
        if (auto* set = std::get_if<cmd::SetSource>(&command.payload); set != nullptr && tags.size() == 4) {
            first_source_back = static_cast<bool>(set->source);
        }
    }
    EXPECT_EQ(tags, (std::vector<std::uint8_t>{6, 8, 7, 6}));
    EXPECT_TRUE(first_source_back);
}

// A song of `guitars` guitar tracks, bar 0 repeated, notes on every beat and a pan change.
std::shared_ptr<const TimelinePair> guitar_song(std::size_t guitars) {
    SongBuilder builder;
    builder.bars(2, 16).bar_marks(0, core::kBarCloseRepeat, 1).tempo(120);
    for (std::size_t t = 0; t < guitars; ++t) {
        builder.guitar();
        // Two bars of 16 spaces with a note on every fourth give eight notes a track, and the
        // track number picks the string.
        for (std::uint32_t space = 0; space < 32; space += 4) builder.fret(t, space, t % 6, 3);
    }
    builder.effect(0, 4, core::EffectKind::Pan, 30);
    const std::vector<TrackAutomation> automation = {
        {{0, std::nullopt, "volume", 90, false}, {0, 0, "gain", 1, false, testing::test_param("gain")}}};
    return std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), automation, {}));
}

// Commands that replace objects, grow and shrink the rack and move the song's transport, 1000
// blocks in a row while the song plays, each pushed through the engine's push as the desktop side
// pushes it: nothing is allocated or freed on the audio thread (the records come back through the
// release ring and are freed here), with the silent source and with the SoundFont's synthesizer
// as the new slots' source.
TEST(OutputCallback, SteadyStateBlocksAllocateNothing) {
    struct Case {
        const char* what;
        std::optional<std::filesystem::path> font;
    };
    const std::vector<Case> cases = {{"without a font", std::nullopt}, {"with a SoundFont", testing::kTimGM}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<const SoundFont> font;
        if (c.font) {
            std::error_code error;
            // The overload with an error code reports a missing file as false instead of throwing.
            // Without the font this case is left out and doesn't fail.
            if (!std::filesystem::is_regular_file(*c.font, error)) {
                std::cout << c.font->string() << " is not installed; that case is left out\n";
                continue;
            }
            auto loaded = load_soundfont(*c.font);
            ASSERT_TRUE(loaded) << loaded.error();
            font = std::move(*loaded);
        }
        Harness h(2, SampleFormat::f32, 48000, font);
        testing::FakeEngine desktop({}, {}, font);
        // A segment may cover fewer frames than asked for, so rendering and the end of preview
        // notes go by the covered count, and the loop asks again for the rest of the block.
        h.state->graph = [](RenderState& r, SourceRack& rack, std::span<float> left, std::span<float> right) {
            for (std::size_t done = 0; done < left.size();) {
                const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(64, left.size() - done));
                const std::uint32_t covered = play_segment(r.player, rack, frames);
                rack.rack_render(left.subspan(done, covered), right.subspan(done, covered));
                end_preview_notes(r, rack, covered);
                done += covered;
            }
            r.clock_ticks.clear();
        };
        // Through the engine's push into its ring, then on into the callback's.
        const auto push = [&](EngineCommand command) {
            // An ASSERT inside this lambda leaves the lambda, not the test, so the block loop goes
            // on after a failed push.
            ASSERT_TRUE(push_command(*desktop.engine, std::move(command)));
            for (EngineCommand& queued : desktop.take_commands()) ASSERT_TRUE(h.commands.producer.push(std::move(queued)));
        };
        // The test holds on to the three songs so that they can be pushed again and again, and
        // swapping one out never destroys it.
        const std::shared_ptr<const TimelinePair> four = guitar_song(4), two = guitar_song(2), six = guitar_song(6);
        push(cmd::SetTimeline{four});
        for (std::uint16_t slot = 0; slot < 4; ++slot) push(cmd::SetSource{slot, testing::test_instrument({.level = 0.01f})});
        push(cmd::SetAudioChain{3, testing::one_effect_chain({})});
        h.input_shared->input_channels = 2;
        h.input_shared->capturing = 1;
        // A first block outside the count lets buffers reach their working size. It has 256
        // frames, the same as the counted blocks, whose buffer holds 512 stereo samples.
        h.block_f32(256);
        drain_released(h.released.consumer);
        std::uint64_t allocations = 0, frees = 0;
        int playing_blocks = 0;
        std::size_t most_slots = 0;
        std::vector<float> buffer(512);
        for (int block = 0; block < 1000; ++block) {
            const auto slot = static_cast<std::uint16_t>(block % 4);
            // Every 50 blocks another song: six tracks grow the rack by two slots, two shrink it,
            // and a source for slot 5 then grows it again past slots that get theirs with the
            // next song.
            if (block % 50 == 7) {
                // Six tracks come at blocks 7, 107, 207 and so on, and two tracks at 57, 157, 257.
                const bool grow = block % 100 == 7;
                push(cmd::SetTimeline{grow ? six : two});
                if (!grow) push(cmd::SetSource{5, testing::test_instrument({.level = 0.01f})});
            }
            // The slot cycles through 0 to 3, so these replace a source and chains that are
            // already in place, and every block has old objects to hand back.
            push(cmd::SetSource{slot, testing::test_instrument({.level = 0.01f})});
            push(cmd::SetTrackChain{slot, testing::one_effect_chain({})});
            push(cmd::SetAudioChain{3, testing::one_effect_chain({})});
            push(cmd::SetMasterChain{testing::one_effect_chain({})});
            push(cmd::SetEffectBypass{cmd::ChainIndex::rack(slot), 0, true});
            push(cmd::TouchEffectParam{cmd::ChainIndex::audio(3), 0, kNoParam, block % 2 == 0});
            push(cmd::TouchEffectParam{cmd::ChainIndex::rack(slot), 0, kNoParam, block % 2 == 0});
            if (block % 10 == 0) {
                // This command owns a vector on the heap. It is allocated here, before counting
                // starts, and must return through the release ring to be freed outside the
                // callback. The song runs from here until the Stop five blocks later.
                push(cmd::Play{480.0 * (block % 7), std::vector<std::uint16_t>{0, 2}});
            } else if (block % 10 == 5) {
                push(cmd::Stop{});
            }
            cmd::SetTransport transport;
            // The differing periods mix the settings: block 0 has the loop on, repeats ignored and
            // a count-in, while block 20 has a count-in with the loop off and repeats followed.
            transport.loop_on = block % 30 < 10;
            transport.loop_end = 960.0;
            transport.speed = 3.0;
            transport.ignore_repeats = block % 40 < 20;
            transport.count_in_bars = block % 20 == 0 ? 1 : 0;
            transport.metronome = true;
            push(transport);
            const bool solo = block % 4 == 1;
            push(cmd::SetTrackMix{slot, block % 3 == 0, solo, 90, solo ? std::optional<std::uint8_t>{} : std::uint8_t{10}});
            push(cmd::PreviewNote{60, 1, slot});
            push(cmd::SetEffectParam{cmd::ChainIndex::rack(0), 0, testing::test_param("gain"), 0.5f});
            push(cmd::SetTrackLevels{{-3.0f, 0.0f, 1.5f, 6.0f}});
            // One block of input, 256 frames of 2 channels. The result of the push is ignored
            // because a full ring doesn't matter here.
            for (int i = 0; i < 512; ++i) (void)h.input.producer.push(0.0f);
            // At 300 samples the preview runs 44 past its first 256-frame block, so it ends, and
            // is handed back, in a later counted block.
            if (block % 50 == 0) {
                ASSERT_TRUE(h.previews.producer.push(
                    std::make_shared<const PreviewBuffer>(PreviewBuffer{std::vector<float>(300, 0.1f)})));
            }
            {
                // The counter lives just for the render call; building commands before it and
                // draining the rings after it do allocate and free.
                base::testing::AllocationCounter counter;
                render_output_f32(*h.state, buffer.data(), buffer.size(), 0, 0);
                allocations += counter.allocations();
                frees += counter.frees();
            }
            if (h.state->render->player.transport.playing) ++playing_blocks;
            most_slots = std::max(most_slots, h.state->rack->size());
            // Every slot of the song's parts has a source.
            const std::size_t parts = part_count(h.state->render->player.transport.timeline->main);
            for (std::size_t i = 0; i < parts; ++i) ASSERT_NE(h.state->rack->source(i), nullptr) << i;
            // Emptied after each block so that the next one finds room for its leftovers. The
            // clock ring is emptied for the same reason.
            drain_released(h.released.consumer);
            while (h.clock.consumer.pop()) {
            }
        }
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(frees, 0u);
        EXPECT_EQ(h.state->release->freed_here(), 0u);
        // Play and Stop alternate every five blocks, so about half of the 1000 should be playing.
        // Without this check, a song that never started would pass the allocation counts for
        // nothing.
        EXPECT_GT(playing_blocks, 300);  // the song did play
        // Both ways of growing end at six slots, the six-track song and the source for slot 5.
        EXPECT_EQ(most_slots, 6u);
    }
}

}  // namespace
}  // namespace ortle::audio
