// The effects chain: when units are on, resets on switch-on, the sub-block rule, tempo-synced
// lengths, and silence.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::FxState;

namespace {

qze_fx_t all_off() {
    qze_fx_t fx;
    qze_fx_defaults(&fx);
    return fx;
}

std::vector<int32_t> noise(size_t frames, int32_t level, uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::vector<int32_t> out(2 * frames);
    for (int32_t &v : out) v = static_cast<int32_t>(random() % (2u * level + 1)) - level;
    return out;
}

// One effect unit switched on by its level.
struct Unit {
    const char *name;
    void (*on)(qze_fx_t &);
    uint8_t qze_fx_state_t::*flag;
    bool whole_sub_blocks;
};

const Unit kUnits[] = {
    {"fuzz", [](qze_fx_t &f) { f.fuzz_amount = 20000; }, &qze_fx_state_t::fuzz_on, true},
    {"tape", [](qze_fx_t &f) { f.tape_drive = 20000; }, &qze_fx_state_t::tape_on, false},
    {"ensemble", [](qze_fx_t &f) { f.ens_mode = QZE_ENS_I; }, &qze_fx_state_t::ens_on, false},
    {"bbd", [](qze_fx_t &f) { f.bbd_mix = 20000; f.bbd_time = 0; }, &qze_fx_state_t::bbd_on, false},
    {"oil", [](qze_fx_t &f) { f.oil_mix = 20000; f.oil_time = 0; }, &qze_fx_state_t::oil_on, true},
    {"reverb", [](qze_fx_t &f) { f.rev_amount = 20000; }, &qze_fx_state_t::rev_on, true},
};

TEST(FxChain, AllOffPassesEverySampleUnchanged) {
    FxState st;
    const qze_fx_t fx = all_off();
    std::vector<int32_t> buf = noise(128, 32767);
    buf[0] = 5000000;
    buf[3] = -7000000;
    const auto before = buf;
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    EXPECT_EQ(buf, before);
}

TEST(FxChain, ZeroFramesSwitchesUnitsWithoutTouchingSamples) {
    for (const Unit &u : kUnits) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        int32_t sample[2] = {1234, -4321};
        qze_fx_process(st.get(), &fx, sample, 0);
        EXPECT_EQ((*st.get()).*u.flag, 1) << u.name;
        EXPECT_EQ(sample[0], 1234);
        EXPECT_EQ(sample[1], -4321);
        const qze_fx_t off = all_off();
        qze_fx_process(st.get(), &off, sample, 0);
        EXPECT_EQ((*st.get()).*u.flag, 0) << u.name;
    }
}

TEST(FxChain, TwentyFramesAndTheSixteenFrameSubBlocks) {
    // The units that replace samples: the fuzz leaves frames 16..19 alone, tape and ensemble not.
    for (const Unit &u : {kUnits[0], kUnits[1], kUnits[2]}) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        std::vector<int32_t> buf = noise(20, 20000, 3);
        const auto before = buf;
        qze_fx_process(st.get(), &fx, buf.data(), 20);
        bool head_changed = false;
        bool tail_changed = false;
        for (int i = 0; i < 32; ++i) head_changed |= buf[i] != before[i];
        for (int i = 32; i < 40; ++i) tail_changed |= buf[i] != before[i];
        EXPECT_TRUE(head_changed) << u.name;
        EXPECT_EQ(tail_changed, !u.whole_sub_blocks) << u.name;
    }
    // The units that add what comes back later: count the frames their lines took in.
    FxState st;
    qze_fx_t fx = all_off();
    kUnits[3].on(fx);
    kUnits[4].on(fx);
    kUnits[5].on(fx);
    std::vector<int32_t> buf = noise(20, 20000, 3);
    qze_fx_process(st.get(), &fx, buf.data(), 20);
    EXPECT_EQ(st->bbd.wpos, 10);               // every second frame of 20
    EXPECT_EQ(st->oil.wpos, 16u);              // one sub-block
    EXPECT_EQ(st->rev.twin.long_tank.wpos, 8u);  // one sub-block at half rate
}

TEST(FxChain, EnsembleOnRules) {
    struct Case {
        uint8_t mode;
        int16_t mix;
        bool on;
    };
    for (const Case c : {Case{4, 0, true}, Case{4, -5, true}, Case{2, 0, false}, Case{2, 1, true}, Case{1, 100, true},
                         Case{3, -1, false}, Case{0, 16384, false}, Case{5, 16384, false}, Case{255, 16384, false}}) {
        FxState st;
        qze_fx_t fx = all_off();
        fx.ens_mode = c.mode;
        fx.ens_mix = c.mix;
        qze_fx_process(st.get(), &fx, nullptr, 0);
        EXPECT_EQ(st->ens_on, c.on) << int(c.mode) << " " << c.mix;
    }
}

TEST(FxChain, ReverbTypeAboveOnePlaysTheTwinTank) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.rev_amount = 16384;
    fx.rev_type = 7;
    qze_fx_process(st.get(), &fx, nullptr, 0);
    EXPECT_EQ(st->rev_on, 1);
    EXPECT_EQ(st->rev_kind, QZE_REV_TWIN_TANK);
    EXPECT_EQ(st->rev.twin.long_tank.springs, 3);
}

TEST(FxChain, ChangingTheReverbTypeCutsTheTail) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.rev_amount = 30000;
    std::vector<int32_t> buf = noise(128, 20000);
    for (int b = 0; b < 40; ++b) {
        buf = noise(128, 20000, static_cast<uint32_t>(b));
        qze_fx_process(st.get(), &fx, buf.data(), 128);
    }
    fx.rev_type = QZE_REV_SPRING;
    std::vector<int32_t> silence(256, 0);
    qze_fx_process(st.get(), &fx, silence.data(), 128);
    EXPECT_EQ(st->rev_kind, QZE_REV_SPRING);
    // The spring starts from silence: nothing of the twin tank's tail comes out.
    for (int32_t v : silence) EXPECT_EQ(v, 0);
    for (int i = 2 * 2048; i < 5 * 2048; ++i) ASSERT_EQ(st->rev_memory[i], 0);
}

TEST(FxChain, SwitchingTheBbdOffAndOnClearsItsLine) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.bbd_mix = 32767;
    fx.bbd_time = 0;  // 440 frames
    std::vector<int32_t> buf = noise(128, 20000);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    const qze_fx_t off = all_off();
    std::vector<int32_t> none(256, 0);
    qze_fx_process(st.get(), &off, none.data(), 128);
    std::vector<int32_t> later(256 * 8, 0);
    qze_fx_process(st.get(), &fx, later.data(), 1024);
    for (int32_t v : later) ASSERT_EQ(v, 0);
}

// A unit switched off keeps its state untouched until it is switched on again (with a reset).
TEST(FxChain, UnitsOffKeepTheirStateFrozen) {
    FxState st;
    qze_fx_t fx = all_off();
    fx.oil_mix = 20000;
    std::vector<int32_t> buf = noise(128, 20000);
    qze_fx_process(st.get(), &fx, buf.data(), 128);
    const qze_oilcan_t before = st->oil;
    const qze_fx_t off = all_off();
    buf = noise(128, 20000, 9);
    qze_fx_process(st.get(), &off, buf.data(), 128);
    EXPECT_EQ(std::memcmp(&before, &st->oil, sizeof before), 0);
}

TEST(FxChain, SilenceFromAResetStaysSilent) {
    for (const Unit &u : kUnits) {
        FxState st;
        qze_fx_t fx = all_off();
        u.on(fx);
        fx.tape_tone = 32767;  // no clip bias
        std::vector<int32_t> buf(256 * 40, 0);
        qze_fx_process(st.get(), &fx, buf.data(), 128 * 40);
        for (int32_t v : buf) ASSERT_EQ(v, 0) << u.name;
    }
}

TEST(FxChain, SyncLengths) {
    struct Case {
        uint32_t tempo, nibble, limit, len;
    };
    const uint32_t beat = 22050 * 256;  // at 120 BPM
    const Case cases[] = {
        {30720, 9, 11055616, beat},               // division 8: one beat
        {30720, 13, 11055616, beat * 3 / 2},      // 8 beats do not fit: down to 3/2
        {30720, 15, 11055616, beat * 3 / 2},      // above 13 acts as the last division
        {30720, 1, 11055616, beat / 8},
        {30720, 12, 8306432, beat},               // oil can limit: 4 and 2 beats step down to 1
        {5120, 1, 11055616, 132300 * 256 / 8},
        {5120, 9, 11055616, 132300 * 256 / 4},    // 3 s a beat at 20 BPM: down to a quarter beat
        {102400, 13, 11055616, 6615 * 256 * 4},   // 8 beats at 400 BPM do not fit: 4 do
    };
    for (const Case &c : cases) EXPECT_EQ(qze_fx_sync_len(c.tempo, c.nibble, c.limit), c.len) << c.tempo << " " << c.nibble;
}

TEST(FxChain, TempoIsClamped) {
    FxState st;
    EXPECT_EQ(st->tempo, 30720u);
    qze_fx_set_tempo(st.get(), 0);
    EXPECT_EQ(st->tempo, 5120u);
    qze_fx_set_tempo(st.get(), 1 << 30);
    EXPECT_EQ(st->tempo, 102400u);
}

}  // namespace
