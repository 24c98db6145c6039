// The partitioned convolver against numpy.convolve in double: impulse lengths across every stage
// boundary, inputs cut into blocks of many sizes, restart offsets, one and two channels each way;
// impulses given late, replaced and taken away; the capacity cut; and stale sums never played.

#include "qze.h"
#include "qze_signals.hpp"
#include "qze_support.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qze_test::ConvDeleter;
using qze_test::IrDeleter;
using qze_test::noise;

using Ir = std::unique_ptr<qze_ir_t, IrDeleter>;
using Conv = std::unique_ptr<qze_convolver_t, ConvDeleter>;

// The python script multiplies by 0.7 in double, while this is the nearest float. They differ by
// about 1.2e-8, far below the 1e-5 relative bound the tests allow.
constexpr float kGain = 0.7f;

// The channel count follows from whether b is given. The length is taken from a alone, so b must
// hold at least as many taps. The gain goes in here, at load time, which is why l1() and the
// python references multiply by it too.
Ir load(const std::vector<float> &a, const std::vector<float> *b = nullptr) {
    const float *ch[2] = {a.data(), b != nullptr ? b->data() : nullptr};
    return Ir(qze_impulse_load(ch, b != nullptr ? 2 : 1, static_cast<int>(a.size()), kGain));
}

// Processes x0 (and x1) in blocks of `block`, giving the impulse from sample `from` on (none before).
struct Outputs {
    // Filled with -9 before the run, so a channel the convolver did not write can be told from one
    // it wrote silence to.
    std::vector<float> y0, y1;
};
// Both inputs are passed on whatever the convolver's channel count, so x1 must be as long as x0.
// The block size must be at least 1: with 0 the position would not advance and the loop would not
// end.
Outputs run(qze_convolver_t *conv, const qze_ir_t *ir, const std::vector<float> &x0, const std::vector<float> &x1,
        int block, bool two_outputs, size_t from = 0, const qze_ir_t *before = nullptr) {
    Outputs r{std::vector<float>(x0.size(), -9.0f), std::vector<float>(x0.size(), -9.0f)};
    size_t at = 0;
    while (at < x0.size()) {
        size_t n = std::min<size_t>(static_cast<size_t>(block), x0.size() - at);
        // A block that straddles the change is cut short, so that the impulse switches exactly at
        // `from`. With blocks of 64 and from = 700, the block at 640 shrinks to 60 samples and the
        // next one starts at 700 with the new impulse.
        if (at < from && at + n > from) n = from - at;
        const float *in[2] = {x0.data() + at, x1.data() + at};
        float *out[2] = {r.y0.data() + at, two_outputs ? r.y1.data() + at : nullptr};
        qze_convolver_process(conv, at >= from ? ir : before, in, out, static_cast<int>(n));
        at += n;
    }
    return r;
}

// The sum of the absolute taps after the gain is the largest output an input within ±1 can
// produce. Error bounds are taken relative to it, so one factor of 1e-5 serves short and long
// impulses alike.
double l1(const std::vector<float> &h) {
    double s = 0;
    for (float v : h) s += std::fabs(kGain * v);
    return s;
}

// Largest error of y against the reference over [from, to), in units of the bound.
double worst(const std::vector<float> &y, const std::vector<double> &ref, double bound, size_t from = 0,
             size_t to = SIZE_MAX) {
    double w = 0;
    // The range is cut to the shorter of the two arrays. An empty range gives 0, which passes any
    // upper limit, so `from` must lie inside the signal for a check to mean something.
    to = std::min({to, y.size(), ref.size()});
    for (size_t i = from; i < to; ++i) w = std::max(w, std::fabs(y[i] - ref[i]) / bound);
    return w;
}

// Signals, impulses and the numpy results are static: they are made once for the suite, in a
// single python run, and the tests then only read them. A test fetches its reference by a name
// such as x1_h513_0, meaning input 1 through channel 0 of the 513-tap impulse.
class ConvolverOracle : public ::testing::Test {
protected:
    // Long enough to go past two boundaries of the 4096-sample stage, at 4096 and 8192, with 3808
    // samples left over to compare.
    static constexpr size_t kSignal = 12000;

    static void SetUpTestSuite() {
        // Without numpy the arrays stay empty; SetUp() then skips each test before it can look at
        // them.
        if (!qze_test::have_numpy()) return;
        x0_ = noise(kSignal, 1);
        x1_ = noise(kSignal, 2);
        std::vector<float> burst0 = noise(2000, 3), burst1 = noise(2000, 4);
        b0_ = burst0;
        b1_ = burst1;
        // The long test plays a burst of 2000 samples followed by silence. Numpy gets the unpadded
        // burst: trailing zeros add nothing to a convolution, and 2000 by 300000 products are far
        // cheaper than 301000 by 300000.
        b0_.resize(301000, 0.0f);
        b1_.resize(301000, 0.0f);
        std::map<std::string, std::vector<double>> reals = {{"x0", wide(x0_)}, {"x1", wide(x1_)},
                                                            {"b0", wide(burst0)}, {"b1", wide(burst1)}};
        for (int len : kLengths) {
            // The seeds differ between the two channels and between lengths, so an output computed
            // with the wrong channel or impulse does not match its reference by accident.
            h_[len][0] = noise(static_cast<size_t>(len), 10u + static_cast<unsigned>(len), 3.0 / len);
            h_[len][1] = noise(static_cast<size_t>(len), 20u + static_cast<unsigned>(len), 3.0 / len);
            reals["h" + std::to_string(len) + "_0"] = wide(h_[len][0]);
            reals["h" + std::to_string(len) + "_1"] = wide(h_[len][1]);
        }
        result_ = qze_test::numpy(script(), {}, reals);
    }

    // Convolves both inputs with both channels of each impulse, which covers all the mono and
    // stereo pairings the tests ask for. The list of names must agree with kLengths, because
    // loadf() needs the arrays stored under those names. The results are cut to the length of the
    // input, as the convolver returns one sample for each it is given and no tail.
    static std::string script() {
        return "g = 0.7\n"
               "for name in ['1', '64', '65', '512', '513', '4097', '300000']:\n"
               "    for c in '01':\n"
               "        h = g * loadf('h%s_%s' % (name, c))\n"
               "        pre, n = ('b', 301000) if name == '300000' else ('x', " +
               std::to_string(kSignal) +
               ")\n"
               "        for i in '01':\n"
               "            save('%s%s_h%s_%s' % (pre, i, name, c), np.convolve(loadf(pre + i), h)[:n])\n";
    }

    // A float converts to double without rounding, so numpy works on exactly the samples the
    // convolver gets.
    static std::vector<double> wide(const std::vector<float> &v) { return {v.begin(), v.end()}; }

    void SetUp() override {
        // GTEST_SKIP returns from SetUp(), so the assertion below is reached only when the script
        // was actually started.
        if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
        ASSERT_TRUE(result_.ran) << result_.error;
    }

    static const std::vector<double> &ref(const std::string &key) { return result_.array(key); }

    // These lie on both sides of the stage boundaries. Up to 64 taps fit the head, stage 0 takes
    // taps 64 to 511, stage 1 takes 512 to 4095 and stage 2 the rest. So 65, 513 and 4097 each
    // bring in one further stage with a single tap.
    static constexpr int kLengths[] = {1, 64, 65, 512, 513, 4097, 300000};
    static inline std::vector<float> x0_, x1_, b0_, b1_;
    // Keyed by length, then by impulse channel.
    static inline std::map<int, std::array<std::vector<float>, 2>> h_;
    static inline qze_test::NumpyResult result_;
};

TEST_F(ConvolverOracle, EveryLengthBlockSizeAndOffset) {
    for (int len : {1, 64, 65, 512, 513, 4097}) {
        const Ir ir = load(h_[len][0]);
        ASSERT_NE(ir, nullptr);
        const auto &want = ref("x0_h" + std::to_string(len) + "_0");
        const double bound = 1e-5 * l1(h_[len][0]);
        // A size of 64 meets the head's own block exactly; 17, 100 and 333 make calls end in the
        // middle of one, so partitions have to be completed across calls.
        for (int block : {1, 17, 64, 100, 333}) {
            // The offset moves where partition boundaries fall relative to the first sample, and
            // the output must not depend on it. 4032 is 64 samples before a multiple of 4096, so
            // the largest stage reaches a boundary almost at once.
            for (int offset : {0, 64, 1429, 4032}) {
                Conv conv(qze_convolver_create(1, len));
                ASSERT_NE(conv, nullptr);
                qze_convolver_set_offset(conv.get(), offset);
                const Outputs r = run(conv.get(), ir.get(), x0_, x1_, block, false);
                EXPECT_LE(worst(r.y0, want, bound), 1.0) << len << " taps, blocks of " << block << ", offset " << offset;
                // At sample 0 there is no past input, so tap 0 alone contributes. The product is
                // formed here in the same order, gain times tap and then times input, which is why
                // equality can be asked for instead of a bound.
                EXPECT_EQ(r.y0[0], kGain * h_[len][0][0] * x0_[0]) << "the first sample is exact";
                EXPECT_EQ(r.y1[0], -9.0f) << "no second output was asked for";
            }
        }
    }
}

TEST_F(ConvolverOracle, ChannelCombinations) {
    struct Case {
        const char *what;
        int conv_channels, ir_channels;
        bool two_outputs;
        // These are printf formats that take the tap count. A null right name marks the cases with
        // one output.
        const char *left, *right;  // reference names: input and impulse channel
    };
    const Case cases[] = {
        {"mono in, mono impulse, two outputs", 1, 1, true, "x0_h%d_0", "x0_h%d_0"},
        {"mono in, stereo impulse", 1, 2, true, "x0_h%d_0", "x0_h%d_1"},
        {"stereo in, mono impulse", 2, 1, true, "x0_h%d_0", "x1_h%d_0"},
        {"stereo in, stereo impulse", 2, 2, true, "x0_h%d_0", "x1_h%d_1"},
        {"stereo in, stereo impulse, one output", 2, 2, false, "x0_h%d_0", nullptr},
        {"mono in, stereo impulse, one output", 1, 2, false, "x0_h%d_0", nullptr},
    };
    char name[64];
    for (int len : {1, 65, 513, 4097}) {
        const Ir mono = load(h_[len][0]);
        const Ir stereo = load(h_[len][0], &h_[len][1]);
        // One bound has to serve both outputs, which may come from different impulse channels, so
        // the larger sum is used.
        const double bound = 1e-5 * std::max(l1(h_[len][0]), l1(h_[len][1]));
        for (const Case &c : cases) {
            for (int block : {17, 333}) {
                for (int offset : {0, 1429}) {
                    Conv conv(qze_convolver_create(c.conv_channels, len));
                    qze_convolver_set_offset(conv.get(), offset);
                    const Outputs r = run(conv.get(), c.ir_channels == 2 ? stereo.get() : mono.get(), x0_, x1_, block,
                                      c.two_outputs);
                    std::snprintf(name, sizeof name, c.left, len);
                    EXPECT_LE(worst(r.y0, ref(name), bound), 1.0) << c.what << ", " << len << " taps, left";
                    if (c.right != nullptr) {
                        std::snprintf(name, sizeof name, c.right, len);
                        EXPECT_LE(worst(r.y1, ref(name), bound), 1.0) << c.what << ", " << len << " taps, right";
                    } else {
                        // Sample 100 still holds the fill value from run(), so the second channel
                        // was left alone.
                        EXPECT_EQ(r.y1[100], -9.0f) << c.what;
                    }
                    // With one input and one impulse channel both outputs are the same signal, and
                    // they must agree bit for bit, not just within the bound.
                    if (c.conv_channels == 1 && c.ir_channels == 1 && c.two_outputs) {
                        EXPECT_EQ(r.y0, r.y1) << c.what;
                    }
                }
            }
        }
    }
}

TEST_F(ConvolverOracle, AFiveSecondImpulse) {
    struct Case {
        int conv_channels, ir_channels, block, offset;
    };
    const Ir mono = load(h_[300000][0]);
    const Ir stereo = load(h_[300000][0], &h_[300000][1]);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->count[0], 7);
    EXPECT_EQ(stereo->count[1], 7);
    // Rounded up: 295904 taps remain after the first 4096, which makes 72 full partitions and a
    // partly filled 73rd. The seven partitions of 64 and seven of 512 before it cover taps 64 to
    // 4095.
    EXPECT_EQ(stereo->count[2], (300000 - 4096 + 4095) / 4096);
    const double bound = 1e-5 * l1(h_[300000][0]);
    for (const Case c : {Case{1, 1, 333, 0}, Case{2, 2, 64, 1429}}) {
        Conv conv(qze_convolver_create(c.conv_channels, 300000));
        qze_convolver_set_offset(conv.get(), c.offset);
        const Outputs r = run(conv.get(), c.ir_channels == 2 ? stereo.get() : mono.get(), b0_, b1_, c.block, true);
        EXPECT_LE(worst(r.y0, ref("b0_h300000_0"), bound), 1.0) << c.conv_channels;
        // A mono convolver plays its one result on both sides, so its right output is compared
        // with the left reference.
        EXPECT_LE(worst(r.y1, ref(c.conv_channels == 2 ? "b1_h300000_1" : "b0_h300000_0"), bound), 1.0);
    }
}

TEST_F(ConvolverOracle, AnImpulseGivenLateAndAnImpulseReplaced) {
    // No impulse until 700: silence, while the input is kept; then the head at once, and stage 1,
    // the last one 4096 taps use, exact from 1536, its second boundary after the change.
    std::vector<float> h(h_[4097][0].begin(), h_[4097][0].begin() + 4096);
    // 4096 taps instead of 4097 keep stage 2 out of it; that stage would move the first exact
    // sample from 1536 to a multiple of 4096.
    const Ir ir = load(h);
    const auto r_full = qze_test::numpy("save('y', np.convolve(loadf('x'), 0.7 * loadf('h'))[:" + std::to_string(kSignal) + "])",
                                        {}, {{"x", wide(x0_)}, {"h", wide(h)}});
    ASSERT_TRUE(r_full.ran) << r_full.error;
    const double bound = 1e-5 * l1(h);
    for (int block : {1, 64, 100}) {
        Conv conv(qze_convolver_create(1, 4096));
        const Outputs r = run(conv.get(), ir.get(), x0_, x1_, block, false, 700);
        // Exact zeros, not the -9 fill: without an impulse the output is still written.
        for (size_t i = 0; i < 700; ++i) ASSERT_EQ(r.y0[i], 0.0f) << i;
        EXPECT_LE(worst(r.y0, r_full.array("y"), bound, 1536), 1.0) << block;
        // The error has to be present here. This shows that 1536 is the real limit: stage 1 works
        // in blocks of 512, and the boundaries after 700 are 1024 and 1536.
        EXPECT_GT(worst(r.y0, r_full.array("y"), bound, 700, 1536), 1.0) << "stage 1 is still incomplete before 1536";
    }
    // Replaced mid-stream: exact again from the longest stage's second boundary after the change.
    const Ir first = load(h_[4097][1]);
    const Ir second = load(h_[4097][0]);
    Conv conv(qze_convolver_create(1, 4097));
    const Outputs r = run(conv.get(), second.get(), x0_, x1_, 100, false, 3000, first.get());
    EXPECT_LE(worst(r.y0, ref("x0_h4097_1"), 1e-5 * l1(h_[4097][1]), 0, 3000), 1.0);
    // After the change at 3000 the boundaries of the longest stage are 4096 and 8192. What plays
    // in between is a mixture of both impulses and is not checked.
    EXPECT_LE(worst(r.y0, ref("x0_h4097_0"), 1e-5 * l1(h_[4097][0]), 2 * 4096), 1.0);
}

TEST_F(ConvolverOracle, ImpulsesBeyondCapacityAreCut) {
    // A convolver for 1000 samples holds the head, stage 0 and one partition of stage 1: taps 0..1023.
    std::vector<float> cut(h_[4097][0].begin(), h_[4097][0].begin() + 1024);
    const auto r_cut = qze_test::numpy("save('y', np.convolve(loadf('x'), 0.7 * loadf('h'))[:" + std::to_string(kSignal) + "])",
                                       {}, {{"x", wide(x0_)}, {"h", wide(cut)}});
    ASSERT_TRUE(r_cut.ran) << r_cut.error;
    // The impulse itself is loaded whole, with partition counts 7, 7 and 1; the cut happens when
    // the smaller convolver uses it.
    const Ir ir = load(h_[4097][0]);
    Conv conv(qze_convolver_create(1, 1000));
    EXPECT_EQ(conv->stage[0].capacity, 7);
    // Capacity is rounded up to whole partitions: the 488 samples beyond 512 need one partition of
    // 512. Taps 1000 to 1023 are therefore still heard, and the reference has 1024 taps.
    EXPECT_EQ(conv->stage[1].capacity, 1);
    EXPECT_EQ(conv->stage[2].capacity, 0);
    const Outputs r = run(conv.get(), ir.get(), x0_, x1_, 333, false);
    EXPECT_LE(worst(r.y0, r_cut.array("y"), 1e-5 * l1(cut)), 1.0);
    // A convolver for 64 samples or fewer is the head alone.
    Conv head(qze_convolver_create(2, 64));
    for (const qze_conv_stage_t &st : head->stage) EXPECT_EQ(st.capacity, 0);
}

TEST(Convolver, ImpulsePartitionCounts) {
    struct Case {
        int length, c0, c1, c2;
    };
    // The lengths come in pairs around each step of the counts. For example, 8192 leaves 4096 taps
    // for stage 2, exactly one partition, and 8193 needs a second one for a single tap.
    for (const Case c : {Case{1, 0, 0, 0}, Case{64, 0, 0, 0}, Case{65, 1, 0, 0}, Case{512, 7, 0, 0},
                         Case{513, 7, 1, 0}, Case{4096, 7, 7, 0}, Case{4097, 7, 7, 1}, Case{8192, 7, 7, 1},
                         Case{8193, 7, 7, 2}}) {
        const std::vector<float> h(static_cast<size_t>(c.length), 0.5f);
        const Ir ir = load(h);
        ASSERT_NE(ir, nullptr);
        EXPECT_EQ(ir->length, c.length);
        EXPECT_EQ(ir->count[0], c.c0) << c.length;
        EXPECT_EQ(ir->count[1], c.c1) << c.length;
        EXPECT_EQ(ir->count[2], c.c2) << c.length;
        EXPECT_EQ(qze_ir_length(ir.get()), c.length);
        // The head is stored backwards, with tap 0 at index 63, and padded with zeros. An impulse
        // of length 1 has 0.35 at index 63 and zeros in the other 63 places.
        for (int k = 0; k < 64; ++k) EXPECT_EQ(ir->head[0][63 - k], k < c.length ? kGain * 0.5f : 0.0f);
        for (int k = 0; k < 64; ++k) EXPECT_EQ(ir->head[1][k], 0.0f);
    }
    const std::vector<float> h(10, 1.0f);
    const float *ch[2] = {h.data(), h.data()};
    EXPECT_EQ(qze_impulse_load(ch, 0, 10, 1.0f), nullptr);
    // The array holds two pointers, so a count of 3 has to be refused before a third one is read.
    EXPECT_EQ(qze_impulse_load(ch, 3, 10, 1.0f), nullptr);
    EXPECT_EQ(qze_impulse_load(ch, 1, 0, 1.0f), nullptr);
    EXPECT_EQ(qze_ir_length(nullptr), 0);
    qze_spectrum_free(nullptr);
    EXPECT_EQ(qze_convolver_create(0, 100), nullptr);
    EXPECT_EQ(qze_convolver_create(3, 100), nullptr);
    // Capacities whose spectra would need indices beyond int32 are refused, not overflowed.
    EXPECT_EQ(qze_convolver_create(2, INT32_MAX), nullptr);
    EXPECT_EQ(qze_ir_alloc(1, INT32_MAX), nullptr);
    qze_convolver_free(nullptr);
}

TEST(Convolver, OffsetsResetAndEmptyCalls) {
    Conv conv(qze_convolver_create(1, 5000));
    struct Case {
        int offset;
        int64_t restart;
    };
    // Offsets are rounded down to a multiple of 64 and negative ones become 0: 1429 is 22 * 64 +
    // 21 and gives 1408. The position moves along with the restart point.
    for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{63, 0}, Case{64, 64}, Case{1429, 1408}, Case{4032, 4032}}) {
        qze_convolver_set_offset(conv.get(), c.offset);
        EXPECT_EQ(conv->restart, c.restart) << c.offset;
        EXPECT_EQ(conv->position, c.restart);
    }
    const std::vector<float> x(300, 0.25f);
    std::vector<float> y(300, 5.0f);
    const float *in[2] = {x.data(), nullptr};
    float *out[2] = {y.data(), nullptr};
    qze_convolver_process(conv.get(), nullptr, in, out, 0);
    qze_convolver_process(conv.get(), nullptr, in, out, -4);
    // Neither call may move the position, which is still at the last offset of the loop above, nor
    // touch the output.
    EXPECT_EQ(conv->position, 4032);
    EXPECT_EQ(y[0], 5.0f);
    // After a reset the output depends only on input given afterwards.
    const std::vector<float> h = noise(3000, 5, 0.001);
    const Ir ir = load(h);
    Conv fresh(qze_convolver_create(1, 5000));
    // Both convolvers must start from the same offset. Their partition boundaries then fall on the
    // same samples and the rounding is identical, so the outputs can be compared for equality.
    qze_convolver_set_offset(fresh.get(), 4032);
    const std::vector<float> a = noise(2500, 6), b = noise(6000, 7);
    std::vector<float> sink(2500), y1(6000), y2(6000);
    const float *ia[2] = {a.data(), nullptr};
    float *oa[2] = {sink.data(), nullptr};
    // From 4032 these 2500 samples cross 4096, a boundary of all the stages, so there is history
    // and there are pending sums for the reset to clear.
    qze_convolver_process(conv.get(), ir.get(), ia, oa, 2500);
    qze_convolver_reset(conv.get());
    const float *ib[2] = {b.data(), nullptr};
    float *o1[2] = {y1.data(), nullptr};
    float *o2[2] = {y2.data(), nullptr};
    qze_convolver_process(conv.get(), ir.get(), ib, o1, 6000);
    qze_convolver_process(fresh.get(), ir.get(), ib, o2, 6000);
    EXPECT_EQ(y1, y2);
}

// When a stage's partitions in use drop to 0, its sums are cleared: a convolver that had an
// impulse, lost it and gets another plays exactly what one that never had the first plays.
TEST(Convolver, SumsOfARemovedImpulseNeverPlay) {
    const std::vector<float> x = noise(20000, 8);
    const std::vector<float> ha = noise(4096, 9, 0.0005), hb = noise(3000, 10, 0.001);
    const Ir a = load(ha);
    const Ir b = load(hb);
    // Even the shortest gap, from 1000 to 1064, crosses 1024, which is a boundary of both the 64
    // and the 512 blocks that a 4096-tap impulse uses.
    for (int gap : {64, 200, 1000}) {
        Conv had(qze_convolver_create(1, 4096));
        Conv never(qze_convolver_create(1, 4096));
        std::vector<float> y1(x.size()), y2(x.size());
        size_t at = 0;
        // Gives both convolvers the same input but separate impulses, then advances the shared
        // position once, so the two stay in step.
        auto step = [&](size_t n, const qze_ir_t *first, const qze_ir_t *second) {
            const float *in[2] = {x.data() + at, nullptr};
            float *o1[2] = {y1.data() + at, nullptr};
            float *o2[2] = {y2.data() + at, nullptr};
            qze_convolver_process(had.get(), first, in, o1, static_cast<int>(n));
            qze_convolver_process(never.get(), second, in, o2, static_cast<int>(n));
            at += n;
        };
        step(1000, a.get(), nullptr);
        step(static_cast<size_t>(gap), nullptr, nullptr);
        while (at < x.size()) step(std::min<size_t>(100, x.size() - at), b.get(), b.get());
        // The first 1000 samples differ by design, as one convolver was playing and the other was
        // not. From there on, the gap included, they must be bit-identical.
        EXPECT_TRUE(std::equal(y1.begin() + 1000, y1.end(), y2.begin() + 1000)) << "gap " << gap;
    }
}

}  // namespace
