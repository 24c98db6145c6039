#include "ortle/audio/dsp/delay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

// Runs `frames` of an impulse (or silence) through the effect in blocks of `block`.
std::vector<float> impulse_response(DelayEffect& fx, std::size_t frames, std::size_t block = 64) {
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    left[0] = 1.0f;
    right[0] = 1.0f;
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        fx.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    return left;
}

TEST(Delay, DefaultsPerMode) {
    struct Case {
        DelayMode mode;
        float tone, wow, flutter;
    };
    for (const Case c : {Case{DelayMode::digital, 12000, 0, 0}, Case{DelayMode::tape, 4500, 0.35f, 0.3f},
                         Case{DelayMode::analog, 2600, 0.2f, 0.15f}}) {
        DelayEffect fx(c.mode, 48000);
        EXPECT_EQ(fx.tone_hz(), c.tone);
        EXPECT_EQ(fx.wow(), c.wow);
        EXPECT_EQ(fx.flutter(), c.flutter);
        EXPECT_EQ(fx.time_ms(), 375.0f);
        EXPECT_EQ(fx.feedback(), 0.35f);
        EXPECT_EQ(fx.mix(), 0.3f);
        EXPECT_EQ(fx.line_length(), 120000u);
        EXPECT_EQ(fx.rng(), 0x2545F491u);
        EXPECT_EQ(fx.current_delay(), 18000.0f);
    }
    EXPECT_EQ(DelayEffect(DelayMode::digital, 44100).line_length(), 110250u);
}

// "wobble" sets wow and flutter at once, each by its own range.
TEST(Delay, WobbleSetsWowAndFlutter) {
    DelayEffect fx(DelayMode::tape, 48000);
    set_param_by_name(fx, "wobble", 0.6f);
    EXPECT_EQ(fx.wow(), 0.6f);
    EXPECT_EQ(fx.flutter(), 0.6f);
    set_param_by_name(fx, "wobble", 3.0f);
    EXPECT_EQ(fx.wow(), 1.0f);
    EXPECT_EQ(fx.flutter(), 1.0f);
    set_param_by_name(fx, "wobble", NAN);
    EXPECT_EQ(fx.wow(), 1.0f);
    EXPECT_EQ(fx.flutter(), 1.0f);
    EXPECT_EQ(fx.time_ms(), 375.0f);
}

// Sync against the tempo, and the limit of the line.
TEST(Delay, SyncedTimes) {
    DelayEffect fx(DelayMode::digital, 48000);
    set_param_by_name(fx, "sync", 0.75f);
    EXPECT_EQ(fx.target_delay(), 18000.0f);  // 375 ms at 120 BPM
    fx.set_tempo(20.0f);
    set_param_by_name(fx, "sync", 4.0f);  // 12000 ms asked
    EXPECT_EQ(fx.target_delay(), 120000.0f - 4.0f);
    fx.set_tempo(5.0f);
    EXPECT_EQ(fx.tempo(), 20.0f);
    fx.set_tempo(1000.0f);
    EXPECT_EQ(fx.tempo(), 600.0f);
    set_param_by_name(fx, "sync", 0.0f);
    set_param_by_name(fx, "time", 100.0f);
    EXPECT_EQ(fx.target_delay(), 4800.0f);
}

// Without modulation an impulse comes back after exactly D samples, whatever the block size.
TEST(Delay, ImpulseReturnsAfterExactlyTheDelay) {
    for (const std::size_t block : {1u, 64u, 1000u}) {
        for (const float ms : {1.0f, 10.0f, 375.0f}) {
            SCOPED_TRACE(std::to_string(block) + " " + std::to_string(ms));
            DelayEffect fx(DelayMode::digital, 48000);
            set_param_by_name(fx, "mix", 1.0f);
            set_param_by_name(fx, "feedback", 0.0f);
            set_param_by_name(fx, "time", ms);
            const auto d = static_cast<std::size_t>(ms * 48.0f);
            const std::vector<float> out = impulse_response(fx, d + 200, block);
            for (std::size_t i = 0; i < out.size(); ++i) {
                ASSERT_EQ(out[i], i == d ? 1.0f : 0.0f) << i;
            }
        }
    }
}

// The echo of the echo comes back filtered and scaled by the feedback; ping-pong moves the
// echoes from side to side with the input entering the left line only.
TEST(Delay, FeedbackAndPingPong) {
    DelayEffect fx(DelayMode::digital, 48000);
    set_param_by_name(fx, "mix", 1.0f);
    set_param_by_name(fx, "feedback", 0.5f);
    set_param_by_name(fx, "time", 10.0f);
    const std::vector<float> out = impulse_response(fx, 2000);
    EXPECT_EQ(out[480], 1.0f);
    // The second echo is the first one low-passed at 12 kHz, times 0.5: its energy is below 0.5
    // but spread over a few samples right after 960.
    float second = 0.0f;
    for (std::size_t i = 955; i < 1000; ++i) second += out[i];
    EXPECT_NEAR(second, 0.5f, 1e-3f);
    EXPECT_EQ(out[959], 0.0f);

    DelayEffect pp(DelayMode::digital, 48000);
    set_param_by_name(pp, "mix", 1.0f);
    set_param_by_name(pp, "feedback", 0.5f);
    set_param_by_name(pp, "time", 10.0f);
    set_param_by_name(pp, "pingPong", 1.0f);
    std::vector<float> left(1500, 0.0f), right(1500, 0.0f);
    left[0] = 1.0f;
    pp.process(left, right);
    EXPECT_EQ(left[480], 0.5f);  // the mono sum of the input, on the left
    EXPECT_EQ(right[480], 0.0f);
    float right_echo = 0.0f, left_echo = 0.0f;
    for (std::size_t i = 955; i < 1000; ++i) {
        right_echo += right[i];
        left_echo += left[i];
    }
    EXPECT_NEAR(right_echo, 0.25f, 1e-3f);
    EXPECT_EQ(left_echo, 0.0f);
}

// A mix change ramps over exactly 10 ms (480 samples at 48 kHz); a reset starts at the target.
TEST(Delay, MixRampsOver480Samples) {
    DelayEffect fx(DelayMode::digital, 48000);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    fx.process(left, right);
    EXPECT_EQ(fx.mix_smoother().current(), 0.3f);
    set_param_by_name(fx, "mix", 1.0f);
    std::vector<float> block(479, 0.0f), other(479, 0.0f);
    fx.process(block, other);
    EXPECT_LT(fx.mix_smoother().current(), 1.0f);
    EXPECT_EQ(fx.mix_smoother().remaining(), 1u);
    std::vector<float> one(1, 0.0f), two(1, 0.0f);
    fx.process(one, two);
    EXPECT_EQ(fx.mix_smoother().current(), 1.0f);

    set_param_by_name(fx, "mix", 0.0f);
    fx.reset();
    fx.process(one, two);
    EXPECT_EQ(fx.mix_smoother().current(), 0.0f);
}

// Digital without wow and flutter draws no random numbers; tape with its defaults does, and the
// modulation moves the echo off its exact place.
TEST(Delay, ModulationDrawsRandomNumbersOnlyWhenOn) {
    DelayEffect digital(DelayMode::digital, 48000);
    std::vector<float> left(4096, 0.1f), right(4096, 0.1f);
    digital.process(left, right);
    EXPECT_EQ(digital.rng(), 0x2545F491u);

    DelayEffect tape(DelayMode::tape, 48000);
    set_param_by_name(tape, "mix", 1.0f);
    set_param_by_name(tape, "feedback", 0.0f);
    set_param_by_name(tape, "time", 10.0f);
    set_param_by_name(tape, "tone", 18000.0f);
    const std::vector<float> out = impulse_response(tape, 2000);
    EXPECT_NE(tape.rng(), 0x2545F491u);
    float peak = 0.0f;
    std::size_t at = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (std::fabs(out[i]) > peak) {
            peak = std::fabs(out[i]);
            at = i;
        }
    }
    EXPECT_LT(peak, 1.0f);  // filtered and interpolated
    EXPECT_NEAR(static_cast<double>(at), 480.0, 200.0);
}

// The bucket-brigade clock follows the delay: one hold update per sample at 4096 samples, one
// every tenth at 40960.
TEST(Delay, AnalogClockFollowsTheDelay) {
    for (const auto& [samples, ticks] : {std::pair{4096.0f, 4800u}, std::pair{40960.0f, 480u}}) {
        DelayEffect fx(DelayMode::analog, 48000);
        set_param_by_name(fx, "wobble", 0.0f);
        set_param_by_name(fx, "time", samples / 48.0f);
        std::vector<float> left(4800, 0.0f), right(4800, 0.0f);
        fx.process(left, right);
        EXPECT_EQ(fx.clock_ticks(), ticks) << samples;
    }
}

// Reset silences the lines: what was in flight never comes out.
TEST(Delay, ResetSilencesTheLines) {
    for (const DelayMode mode : {DelayMode::digital, DelayMode::tape, DelayMode::analog}) {
        DelayEffect fx(mode, 48000);
        set_param_by_name(fx, "mix", 1.0f);
        set_param_by_name(fx, "time", 5.0f);
        std::vector<float> left(100, 0.8f), right(100, 0.8f);
        fx.process(left, right);
        fx.reset();
        std::vector<float> l2(2000, 0.0f), r2(2000, 0.0f);
        fx.process(l2, r2);
        for (std::size_t i = 0; i < l2.size(); ++i) {
            ASSERT_LT(std::fabs(l2[i]), 1e-3f) << static_cast<int>(mode) << " " << i;
        }
    }
}

// Plays [from, to) seconds of the song through `fx` in blocks of `block` frames, the song clock
// given before each; the input is a fixed noise from `sounds` seconds on, silence before.
void play_song(DelayEffect& fx, double from, double to, double sounds, std::size_t block, std::vector<float>& out) {
    constexpr double kRate = 48000;
    for (auto frame = static_cast<std::uint64_t>(from * kRate); frame < static_cast<std::uint64_t>(to * kRate);
         frame += block) {
        std::vector<float> left(block), right(block);
        for (std::size_t i = 0; i < block; ++i) {
            const auto seed = static_cast<std::uint32_t>((frame + i) * 2654435761u);
            left[i] = static_cast<double>(frame + i) / kRate >= sounds ? static_cast<float>(seed >> 8) / 16777216.0f - 0.5f
                                                                        : 0.0f;
            right[i] = -left[i];
        }
        fx.locate(true, static_cast<double>(frame) / kRate, 0.0);
        fx.process(left, right);
        out.insert(out.end(), left.begin(), left.end());
    }
}

// Three delays meet the noise that starts at `at` seconds: one played the song from its start,
// one starts at `at`, one played from 1 s to 2 s and then sought to `at`. From `settled` seconds
// after `at` until `to`, the largest difference between the first two and the last two, and the
// loudest sample of the one that started there.
struct AfterSeek {
    float apart = 0.0f;
    float peak = 0.0f;
};
AfterSeek after_seek(DelayEffect& through, DelayEffect& alone, DelayEffect& sought, std::size_t block, double at, double to,
                     double settled) {
    constexpr double kRate = 48000;
    std::vector<float> a, b, c;
    play_song(through, 0.0, to, at, block, a);
    play_song(alone, at, to, at, block, b);
    play_song(sought, 1.0, 2.0, at, block, c);
    c.clear();
    play_song(sought, at, to, at, block, c);
    const auto skip = static_cast<std::size_t>(at * kRate);
    AfterSeek found;
    if (a.size() != skip + b.size() || b.size() != c.size()) {
        ADD_FAILURE() << "the three plays rendered " << a.size() << ", " << b.size() << " and " << c.size() << " frames";
        return found;
    }
    for (auto i = static_cast<std::size_t>(settled * kRate); i < b.size(); ++i) {
        found.apart = std::max({found.apart, std::fabs(a[skip + i] - b[i]), std::fabs(c[i] - b[i])});
        found.peak = std::max(found.peak, std::fabs(b[i]));
    }
    return found;
}

// The tape's wow and flutter follow the song clock: a delay that plays a stretch from its start
// (or after a seek there) drifts exactly as one that played on into it, once the drift's filter
// has forgotten where it came from (a time constant of 0.23 s) and the echoes before are gone.
TEST(Delay, TapeModulationFollowsTheSongClock) {
    constexpr double kRate = 48000;
    const auto tape = [] {
        DelayEffect fx(DelayMode::tape, 48000);
        set_param_by_name(fx, "mix", 1.0f);
        set_param_by_name(fx, "time", 300.0f);
        set_param_by_name(fx, "feedback", 0.4f);
        set_param_by_name(fx, "wow", 1.0f);
        set_param_by_name(fx, "flutter", 1.0f);
        return fx;
    };
    DelayEffect through = tape(), alone = tape(), sought = tape();
    const AfterSeek found = after_seek(through, alone, sought, 64, 6.0, 10.0, 3.0);
    EXPECT_GT(found.peak, 0.1f);
    // The delay time is held in single precision (steps of 0.002 samples at 300 ms), where the
    // drift's last differences still move the read position by a step now and then; a phase off
    // by as little as a millisecond would move the echoes by whole samples.
    EXPECT_LT(found.apart, 1e-3f);
    EXPECT_EQ(through.lfo_frame(), static_cast<std::uint64_t>(10.0 * kRate));

    // The same noise comes at the same song frame: two delays at one place draw alike.
    DelayEffect one = tape(), two = tape();
    std::vector<float> x, y;
    play_song(one, 600.0, 600.5, 600.0, 64, x);
    play_song(two, 600.0, 600.5, 600.0, 64, y);
    EXPECT_EQ(x, y);
    EXPECT_EQ(one.rng(), two.rng());
}

// The analog delay's bucket-brigade clock, with no wow, flutter or drift and the delay time
// settled, runs at a rate of the settings alone: after a seek it takes the phase a delay that ran
// from the song's start has there, so that its holds fall on the same frames and the echoes come
// out alike. A clock that started a new period at the seek held other frames: a difference of the
// echoes' own size.
TEST(Delay, AnalogClockFollowsTheSongClock) {
    // A clock of 4096 / 0.1237 s, 33112.4 Hz: a hold on most frames, never on all of them.
    const auto analog = [] {
        DelayEffect fx(DelayMode::analog, 48000);
        set_param_by_name(fx, "mix", 1.0f);
        set_param_by_name(fx, "time", 123.7f);
        set_param_by_name(fx, "feedback", 0.0f);
        set_param_by_name(fx, "wobble", 0.0f);
        return fx;
    };
    DelayEffect through = analog(), alone = analog(), sought = analog();
    const AfterSeek found = after_seek(through, alone, sought, 100, 6.0, 8.0, 0.5);
    EXPECT_GT(found.peak, 0.02f);
    EXPECT_LT(found.apart, 1e-4f);
}

}  // namespace
}  // namespace ortle::audio
