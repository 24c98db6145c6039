// The block render: master, pan and limiter numbers, the DRIVE route, voice endings, the LFO-rate
// destinations, properties over random patches, and regression hashes of rendered phrases.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_limit.h"
#include "qze_support.hpp"
#include "qze_tables.h"

namespace fs = std::filesystem;
using qze_test::Engine;

namespace {

// Plays patches on a new qze_test::Engine and checks the samples, or voice and effect state read
// through the engine pointer, against numbers worked out in the test. Two helpers carry the exact
// checks: steady_patch takes out velocity and envelope movement and keeps the level under the
// limiter's bend, and play renders one held note so that two runs can be compared sample by
// sample. The regression part works by name instead: phrases builds named patches, render_phrase
// plays the same chord on each, and the hash of the samples is looked up in a recorded text file.
qze_patch_t steady_patch() {
    qze_patch_t p = qze_test::plain_patch();
    p.vel_sens = 0;
    for (qze_env_t &e : p.env) {
        e.attack = 0;
        e.sustain = 32767;
    }
    p.osc[0].amp = 12000;  // well under the limiter's knee
    return p;
}

// A new engine per call means no voice, phase or effect tail carries over, so two calls with the
// same patch start alike. MasterGain relies on this when it compares two renders index by index.
std::vector<int32_t> play(const qze_patch_t &p, int blocks, int note = 60) {
    Engine e;
    e.patch(p);
    qze_note_on(e.get(), note, 100);
    return e.render(blocks);
}

TEST(Render, LimiterNumbers) {
    qze_test::tables();
    struct Case {
        int32_t in, out;
    };
    // Above 24576 the curve adds qze_tanh(4 x excess) scaled by 8191. For an input of 32767 the
    // excess is 8191 and the argument 32764; for 24577 the excess is 1 and the argument 4.
    const int32_t top = 24576 + ((qze_tanh(32764) * 8191) >> 15);
    // The ceiling for inputs far above the knee: 32745 * 8191 >> 15 is 8185, which makes 32761 and
    // still fits 16 bits.
    const int32_t most = 24576 + ((32745 * 8191) >> 15);
    // INT32_MIN is listed because its magnitude does not fit an int32_t, so a plain negation of
    // the input would overflow on it.
    for (const Case c : {Case{0, 0}, Case{100, 100}, Case{24576, 24576}, Case{-24576, -24576}, Case{32767, top},
                         Case{-32767, -top}, Case{24577, 24576 + ((qze_tanh(4) * 8191) >> 15)}, Case{1 << 20, most},
                         Case{INT32_MAX, most}, Case{INT32_MIN, -most}}) {
        EXPECT_EQ(qze_limit::soft_limit(c.in), c.out) << c.in;
    }
}

TEST(Render, PanPositions) {
    struct Case {
        std::vector<int16_t> amounts;  // slots from ONE to PAN
        int32_t left, right;
    };
    // A slot adds amount * 32767 >> 15. An amount of -32768 gives just -32767, so a second slot of
    // -1, which floors to -1, is needed to reach -32768; in the same way 32767 gives 32766 and a
    // slot of 2 adds the last 1. Three full negative slots sum to -98301 and have to be clamped.
    // With no slot both gains are 23170, which is 32767 times the square root of one half.
    const Case cases[] = {
        {{}, 23170, 23170},
        {{-32768, -1}, 32767, 0},              // D = -32768
        {{32767, 2}, qze_tables::sine[0] + 0, 32767},  // D = 32767: almost 0 left
        {{-32768, -32768, -32768}, 32767, 0},  // clamped
    };
    for (const Case &c : cases) {
        Engine e;
        qze_patch_t p = steady_patch();
        for (size_t i = 0; i < c.amounts.size(); ++i) p.mod[i] = {QZE_SRC_ONE, QZE_DST_PAN, c.amounts[i]};
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(1);
        EXPECT_NEAR(e->voice[0].pan_l, c.left, 1) << c.amounts.size();
        EXPECT_NEAR(e->voice[0].pan_r, c.right, 1) << c.amounts.size();
    }
}

TEST(Render, MasterGain) {
    qze_patch_t unity = steady_patch();
    const auto base = play(unity, 8);
    struct Case {
        int16_t master;
        int numerator;  // the output is base * numerator / 2
    };
    // 8192 is unity and must return the base samples unchanged. Doubling stays linear because
    // 12000 * 2 = 24000 is still below the knee at 24576; a louder oscillator would make the 16384
    // case bend.
    for (const Case c : {Case{16384, 4}, Case{8192, 2}, Case{4096, 1}, Case{0, 0}, Case{-8192, -2}}) {
        qze_patch_t p = steady_patch();
        p.master = c.master;
        const auto out = play(p, 8);
        // The shift matters for negative odd samples: -3 >> 1 is -2, while -3 / 2 is -1.
        for (size_t i = 0; i < out.size(); ++i) {
            // Halving floors; the others are exact.
            const int64_t want = c.numerator == 1 ? base[i] >> 1 : int64_t{base[i]} * c.numerator / 2;
            ASSERT_EQ(out[i], want) << c.master << " at " << i;
        }
    }
}

TEST(Render, SilenceWithoutNotes) {
    Engine e;
    const auto out = e.render(20);
    for (int32_t v : out) ASSERT_EQ(v, 0);
}

// The note is still held when the patch is sent again with master 0, which by itself gives pure
// zeros (see MasterGain). Energy after that point can come from the reverb alone, so the master
// gain must act before the effects.
TEST(Render, EffectTailsOutliveTheDryBus) {
    Engine e;
    qze_patch_t p = steady_patch();
    p.fx.rev_amount = 20000;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(40);
    p.master = 0;
    e.patch(p);
    int64_t energy = 0;
    for (int32_t v : e.render(20)) energy += int64_t{v} * v;
    EXPECT_GT(energy, 0);
}

TEST(Render, DriveRouteOfTheNewestVoiceReachesTheTape) {
    Engine e;
    qze_patch_t p = steady_patch();
    // With no release, both voices can end within the few blocks rendered after qze_all_notes_off
    // below.
    p.env[3].release = 0;
    p.mod[0] = {QZE_SRC_KEY, QZE_DST_DRIVE, 32767};  // key 60 gives 0, key 72 a positive drive
    e.patch(p);
    qze_note_on(e.get(), 72, 100);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    EXPECT_EQ(e->fx->tape_on, 0) << "the newest voice (key 60) routes nothing";
    // Equal start orders: the lower slot decides.
    e->voice[1].start_order = e->voice[0].start_order;
    e.render(1);
    EXPECT_EQ(e->fx->tape_on, 1);
    // Slot 0 (key 72) is now strictly the newest, so the drive stays on without help from the tie
    // rule.
    e->voice[0].start_order = e->voice[1].start_order + 1;
    e.render(1);
    EXPECT_EQ(e->fx->tape_on, 1);
    // Once the voice has ended, the patch's own tape drive (0, off) returns.
    qze_all_notes_off(e.get());
    e.render(4);
    EXPECT_EQ(qze_active_voices(e.get()), 0);
    EXPECT_EQ(e->fx->tape_on, 0);
}

// The voice count is already 0 when the block after the note-off returns, yet that block still
// holds the fading samples. Full silence is required from the next block on.
TEST(Render, AnEndingVoiceRampsToZeroWithinItsLastTick) {
    Engine e;
    qze_patch_t p = steady_patch();
    p.env[3].release = 0;
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(8);
    qze_note_off(e.get(), 60);
    const auto last = e.render(1);
    EXPECT_EQ(qze_active_voices(e.get()), 0);
    const auto after = e.render(2);
    for (int32_t v : after) ASSERT_EQ(v, 0);
    // The last tick that sounded ends near silence: the gain ramps to 0 over it.
    int tail = 0;
    // A block is 128 interleaved stereo frames, and the even indices are one channel. The tail
    // ends as the last frame that is not zero; it must be past frame 0, which rules out a voice
    // cut off at once.
    for (int i = 0; i < 256; i += 2)
        if (last[i] != 0) tail = i / 2;
    EXPECT_LT(tail, 128);
    EXPECT_GT(tail, 0);
}

// LFO1_RATE and LFO2_RATE take effect from the voice's second tick, from the sum of the tick
// before; LFO 3 and 4 keep their own rates whatever is routed.
TEST(Render, LfoRateDestinationsDriveTheirLfos) {
    qze_test::tables();
    Engine e;
    qze_patch_t p = steady_patch();
    p.mod[0] = {QZE_SRC_ONE, QZE_DST_LFO1_RATE, 8000};
    p.mod[1] = {QZE_SRC_ONE, QZE_DST_LFO2_RATE, -8000};
    e.patch(p);
    qze_note_on(e.get(), 60, 100);
    e.render(1);
    // 8000 * 32767 >> 15 is 7999, while the negative product floors to -8000, so the two rates
    // become 23999 and 8000. Writing -d1 for d2 would be off by one.
    const int32_t d1 = (8000 * 32767) >> 15;
    const int32_t d2 = (-8000 * 32767) >> 15;
    const uint32_t base = qze_lfo_inc(16000);
    // A block is four ticks: the first runs at the patch's rate of 16000 because no modulation sum
    // exists yet, the other three at the shifted rate.
    EXPECT_EQ(e->voice[0].lfo[0].phase, base + 3 * qze_lfo_inc(16000 + d1));
    EXPECT_EQ(e->voice[0].lfo[1].phase, base + 3 * qze_lfo_inc(16000 + d2));
    EXPECT_EQ(e->voice[0].lfo[2].phase, 4 * base);
    EXPECT_EQ(e->voice[0].lfo[3].phase, 4 * base);
}

// Patches that route nothing to the two rate destinations play as they did before those
// destinations were wired: every LFO advances by its own rate.
TEST(Render, LfoRatesUntouchedWithoutThoseRoutes) {
    qze_test::tables();
    std::mt19937 random(7);
    for (int trial = 0; trial < 40; ++trial) {
        Engine e;
        qze_patch_t p = steady_patch();
        for (qze_mod_t &m : p.mod) {
            m.src = static_cast<uint8_t>(random() % 25);
            // Values 0 to 22 leave out the two LFO rate destinations. If the destinations are
            // renumbered, this bound has to follow, or the phases below will differ.
            m.dst = static_cast<uint8_t>(random() % 23);
            m.amount = static_cast<int16_t>(random());
        }
        for (qze_lfo_t &l : p.lfo) {
            l.rate = static_cast<int16_t>(random() % 32768);
            l.flags = 0;
        }
        e.patch(p);
        qze_note_on(e.get(), 60, 100);
        e.render(3);
        // Three blocks of four ticks make 12 steps of the LFO's own increment.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(e->voice[0].lfo[k].phase, 12 * qze_lfo_inc(p.lfo[k].rate)) << trial;
    }
}

// Fills the patch byte by byte, so types, tables and flags take values outside their valid ranges
// too. One draw is used per byte, so a change in the size of qze_patch_t changes the patches of
// later trials.
qze_patch_t random_render_patch(std::mt19937& random) {
    qze_patch_t p;
    auto *bytes = reinterpret_cast<uint8_t *>(&p);
    for (size_t i = 0; i < sizeof p; ++i) bytes[i] = static_cast<uint8_t>(random());
    return p;
}

TEST(Render, RandomPatchesStayInRangeAndRepeat) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 24; ++trial) {
        const qze_patch_t p = random_render_patch(random);
        Engine a;
        Engine b;
        std::vector<int32_t> outs[2];
        int which = 0;
        // Both engines get the same calls, so a difference can come only from state that is not
        // set up the same way in each.
        for (Engine *e : {&a, &b}) {
            e->patch(p);
            qze_set_tempo(e->get(), 5120 + static_cast<uint32_t>(trial) * 4000);
            for (int block = 0; block < 40; ++block) {
                // Keys 30, 37, 44, 51, 58 and 65 are struck. The note-offs name 30, 41, 52 and 63,
                // so one releases a sounding key and the rest are strays.
                if (block % 7 == 0) qze_note_on(e->get(), 30 + block, 1 + block * 3);
                if (block % 11 == 5) qze_note_off(e->get(), 30 + block - 5);
                // Pitch bend fully up on the first MIDI channel.
                if (block == 20) e->midi({0xE0, 0x7F, 0x7F});
                const auto out = e->render(1);
                outs[which].insert(outs[which].end(), out.begin(), out.end());
            }
            ++which;
        }
        EXPECT_EQ(outs[0], outs[1]) << trial;
        for (int32_t v : outs[0]) ASSERT_TRUE(v >= -32768 && v <= 32767) << trial;
    }
}

// ---- Regression hashes ----------------------------------------------------------------------

struct Phrase {
    // Key of the recorded hash and part of the WAV file name. The hash file is read word by word,
    // so a name must not contain white space.
    std::string name;
    qze_patch_t patch;
};

qze_patch_t voiced() {
    qze_patch_t p;
    qze_patch_init(&p);
    p.osc[0].table = QZE_TABLE_CLASSIC;
    p.osc[0].position = 14043;  // SAWTOOTH
    p.osc[1].flags = OSC_ON;
    p.osc[1].table = QZE_TABLE_BASIC;
    p.osc[1].position = 20000;
    p.osc[1].fine = 7;
    p.osc[1].amp = 14000;
    return p;
}

std::vector<Phrase> phrases() {
    std::vector<Phrase> out;
    qze_patch_t init;
    qze_patch_init(&init);
    out.push_back({"init", init});
    const char *filters[] = {"off", "lp2", "lp4", "bp", "hp", "notch", "ladder", "acid"};
    // The index is stored as the filter type, so the order of the names must match the numbering
    // of the types.
    for (int t = 0; t < 8; ++t) {
        qze_patch_t p = voiced();
        p.filt[0].type = static_cast<uint8_t>(t);
        p.filt[0].cutoff = 17000;
        p.filt[0].res = 20000;
        p.filt[0].keytrack = 16384;
        p.env[1].attack = 0;
        p.env[1].decay = 17000;
        p.env[1].sustain = 4000;
        p.mod[0] = {QZE_SRC_ENV2, QZE_DST_F1_CUTOFF, 9000};
        out.push_back({std::string("filter_") + filters[t], p});
    }
    const char *waves[] = {"sine", "tri", "saw_up", "saw_down", "square", "sh", "performer", "stepper"};
    for (int w = 0; w < 8; ++w) {
        qze_patch_t p = voiced();
        p.lfo[0].wave = static_cast<uint8_t>(w);
        p.lfo[0].rate = 22000;
        for (int s = 0; s < 16; ++s) {
            p.lfo[0].step_shape[s] = static_cast<uint8_t>((s * 7) % 32);
            // The levels run from -127 to 127 and so fit an int8_t: step 0 gives -127, step 1
            // gives 37 - 127 = -90.
            p.lfo[0].step_level[s] = static_cast<int8_t>((s * 37) % 255 - 127);
        }
        p.lfo[0].glide = 12000;
        p.mod[0] = {QZE_SRC_LFO1, QZE_DST_PITCH, 600};
        p.mod[1] = {QZE_SRC_LFO1, QZE_DST_F1_CUTOFF, 4000};
        out.push_back({std::string("lfo_") + waves[w], p});
    }
    struct Unit {
        const char *name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(qze_fx_t &);
    };
    const Unit units[] = {
        {"fuzz", [](qze_fx_t &f) { f.fuzz_amount = 24000; }},
        {"tape", [](qze_fx_t &f) { f.tape_drive = 20000; f.tape_wow = 12000; f.tape_tone = 8000; }},
        {"ensemble", [](qze_fx_t &f) { f.ens_mode = QZE_ENS_I_II; f.ens_mix = 32767; }},
        {"vibrato", [](qze_fx_t &f) { f.ens_mode = QZE_ENS_VIBRATO; }},
        {"bbd", [](qze_fx_t &f) { f.bbd_mix = 20000; f.bbd_time = 6000; }},
        {"oil", [](qze_fx_t &f) { f.oil_mix = 24000; f.oil_time = 4000; f.oil_warble = 20000; }},
        {"twin", [](qze_fx_t &f) { f.rev_amount = 24000; }},
        {"spring", [](qze_fx_t &f) { f.rev_amount = 26000; f.rev_type = QZE_REV_SPRING; }},
    };
    for (const Unit &u : units) {
        qze_patch_t p = voiced();
        u.set(p.fx);
        out.push_back({std::string("fx_") + u.name, p});
    }
    return out;
}

// C, E, G struck a tenth of a second apart, released after 0.9 s, rendered for 1.5 s.
std::vector<int32_t> render_phrase(const qze_patch_t &p) {
    Engine e;
    e.patch(p);
    std::vector<int32_t> out;
    // At 128 frames a block and 44100 Hz, block 35 is 0.102 s, block 310 is 0.900 s and 520 blocks
    // are 1.509 s.
    for (int block = 0; block < 520; ++block) {
        if (block == 0) qze_note_on(e.get(), 60, 100);
        if (block == 35) qze_note_on(e.get(), 64, 90);
        if (block == 70) qze_note_on(e.get(), 67, 110);
        if (block == 310) {
            for (int n : {60, 64, 67}) qze_note_off(e.get(), n);
        }
        const auto b = e.render(1);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(Render, RegressionHashes) {
    // The variable's presence alone counts, whatever its value. In this mode the file is rewritten
    // and no hash is compared.
    const bool update = std::getenv("QZE_UPDATE_GOLDEN") != nullptr;
    const fs::path path = fs::path(TUNVALE_TEST_DATA) / "render_hashes.txt";
    std::map<std::string, std::string> golden;
    {
        // The block closes the input before the same path is opened for writing, which empties it.
        // A file that cannot be read leaves the map empty, and the first phrase then fails.
        std::ifstream in(path);
        std::string name;
        std::string hash;
        while (in >> name >> hash) golden[name] = hash;
    }
    std::ofstream out;
    if (update) out.open(path);
    for (const Phrase &ph : phrases()) {
        const auto samples = render_phrase(ph.patch);
        qze_test::write_wav("phrase_" + ph.name, samples);
        const std::string hash = qze_test::hash(samples);
        if (update) {
            out << ph.name << ' ' << hash << '\n';
            continue;
        }
        ASSERT_TRUE(golden.count(ph.name)) << "no recorded hash for " << ph.name;
        // A mismatch does not stop the loop, so a single run lists each phrase whose sound has
        // changed.
        EXPECT_EQ(hash, golden[ph.name]) << ph.name << " (listen to artifacts/phrase_" << ph.name << ".wav)";
    }
}

}  // namespace
