// The progressive impulse loader: its pace and publication order, restarts, the preallocated
// target, and a convolver reading the target while it fills, against numpy.convolve of what it
// can see.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qze_test::ConvDeleter;
using qze_test::IrDeleter;
using qze_test::noise;

// Frees the loader alone; the target impulse has its own owner and deleter.
struct LoaderDeleter {
    void operator()(qze_ir_loader_t *p) const { qze_ir_loader_free(p); }
};
using Ir = std::unique_ptr<qze_ir_t, IrDeleter>;
using Loader = std::unique_ptr<qze_ir_loader_t, LoaderDeleter>;
using Conv = std::unique_ptr<qze_convolver_t, ConvDeleter>;

// Partitions published so far in each of the three stages, which is what a convolver may read.
std::vector<int> counts(const qze_ir_t *ir) { return {ir->count[0], ir->count[1], ir->count[2]}; }

TEST(IrLoader, AllocAndCreate) {
    // The first 64 taps live in the head. Stage 0 then covers taps 64 to 511 in up to 7 partitions
    // of 64, stage 1 taps 512 to 4095 in up to 7 of 512, and stage 2 the rest in blocks of 4096.
    // For 20000 taps the last stage needs (20000 - 4096) / 4096 = 3.9, so 4 partitions.
    struct Case {
        int maxlen, c0, c1, c2;
        bool plans[3];
    };
    for (const Case c : {Case{1, 0, 0, 0, {false, false, false}}, Case{64, 0, 0, 0, {false, false, false}},
                         Case{65, 1, 0, 0, {true, false, false}}, Case{513, 7, 1, 0, {true, true, false}},
                         Case{4097, 7, 7, 1, {true, true, true}}, Case{20000, 7, 7, 4, {true, true, true}}}) {
        Ir ir(qze_ir_alloc(1, c.maxlen));
        ASSERT_NE(ir, nullptr);
        EXPECT_EQ(ir->channels, 1);
        EXPECT_EQ(ir->length, 0);
        EXPECT_EQ(counts(ir.get()), (std::vector<int>{0, 0, 0}));
        const int caps[3] = {c.c0, c.c1, c.c2};
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(ir->re[s][0] != nullptr, caps[s] > 0) << c.maxlen << " stage " << s;
            EXPECT_EQ(ir->re[s][1], nullptr);
            if (caps[s] > 0) {
                // Reads the last float the full stage would need, which must exist and be zero.
                // For 65 taps that is index 1 * 65 - 1 = 64.
                EXPECT_EQ(ir->re[s][0][caps[s] * (qze_partition_size[s] + 1) - 1], 0.0f);
            }
        }
        Loader loader(qze_ir_loader_create(c.maxlen));
        ASSERT_NE(loader, nullptr);
        // A loader with nothing to load counts as finished, so stepping it is harmless.
        EXPECT_EQ(loader->done, 1);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(loader->fft[s] != nullptr, c.plans[s]) << c.maxlen << " plan " << s;
    }
    Ir stereo(qze_ir_alloc(2, 600));
    ASSERT_NE(stereo, nullptr);
    EXPECT_NE(stereo->re[1][1], nullptr);
    EXPECT_EQ(qze_ir_alloc(0, 100), nullptr);
    EXPECT_EQ(qze_ir_alloc(3, 100), nullptr);
    EXPECT_EQ(qze_ir_alloc(1, 0), nullptr);
    qze_ir_loader_free(nullptr);
}

// 4097 taps make 7 + 7 + 1 = 15 partitions, transformed two a call. A stage's count goes up only
// once all its partitions are ready and the call still has work left to spend. Call 4 does the
// seventh partition, publishes stage 0 and starts stage 1. Call 7 uses both its partitions to
// complete stage 1, so that stage appears in call 8, together with the single partition of stage
// 2.
TEST(IrLoader, PaceAndPublicationOrder) {
    Loader loader(qze_ir_loader_create(5000));
    Ir ir(qze_ir_alloc(1, 5000));
    EXPECT_EQ(qze_ir_loader_step(loader.get(), 2), 1);  // no load yet
    EXPECT_EQ(counts(ir.get()), (std::vector<int>{0, 0, 0}));
    const std::vector<float> h = noise(4097, 1, 0.001);
    qze_ir_loader_begin(loader.get(), ir.get(), h.data(), 4097, 0.5f);
    EXPECT_EQ(ir->length, 4097);
    // The head is ready as soon as begin returns, with the gain applied and the taps reversed: tap
    // 0 sits at index 63.
    for (int k = 0; k < 64; ++k) EXPECT_EQ(ir->head[0][63 - k], 0.5f * h[k]);
    const std::vector<std::vector<int>> expected = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {7, 0, 0},
                                                    {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 7, 1}};
    for (int call = 1; call <= 8; ++call) {
        const int done = qze_ir_loader_step(loader.get(), 2);
        EXPECT_EQ(counts(ir.get()), expected[call - 1]) << "after call " << call;
        EXPECT_EQ(done, call == 8 ? 1 : 0) << "call " << call;
    }
    EXPECT_EQ(qze_ir_loader_step(loader.get(), 2), 1);
    // The spectra are those of a load in one go.
    const float *ch[2] = {h.data(), nullptr};
    // Loading in pieces has to give the same bits as loading at once, so memcmp is used instead of
    // a tolerance.
    Ir whole(qze_impulse_load(ch, 1, 4097, 0.5f));
    for (int s = 0; s < 3; ++s) {
        const size_t n = static_cast<size_t>(whole->count[s]) * (qze_partition_size[s] + 1);
        EXPECT_EQ(std::memcmp(ir->re[s][0], whole->re[s][0], n * sizeof(float)), 0) << s;
        EXPECT_EQ(std::memcmp(ir->im[s][0], whole->im[s][0], n * sizeof(float)), 0) << s;
    }
    EXPECT_EQ(std::memcmp(ir->head, whole->head, sizeof ir->head), 0);
}

TEST(IrLoader, ShortLongAndRestartedLoads) {
    Loader loader(qze_ir_loader_create(3000));
    Ir ir(qze_ir_alloc(1, 3000));
    const std::vector<float> h = noise(6000, 2);
    // Up to 64 taps fit in the head, so there is nothing to transform and the first step already
    // reports completion. Unused head positions are zero.
    for (int len : {1, 17, 64}) {
        qze_ir_loader_begin(loader.get(), ir.get(), h.data(), len, 1.0f);
        EXPECT_EQ(qze_ir_loader_step(loader.get(), 1), 1) << len;
        EXPECT_EQ(counts(ir.get()), (std::vector<int>{0, 0, 0}));
        for (int k = 0; k < 64; ++k) EXPECT_EQ(ir->head[0][63 - k], k < len ? h[k] : 0.0f);
    }
    // The length is clamped to what the target was allocated for: 6000 becomes 3000, and -7
    // becomes 1.
    qze_ir_loader_begin(loader.get(), ir.get(), h.data(), 6000, 1.0f);
    EXPECT_EQ(ir->length, 3000);
    qze_ir_loader_begin(loader.get(), ir.get(), h.data(), -7, 1.0f);
    EXPECT_EQ(ir->length, 1);
    // A begin in the middle of a load hides the stages at once and starts over.
    qze_ir_loader_begin(loader.get(), ir.get(), h.data(), 3000, 1.0f);
    // Five calls transform ten partitions, 7 of stage 0 and 3 of the 5 in stage 1. The unfinished
    // stage still shows 0.
    for (int i = 0; i < 5; ++i) qze_ir_loader_step(loader.get(), 2);
    EXPECT_EQ(counts(ir.get()), (std::vector<int>{7, 0, 0}));
    // Marks the second head channel, unused by a mono load, to show that begin clears it as well.
    ir->head[1][5] = 3.0f;
    qze_ir_loader_begin(loader.get(), ir.get(), h.data() + 100, 2000, 1.0f);
    EXPECT_EQ(counts(ir.get()), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(ir->head[1][5], 0.0f);
    EXPECT_EQ(ir->head[0][63], h[100]);
    // Starts at 1 to count the call that returns 1 and ends the loop without entering its body.
    int calls = 1;
    while (qze_ir_loader_step(loader.get(), 2) == 0) ++calls;
    EXPECT_EQ(counts(ir.get()), (std::vector<int>{7, 3, 0}));
    EXPECT_EQ(calls, 6);  // 10 partitions, two a call; the last stage is published on a sixth
}

TEST(IrLoader, AConvolverReadingTheTargetSeesWhatIsPublished) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    const std::vector<float> x = noise(64 * 188, 3);
    const std::vector<float> h = noise(4097, 4, 0.001);
    // Convolutions with the first 64, 512, 4096 and 4097 taps: what the head alone gives, then
    // with each further stage added.
    const auto r = qze_test::numpy(R"(
x = loadf('x')
h = 0.5 * loadf('h')
for n in [64, 512, 4096, 4097]:
    save('y%d' % n, np.convolve(x, h[:n])[:len(x)])
)",
                                   {}, {{"x", {x.begin(), x.end()}}, {"h", {h.begin(), h.end()}}});
    ASSERT_TRUE(r.ran) << r.error;
    Loader loader(qze_ir_loader_create(4097));
    Ir ir(qze_ir_alloc(1, 4097));
    Conv conv(qze_convolver_create(1, 4097));
    qze_ir_loader_begin(loader.get(), ir.get(), h.data(), 4097, 0.5f);
    std::vector<float> y(x.size());
    // One loader step before each block of 64, so call n has been made when block n - 1 is
    // processed.
    for (size_t at = 0; at < x.size(); at += 64) {
        qze_ir_loader_step(loader.get(), 2);
        const float *in[2] = {x.data() + at, nullptr};
        float *out[2] = {y.data() + at, nullptr};
        qze_convolver_process(conv.get(), ir.get(), in, out, 64);
    }
    double l1 = 0;
    for (float v : h) l1 += 0.5 * std::fabs(v);
    // Returns the largest error as a fraction of the allowance, so 1.0 is the limit. The allowance
    // scales with the sum of the scaled taps' magnitudes, which bounds the output for an input
    // within ±1.
    auto worst = [&](const std::vector<double> &want, size_t from, size_t to) {
        double w = 0;
        for (size_t i = from; i < to; ++i) w = std::max(w, std::fabs(y[i] - want[i]));
        return w / (1e-5 * l1);
    };
    // Blocks 0..2: the head alone. Stage 0 appears before block 3 and is whole from its second
    // boundary (256); stages 1 and 2 appear before block 7 and are whole from 1024 and 8192.
    EXPECT_LE(worst(r.array("y64"), 0, 192), 1.0);
    EXPECT_LE(worst(r.array("y512"), 256, 448), 1.0);
    // Stage 2 is already published here, but its first tap is number 4096 and cannot affect output
    // before sample 4096, so the shorter reference holds up to there.
    EXPECT_LE(worst(r.array("y4096"), 1024, 4096), 1.0);
    EXPECT_LE(worst(r.array("y4097"), 8192, x.size()), 1.0);
}

}  // namespace
