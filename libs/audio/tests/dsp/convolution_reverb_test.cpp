/*
 * Drives ConvolutionReverb with noise, silence and single impulses and checks its rooms, parameter
 * limits, mix, predelay, reset and memory use. Most tests set parameters on a new reverb, pass a
 * stereo signal through run and compare the returned copy with the input. The room has to be
 * chosen before the first processed block, since it is fixed from then on. Where the wet path has
 * to be predictable, a one-sample file impulse replaces the room. The last test writes impulses,
 * filter responses and their settings to a folder for a Python script to recompute.
 */
#include "alloc_counter.hpp"
#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/convolution_reverb.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRate;
using testing::noise;
using testing::Stereo;

// The signal is taken by value and processed in place, so the caller's input stays intact for
// comparison. The last block may be shorter: 20000 samples in blocks of 64 end with one of 32. The
// loop length comes from the left channel, so the right must be at least as long.
Stereo run(ConvolutionReverb& fx, Stereo in, std::size_t block = 64) {
    for (std::size_t at = 0; at < in.left.size(); at += block) {
        const std::size_t n = std::min(block, in.left.size() - at);
        fx.process(std::span(in.left).subspan(at, n), std::span(in.right).subspan(at, n));
    }
    return in;
}

TEST(ConvolutionReverb, RoomsAndTheirImpulses) {
    const auto rooms = room_presets();
    EXPECT_EQ(rooms[0].name, "Small Room");
    EXPECT_EQ(rooms[5].name, "Cathedral");
    EXPECT_FALSE(rooms[3].early_reflections);  // "Plate"
    for (int preset = 0; preset < 6; ++preset) {
        const auto [left, right] = room_impulse(preset, kRate);
        const auto again = room_impulse(preset, kRate);
        // The expected length repeats the single-precision product and the truncation to a whole
        // number; computing it in double could land one sample off.
        const auto length = static_cast<std::size_t>(rooms[static_cast<std::size_t>(preset)].decay * 1.2f * static_cast<float>(kRate));
        EXPECT_EQ(left.size(), length) << preset;
        EXPECT_EQ(right.size(), length) << preset;
        EXPECT_EQ(again.first, left) << preset;  // fixed seeds
        EXPECT_EQ(again.second, right) << preset;
        EXPECT_NE(left, right) << preset;
        double energy = 0;
        for (float v : left) energy += static_cast<double>(v) * v;
        EXPECT_NEAR(energy, 1.0, 1e-3) << preset;  // the norm is summed in single precision
        EXPECT_EQ(left[0], 0.0f) << preset;  // the 5 ms fade-in starts at 0
    }
    // Preset numbers outside 0 to 5 take the nearest room instead of failing.
    EXPECT_EQ(room_impulse(7, kRate), room_impulse(5, kRate));
    EXPECT_EQ(room_impulse(-1, kRate), room_impulse(0, kRate));
}

TEST(ConvolutionReverb, RoomParameter) {
    struct Case {
        float value;
        int room;
    };
    // Fractions are cut off, not rounded, so 2.9 picks room 2, and values out of range stop at 0
    // or 5.
    for (const Case c : {Case{7, 5}, Case{-1, 0}, Case{2.9f, 2}, Case{1, 1}, Case{1e9f, 5}}) {
        ConvolutionReverb fx(kRate);
        set_param_by_name(fx, "room", c.value);
        EXPECT_EQ(fx.room(), c.room) << c.value;
        const auto length = static_cast<std::size_t>(room_presets()[static_cast<std::size_t>(c.room)].decay * 1.2f * 48000.0f);
        EXPECT_EQ(fx.impulse_length(0), length) << c.value;
    }
    ConvolutionReverb started(kRate);
    Stereo block{std::vector<float>(64, 0.1f), std::vector<float>(64, 0.1f)};
    // The output is dropped; this call serves only to start processing, after which the room
    // change below must be ignored.
    run(started, block);
    set_param_by_name(started, "room", 4);
    EXPECT_EQ(started.room(), 1);  // once processing started the room stays

    const std::vector<float> one = {1.0f};
    ConvolutionReverb from_file(kRate, one, one, true);
    // An impulse from a file is never replaced by a room, even before processing starts: the room
    // number stays at its default of 1 and the length at one sample.
    set_param_by_name(from_file, "room", 3);
    EXPECT_EQ(from_file.room(), 1);
    EXPECT_EQ(from_file.impulse_length(0), 1u);
    EXPECT_TRUE(from_file.from_file());
}

TEST(ConvolutionReverb, FileImpulsesAreCutToTenSeconds) {
    // Each channel is cut on its own: 528000 samples on the left become 480000, while the 100 on
    // the right stay as they are.
    const std::vector<float> long_left(11 * kRate, 0.001f), short_right(100, 0.5f);
    ConvolutionReverb fx(kRate, long_left, short_right, true);
    EXPECT_EQ(fx.impulse_length(0), 10u * kRate);
    EXPECT_EQ(fx.impulse_length(1), 100u);
}

TEST(ConvolutionReverb, ParametersClamp) {
    struct Case {
        std::string name;
        float value;
        float mix, low, high;
        std::size_t predelay;
    };
    // Each row sets one parameter and lists all four results, so it also shows that the others
    // keep their defaults of 0.3, 80, 12000 and 0. NaN leaves the default in place, and names are
    // case-sensitive, so "Mix" changes nothing. Predelay is given in milliseconds and read back in
    // samples: 10 becomes 480 at 48 kHz, and 300 is limited to 200, which is 9600.
    const std::vector<Case> cases = {
        {"mix", 2, 1, 80, 12000, 0},           {"mix", -1, 0, 80, 12000, 0},
        {"mix", NAN, 0.3f, 80, 12000, 0},      {"lowcut", 5, 0.3f, 20, 12000, 0},
        {"lowcut", 5000, 0.3f, 1000, 12000, 0}, {"highcut", 50, 0.3f, 80, 1000, 0},
        {"highcut", 1e6f, 0.3f, 80, 20000, 0},  {"predelay", 200, 0.3f, 80, 12000, 9600},
        {"predelay", 300, 0.3f, 80, 12000, 9600}, {"predelay", -5, 0.3f, 80, 12000, 0},
        {"predelay", 10, 0.3f, 80, 12000, 480},  {"Mix", 1, 0.3f, 80, 12000, 0},
    };
    for (const Case& c : cases) {
        ConvolutionReverb fx(kRate);
        set_param_by_name(fx, c.name, c.value);
        EXPECT_EQ(fx.mix(), c.mix) << c.name << " " << c.value;
        EXPECT_EQ(fx.low_cut(), c.low) << c.name << " " << c.value;
        EXPECT_EQ(fx.high_cut(), c.high) << c.name << " " << c.value;
        EXPECT_EQ(fx.predelay_samples(), c.predelay) << c.name << " " << c.value;
    }
}

// With a predelay the wet signal arrives late, so the first samples show the dry part alone.
TEST(ConvolutionReverb, EqualPowerMixAndPredelay) {
    const Stereo in{noise(20000, 1, 0.5f), noise(20000, 2, 0.5f)};
    struct Case {
        float mix;
        float dry_gain;
    };
    // Equal power means that the halfway mix scales the dry signal by √0.5, about 0.707, and not
    // by 0.5.
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.5f, std::sqrt(0.5f)}, Case{1.0f, 0.0f}}) {
        ConvolutionReverb fx(kRate);
        set_param_by_name(fx, "mix", c.mix);
        set_param_by_name(fx, "predelay", 200);
        const Stereo out = run(fx, in);
        for (std::size_t i = 0; i < 9600; ++i) {
            ASSERT_EQ(out.left[i], in.left[i] * c.dry_gain) << c.mix << " at " << i;
            ASSERT_EQ(out.right[i], in.right[i] * c.dry_gain) << c.mix << " at " << i;
        }
        // Sums how far the output departs from the dry part once the 9600 samples of predelay are
        // over. Any wet signal makes this grow, which proves that the silence before it came from
        // the delay and not from a missing wet path.
        double late = 0;
        for (std::size_t i = 9601; i < 20000; ++i) late += std::abs(out.left[i] - in.left[i] * c.dry_gain);
        if (c.mix == 0.0f) {
            EXPECT_EQ(late, 0.0);  // mix 0 is the input, exactly
        } else {
            EXPECT_GT(late, 1.0) << c.mix;
        }
    }
}

TEST(ConvolutionReverb, PredelayDelaysTheWetPathExactly) {
    const std::vector<float> one = {1.0f};
    // With a single tap of 1 the convolution changes nothing, so only the predelay and the wet
    // filters act on the impulse.
    ConvolutionReverb fx(kRate, one, one, true);
    // Fully wet, because the dry impulse would otherwise show up at sample 0 and break the check
    // for silence.
    set_param_by_name(fx, "mix", 1);
    set_param_by_name(fx, "predelay", 200);
    Stereo in{std::vector<float>(12000, 0.0f), std::vector<float>(12000, 0.0f)};
    in.left[0] = in.right[0] = 1.0f;
    const Stereo out = run(fx, in);
    for (std::size_t i = 0; i < 9600; ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
    // Only the sign is checked, since the wet filters change the height of the impulse; its
    // position, 200 ms or 9600 samples, is exact.
    EXPECT_GT(out.left[9600], 0.0f);
    EXPECT_EQ(out.left[9600], out.right[9600]);
}

TEST(ConvolutionReverb, ResetSilencesTheTailAndKeepsTheMix) {
    ConvolutionReverb fx(kRate);
    set_param_by_name(fx, "mix", 1);
    set_param_by_name(fx, "predelay", 50);
    run(fx, {noise(24000, 3, 0.5f), noise(24000, 4, 0.5f)});
    const Stereo silence{std::vector<float>(24000, 0.0f), std::vector<float>(24000, 0.0f)};
    // The twin gets the same settings and noise but no reset. Its tail shows how much energy there
    // was to silence; without it, a reverb that never rang at all would pass too.
    ConvolutionReverb twin(kRate);
    set_param_by_name(twin, "mix", 1);
    set_param_by_name(twin, "predelay", 50);
    run(twin, {noise(24000, 3, 0.5f), noise(24000, 4, 0.5f)});
    const Stereo tail = run(twin, silence);
    fx.reset();
    const Stereo after = run(fx, silence);
    double tail_energy = 0, after_energy = 0;
    for (std::size_t i = 0; i < tail.left.size(); ++i) {
        tail_energy += static_cast<double>(tail.left[i]) * tail.left[i];
        after_energy += static_cast<double>(after.left[i]) * after.left[i];
    }
    EXPECT_GT(tail_energy, 1.0);
    // Only the wet filters' own memory is left to die away.
    EXPECT_LT(after_energy, 1e-3 * tail_energy);
    EXPECT_EQ(fx.mix(), 1.0f);
}

TEST(ConvolutionReverb, ProcessingAllocatesNothing) {
    ConvolutionReverb fx(kRate);
    set_param_by_name(fx, "predelay", 120);
    std::vector<float> l = noise(4096, 5, 0.5f), r = noise(4096, 6, 0.5f);
    // Counting starts after the reverb and the buffers are built, so only processing, parameter
    // changes and the reset are measured.
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 30; ++i) {
        fx.process(std::span(l).first(256), std::span(r).first(256));
        set_param_by_name(fx, "mix", static_cast<float>(i % 10) / 10.0f);
        set_param_by_name(fx, "lowcut", 100.0f + static_cast<float>(i));
        set_param_by_name(fx, "room", 3);  // ignored once started
    }
    // A block of 4096 after blocks of 256: a larger block than any before must not make a buffer
    // grow.
    fx.process(l, r);
    fx.reset();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

// The room generator re-run in numpy float32, and the wet filters against scipy's lfilter.
TEST(ConvolutionReverb, AgreesWithNumpyAndScipy) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    base::testing::TempFolder folder("reverb");
    std::ofstream noises(folder.path / "noise.txt");
    const auto rooms = room_presets();
    for (std::uint32_t preset = 0; preset < 6; ++preset) {
        const RoomPreset& room = rooms[preset];
        // Each side has its own seed, derived from the preset number. For preset 1 the left is
        // 0x12345679 and the right is 8 ^ 0x87654321 = 0x87654329.
        for (const auto& [side, seed] : {std::pair{"l", preset ^ 0x12345678u}, std::pair{"r", (preset << 3) ^ 0x87654321u}}) {
            const std::string name = "room" + std::to_string(preset) + side;
            // Calls the generator directly with a fixed 6000 samples, so the length doesn't depend
            // on the room's decay.
            const auto impulse = noise_impulse(6000, 48000.0f, room.decay, room.brightness, room.early_reflections, seed);
            ASSERT_TRUE(testing::write_floats(folder.path / (name + ".f32"), impulse));
            // One line per impulse: name, length, rate, decay, brightness, early reflections and
            // seed. The name is also that of the .f32 file, which ties the two together.
            noises << name << " 6000 48000 " << room.decay << " " << room.brightness << " " << room.early_reflections << " "
                   << seed << "\n";
        }
    }
    // Closing flushes the buffered text to disk; the script runs as another process and could
    // otherwise read an incomplete list.
    noises.close();
    std::ofstream filters(folder.path / "filters.txt");
    struct Setting {
        std::uint32_t rate;
        float low, high;
    };
    int index = 0;
    // The default cuts, then the widest range the limits allow, then both cuts at 1000 Hz where
    // their ranges meet, each at a different sample rate.
    for (const Setting s : {Setting{48000, 80, 12000}, Setting{44100, 20, 20000}, Setting{96000, 1000, 1000}}) {
        const std::vector<float> one = {1.0f};
        ConvolutionReverb fx(s.rate, one, one, true);
        set_param_by_name(fx, "mix", 1);
        set_param_by_name(fx, "lowcut", s.low);
        set_param_by_name(fx, "highcut", s.high);
        Stereo in{std::vector<float>(4000, 0.0f), std::vector<float>(4000, 0.0f)};
        // A unit impulse through a one-tap convolution at full mix without predelay leaves the
        // impulse response of the wet filters in the output.
        in.left[0] = in.right[0] = 1.0f;
        const Stereo out = run(fx, in);
        const std::string name = "filter" + std::to_string(index++);
        ASSERT_TRUE(testing::write_floats(folder.path / (name + ".f32"), out.left));
        filters << name << " " << s.rate << " " << s.low << " " << s.high << "\n";
    }
    filters.close();
    EXPECT_EQ(testing::run_dsp_check("reverb_check.py", {folder.path}), 0);
}

}  // namespace
}  // namespace ortle::audio
