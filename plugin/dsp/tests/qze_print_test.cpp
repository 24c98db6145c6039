// The offline patch print: block count, release block, conversion, mono mix, resampling, counts,
// refusals, and where it allocates.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc_counter.hpp"
#include "qze.h"
#include "qze_support.hpp"

using ortle::base::testing::AllocationCounter;
using qze_test::Engine;

namespace {

qze_patch_t voice_patch() {
    qze_patch_t p;
    qze_patch_init(&p);
    p.osc[1].flags = OSC_ON;
    p.osc[1].semis = 7;
    p.env[0].release = 6000;
    p.fx.ens_mode = QZE_ENS_I;  // a stereo effect, so left and right differ
    p.fx.ens_mix = 20000;
    return p;
}

struct Stereo {
    std::vector<float> left, right;
};

// The print done by hand: `blocks` blocks on a fresh instance, the note off before block
// `release_block` (-1: never), each channel resampled by `ratio`.
Stereo by_hand(const qze_patch_t &p, int note, int velocity, int blocks, int release_block) {
    Engine e;
    qze_set_patch(e.get(), &p);
    qze_note_on(e.get(), note, velocity);
    Stereo s;
    std::vector<int32_t> out(256);
    for (int b = 0; b < blocks; ++b) {
        // The note off comes ahead of the render, so a release block of 0 ends the note before any
        // sound is made, and -1 never matches.
        if (b == release_block) qze_note_off(e.get(), note);
        qze_render(e.get(), out.data());
        for (int i = 0; i < 128; ++i) {
            // Each block holds 128 frames with left and right interleaved. The scale maps 32768 to
            // 1.0, and nothing is clipped.
            s.left.push_back(static_cast<float>(out[2 * i]) * (1.0f / 32768.0f));
            s.right.push_back(static_cast<float>(out[2 * i + 1]) * (1.0f / 32768.0f));
        }
    }
    return s;
}

std::vector<float> resampled(const std::vector<float> &x, double ratio) {
    int m = 0;
    // The returned buffer belongs to the caller, with its length in m, so it is copied before
    // being freed.
    float *y = qze_resample(x.data(), static_cast<int>(x.size()), ratio, &m);
    std::vector<float> out(y, y + m);
    std::free(y);
    return out;
}

Stereo print(const qze_patch_t &p, int note, int velocity, float release, float length, float rate, bool stereo,
             int *count = nullptr) {
    // The 16 spare samples leave room beyond the expected count. The buffers are cut to the
    // returned count below.
    const size_t room = static_cast<size_t>(length * rate) + 16;
    Stereo s{std::vector<float>(room, 7.0f), std::vector<float>(room, 7.0f)};
    // A null right buffer is what asks for a mono print.
    const int n = qze_print_patch(&p, note, velocity, release, length, rate, s.left.data(), stereo ? s.right.data() : nullptr);
    if (count != nullptr) *count = n;
    s.left.resize(static_cast<size_t>(n));
    s.right.resize(stereo ? static_cast<size_t>(n) : 0);
    return s;
}

TEST(Print, MatchesTheStepsDoneByHand) {
    qze_test::tables();
    const qze_patch_t p = voice_patch();
    struct Case {
        float release, length, rate;
        int blocks, release_block, count;
    };
    // Rendering runs at 44100 Hz whatever the output rate, so blocks follow from the length alone:
    // 0.35 s is 15435 frames or 120.6 blocks, and 123 are rendered. The release block is
    // truncated: 0.3 * 44100 / 128 is 103.4, so 103. The count is length times output rate,
    // truncated: 7717.5 gives 7717.
    const Case cases[] = {
        {0.3f, 0.35f, 44100.0f, 123, 103, 15435},   // the shell's impulse print
        {0.3f, 0.35f, 22050.0f, 123, 103, 7717},    // half the samples
        {1.2f, 2.0f, 48000.0f, 692, 413, 96000},    // a layer's source at a host rate
        {5.0f, 0.35f, 44100.0f, 123, -1, 15435},    // a release past the end holds
        {0.0f, 0.1f, 96000.0f, 37, 0, 9600},        // released before the first block
    };
    for (const Case &c : cases) {
        int count = 0;
        const Stereo got = print(p, 52, 110, c.release, c.length, c.rate, true, &count);
        EXPECT_EQ(count, c.count) << c.length << " s at " << c.rate;
        const Stereo hand = by_hand(p, 52, 110, c.blocks, c.release_block);
        const double ratio = static_cast<double>(c.rate) / 44100.0;
        std::vector<float> l = resampled(hand.left, ratio), r = resampled(hand.right, ratio);
        // Brings the resampled channel to exactly the printed count, cutting the surplus from the
        // extra blocks or padding with zeros.
        l.resize(static_cast<size_t>(c.count), 0.0f);
        r.resize(static_cast<size_t>(c.count), 0.0f);
        EXPECT_EQ(got.left, l) << c.length << " s at " << c.rate << ", release " << c.release;
        EXPECT_EQ(got.right, r) << c.length << " s at " << c.rate << ", release " << c.release;
        if (c.release_block != 0) {
            EXPECT_NE(got.left, got.right);  // released at once, the note never sounds
        }
    }
}

TEST(Print, MonoIsTheMeanOfBothChannels) {
    qze_test::tables();
    const qze_patch_t p = voice_patch();
    const Stereo got = print(p, 60, 100, 0.2f, 0.35f, 32000.0f, false);
    // The release at 0.2 s falls at 68.9 blocks, so the note off comes before block 68.
    const Stereo hand = by_hand(p, 60, 100, 123, 68);
    std::vector<float> mix(hand.left.size());
    // The channels are averaged before resampling. The compare below is exact, so mixing after it
    // could differ in the last bits.
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = (hand.left[i] + hand.right[i]) * 0.5f;
    std::vector<float> want = resampled(mix, 32000.0 / 44100.0);
    // 0.35 s at 32000 Hz.
    want.resize(11200);
    EXPECT_EQ(got.left, want);
}

// A release between about -2.9 ms and 0 would truncate to block 0; every negative release holds.
TEST(Print, NegativeReleaseHoldsTheNote) {
    qze_test::tables();
    const qze_patch_t p = voice_patch();
    // A release at 100 s lies far past the end of the print, which makes this the reference for a
    // held note.
    const Stereo held = print(p, 48, 100, 100.0f, 0.5f, 44100.0f, true);
    const Stereo at_once = print(p, 48, 100, 0.0f, 0.5f, 44100.0f, true);
    // Without a real difference between held and released prints, the loop below would prove
    // nothing.
    ASSERT_NE(held.left, at_once.left);
    // One block lasts 128 / 44100 s, about 2.9 ms. So -0.0029 is -0.999 blocks and would truncate
    // to 0, -0.003 gives -1, and -1e30 is far outside the range of an int.
    for (float release : {-0.0001f, -0.0029f, -0.003f, -1.0f, -1e30f}) {
        const Stereo s = print(p, 48, 100, release, 0.5f, 44100.0f, true);
        EXPECT_EQ(s.left, held.left) << release;
        EXPECT_EQ(s.right, held.right) << release;
    }
}

TEST(Print, NoteAndVelocityAreReducedAndRefusalsWriteNothing) {
    qze_test::tables();
    const qze_patch_t p = voice_patch();
    // The note wraps at 128, so 188 plays as 60, while velocity is clamped to 1 through 127: 300
    // acts as 127, and 0 as 1 and not as a note off.
    EXPECT_EQ(print(p, 60 + 128, 90, 0.1f, 0.2f, 44100.0f, true).left, print(p, 60, 90, 0.1f, 0.2f, 44100.0f, true).left);
    EXPECT_EQ(print(p, 60, 300, 0.1f, 0.2f, 44100.0f, true).left, print(p, 60, 127, 0.1f, 0.2f, 44100.0f, true).left);
    EXPECT_EQ(print(p, 60, 0, 0.1f, 0.2f, 44100.0f, true).left, print(p, 60, 1, 0.1f, 0.2f, 44100.0f, true).left);
    std::vector<float> l(64, 7.0f), r(64, 7.0f);
    struct Refused {
        const qze_patch_t *patch;
        float length, rate;
    };
    // Covers a null patch, lengths and rates of zero or below, and sample counts too large for an
    // int. The small length of 0.001 s is 44 samples, which would fit the 64-sample buffers.
    for (const Refused c : {Refused{nullptr, 0.001f, 44100.0f}, Refused{&p, 0.0f, 44100.0f}, Refused{&p, -1.0f, 44100.0f},
                            Refused{&p, 0.001f, 0.0f}, Refused{&p, 0.001f, -5.0f}, Refused{&p, 1e30f, 44100.0f},
                            Refused{&p, 1.0f, 3e38f}}) {
        EXPECT_EQ(qze_print_patch(c.patch, 60, 100, 0.1f, c.length, c.rate, l.data(), r.data()), 0);
        EXPECT_EQ(l, std::vector<float>(64, 7.0f));
        EXPECT_EQ(r, std::vector<float>(64, 7.0f));
    }
}

TEST(Print, AllocatesOnlyAtItsStartAndEnd) {
    qze_test::tables();
    const qze_patch_t p = voice_patch();
    // Allocated before counting starts and large enough for the longer print of 88200 samples, so
    // the test's own buffers do not enter the counts.
    std::vector<float> l(100000), r(100000);
    size_t counts[2];
    int i = 0;
    for (float length : {0.05f, 2.0f}) {
        // A new counter for each print, read straight after the call, keeps the two counts
        // separate.
        AllocationCounter counter;
        ASSERT_GT(qze_print_patch(&p, 60, 100, 0.01f, length, 44100.0f, l.data(), r.data()), 0);
        counts[i++] = counter.allocations();
    }
    if (!AllocationCounter::counts_c_allocations()) GTEST_SKIP() << "C allocations are not counted in this build";
    // The same handful however long the render: nothing per block.
    EXPECT_EQ(counts[0], counts[1]);
    // The equality above would also hold for two equally large counts, so the number itself is
    // bounded too.
    EXPECT_LE(counts[1], 8u);
}

}  // namespace
