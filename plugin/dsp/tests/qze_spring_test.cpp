// The spring reverbs: their memory needs, control curves, the allpass cascade, fade-in, HOLD,
// and the small-value clean-ups.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::FxState;

namespace {

TEST(SpringReverb, MemoryNeeds) {
    std::vector<int16_t> memory(5 * 2048);
    struct Case {
        size_t bytes;
        bool twin, spring;
    };
    for (const Case c : {Case{0, false, false}, Case{8191, false, false}, Case{8192, false, true}, Case{20479, false, true},
                         Case{20480, true, true}}) {
        qze_twin_t t;
        std::memset(&t, 0, sizeof t);
        EXPECT_EQ(qze_twin_init(&t, memory.data(), c.bytes), c.twin ? 1 : 0) << c.bytes;
        if (!c.twin) {
            qze_twin_t zero;
            std::memset(&zero, 0, sizeof zero);
            EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0) << "untouched on failure";
        }
        qze_spring_t s;
        std::memset(&s, 0, sizeof s);
        EXPECT_EQ(qze_spring_init(&s, memory.data(), c.bytes), c.spring ? 1 : 0) << c.bytes;
    }
    qze_twin_t t;
    std::memset(&t, 0, sizeof t);
    EXPECT_EQ(qze_twin_init(&t, nullptr, 1 << 20), 0);
}

TEST(SpringReverb, TwinTankSetUp) {
    std::vector<int16_t> memory(5 * 2048);
    qze_twin_t t;
    std::memset(&t, 0, sizeof t);
    ASSERT_EQ(qze_twin_init(&t, memory.data(), 20480), 1);
    const int32_t long_fbg[3] = {30343, 29926, 29510};
    const int32_t short_fbg[2] = {29462, 28603};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(t.long_tank.fbg_t[s], long_fbg[s]) << s;
        EXPECT_EQ(t.long_tank.fbg[s], 26000);
        EXPECT_EQ(t.long_tank.rpos[s], t.long_tank.dly_t[s]);
        EXPECT_EQ(t.long_tank.line[s], memory.data() + 2048 * s);
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(t.short_tank.fbg_t[s], short_fbg[s]) << s;
        EXPECT_EQ(t.short_tank.line[s], memory.data() + 2048 * (3 + s));
    }
    EXPECT_EQ(t.long_tank.lfo_ph[2], 2863311530u);
    EXPECT_EQ(t.short_tank.stages, 12);
}

TEST(SpringReverb, ControlCurves) {
    struct Case {
        int16_t amount;
        int32_t twin_wet, twin_dwell, spring_wet, spring_loop;
    };
    for (const Case c : {Case{16384, 18750, ((32768 * 21709) >> 16) + 2867, (20480 * 27000) >> 15, (32768 * 7000) >> 16},
                         Case{32767, 29999, ((65534 * 21709) >> 16) + 2867, 26999, 6999}, Case{0, 0, 2867, 0, 0}}) {
        qze_twin_t t{};
        qze_twin_set(&t, static_cast<uint16_t>(2 * c.amount));
        EXPECT_EQ(t.wet_t, c.twin_wet) << c.amount;
        EXPECT_EQ(t.dwell_t, c.twin_dwell) << c.amount;
        qze_spring_t s{};
        qze_spring_set(&s, static_cast<uint16_t>(2 * c.amount), 1);
        EXPECT_EQ(s.wet_p, c.spring_wet) << c.amount;
        EXPECT_EQ(s.loop_p, c.spring_loop) << c.amount;
        EXPECT_EQ(s.hold, 1);
    }
}

TEST(SpringReverb, AllpassCascadeStage) {
    // One stage of coefficient 0.5 on an impulse: y = x[t-4] + R(c (x[t] - y[t-4])).
    qze_allpass4_t recs[2];
    std::memset(recs, 0, sizeof recs);
    recs[0].cur[0] = 10000;
    const int16_t c[1] = {16384};
    qze_allpass4_cascade(recs, c, 1);
    EXPECT_EQ(recs[1].cur[0], 5000);  // c x[0]
    EXPECT_EQ(recs[1].cur[4], 10000 - 2500);  // x[0] delayed, less c times y[0]
    EXPECT_EQ(recs[1].cur[1], 0);
    // The last four samples of every record are kept for the next block.
    EXPECT_EQ(recs[1].prev[0], recs[1].cur[4]);
    EXPECT_EQ(recs[0].prev[0], 0);
    // Ties round to the even value: 3 * 16384 / 32768 = 1.5 gives 2, 1 * 16384 / 32768 = 0.5 gives 0.
    std::memset(recs, 0, sizeof recs);
    recs[0].cur[0] = 3;
    recs[0].cur[1] = 1;
    qze_allpass4_cascade(recs, c, 1);
    EXPECT_EQ(recs[1].cur[0], 2);
    EXPECT_EQ(recs[1].cur[1], 0);
}

TEST(SpringReverb, FadesInFromSilence) {
    FxState st;
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.rev_amount = 32767;
    std::vector<int32_t> buf(256, 0);
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    EXPECT_EQ(st->rev.twin.wet, 29999 >> 5);  // 1/32 of the way per sub-block
    qze_fx_process(st.get(), &fx, buf.data(), 16);
    EXPECT_EQ(st->rev.twin.wet, (29999 >> 5) + ((29999 - (29999 >> 5)) >> 5));
}

// With HOLD the spring keeps singing after its input stops, held by its limiter; the twin tank
// ignores HOLD.
TEST(SpringReverb, HoldKeepsTheSpringRinging) {
    for (uint8_t type : {uint8_t{QZE_REV_SPRING}, uint8_t{QZE_REV_TWIN_TANK}}) {
        FxState st;
        qze_fx_t fx;
        qze_fx_defaults(&fx);
        fx.rev_amount = 8000;
        fx.rev_type = type;
        fx.rev_hold = 1;
        std::vector<int32_t> buf(256);
        uint32_t rng = 5;
        for (int b = 0; b < 40; ++b) {
            for (int32_t &v : buf) {
                rng = rng * 1664525u + 1013904223u;
                v = static_cast<int32_t>(rng >> 17) - 16384;
            }
            qze_fx_process(st.get(), &fx, buf.data(), 128);
        }
        int64_t late = 0;
        for (int b = 0; b < 2000; ++b) {
            std::fill(buf.begin(), buf.end(), 0);
            qze_fx_process(st.get(), &fx, buf.data(), 128);
            if (b >= 1900) {
                for (int32_t v : buf) late = std::max<int64_t>(late, std::abs(v));
            }
        }
        if (type == QZE_REV_SPRING) {
            EXPECT_GT(late, 100) << "still ringing after 5 s";
            EXPECT_LE((int64_t{st->rev.spring.peak} * st->rev.spring.lim) >> 15, 9050) << "the loop held to a peak of 9000";
            EXPECT_GT(st->rev.spring.peak, 9000);
            EXPECT_GT(st->rev.spring.loop, 7000);
        } else {
            EXPECT_LT(late, 2) << "the twin tank has died away";
        }
    }
}

TEST(SpringReverb, LoudSamplesKeepTheirRange) {
    FxState st;
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    fx.rev_amount = 32767;
    std::vector<int32_t> buf(256);
    for (int b = 0; b < 200; ++b) {
        for (int i = 0; i < 256; ++i) buf[i] = (i / 6) % 2 ? 32767 : -32768;
        qze_fx_process(st.get(), &fx, buf.data(), 128);
        // The reverb adds at most the way to full scale in its 24-bit domain.
        for (int i = 0; i < 256; ++i) {
            ASSERT_LE(buf[i], 32767) << b;
            ASSERT_GE(buf[i], -32768) << b;
        }
    }
}

}  // namespace
