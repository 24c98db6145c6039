// Keytracked impulse sets: per-note lengths and ratios, the 5 ms fade where the cap cut, mono and
// stereo entries, and nothing left over on failure.

#include "qze.h"
#include "qze_signals.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

using qze_test::IrDeleter;

// Lets a unique_ptr hand the set back through qze_impulse_free, so a failed ASSERT that leaves a
// test early still releases it.
struct SetDeleter {
    void operator()(qze_impulse_set_t *p) const { qze_impulse_free(p); }
};
using Set = std::unique_ptr<qze_impulse_set_t, SetDeleter>;
using Ir = std::unique_ptr<qze_ir_t, IrDeleter>;

// Seeded, so two calls in one run agree bit for bit. The envelope falls from 1 to about e^-3 =
// 0.05 at the end, so the signal is still audible wherever the cap cuts it and a missing fade
// would change the result.
std::vector<float> decaying_noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = d(rng) * std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(n));
    return x;
}

// The entry a note should get, made step by step from the description of the set.
Ir expected_entry(const qze_sample_t &s, float rate, int note, float max_seconds, float gain) {
    // Both counts truncate: at 48000 Hz the cap for 1 s is 48000 frames and the fade 240; at 44100
    // Hz they are 44100 and 220.
    const int32_t cap = static_cast<int32_t>(max_seconds * rate);
    const int32_t fade = static_cast<int32_t>(0.005f * rate);
    // Output frames per source frame. With root 60 at equal rates, note 72 gives 0.5 and note 48
    // gives 2. The rates are divided in float and only then widened; dividing in double would
    // shift the ratio slightly and the bitwise comparison would fail.
    const double rho = static_cast<double>(rate / s.rate) / std::pow(2.0, static_cast<double>(static_cast<float>(note) - s.root) / 12.0);
    // Resamples only what the cap can use, plus 64 source frames so that the output runs past the
    // cap before it is cut. Note 48: 48000 / 2 + 64 = 24064 of the 48000 frames. A source shorter
    // than that is taken whole.
    const int32_t taken = std::min<int32_t>(static_cast<int32_t>(std::trunc(cap / rho) + 64), s.frames);
    std::vector<float> ch[2];
    int32_t length = 0;
    for (int c = 0; c < std::min(s.channels, 2); ++c) {
        int m = 0;
        // The returned buffer belongs to the caller and is released with free. Both channels use
        // the same count and ratio, so the length kept from the last pass serves for both.
        float *y = qze_resample(c == 0 ? s.left : s.right, taken, rho, &m);
        ch[c].assign(y, y + m);
        std::free(y);
        length = m;
    }
    length = std::min(length, cap);
    // A length equal to the cap counts as cut, even where the source happens to end there, as at
    // note 60. The fade is indexed from the capped length, not from the vector's end, which may
    // lie further on: the last kept sample is multiplied by 0, the one 239 before it by 239/240.
    if (length == cap && length > fade)
        for (auto &v : ch)
            for (int32_t j = 0; j < fade && !v.empty(); ++j) v[length - 1 - j] *= static_cast<float>(j) / static_cast<float>(fade);
    const float *p[2] = {ch[0].data(), ch[1].empty() ? nullptr : ch[1].data()};
    return Ir(qze_impulse_load(p, ch[1].empty() ? 1 : 2, length, gain));
}

// Bitwise equality, with no tolerance. Each partition holds its size plus one bins, hence the
// float count n. Stages without partitions are skipped before their pointers are touched, since
// those may be null.
bool same(const qze_ir_t *a, const qze_ir_t *b) {
    if (a->channels != b->channels || a->length != b->length) return false;
    if (std::memcmp(a->head, b->head, sizeof a->head) != 0) return false;
    for (int s = 0; s < 3; ++s) {
        if (a->count[s] != b->count[s]) return false;
        const size_t n = static_cast<size_t>(a->count[s]) * (qze_partition_size[s] + 1);
        if (n == 0) continue;
        for (int c = 0; c < a->channels; ++c)
            if (std::memcmp(a->re[s][c], b->re[s][c], n * sizeof(float)) != 0 ||
                std::memcmp(a->im[s][c], b->im[s][c], n * sizeof(float)) != 0)
                return false;
    }
    return true;
}

// The expected lengths are truncated, not rounded: note 61 gives 48000 / 1.059463 = 45305.97, so
// 45305.
TEST(ImpulseSet, EntriesFollowTheirNotes) {
    const std::vector<float> left = decaying_noise(48000, 1), right = decaying_noise(48000, 2);
    const qze_sample_t mono{left.data(), nullptr, 1, 48000, 48000.0f, 60.0f};
    const qze_sample_t stereo{left.data(), right.data(), 2, 48000, 48000.0f, 60.0f};
    struct Case {
        const qze_sample_t *sample;
        float rate;
        int note;
        int32_t length;
    };
    const Case cases[] = {
        {&mono, 48000.0f, 60, 48000},    // ratio 1: the first second, faded at the cap
        {&mono, 48000.0f, 72, 24000},    // an octave up: half as long, ends early, unfaded
        {&mono, 48000.0f, 48, 48000},    // an octave down: the cap from half a second of source
        {&stereo, 48000.0f, 67, 32036},  // a fifth up, both channels
        {&stereo, 44100.0f, 60, 44099},  // another rate: the single-precision ratio falls just short of the cap
        {&mono, 48000.0f, 61, 45305},
    };
    for (const Case &c : cases) {
        // With lo equal to hi the set holds a single entry, found at index 0.
        Set set(qze_impulse_prepare(c.sample, c.rate, c.note, c.note, 1.0f, 0.25f));
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->lo, c.note);
        EXPECT_EQ(set->hi, c.note);
        const qze_ir_t *ir = set->impulses[0];
        EXPECT_EQ(ir->length, c.length) << c.note;
        EXPECT_EQ(ir->channels, c.sample->channels) << c.note;
        const Ir want = expected_entry(*c.sample, c.rate, c.note, 1.0f, 0.25f);
        EXPECT_TRUE(same(ir, want.get())) << "note " << c.note << " at " << c.rate;
    }
}

TEST(ImpulseSet, TheShellsSixtyOneNotes) {
    const std::vector<float> left = decaying_noise(48000, 3), right = decaying_noise(48000, 4);
    const qze_sample_t s{left.data(), right.data(), 2, 48000, 48000.0f, 60.0f};
    Set set(qze_impulse_prepare(&s, 48000.0f, 36, 96, 1.0f, 0.5f));
    ASSERT_NE(set, nullptr);
    // Entries are indexed from lo, so note 36 is entry 0 and note 96 is entry 60.
    for (int note = 36; note <= 96; ++note) {
        const qze_ir_t *ir = set->impulses[note - 36];
        ASSERT_NE(ir, nullptr);
        EXPECT_EQ(ir->channels, 2);
        // Notes at or below the root reach the 1 s cap; higher ones end with their source.
        const int32_t natural = static_cast<int32_t>(48000 / std::pow(2.0, (note - 60) / 12.0));
        if (note <= 60) {
            EXPECT_EQ(ir->length, 48000) << note;
        } else {
            EXPECT_NEAR(ir->length, natural, 1) << note;
        }
    }
}

TEST(ImpulseSet, ShortSourcesAndFailures) {
    const std::vector<float> left = decaying_noise(1000, 5);
    const qze_sample_t s{left.data(), nullptr, 1, 1000, 48000.0f, 60.0f};
    Set set(qze_impulse_prepare(&s, 48000.0f, 40, 70, 1.0f, 1.0f));
    ASSERT_NE(set, nullptr);
    // Index 20 is 60 - 40. The 1000 frames stay far below the cap of 48000, so the fade does not
    // apply.
    EXPECT_EQ(set->impulses[20]->length, 1000);  // note 60: the whole short source, unfaded
    EXPECT_TRUE(same(set->impulses[20], expected_entry(s, 48000.0f, 60, 1.0f, 1.0f).get()));
    qze_sample_t no_channels = s;
    no_channels.channels = 0;
    qze_sample_t no_right = s;
    no_right.channels = 2;
    qze_sample_t empty = s;
    empty.frames = 0;
    qze_sample_t bad_rate = s;
    bad_rate.rate = 0.0f;
    struct Refused {
        const char *what;
        const qze_sample_t *sample;
        int lo, hi;
        float max_seconds, rate;
    };
    // Each row spoils one argument or sample field of a call that would otherwise succeed, so a
    // null result can be put down to that one cause.
    for (const Refused c : {Refused{"no sample", nullptr, 60, 60, 1.0f, 48000.0f}, Refused{"hi below lo", &s, 61, 60, 1.0f, 48000.0f},
                            Refused{"no frames", &empty, 60, 60, 1.0f, 48000.0f}, Refused{"no channels", &no_channels, 60, 62, 1.0f, 48000.0f},
                            Refused{"a missing right channel", &no_right, 60, 62, 1.0f, 48000.0f},
                            Refused{"no length", &s, 60, 62, 0.0f, 48000.0f}, Refused{"negative length", &s, 60, 62, -1.0f, 48000.0f},
                            Refused{"no rate", &s, 60, 62, 1.0f, 0.0f}, Refused{"a sample without a rate", &bad_rate, 60, 62, 1.0f, 48000.0f}}) {
        EXPECT_EQ(qze_impulse_prepare(c.sample, c.rate, c.lo, c.hi, c.max_seconds, 1.0f), nullptr) << c.what;
    }
    // Called directly because unique_ptr skips its deleter on null, so the tests above do not
    // reach this case.
    qze_impulse_free(nullptr);
}

}  // namespace
