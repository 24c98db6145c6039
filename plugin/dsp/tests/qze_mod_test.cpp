// Envelopes, LFOs, tempo divisions, the matrix and glide.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"
#include "qze_tables.h"

using qze_test::Engine;

namespace {

// A copy of the first envelope of an initialised patch. Tests change only the fields they are
// about and lean on the defaults for the others, such as a full att_level and no delay.
qze_env_t env_params() {
    qze_patch_t p;
    qze_patch_init(&p);
    return p.env[0];
}

// The same for the first LFO. Its default rate of 16000 and step levels of 127 show up in expected
// values below.
qze_lfo_t lfo_params() {
    qze_patch_t p;
    qze_patch_init(&p);
    return p.lfo[0];
}

// Gates a zeroed state on. The stage numbers seen in these tests are 0 idle, 1 delay, 2 attack, 3
// decay, 4 sustain, 5 release and 6 the move from the decay level to sustain.
qze_env_state_t gated(const qze_env_t &p) {
    qze_env_state_t st{};
    qze_env_gate(&st, &p, 1);
    return st;
}

// Ticks until the stage changes from `stage`, at most `limit`.
int ticks_in(qze_env_state_t &st, const qze_env_t &p, uint8_t stage, int limit = 200000) {
    int n = 0;
    // Returns 0 at once if the envelope is already in another stage. The limit keeps a stage that
    // does not end from hanging the test.
    while (st.stage == stage && n < limit) {
        qze_env_tick(&st, &p);
        ++n;
    }
    return n;
}

// Levels are held in Q30, where 1 << 30 is full scale, and a tick returns them shifted down by 15.
// Zero or negative att_level means full scale, 32768, which is one more than the largest value the
// field can express.
TEST(Envelope, AttackPeakFollowsAttLevel) {
    qze_test::tables();
    struct Case {
        int16_t att_level;
        int32_t peak;
    };
    for (const Case c : {Case{0, 32768}, Case{-5, 32768}, Case{32767, 32767}, Case{16384, 16384}}) {
        qze_env_t p = env_params();
        p.att_level = c.att_level;
        p.decay = 32767;
        p.sustain = 0;
        qze_env_state_t st = gated(p);
        int32_t peak = 0;
        // Takes the maximum over the run, so the check does not depend on the tick at which the
        // attack ends.
        for (int i = 0; i < 200; ++i) peak = std::max(peak, qze_env_tick(&st, &p));
        EXPECT_EQ(peak, c.peak) << c.att_level;
    }
}

TEST(Envelope, StagesTakeTheirTickCounts) {
    qze_test::tables();
    qze_env_t p = env_params();
    p.delay = 16384;
    p.attack = 8000;
    qze_env_state_t st{};
    qze_env_gate(&st, &p, 1);
    EXPECT_EQ(st.stage, 1);
    EXPECT_EQ(ticks_in(st, p, 1), qze_env_ticks(16384));
    EXPECT_EQ(st.level, 0);
    EXPECT_EQ(st.stage, 2);
    const int attack = ticks_in(st, p, 2);
    // The delay is a plain count and must match exactly; the attack adds an integer step to the
    // level, so rounding may move its end by a tick.
    EXPECT_NEAR(attack, qze_env_ticks(8000), 1);
    EXPECT_EQ(st.level, 32767 * 32768);
}

TEST(Envelope, SlowAttackRisesByOnePerTick) {
    qze_test::tables();
    qze_env_t p = env_params();
    // Here the exact step is about 32768 / 41000 = 0.8. Truncated to 0 it would leave the attack
    // stuck, so the level has to rise by at least 1 each tick.
    p.att_level = 1;  // peak 32768 in Q30, over about 41000 ticks: the step is below 2
    p.attack = 32767;
    qze_env_state_t st = gated(p);
    qze_env_tick(&st, &p);
    EXPECT_EQ(st.level, 1);
    qze_env_tick(&st, &p);
    EXPECT_EQ(st.level, 2);
}

TEST(Envelope, DecayEndsAtTheDecayLevelThenApproachesSustain) {
    qze_test::tables();
    qze_env_t p = env_params();
    p.attack = 0;
    p.decay = 4000;
    // The decay level lies below sustain on purpose: the envelope falls to 8000, then climbs to
    // 20000 in stage 6.
    p.dec_level = 8000;
    p.sustain = 20000;
    p.sust_time = 4000;
    qze_env_state_t st = gated(p);
    ticks_in(st, p, 2);
    ticks_in(st, p, 3);
    EXPECT_EQ(st.stage, 6);
    EXPECT_EQ(st.level, 8000 * 32768);
    ticks_in(st, p, 6);
    EXPECT_EQ(st.stage, 4);
    EXPECT_EQ(st.level, 20000 * 32768);
    p.sustain = 10000;  // a changed sustain takes effect at once
    EXPECT_EQ(qze_env_tick(&st, &p), 10000);
}

TEST(Envelope, NegativeDecLevelMeansTheSustainLevel) {
    qze_test::tables();
    // The smallest and largest negative values both make decay run straight to sustain, without
    // passing through stage 6.
    for (int16_t dec : {int16_t{-1}, int16_t{-32768}}) {
        qze_env_t p = env_params();
        p.attack = 0;
        p.decay = 2000;
        p.sustain = 12000;
        p.dec_level = dec;
        qze_env_state_t st = gated(p);
        ticks_in(st, p, 2);
        ticks_in(st, p, 3);
        EXPECT_EQ(st.stage, 4) << dec;
        EXPECT_EQ(st.level, 12000 * 32768) << dec;
    }
}

TEST(Envelope, LoopCyclesBetweenPeakAndSustainWhileHeld) {
    qze_test::tables();
    qze_env_t p = env_params();
    p.attack = 3000;
    p.decay = 3000;
    p.sustain = 8000;
    p.dec_level = -1;
    p.flags = ENV_LOOP;
    qze_env_state_t st = gated(p);
    int attacks = 0;
    uint8_t last = st.stage;
    int32_t low = 1 << 30;
    for (int i = 0; i < 2000; ++i) {
        qze_env_tick(&st, &p);
        // A step from decay back to attack marks a new cycle. The minimum is tracked only from
        // then on, because the first attack starts at 0 and would hide the true low point.
        if (st.stage == 2 && last == 3) ++attacks;
        if (attacks > 0) low = std::min(low, st.level);
        last = st.stage;
        ASSERT_NE(st.stage, 4);
    }
    EXPECT_GE(attacks, 3);
    EXPECT_NEAR(low >> 15, 8000, 3);
    // Gate off has to break the loop and enter release.
    qze_env_gate(&st, &p, 0);
    EXPECT_EQ(st.stage, 5);
}

TEST(Envelope, GateOnWhileReleasingStartsFromTheCurrentLevel) {
    qze_test::tables();
    qze_env_t p = env_params();
    p.attack = 10000;
    qze_env_state_t st = gated(p);
    for (int i = 0; i < 400; ++i) qze_env_tick(&st, &p);
    qze_env_gate(&st, &p, 0);
    for (int i = 0; i < 20; ++i) qze_env_tick(&st, &p);
    const int32_t level = st.level;
    // Makes sure the release has not run out, at about a thousandth of full scale; otherwise the
    // retrigger would start near zero and prove nothing.
    ASSERT_GT(level, 1 << 20);
    qze_env_gate(&st, &p, 1);
    EXPECT_EQ(st.stage, 2);
    qze_env_tick(&st, &p);
    // Restarting the attack from 0 would drop the level here, heard as a click.
    EXPECT_GT(st.level, level);
}

TEST(Envelope, ReleaseEndsIdleAndGateOffLeavesIdleAlone) {
    qze_test::tables();
    qze_env_t p = env_params();
    p.attack = 0;
    qze_env_state_t st = gated(p);
    for (int i = 0; i < 10; ++i) qze_env_tick(&st, &p);
    qze_env_gate(&st, &p, 0);
    ticks_in(st, p, 5);
    EXPECT_EQ(st.stage, 0);
    EXPECT_EQ(st.level, 0);
    qze_env_gate(&st, &p, 0);
    EXPECT_EQ(st.stage, 0);
    // A stage number outside the known range gives silence, even with half scale left in the
    // level.
    st.stage = 9;
    st.level = 1 << 29;
    EXPECT_EQ(qze_env_tick(&st, &p), 0);
}

// Numerator and denominator give the cycle length in beats. Numbers above 12 fall back to entry 8,
// one beat.
TEST(TempoDivisions, Table) {
    const uint32_t beats[13][2] = {{1, 8}, {1, 6}, {1, 4}, {1, 3}, {3, 8}, {1, 2}, {2, 3},
                                   {3, 4}, {1, 1}, {3, 2}, {2, 1}, {4, 1}, {8, 1}};
    for (unsigned i = 0; i < 16; ++i) {
        uint32_t num = 0;
        uint32_t den = 0;
        qze_sync_div(i, &num, &den);
        const unsigned k = i > 12 ? 8 : i;
        EXPECT_EQ(num, beats[k][0]) << i;
        EXPECT_EQ(den, beats[k][1]) << i;
    }
    // The tempo is in 1/256 BPM, so 30720 is 120 BPM. A beat is then 22050 frames, or 689.0625
    // ticks of 32 frames, and 2^32 / 689.0625 = 6233059.1 is truncated.
    EXPECT_EQ(qze_lfo_sync_inc(8, 30720), 6233059u);
    EXPECT_EQ(qze_lfo_sync_inc(13, 30720), 6233059u);
    EXPECT_EQ(qze_lfo_sync_inc(0, 30720), 49864472u);  // eight cycles a beat, divided exactly
    // Tempo 0 gives increment 0, which qze_lfo_tick reads as free running.
    EXPECT_EQ(qze_lfo_sync_inc(8, 0), 0u);
}

// Value of each wave one step after a chosen phase.
TEST(Lfo, WaveValues) {
    qze_test::tables();
    struct Case {
        uint8_t wave;
        uint8_t flags;
        uint32_t phase;  // after the step
        int32_t value;
    };
    const Case cases[] = {
        {QZE_WAVE_TRI, 0, 0, 0},
        {QZE_WAVE_TRI, 0, 0x40000000u, 32767},
        {QZE_WAVE_TRI, 0, 0x80000000u, -1},
        {QZE_WAVE_TRI, 0, 0xC0000000u, -32768},
        {QZE_WAVE_SAW_UP, 0, 0, -32768},
        {QZE_WAVE_SAW_UP, 0, 0xFFFF0000u, 32767},
        {QZE_WAVE_SAW_DOWN, 0, 0, 32767},
        {QZE_WAVE_SAW_DOWN, 0, 0xFFFF0000u, -32768},
        {QZE_WAVE_SQUARE, 0, 0x7FFFFFFFu, 32767},
        {QZE_WAVE_SQUARE, 0, 0x80000000u, -32768},
        {QZE_WAVE_SQUARE, LFO_UNIPOLAR, 0x80000000u, 0},
        {QZE_WAVE_SQUARE, LFO_UNIPOLAR, 0, 32767},
        {QZE_WAVE_SINE, 0, 0x40000000u, 32767},
        {QZE_WAVE_SINE, LFO_UNIPOLAR, 0, 16384},
        {9, 0, 0x40000000u, 32767},  // waves above 7 act as SINE
    };
    for (const Case &c : cases) {
        qze_lfo_t p = lfo_params();
        p.wave = c.wave;
        p.flags = c.flags;
        qze_lfo_state_t st{};
        // The phase moves before the wave is read, so the state starts one short. For phase 0 the
        // unsigned subtraction gives 0xFFFFFFFF, and the step of 1 wraps it to 0. Unipolar output
        // is the bipolar value plus 32768, halved: -32768 becomes 0, 0 becomes 16384 and 32767
        // stays 32767.
        st.phase = c.phase - 1;
        EXPECT_EQ(qze_lfo_tick(&st, &p, 0, 1), c.value) << int(c.wave) << " at " << c.phase;
    }
}

TEST(Lfo, RateOffsetMovesTheRateLookup) {
    qze_test::tables();
    qze_lfo_t p = lfo_params();
    for (int32_t offset : {-40000, -1000, 0, 1000, 40000}) {
        qze_lfo_state_t st{};
        qze_lfo_tick(&st, &p, offset, 0);
        // The offset is added to the default rate and the sum clamped before the lookup: 56000
        // reads entry 32767 and -24000 reads entry 0. Since the state starts at phase 0, one tick
        // leaves the increment itself in the phase.
        const int32_t rate = std::clamp(16000 + offset, 0, 32767);
        EXPECT_EQ(st.phase, qze_lfo_inc(rate)) << offset;
    }
    // A synced LFO keeps its tempo increment without an offset and moves by the rate ratio of one.
    struct Synced {
        int32_t offset;
        double ratio;
    };
    // An offset of 5000 speeds the LFO up by 2000^(5000/32768), about 3.19. The outer offsets are
    // limited to 16383 and -16384, so a synced LFO runs at most about 44.7 times faster or slower.
    for (const Synced c : {Synced{0, 1.0}, Synced{5000, std::pow(2000.0, 5000 / 32768.0)},
                           Synced{-5000, std::pow(2000.0, -5000 / 32768.0)}, Synced{40000, std::pow(2000.0, 16383 / 32768.0)},
                           Synced{-40000, std::pow(2000.0, -16384 / 32768.0)}}) {
        qze_lfo_state_t st{};
        qze_lfo_tick(&st, &p, c.offset, 6233059);
        if (c.offset == 0) {
            EXPECT_EQ(st.phase, 6233059u);
        } else {
            EXPECT_NEAR(st.phase / 6233059.0, c.ratio, c.ratio * 2e-4) << c.offset;
        }
    }
}

TEST(Lfo, SyncedAtOneTwentyBpmCompletesACycleInABeat) {
    qze_test::tables();
    qze_lfo_t p = lfo_params();
    p.wave = QZE_WAVE_SAW_UP;
    qze_lfo_state_t st{};
    const uint32_t inc = qze_lfo_sync_inc(8, 30720);
    int wraps = 0;
    int ticks = 0;
    int first = 0;
    while (wraps < 10) {
        const uint32_t before = st.phase;
        qze_lfo_tick(&st, &p, 0, inc);
        ++ticks;
        // The increment is far below 2^32, so a phase smaller than before means exactly one wrap.
        // Timing runs from the first wrap to the tenth, nine whole cycles, which cuts the one-tick
        // uncertainty of 32 frames to about 4.
        if (st.phase < before && ++wraps == 1) first = ticks;
    }
    // 22050 frames a beat: 689.06 ticks a cycle.
    EXPECT_NEAR((ticks - first) * 32.0 / 9, 22050, 32);
}

// The same, heard: a tone whose loudness a synced LFO moves, its period measured by numpy.
TEST(Lfo, SyncedPeriodHeard) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    Engine e;
    qze_patch_t p = qze_test::plain_patch();
    p.osc[0].table = QZE_TABLE_BASIC;
    p.osc[0].position = 0;
    p.osc[0].amp = 12000;
    p.env[3].attack = 0;
    p.env[3].sustain = 32767;
    p.lfo[0].wave = QZE_WAVE_SINE;
    p.lfo[0].flags = LFO_SYNC;
    p.lfo[0].sync_div = 8;
    // Ties loudness to the LFO, so the tone swells and fades once per beat.
    p.mod[0] = {QZE_SRC_LFO1, QZE_DST_AMP, -16000};
    e.patch(p);
    qze_set_tempo(e.get(), 30720);
    qze_note_on(e.get(), 93, 100);
    // About six seconds in blocks of 128 frames, or some twelve LFO cycles.
    const auto left = qze_test::channel(e.render(44100 * 6 / 128), 0);
    // Rectifies the tone and averages it over 441 frames to get its loudness curve, then looks for
    // the strongest line in a zero-padded spectrum. The expected peak is near bin 2^22 / 22050 =
    // 190; the first 8 bins are skipped because leftover mean would show there. A parabola through
    // the log magnitudes places the peak between bins.
    const auto r = qze_test::numpy(R"PY(
x = np.abs(load('x').astype(float))
env = np.convolve(x, np.ones(441) / 441, mode='valid')
env = env - env.mean()
n = 1 << 22
s = np.abs(np.fft.rfft(env * np.hanning(len(env)), n))
k = int(s[8:].argmax()) + 8
a, b, c = np.log(s[k - 1:k + 2])
k = k + 0.5 * (a - c) / (a - 2 * b + c)
print('period', n / k)
)PY",
                                   {{"x", qze_test::wide(std::span<const int32_t>(left))}});
    ASSERT_TRUE(r.ran) << r.error;
    std::printf("synced LFO period heard: %.1f frames\n", r.at("period"));
    EXPECT_NEAR(r.at("period"), 22050, 22);
}

TEST(Lfo, SampleAndHoldDrawsOnWrap) {
    qze_test::tables();
    qze_lfo_t p = lfo_params();
    p.wave = QZE_WAVE_SH;
    qze_lfo_state_t st{};
    st.rng = 0;  // taken as 1
    st.held = 123;
    // The first step stops at 0xFFFFFF10, short of the wrap, so the held value stays. The second
    // wraps to 0x10 and draws a new one.
    st.phase = 0xFFFFFF00u;
    EXPECT_EQ(qze_lfo_tick(&st, &p, 0, 0x10), 123);
    const int32_t v = qze_lfo_tick(&st, &p, 0, 0x100);
    EXPECT_EQ(st.rng, 0x00042021u);  // one xorshift step of 1
    // The top 16 bits of the new state, recentred: 4 - 32768 = -32764.
    EXPECT_EQ(v, static_cast<int32_t>(0x00042021u >> 16) - 32768);
}

TEST(Lfo, PerformerDrawsItsShapeScaledByTheStepLevel) {
    qze_test::tables();
    struct Case {
        int8_t level;
        uint8_t flags;
        int32_t at_quarter;  // RAMP UP (shape 0) a quarter into the cycle
    };
    // A level is scaled by 258, so 64 becomes 16512, and a quarter of that is 4128. With
    // LFO_UNIPOLAR a negative level gives 0 here; the shift and halving used for the other waves
    // would give 12288.
    for (const Case c : {Case{127, 0, 8192}, Case{-127, 0, -8192}, Case{-127, LFO_UNIPOLAR, 0}, Case{64, 0, 4128}}) {
        qze_lfo_t p = lfo_params();
        p.wave = QZE_WAVE_PERFORMER;
        p.flags = c.flags;
        for (int8_t &l : p.step_level) l = c.level;
        qze_lfo_state_t st{};
        st.rng = 1;
        qze_lfo_restart(&st, &p);
        // Set after the restart, which writes the phase itself. All steps share one level, so the
        // current step does not matter.
        st.phase = 0x40000000u - 1;
        EXPECT_EQ(qze_lfo_tick(&st, &p, 0, 1), c.at_quarter) << int(c.level);
    }
    // Shape numbers from 32 read shape 0.
    qze_lfo_t p = lfo_params();
    p.wave = QZE_WAVE_PERFORMER;
    p.step_shape[0] = 200;
    qze_lfo_state_t st{};
    st.phase = 0x40000000u - 1;
    EXPECT_EQ(qze_lfo_tick(&st, &p, 0, 1), 8192);
}

TEST(Lfo, StepperGlideFactor) {
    qze_test::tables();
    struct Case {
        int16_t glide;
        int32_t after_one_tick;  // from 0 toward 127 * 258
    };
    // 32767 - ((32767 * 31) >> 5) = 1024: the slowest factor is 1024/32768.
    for (const Case c : {Case{0, (32766 * 32767) >> 15}, Case{-1, (32766 * 32767) >> 15}, Case{32767, (32766 * 1024) >> 15},
                         Case{16384, (32766 * (32767 - ((16384 * 31) >> 5))) >> 15}}) {
        qze_lfo_t p = lfo_params();
        p.wave = QZE_WAVE_STEPPER;
        p.glide = c.glide;
        qze_lfo_state_t st{};
        st.glided = 0;
        EXPECT_EQ(qze_lfo_tick(&st, &p, 0, 1), c.after_one_tick) << c.glide;
    }
}

TEST(Lfo, StepsRunAroundTheLoop) {
    qze_test::tables();
    qze_lfo_t p = lfo_params();
    p.wave = QZE_WAVE_STEPPER;
    // 18 & 15 is 2, so the bounds arrive in reverse order; the loop still runs upwards from 2 to
    // 5.
    p.loop_start = 5;
    p.loop_end = 2 + 16;  // low four bits used
    for (int s = 0; s < 16; ++s) p.step_level[s] = static_cast<int8_t>(s);
    qze_lfo_state_t st{};
    st.rng = 1;
    qze_lfo_restart(&st, &p);
    EXPECT_EQ(st.step, 2);
    // The restart puts the glided value straight on the first step's level, so the old one is not
    // heard sliding in.
    EXPECT_EQ(st.glided, 2 * 258);
    std::vector<int> steps;
    for (int cycle = 0; cycle < 6; ++cycle) {
        // One below the wrap, so each tick with increment 1 completes a cycle and advances one
        // step.
        st.phase = 0xFFFFFFFFu;
        qze_lfo_tick(&st, &p, 0, 1);
        steps.push_back(st.step);
    }
    EXPECT_EQ(steps, (std::vector<int>{3, 4, 5, 2, 3, 4}));
    st.step = 9;  // outside the loop: back to the lower bound
    st.phase = 0xFFFFFFFFu;
    qze_lfo_tick(&st, &p, 0, 1);
    EXPECT_EQ(st.step, 2);
}

TEST(Lfo, RestartSetsPhaseStepAndHeldValue) {
    qze_lfo_t p = lfo_params();
    p.phase = 16384;
    p.loop_start = 7;
    p.loop_end = 9;
    p.step_level[7] = -10;
    qze_lfo_state_t st{};
    qze_lfo_restart(&st, &p);  // a zero state is replaced before the step
    EXPECT_EQ(st.phase, 0x80000000u);
    EXPECT_EQ(st.step, 7);
    EXPECT_EQ(st.glided, -2580);
    // The replacement for a zero state, which xorshift would otherwise keep at zero for good.
    uint32_t x = 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(st.rng, x);
    // Uses the top 15 bits doubled, so held values after a restart are even, unlike the 16-bit
    // draw made on a wrap.
    EXPECT_EQ(st.held, static_cast<int32_t>(x >> 17) * 2 - 32768);
    p.phase = -5;
    qze_lfo_restart(&st, &p);
    EXPECT_EQ(st.phase, 0u);
}

TEST(Glide, ReachesTheTargetFromEitherSide) {
    qze_test::tables();
    struct Case {
        int16_t glide;
        int32_t from, to;
    };
    // Pitch counts 256 units a semitone. An integer step taken from a shrinking distance can round
    // to 0 and stall just short, so rises, falls and a move of only 5 units must all land exactly.
    for (const Case c : {Case{14256, 60 * 256, 67 * 256}, Case{14256, 67 * 256, 60 * 256}, Case{32767, 24 * 256, 96 * 256},
                         Case{32767, 96 * 256, 24 * 256}, Case{20000, 60 * 256, 60 * 256 + 5}}) {
        qze_voice_t v{};
        v.pitch = c.from;
        v.target = c.to;
        int ticks = 0;
        while (v.pitch != v.target && ticks < 400000) {
            qze_glide_tick(&v, c.glide);
            ++ticks;
        }
        EXPECT_EQ(v.pitch, c.to) << c.glide << " " << c.from << "->" << c.to;
        // The bulk of the distance goes in the glide time: 0.1 % remains after T(x).
        EXPECT_LE(ticks, 2 * qze_env_ticks(c.glide)) << c.glide;
    }
}

TEST(Glide, ZeroJumpsUnlessSliding) {
    qze_test::tables();
    qze_voice_t v{};
    v.pitch = 100;
    v.target = 5000;
    // Glide 0 lands on the target in one tick; with slide set the same setting moves only part of
    // the way.
    qze_glide_tick(&v, 0);
    EXPECT_EQ(v.pitch, 5000);
    v.target = 6000;
    v.slide = 1;
    qze_glide_tick(&v, 0);
    EXPECT_GT(v.pitch, 5000);
    EXPECT_LT(v.pitch, 6000);
    EXPECT_EQ(v.slide, 1);
    v.pitch = v.target;
    qze_glide_tick(&v, 0);
    // The flag is cleared by the tick that finds the pitch on its target, not by the one that is
    // still moving.
    EXPECT_EQ(v.slide, 0);
}

// A matrix slot at amount -32768 from ONE gives -32767: the pan sits one step from hard left.
TEST(Matrix, FullNegativeAmountOfOne) {
    Engine e;
    qze_patch_t p;
    qze_patch_init(&p);
    p.mod[0] = {QZE_SRC_ONE, QZE_DST_PAN, -32768};
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    // Pan becomes an angle on the sine table: centre is an eighth of a cycle, and each pan unit
    // adds 16384. At -32767 the unsigned sum wraps to 16384, just above phase 0, so the right gain
    // is almost nothing. The left side reads a quarter cycle further on, near the peak.
    const uint32_t right = static_cast<uint32_t>(-32767) * 16384u + (1u << 29);
    EXPECT_EQ(e->voice[0].pan_r, qze_tables::sine_at(right));
    EXPECT_EQ(e->voice[0].pan_l, 32766);
    // Slots outside 1..24 do nothing; slots add up in order.
    p.mod[0] = {QZE_SRC_ONE, 25, -32768};
    p.mod[1] = {0, QZE_DST_PAN, -32768};
    // Each of these two slots adds (32767 * 16384) >> 15 = 16383, so the pan is 32766, not 32768.
    p.mod[2] = {QZE_SRC_ONE, QZE_DST_PAN, 16384};
    p.mod[3] = {QZE_SRC_ONE, QZE_DST_PAN, 16384};
    e.patch(p);
    e.render(1);
    // The phase ends 32768 below half a cycle, where the sine is close to 0: the sound has moved
    // almost fully to the right.
    EXPECT_EQ(e->voice[0].pan_l, qze_tables::sine_at(static_cast<uint32_t>(32766) * 16384u + 3u * (1u << 29)));
}

}  // namespace
