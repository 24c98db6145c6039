// The BBD echo and the oil can: echo times measured by numpy, free and tempo-synced, and their
// parameter numbers.

#include <gtest/gtest.h>

#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::FxState;

namespace {

// The wet signal (left channel) after a click at frame 0, over `frames` frames.
std::vector<int32_t> echo_of_click(const qze_fx_t &fx, uint32_t tempo, int frames) {
    FxState st;
    qze_fx_set_tempo(st.get(), tempo);
    std::vector<int32_t> wet;
    for (int b = 0; b * 128 < frames; ++b) {
        std::vector<int32_t> buf(256, 0);
        if (b == 0) buf[0] = buf[1] = 20000;
        const auto dry = buf;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        for (int i = 0; i < 256; i += 2) wet.push_back(buf[i] - dry[i]);
    }
    return wet;
}

qze_fx_t quiet() {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    return fx;
}

// The frame at which the echo's envelope peaks. The lowpasses on the way add a few frames; the
// oil can's warble never stops (its depth's floor is about 26 samples either way).
constexpr const char *kArrival = R"PY(
import glob
for f in sorted(glob.glob('*.i64')):
    y = np.abs(load(f[:-4]).astype(float))
    env = np.convolve(y, np.ones(9) / 9, mode='same')
    print(f[:-4], int(env.argmax()))
    print(f[:-4] + '_energy', (y ** 2).sum())
)PY";

TEST(DelayUnits, EchoTimesMeasured) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    struct Case {
        const char *name;
        void (*set)(qze_fx_t &);
        uint32_t tempo;
        int frames;
        double want;
        double tolerance;
    };
    const Case cases[] = {
        {"bbd_shortest", [](qze_fx_t &f) { f.bbd_mix = 32767; f.bbd_time = 0; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 2048, 440, 4},
        {"bbd_longest", [](qze_fx_t &f) { f.bbd_mix = 32767; f.bbd_time = 32767; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 45000, 43186, 4},
        {"bbd_beat_120", [](qze_fx_t &f) { f.bbd_mix = 32767; f.fx_sync = 0x90; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 24000, 22050, 4},
        {"bbd_stepped_down", [](qze_fx_t &f) { f.bbd_mix = 32767; f.fx_sync = 0xD0; f.bbd_feedback = 0; f.bbd_mod = 0; }, 30720, 35000, 33075, 4},
        {"oil_shortest", [](qze_fx_t &f) { f.oil_mix = 32767; f.oil_time = 0; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 4096, 1764, 40},
        {"oil_longest", [](qze_fx_t &f) { f.oil_mix = 32767; f.oil_time = 32767; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 20000, 17638, 40},
        {"oil_beat_120", [](qze_fx_t &f) { f.oil_mix = 32767; f.fx_sync = 0x09; f.oil_feedback = 0; f.oil_warble = 0; f.oil_smear = 0; }, 30720, 24000, 22050, 40},
    };
    std::map<std::string, std::vector<int64_t>> arrays;
    for (const Case &c : cases) {
        qze_fx_t fx = quiet();
        c.set(fx);
        arrays[c.name] = qze_test::wide(std::span<const int32_t>(echo_of_click(fx, c.tempo, c.frames)));
    }
    const auto r = qze_test::numpy(kArrival, arrays);
    ASSERT_TRUE(r.ran) << r.error;
    for (const Case &c : cases) {
        std::printf("%-17s echo after %6.0f frames (%6.0f expected)\n", c.name, r.at(c.name), c.want);
        EXPECT_NEAR(r.at(c.name), c.want, c.tolerance) << c.name;
        EXPECT_GT(r.at(std::string(c.name) + "_energy"), 1e6) << c.name;
    }
}

TEST(DelayUnits, BbdFreeTimeStaysOnTheFreeTimeWhenOnlyTheOilCanSyncs) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.bbd_mix = 100;
    fx.oil_mix = 100;
    fx.bbd_time = 32767;
    fx.fx_sync = 0x09;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    EXPECT_EQ(st->bbd.delay, 21593 * 256);
    EXPECT_EQ(st->oil.delay_t, 22050 * 256);
}

TEST(DelayUnits, BbdRepeatsSaturateInsteadOfGrowing) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.bbd_mix = 32767;
    fx.bbd_time = 0;
    fx.bbd_feedback = 32767;
    std::vector<int32_t> buf(256);
    for (int b = 0; b < 400; ++b) {
        for (int i = 0; i < 256; ++i) buf[i] = b < 40 ? ((i / 8) % 2 ? 30000 : -30000) : 0;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
    }
    // Long after the input stopped, everything in the line is fed back: 0.8 tanh times 34814/32768.
    int largest = 0;
    for (int16_t v : st->bbd.line) largest = std::max(largest, std::abs(static_cast<int>(v)));
    EXPECT_LE(largest, 27832);
    EXPECT_GT(largest, 1000);
}

TEST(DelayUnits, OilCanParameterNumbers) {
    struct Case {
        int16_t time;
        int16_t warble;
        int32_t delay_t;  // samples x 256
        int32_t depth;
        uint32_t inc;
    };
    // The warble depth's floor is floor(1083831 / 160) = 6773.
    for (const Case c : {Case{0, 0, 1764 * 256, 6773, (85899360u) / 147}, Case{32767, 0, 17638 * 256, 6773, (85899360u - 71520u * 999) / 147},
                         Case{16384, 32767, 5733 * 256, 33867, 0},
                         Case{-100, -100, 1764 * 256, 6773, 85899360u / 147}}) {
        FxState st;
        qze_fx_t fx = quiet();
        fx.oil_mix = 1;
        fx.oil_time = c.time;
        fx.oil_warble = c.warble;
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->oil.delay_t, c.delay_t) << c.time;
        EXPECT_EQ(st->oil.delay, c.delay_t) << "no glide from zero on switch-on";
        EXPECT_EQ(st->oil.depth, c.depth) << c.warble;
        if (c.inc != 0) {
            EXPECT_EQ(st->oil.inc, c.inc) << c.time;
        }
    }
}

TEST(DelayUnits, OilCanWithoutWarbleNeverDriftsOrDropsOut) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.oil_mix = 20000;
    fx.oil_warble = 0;
    std::vector<int32_t> buf(256, 1000);
    for (int b = 0; b < 2000; ++b) {
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        ASSERT_EQ(st->oil.drift, 0);
        ASSERT_EQ(st->oil.dropout, 0);
        ASSERT_EQ(st->oil.gain_t, 32767);
    }
    // With warble the drops and the drift come from one fixed sequence.
    FxState a;
    FxState b;
    fx.oil_warble = 32767;
    int dropouts = 0;
    for (int n = 0; n < 3000; ++n) {
        qze_fx_process(a.get(), &fx, buf.data(), 128);
        qze_fx_process(b.get(), &fx, buf.data(), 128);
        ASSERT_EQ(a->oil.rng, b->oil.rng);
        dropouts += a->oil.dropout == 89;
    }
    EXPECT_GT(dropouts, 0);
}

TEST(DelayUnits, OilCanDelayGlidesToANewTime) {
    FxState st;
    qze_fx_t fx = quiet();
    fx.oil_mix = 20000;
    fx.oil_time = 0;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    fx.oil_time = 20000;
    std::vector<int32_t> buf(256, 0);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    const int32_t start = 1764 * 256;
    EXPECT_GT(st->oil.delay, start);
    EXPECT_LT(st->oil.delay, st->oil.delay_t);
    // 1/2048 of the remaining difference per frame.
    int32_t d = start;
    for (int i = 0; i < 128; ++i) d += (st->oil.delay_t - d) >> 11;
    EXPECT_NEAR(st->oil.delay, d, 128);
}

}  // namespace
