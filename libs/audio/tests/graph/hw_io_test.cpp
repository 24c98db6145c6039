/*
 * Checks how sound enters and leaves a rendering thread: device input and output pairs, instrument
 * inputs taken from slots, tracks and buses, and the hardware insert and external return that use
 * the device pairs. The state belongs to the thread that a RenderThreadScope binds; with none
 * bound the calls do nothing. hw_io_begin_chunk opens a chunk by taking the device input and
 * clearing the outputs, and route_hw_outputs later hands over what was added since. Instrument
 * inputs run one chunk behind: what inst_input_capture stores can be read after the next
 * inst_input_begin.
 */
#include "ortle/audio/graph/hw_io.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/graph/external_return.hpp"
#include "ortle/audio/graph/hw_insert.hpp"
#include "ortle/audio/graph/inst_input.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

// Interleaved input where channel c of frame f holds 1000 × c + f.
std::vector<float> input_of(std::size_t frames, std::size_t channels) {
    // Channel c of frame f stands at f × channels + c. The values are whole numbers far below
    // 2^24, which a float holds exactly, so tests can compare with EXPECT_EQ and a sample names
    // its origin: 1005 is channel 1, frame 5.
    std::vector<float> v(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) v[f * channels + c] = static_cast<float>(1000 * c + f);
    }
    return v;
}

// The state is declared before the scope, so it exists when it is bound and is destroyed after the
// binding has ended.
struct ThreadFixture : ::testing::Test {
    std::unique_ptr<RenderThreadState> thread = new_render_thread_state();
    RenderThreadScope scope{*thread};
};

using HwIo = ThreadFixture;

TEST_F(HwIo, InputPairsReadChannelPairsAndALastOddChannelAsMono) {
    const auto input = input_of(8, 3);
    // Three channels make pair 0 from channels 0 and 1, and pair 1 from channel 2 alone, heard on
    // both sides. Pair 2 would begin at channel 4 and does not exist.
    hw_io_begin_chunk(8, input, 3);
    std::vector<float> l(8, -1.0f), r(8, -1.0f);
    ASSERT_TRUE(hw_input_pair_read(0, l, r));
    EXPECT_EQ(l[5], 5.0f);
    EXPECT_EQ(r[5], 1005.0f);
    ASSERT_TRUE(hw_input_pair_read(1, l, r));
    EXPECT_EQ(l[7], 2007.0f);
    EXPECT_EQ(r[7], 2007.0f);
    l.assign(8, -1.0f);
    EXPECT_FALSE(hw_input_pair_read(2, l, r));
    EXPECT_EQ(l[0], -1.0f);  // untouched
    // With the largest number 2 × pair + 2 wraps round to 0, so a bounds check written that way
    // would let it through.
    EXPECT_FALSE(hw_input_pair_read(std::numeric_limits<std::size_t>::max(), l, r));
    // A shorter buffer gets only what it holds.
    std::vector<float> short_l(3, -1.0f), short_r(3, -1.0f);
    ASSERT_TRUE(hw_input_pair_read(0, short_l, short_r));
    EXPECT_EQ(short_l[2], 2.0f);
}

TEST_F(HwIo, InputIsAbsentWhenTheChunkDoesNotHoldIt) {
    struct Case {
        std::string name;
        std::size_t frames;
        std::size_t input_frames;
        std::size_t channels;
        std::size_t given_channels;
        bool pair0;
    };
    // What must be there is frames × channels, after the frames are cut to 64. Fifteen frames of
    // two channels give 30 samples where 32 are needed, and the whole input is refused; 100 frames
    // are cut to 64 and find their 128 samples.
    for (const Case& c : {Case{"no input", 16, 0, 2, 2, false}, Case{"no channels", 16, 16, 2, 0, false},
                          Case{"too few samples", 16, 15, 2, 2, false}, Case{"exactly enough", 16, 16, 2, 2, true},
                          Case{"a chunk past 64 frames is cut to 64", 100, 64, 2, 2, true},
                          Case{"a full chunk of 64 channels", 64, 64, 64, 64, true}}) {
        const auto input = input_of(c.input_frames, c.channels);
        hw_io_begin_chunk(c.frames, input, c.given_channels);
        std::vector<float> l(64), r(64);
        EXPECT_EQ(hw_input_pair_read(0, l, r), c.pair0) << c.name;
    }
}

TEST_F(HwIo, WideInputsKeepTheirFirst64Channels) {
    // A full chunk of 70 channels is 4480 samples, more than a chunk's 4096: the first 64 channels
    // of every frame are kept so that pairs 0–31 keep working.
    for (const std::size_t frames : {64u, 16u}) {
        // Frames lie 70 samples apart in the source whatever is kept of them. The last frame of
        // pair 31 checks that step: channel 62 at frame 63 must read 62063. The 16-frame chunk has
        // just 1120 samples but is held to the same 64 channels.
        const auto input = input_of(frames, 70);
        hw_io_begin_chunk(frames, input, 70);
        std::vector<float> l(64), r(64);
        ASSERT_TRUE(hw_input_pair_read(0, l, r)) << frames;
        EXPECT_EQ(l[frames - 1], static_cast<float>(frames - 1));
        ASSERT_TRUE(hw_input_pair_read(31, l, r));
        EXPECT_EQ(l[frames - 1], static_cast<float>(62000 + frames - 1));
        EXPECT_EQ(r[0], 63000.0f);
        EXPECT_FALSE(hw_input_pair_read(32, l, r)) << frames;
    }
}

TEST_F(HwIo, OutputPairsAreClearedOneChunkAfterTheyWereWritten) {
    const std::vector<float> one(64, 1.0f);
    hw_io_begin_chunk(64, {}, 0);
    hw_output_pair_add(3, 0.5f, one, one);
    hw_output_pair_add(3, 0.25f, one, std::span(one).first(10));  // the shorter side bounds both
    hw_output_pair_add(8, 1.0f, one, one);                        // no such pair
    std::vector<float> dev_l(80, -1.0f), dev_r(80, -1.0f);
    // Frame 0 lands at offset 16 with 0.5 + 0.25 = 0.75; from frame 10 on just the first add
    // counts, hence 0.5 at 26. The device buffer is overwritten, not added to, or its −1 would
    // show in these values.
    ASSERT_TRUE(route_hw_outputs(3, dev_l, 16, 64, dev_r));
    EXPECT_EQ(dev_l[15], -1.0f);
    EXPECT_EQ(dev_l[16], 0.75f);
    EXPECT_EQ(dev_r[16 + 10], 0.5f);
    EXPECT_EQ(dev_l[79], 0.5f);  // cut at the device buffer's end
    EXPECT_FALSE(route_hw_outputs(8, dev_l, 0, 64, dev_r));
    EXPECT_FALSE(route_hw_outputs(0, dev_l, 0, 64, dev_r));

    hw_io_begin_chunk(64, {}, 0);
    EXPECT_FALSE(route_hw_outputs(3, dev_l, 0, 64, dev_r));
    // Looks at the buffers themselves, because a false from route_hw_outputs tells that the pair
    // was not written, not that its samples are zero.
    EXPECT_EQ(thread->hw_io.out_left[3][0], 0.0f);
    EXPECT_EQ(thread->hw_io.out_right[3][63], 0.0f);
}

TEST(HwIoUnbound, CallsWithoutAThreadStateDoNothing) {
    // Guards the precondition: a state still bound to this thread would make the calls below do
    // real work. The suite uses plain TEST for the same reason, as the fixture would bind one.
    ASSERT_EQ(render_thread_state(), nullptr);
    const auto input = input_of(4, 2);
    hw_io_begin_chunk(4, input, 2);
    std::vector<float> l(4), r(4);
    EXPECT_FALSE(hw_input_pair_read(0, l, r));
    hw_output_pair_add(0, 1.0f, l, r);
    EXPECT_FALSE(route_hw_outputs(0, l, 0, 4, r));
    inst_input_setup({InputSource{InputKind::Slot, 1}});
    EXPECT_FALSE(inst_input_read(0, l, r));
}

TEST_F(HwIo, EachRenderingThreadHasItsOwnState) {
    const auto input = input_of(4, 2);
    hw_io_begin_chunk(4, input, 2);
    bool other_sees_input = true;
    bool other_reads_own = false;
    // Read before this thread has bound a state, so it finds no input although the main thread has
    // some. Both flags are looked at after join(), which puts the writes before the reads.
    std::thread other([&] {
        std::vector<float> l(4), r(4);
        other_sees_input = hw_input_pair_read(0, l, r);
        auto own = new_render_thread_state();
        RenderThreadScope bound(*own);
        const auto mine = input_of(4, 4);
        hw_io_begin_chunk(4, mine, 4);
        other_reads_own = hw_input_pair_read(1, l, r);
    });
    other.join();
    EXPECT_FALSE(other_sees_input);
    EXPECT_TRUE(other_reads_own);
    std::vector<float> l(4), r(4);
    EXPECT_FALSE(hw_input_pair_read(1, l, r));  // still this thread's two channels
    EXPECT_TRUE(hw_input_pair_read(0, l, r));
}

using InstInputs = ThreadFixture;

std::vector<float> filled(float value, std::size_t n = 64) { return std::vector<float>(n, value); }

// Gives the first left sample. The buffers start at −1, so silence that was written, 0, can be
// told from a buffer nobody touched.
float read_first(std::size_t slot, bool* found = nullptr) {
    std::vector<float> l(64, -1.0f), r(64, -1.0f);
    const bool ok = inst_input_read(slot, l, r);
    if (found != nullptr) *found = ok;
    return l[0];
}

TEST_F(InstInputs, SoundArrivesOneChunkLaterAndSharedSourcesShareABuffer) {
    inst_input_reset();
    inst_input_setup({InputSource{InputKind::Bus, 2}, std::nullopt, InputSource{InputKind::Bus, 2},
                      InputSource{InputKind::AudioTrack, 0}});
    ASSERT_TRUE(inst_input_active());
    // Four entries, one empty and two naming bus 2, make two sources: bus 2 and audio track 0.
    EXPECT_EQ(thread->inst_inputs.source_count, 2u);
    inst_input_begin();
    bool found = false;
    EXPECT_EQ(read_first(0, &found), 0.0f);  // silent in the first chunk after installation
    EXPECT_TRUE(found);
    read_first(1, &found);
    EXPECT_FALSE(found);
    read_first(9, &found);
    EXPECT_FALSE(found);
    inst_input_capture(InputKind::Bus, 2, filled(0.5f), filled(0.25f));
    inst_input_capture(InputKind::Bus, 3, filled(9.0f), filled(9.0f));  // nobody takes it
    EXPECT_EQ(read_first(0), 0.0f);  // not before the next chunk
    inst_input_begin();
    EXPECT_EQ(read_first(0), 0.5f);
    EXPECT_EQ(read_first(2), 0.5f);
    EXPECT_EQ(read_first(3), 0.0f);
    // A chunk in which the source was not rendered reads silence.
    inst_input_begin();
    EXPECT_EQ(read_first(0), 0.0f);
}

TEST_F(InstInputs, ReadCopiesWhatWasCapturedAndZeroesTheRest) {
    inst_input_setup({InputSource{InputKind::Slot, 1}});
    inst_input_begin();
    // The shorter side, 20 frames, bounds both, so the left side's remaining 80 are dropped. The
    // wide read below asks for more frames than a chunk has and must get zeros to its end.
    inst_input_capture(InputKind::Slot, 1, filled(1.0f, 100), filled(2.0f, 20));
    inst_input_begin();
    std::vector<float> l(64, -1.0f), r(64, -1.0f);
    ASSERT_TRUE(inst_input_read(0, l, r));
    EXPECT_EQ(l[19], 1.0f);
    EXPECT_EQ(r[19], 2.0f);
    EXPECT_EQ(l[20], 0.0f);  // twenty frames were captured
    EXPECT_EQ(r[63], 0.0f);
    std::vector<float> wide(100, -1.0f);
    ASSERT_TRUE(inst_input_read(0, wide, wide));
    EXPECT_EQ(wide[99], 0.0f);
    // A disabled slot hears silence but still has its input.
    inst_input_set_enabled(0, false);
    bool found = false;
    EXPECT_EQ(read_first(0, &found), 0.0f);
    EXPECT_TRUE(found);
    // The sound is back within the same chunk, so the switch acts on reading and leaves the
    // captured buffer alone.
    inst_input_set_enabled(0, true);
    EXPECT_EQ(read_first(0), 1.0f);
}

TEST_F(InstInputs, ANewGraphKeepsTheSoundOfSourcesThatStay) {
    inst_input_setup({InputSource{InputKind::Bus, 0}, InputSource{InputKind::Bus, 1}});
    inst_input_begin();
    // No inst_input_begin() follows before the next setup, so this sound is still waiting when the
    // sources change. It is matched by source and not by slot: bus 1 keeps its 0.75 under slot 2,
    // while slot 0, which had bus 0 with 0.5, must start silent on its new track.
    inst_input_capture(InputKind::Bus, 0, filled(0.5f), filled(0.5f));
    inst_input_capture(InputKind::Bus, 1, filled(0.75f), filled(0.75f));
    // Bus 1 moves to slot 2, bus 0 goes, the audio track is new.
    inst_input_setup({InputSource{InputKind::AudioTrack, 4}, std::nullopt, InputSource{InputKind::Bus, 1}});
    EXPECT_EQ(thread->inst_inputs.source_count, 2u);
    inst_input_begin();
    EXPECT_EQ(read_first(2), 0.75f);
    EXPECT_EQ(read_first(0), 0.0f);
    // No source at all, none before: nothing is left.
    inst_input_setup({std::nullopt, std::nullopt});
    EXPECT_FALSE(inst_input_active());
    bool found = true;
    read_first(2, &found);
    EXPECT_FALSE(found);
    inst_input_setup({});
    EXPECT_FALSE(inst_input_active());
}

TEST_F(InstInputs, SixtyFourSlotsReplacingSixtyFourSourcesFitThePool) {
    InputSources first, second;
    for (std::uint32_t s = 0; s < 70; ++s) {
        first.push_back(InputSource{InputKind::AudioTrack, s});
        second.push_back(InputSource{InputKind::Bus, s});
    }
    inst_input_setup(first);
    EXPECT_EQ(thread->inst_inputs.source_count, 64u);  // slots from 64 on take no input
    inst_input_begin();
    inst_input_capture(InputKind::AudioTrack, 63, filled(0.5f), filled(0.5f));
    // All 64 sources change at once, so none keeps its buffer and each new one has to find a
    // place.
    inst_input_setup(second);
    EXPECT_EQ(thread->inst_inputs.source_count, 64u);
    inst_input_begin();
    EXPECT_EQ(read_first(63), 0.0f);  // a new source starts silent even in a reused buffer
    inst_input_capture(InputKind::Bus, 63, filled(0.25f), filled(0.25f));
    inst_input_begin();
    EXPECT_EQ(read_first(63), 0.25f);
    bool found = true;
    read_first(64, &found);
    EXPECT_FALSE(found);
}

TEST(HwInsert, ParametersAreClampedAndNaNTakesTheDefaults) {
    // The first four values go in, the want_ values must come out. Fractions are cut, not rounded:
    // 2.9 becomes 2 and 100.7 becomes 100. A pair number is held to 16 bits, so 70000 gives 65535,
    // and negative values give 0. NaN needs its own case, as converting it to an integer has no
    // defined result.
    struct Case {
        float out, in, latency, mix;
        std::uint16_t want_out, want_in;
        std::uint32_t want_latency;
        float want_mix;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{1, 0, 0, 1, 1, 0, 0, 1.0f}, Case{70000, -3, -5, 2, 65535, 0, 0, 1.0f},
                         Case{2.9f, 1.5f, 100.7f, 0.25f, 2, 1, 100, 0.25f}, Case{nan, nan, nan, nan, 1, 0, 0, 1.0f},
                         Case{0, 0, 1e12f, -1, 0, 0, HwInsert::kMaxLatency, 0.0f}}) {
        const auto fx = new_hw_insert(c.out, c.in, c.latency, c.mix);
        EXPECT_EQ(fx->output_pair(), c.want_out);
        EXPECT_EQ(fx->input_pair(), c.want_in);
        EXPECT_EQ(fx->latency(), c.want_latency);
        EXPECT_EQ(fx->mix(), c.want_mix);
    }
    auto fx = new_hw_insert();
    set_param_by_name(*fx, "mix", 0.5f);
    // On an existing insert NaN leaves the mix at 0.5 instead of restoring the default 1. Latency
    // is fixed at creation, so setting it by name leaves it at 0.
    set_param_by_name(*fx, "mix", nan);
    set_param_by_name(*fx, "latency", 99.0f);
    EXPECT_EQ(fx->mix(), 0.5f);
    EXPECT_EQ(fx->latency(), 0u);
    EXPECT_EQ(fx->shared_meter(), nullptr);
}

TEST_F(HwIo, InsertSendsTheDrySignalOutAndMixesTheReturn) {
    auto fx = new_hw_insert(1, 0, 3, 1.0f);
    std::vector<float> left(64), right(64);
    std::iota(left.begin(), left.end(), 1.0f);
    std::iota(right.begin(), right.end(), 101.0f);

    // Without an input device the delayed dry signal passes, not silence.
    hw_io_begin_chunk(64, {}, 0);
    auto l = left, r = right;
    fx->process(l, r);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(l[3], 1.0f);
    // Three frames of delay put the dry sample of frame 60 at frame 63: 101 + 60 = 161.
    EXPECT_EQ(r[63], 161.0f);
    std::vector<float> dev_l(64), dev_r(64);
    ASSERT_TRUE(route_hw_outputs(1, dev_l, 0, 64, dev_r));
    EXPECT_EQ(dev_l[0], 1.0f);  // the dry signal goes out undelayed
    EXPECT_EQ(dev_r[63], 164.0f);

    // With the return on input pair 0: mix 0.25 of the return and 0.75 of the delayed dry.
    set_param_by_name(*fx, "mix", 0.25f);
    const auto input = input_of(64, 2);
    hw_io_begin_chunk(64, input, 2);
    l = left;
    r = right;
    fx->process(l, r);
    // The delay runs on across the chunk border: frame 0 gets the dry sample of frame 61 of the
    // chunk before, which is 62. At frame 10 it is this chunk's frame 7.
    EXPECT_FLOAT_EQ(l[0], 0.25f * 0.0f + 0.75f * 62.0f);
    EXPECT_FLOAT_EQ(r[10], 0.25f * 1010.0f + 0.75f * (101.0f + 7.0f));

    // A reset silences the dry delay.
    fx->reset();
    hw_io_begin_chunk(64, {}, 0);
    l = left;
    r = right;
    fx->process_sidechain(l, r, {}, {});
    EXPECT_EQ(l[2], 0.0f);
    EXPECT_EQ(l[3], 1.0f);
}

// An inner instrument that plays a constant 7 and writes down what reaches it.
TEST_F(HwIo, ExternalReturnForwardsMessagesAndPlaysItsInputPair) {
    auto log = std::make_shared<testing::InstrumentLog>();
    // Level 7 and latency 999 belong to the inner instrument and must not show up in what the
    // return plays or reports.
    auto source = new_external_return(testing::test_instrument({.level = 7.0f, .latency = 999, .log = log}), 1, 256, -6.0f);
    std::vector<std::string>& calls = log->calls;
    EXPECT_EQ(source->latency(), 256u);  // its own, not the inner instrument's
    EXPECT_FLOAT_EQ(source->gain(), std::pow(10.0f, -6.0f / 20.0f));
    EXPECT_FALSE(source->is_idle());
    source->handle_midi(3, 0x90, 60, 100);
    source->note(2, 64, 90, 3);
    source->all_notes_off(true);
    source->all_notes_off(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"midi 3 144 60 100", "note 2 64 90 3", "off hard", "off soft"}));
    calls.clear();

    // Pair 1 is channels 3/4 of a four-channel input; the inner instrument renders first.
    const auto input = input_of(64, 4);
    hw_io_begin_chunk(64, input, 4);
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    // The buffers hold 0.5 and the inner instrument plays 7, so a return that added to either
    // would miss the expected values. It replaces them with the pair, at a gain of about 0.501 for
    // −6 dB.
    source->render(left, right);
    EXPECT_EQ(calls, std::vector<std::string>{"render 64"});
    for (std::size_t f = 0; f < 64; ++f) {
        ASSERT_FLOAT_EQ(left[f], source->gain() * static_cast<float>(2000 + f)) << f;
        ASSERT_FLOAT_EQ(right[f], source->gain() * static_cast<float>(3000 + f)) << f;
    }

    // With a chunk of 16 frames a 64-frame block hears the pair where it exists, silence after.
    hw_io_begin_chunk(16, input, 4);
    const std::vector<float> no_key(64, 1.0f);
    // The input vector still has 64 frames, but the chunk is 16 long and that limits the pair. The
    // key signal of 1.0 must not be heard.
    source->render_with_input(left, right, no_key, no_key);
    EXPECT_FLOAT_EQ(left[15], source->gain() * 2015.0f);
    EXPECT_EQ(left[16], 0.0f);
    EXPECT_EQ(right[63], 0.0f);

    // Without the pair (two channels only, or no input at all) the source is silent, never the
    // inner instrument's sound.
    for (const std::size_t channels : {std::size_t{2}, std::size_t{0}}) {
        hw_io_begin_chunk(64, channels ? std::span<const float>(input_of(64, 2)) : std::span<const float>(), channels);
        std::fill(left.begin(), left.end(), 0.5f);
        source->render(left, right);
        EXPECT_EQ(left, std::vector<float>(64, 0.0f)) << channels;
        EXPECT_EQ(right, std::vector<float>(64, 0.0f)) << channels;
    }
}

TEST_F(HwIo, PerChunkCallsAllocateNothing) {
    const auto input = input_of(64, 70);
    auto fx = new_hw_insert(2, 1, 100, 0.5f);
    auto log = std::make_shared<testing::InstrumentLog>();
    log->record = false;  // the inner instrument keeps no log here, so it allocates nothing
    auto external = new_external_return(testing::test_instrument({.level = 7.0f, .log = log}), 5, 10, 3.0f);
    InputSources first = {InputSource{InputKind::Bus, 0}, InputSource{InputKind::Slot, 0}};
    // Bus 0 is in both lists at different slots, so each switch meets a source that stays but
    // moves, one that goes and one that is new.
    InputSources second = {std::nullopt, InputSource{InputKind::AudioTrack, 3}, InputSource{InputKind::Bus, 0}};
    std::vector<float> l(64, 0.5f), r(64, 0.5f), dev_l(256), dev_r(256);
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) {
        hw_io_begin_chunk(64, input, 70);
        // Rounds 0 and 10 install the first list, 5 and 15 the second. Round 15 ends with a reset,
        // so the last four rounds run without instrument inputs, and inst_input_read finds nothing
        // there.
        if (i % 5 == 0) inst_input_setup(i % 10 == 0 ? first : second);
        inst_input_begin();
        inst_input_set_enabled(1, i % 3 != 0);
        hw_input_pair_read(3, l, r);
        hw_output_pair_add(4, 0.5f, l, r);
        fx->process(l, r);
        external->render(l, r);
        inst_input_capture(InputKind::Bus, 0, l, r);
        inst_input_read(2, l, r);
        route_hw_outputs(4, dev_l, 64, 64, dev_r);
        if (i == 15) inst_input_reset();
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
