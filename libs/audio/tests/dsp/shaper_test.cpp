/*
 * Tests the shaper functions with their antiderivatives, and the shape call that averages a
 * function between the previous input and the current one. The first test confirms numerically
 * that each antiderivative belongs to its function. The second relies on this to compute expected
 * outputs, and also checks the memory that shape leaves for its next call.
 */
#include "ortle/audio/dsp/shaper.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

const std::vector<std::pair<ShaperFn, std::string>> kFunctions = {
    {ShaperFn::tanh, "tanh"}, {ShaperFn::clip, "clip"}, {ShaperFn::sine, "sine"},
    {ShaperFn::algebraic, "algebraic"}, {ShaperFn::abs, "abs"},
};

// Each antiderivative is zero at zero and its slope is the function, in and out of the bends
// (|x| past 1 for the clip, past 18 for the tanh's shortcut).
TEST(Shaper, AntiderivativesMatchTheirFunctions) {
    for (const auto& [fn, name] : kFunctions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shaper_antiderivative(fn, 0.0), 0.0);
        for (const double x : {-25.0, -18.5, -3.0, -1.2, -0.7, -0.01, 0.3, 0.999, 1.001, 2.0, 17.9, 18.1, 40.0}) {
            const double h = 1e-5;
            // A central difference over ±1e-5. The points 0.999 and 1.001 lie further than that
            // from the clip's bend at 1, so each slope is taken on one side of it.
            const double slope = (shaper_antiderivative(fn, x + h) - shaper_antiderivative(fn, x - h)) / (2 * h);
            EXPECT_NEAR(slope, shaper_value(fn, x), 1e-6) << x;
        }
    }
    EXPECT_NEAR(shaper_antiderivative(ShaperFn::tanh, 2.0), std::log(std::cosh(2.0)), 1e-15);
    // The clip contributes 0.5 up to 1 and then a constant 1 up to 3, so 0.5 + 2.
    EXPECT_EQ(shaper_antiderivative(ShaperFn::clip, 3.0), 2.5);
}

TEST(Shaper, Rules) {
    struct Case {
        std::string what;
        ShaperFn fn;
        // State before the call: the last function, its input and its antiderivative there.
        ShaperMemory memory;
        float v;
        double want;
    };
    const double tanh_f = shaper_antiderivative(ShaperFn::tanh, 0.5);
    // The general rule is (F(v) − F(previous)) / (v − previous). For the clip from 0 to 3 that is
    // 2.5 / 3, and for abs from −1 to 1 it is (0.5 + 0.5) / 2 = 0.5. The stored value 100 is
    // deliberately false: the result near −99.1 shows that it is not recomputed. Inputs are
    // widened from float, as in double(0.2f), so that both sides divide by the same difference.
    const std::vector<Case> cases = {
        {"mean of tanh between the two inputs", ShaperFn::tanh, {ShaperFn::tanh, 0.2f, shaper_antiderivative(ShaperFn::tanh, 0.2f)}, 0.7f,
         (shaper_antiderivative(ShaperFn::tanh, 0.7f) - shaper_antiderivative(ShaperFn::tanh, 0.2f)) / (0.7 - double(0.2f))},
        {"equal inputs use the function at that input", ShaperFn::tanh, {ShaperFn::tanh, 0.5f, tanh_f}, 0.5f, std::tanh(0.5)},
        {"inputs closer than 1e-5 use the midpoint", ShaperFn::sine, {ShaperFn::sine, 1.0f, 1.0 - std::cos(1.0)}, 1.000005f,
         std::sin((1.0 + double(1.000005f)) / 2)},
        {"the stored antiderivative is used as it stands", ShaperFn::tanh, {ShaperFn::tanh, 0.5f, 100.0}, 1.5f,
         (shaper_antiderivative(ShaperFn::tanh, 1.5) - 100.0) / 1.0},
        // The memory last ran tanh: clip's antiderivative at the previous input is computed afresh.
        {"another function recomputes at the previous input", ShaperFn::clip, {ShaperFn::tanh, 0.5f, tanh_f}, 0.9f,
         (0.9 * double(0.9f) - 0.25) / 2 / (double(0.9f) - 0.5)},
        {"a fresh memory starts from input 0", ShaperFn::clip, {}, 0.5f, 0.25},
        {"the clip is straight inside ±1", ShaperFn::clip, {ShaperFn::clip, -0.4f, 0.08}, 0.6f, 0.1},
        {"the clip averages over its bend", ShaperFn::clip, {ShaperFn::clip, 0.0f, 0.0}, 3.0f, 2.5 / 3.0},
        {"abs of a sign change", ShaperFn::abs, {ShaperFn::abs, -1.0f, -0.5}, 1.0f, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, since shape updates the memory.
        ShaperMemory m = c.memory;
        EXPECT_FLOAT_EQ(shape(c.fn, m, c.v), static_cast<float>(c.want));
        // Whichever rule gave the output, the memory must now describe this call, or the next
        // average would start from the wrong point.
        EXPECT_EQ(m.fn, c.fn);
        EXPECT_EQ(m.previous, c.v);
        EXPECT_EQ(m.antiderivative, shaper_antiderivative(c.fn, c.v));
    }
}

}  // namespace
}  // namespace ortle::audio
