// The octave fuzz: its controls from the effects block, the glide of its parameters, and the
// flip-flop that makes the octave below.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::FxState;

namespace {

qze_fx_t fuzz(int16_t amount) {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.fuzz_amount = amount;
    return fx;
}

TEST(OctaveFuzz, ControlsFromTheEffectsBlock) {
    struct Case {
        int16_t amount;
        int32_t amount_t;
        int32_t level_t;
    };
    for (const Case c : {Case{1, 1024, 3253 + ((2 * (2009 - 3253)) >> 13)}, Case{32767, 32766, 672 + ((8190 * (672 - 672)) >> 13)},
                         Case{16384, ((((32768u * 32768u) >> 16) * 1984) >> 12) + 1024, 782}}) {
        FxState st;
        const qze_fx_t fx = fuzz(c.amount);
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->fuzz.amount_t, c.amount_t) << c.amount;
        EXPECT_EQ(st->fuzz.level_t, c.level_t) << c.amount;
        EXPECT_EQ(st->fuzz.sens_t, 0);
        EXPECT_EQ(st->fuzz.octave, 32768);
        EXPECT_EQ(st->fuzz.tilt_t, ((32768 * 15000) >> 16) + 7300);
    }
    FxState st;
    qze_fx_t fx = fuzz(100);
    fx.fuzz_octave = 0;
    fx.fuzz_tone = -7;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    EXPECT_EQ(st->fuzz.octave, 1);
    EXPECT_EQ(st->fuzz.tilt_t, 7300);
}

TEST(OctaveFuzz, ParametersGlideFromTheirStartValues) {
    FxState st;
    const qze_fx_t fx = fuzz(32767);
    std::vector<int32_t> buf(32, 0);
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    int32_t amount = 2048;
    int32_t level = 4096;
    for (int i = 0; i < 16; ++i) {
        amount += (32766 - amount) >> 6;
        level += (672 - level) >> 6;
    }
    EXPECT_EQ(st->fuzz.amount, amount);
    EXPECT_EQ(st->fuzz.level, level);
}

TEST(OctaveFuzz, FlipFlopChangesOncePerCycle) {
    qze_test::tables();
    const double hz = 300;
    qze_fuzz_t f;
    std::memset(&f, 0, sizeof f);
    qze_fuzz_init(&f);
    const uint16_t controls[4] = {32768, 40000, 0, 0};
    qze_fuzz_set(&f, controls);
    int changes = 0;
    int32_t previous = f.flip;
    int32_t io[32];
    for (int n = 0; n < 44100; n += 16) {
        for (int i = 0; i < 16; ++i)
            io[i] = io[16 + i] = static_cast<int32_t>(12000 * std::sin(2 * M_PI * hz * (n + i) / 44100)) * 256;
        qze_fuzz_process(&f, io);
        if (f.flip != previous) ++changes;
        previous = f.flip;
    }
    // A sub-block of 16 frames is shorter than half a cycle, so each flip is seen: one a cycle.
    EXPECT_NEAR(changes, 300, 3);
}

TEST(OctaveFuzz, LevelScalesTheOutput) {
    std::vector<int32_t> a(256);
    std::vector<int32_t> b(256);
    for (int i = 0; i < 256; ++i) a[i] = b[i] = static_cast<int32_t>(15000 * std::sin(i * 0.05));
    FxState sa;
    FxState sb;
    qze_fx_t fx = fuzz(20000);
    fx.fuzz_level = 8192;  // unity
    qze_fx_process(sa.get(), &fx, a.data(), 128);
    fx.fuzz_level = 16384;
    qze_fx_process(sb.get(), &fx, b.data(), 128);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(b[i], 2 * a[i], 1) << i;
    // Unity level writes the model's output as it is, the same to both channels.
    for (int i = 0; i < 256; i += 2) EXPECT_EQ(a[i], a[i + 1]);
}

}  // namespace
