// The puck: its paths against numpy's evaluation of the same formulas, tempo sync (with the tempo
// the host gives), hold and drift, the clamp, and the fold of a long-running phase.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::make_gyre;
using qze_test::SubBlocks;

namespace {

// One numpy case. `dir` above 0.5 runs the phase forwards and anything else backwards; `rotate` is
// in whole turns, so 0.3 tilts the path by 108 degrees; `rate` is in trips per second.
struct Path {
    int path;
    float dir, rotate, rate;
};

TEST(GyrePuck, PathsAgainstNumpy) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    // Each shape runs in both directions, with some tilted. The last case is fast: at 19 trips per
    // second a 64-sample sub-block already covers about 0.16 radians, so an error in the step
    // length shows quickly.
    const Path paths[] = {{1, 0, 0, 1.3f},    {1, 1, 0, 1.3f},    {2, 0, 0.3f, 0.7f}, {2, 1, 0.3f, 0.7f},
                          {3, 0, 0, 2.0f},    {3, 1, 0.85f, 2.0f}, {1, 0, 0.5f, 19.0f}};
    for (const Path &p : paths) {
        auto g = make_gyre();
        qze_gyre_set_param(g.get(), QZE_G_PUCK_X, 0.1f);
        qze_gyre_set_param(g.get(), QZE_G_PUCK_Y, -0.2f);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, static_cast<float>(p.path));
        qze_gyre_set_param(g.get(), QZE_G_GYRE_DIR, p.dir);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_ROTATE, p.rotate);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, p.rate);
        // The numpy formulas hold no random term, so the wobble has to be off for the positions to
        // match.
        qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 0.0f);
        SubBlocks seen;
        // Calls of 100 samples do not line up with the 64-sample grid, so the sub-blocks come out
        // as 64, 36, 28, 64, 8 and so on. The script therefore takes the recorded lengths instead
        // of assuming 64.
        qze_test::render(g.get(), 3 * 48000, 100);
        std::vector<double> lengths(seen.lengths.begin(), seen.lengths.end());
        // The script copies the precision of each stage as well as the formula: the step is formed
        // in float32, summed in double, and narrowed to float32 before the sine. The cumulative
        // sum includes the current sub-block's own step, so a position belongs to the phase after
        // the advance. At rate 1.3 the first 64 samples already stand at 0.0109 radians. Path 1
        // uses the x size for both radii, path 2 has its own y size, and path 3 doubles the angle
        // for y.
        const std::string script =
            "m = loadf('m').astype(np.float32)\n"
            "f32 = np.float32\n"
            "two_pi = f32(6.28318530717958647692)\n"
            "delta = ((two_pi * f32(" + std::to_string(p.rate) + ")) * m) / f32(48000)\n"
            "sign = 1.0 if " + std::to_string(p.dir) + " > 0.5 else -1.0\n"
            "phase = np.cumsum(sign * delta.astype(np.float64))\n"
            "theta = phase.astype(np.float32).astype(np.float64)\n"
            "path = " + std::to_string(p.path) + "\n"
            "sx, sy = float(f32(0.7)), float(f32(0.45))\n"
            "if path == 3:\n"
            "    a, b, ry = np.sin(theta), np.sin(2 * theta), sy\n"
            "else:\n"
            "    a, b, ry = np.cos(theta), np.sin(theta), (sx if path == 1 else sy)\n"
            "A, B = a * sx, b * ry\n"
            "rho = 2 * np.pi * float(f32(" + std::to_string(p.rotate) + "))\n"
            "x = float(f32(0.1)) + A * np.cos(rho) - B * np.sin(rho)\n"
            "y = float(f32(-0.2)) + A * np.sin(rho) + B * np.cos(rho)\n"
            "x, y = np.clip(x, -1.5, 1.5), np.clip(y, -1.5, 1.5)\n"
            "print('dx', np.max(np.abs(x - loadf('x'))))\n"
            "print('dy', np.max(np.abs(y - loadf('y'))))\n"
            "print('span_x', np.ptp(x))\n";
        const auto r = qze_test::numpy(script, {},
                                       {{"m", lengths}, {"x", qze_test::doubles(seen.puck_x)}, {"y", qze_test::doubles(seen.puck_y)}});
        ASSERT_TRUE(r.ran) << r.error;
        EXPECT_LT(r.at("dx"), 5e-6) << p.path << " dir " << p.dir;
        EXPECT_LT(r.at("dy"), 5e-6) << p.path << " dir " << p.dir;
        // Guards against a comparison of paths that hardly move. The narrowest case is the ellipse
        // tilted by 0.3 turns, which still spans 2 * sqrt(0.216^2 + 0.428^2), about 0.96.
        EXPECT_GT(r.at("span_x"), 0.8);
        // The modulation sources carry the same position.
        EXPECT_EQ(g->sources[QZE_GSRC_GYRE_X], seen.puck_x.back());
        EXPECT_EQ(g->sources[QZE_GSRC_GYRE_Y], seen.puck_y.back());
    }
}

TEST(GyrePuck, DirectionsTraceTheSamePathBackwards) {
    std::vector<float> xs[2], ys[2];
    for (int dir = 0; dir < 2; ++dir) {
        auto g = make_gyre();
        qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 3.0f);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_DIR, static_cast<float>(dir));
        // One trip per second over 48000 samples is exactly one full figure-eight in 750
        // sub-blocks, so both extremes are visited. PUCK X and Y are left alone: the mirror test
        // below needs a centre of 0.
        qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, 1.0f);
        qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 0.0f);
        SubBlocks seen;
        qze_test::render(g.get(), 48000, 64);
        xs[dir] = seen.puck_x;
        ys[dir] = seen.puck_y;
    }
    // sin is odd, so the figure-eight run backwards mirrors both coordinates.
    for (size_t i = 0; i < xs[0].size(); ++i) {
        EXPECT_NEAR(xs[0][i], -xs[1][i], 1e-6f);
        EXPECT_NEAR(ys[0][i], -ys[1][i], 1e-6f);
    }
    // It reaches the sizes: 0.7 sideways, 0.45 up and down.
    float max_x = 0, max_y = 0;
    for (size_t i = 0; i < xs[0].size(); ++i) {
        max_x = std::fmax(max_x, std::fabs(xs[0][i]));
        max_y = std::fmax(max_y, std::fabs(ys[0][i]));
    }
    EXPECT_NEAR(max_x, 0.7f, 1e-3f);
    EXPECT_NEAR(max_y, 0.45f, 1e-3f);
}

// The phase after `seconds` of 64-sample sub-blocks of a synced path.
double phase_after(float sync, float rate, float seconds, float tempo) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_SYNC, sync);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, rate);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_DIR, 1.0f);
    // A tempo of 0 means that no host tempo is sent, which leaves the one the instance was created
    // with.
    if (tempo > 0.0f) qze_gyre_set_tempo(g.get(), tempo);
    // All durations used here are whole numbers of 64-sample sub-blocks; 8/3 s, for example, is
    // 128000 samples or 2000 sub-blocks.
    qze_test::render(g.get(), static_cast<int>(seconds * 48000.0f), 64);
    return g->motion_phase;
}

TEST(GyrePuck, SyncFollowsTheTempo) {
    const double trip = 2 * M_PI;
    struct Case {
        // `sync` is the number of beats per trip. Four beats at 90 BPM last 4 * 60 / 90 = 2.667 s,
        // so 2 s cover 0.75 of a trip. With sync on, a rate of 7 would give 14 trips in those 2 s
        // if it were wrongly used.
        float sync, rate, seconds, tempo;
        double trips;
    };
    const Case cases[] = {
        {4.0f, 7.0f, 2.0f, 0.0f, 1.0},          // 120 BPM at creation: one trip per 2 s, whatever the rate
        {4.0f, 7.0f, 8.0f / 3.0f, 90.0f, 1.0},  // the host's 90 BPM: one trip per 2.667 s
        {4.0f, 7.0f, 2.0f, 90.0f, 0.75},
        {1.0f, 7.0f, 1.0f, 60.0f, 1.0},
        {0.5f, 0.25f, 4.0f, 60.0f, 1.0},        // 0.5 counts as unsynced: the rate
        {0.0f, 0.5f, 2.0f, 90.0f, 1.0},
        {16.0f, 7.0f, 4.0f, 240.0f, 1.0},
    };
    for (const Case &c : cases) {
        const double phase = phase_after(c.sync, c.rate, c.seconds, c.tempo);
        EXPECT_NEAR(phase / trip, c.trips, 1e-4) << c.sync << " at " << c.tempo;
    }
}

TEST(GyrePuck, HoldDriftAndWobble) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 2.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, 3.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 1.0f);
    qze_test::render(g.get(), 10000, 100);
    qze_gyre_set_motion_hold(g.get(), 1);
    qze_gyre_set_drift(g.get(), 0.0f);  // held: the drift replaces the wobble, here with none
    // Taken after the hold is set, as the reference for both held stretches and for the release.
    const double phase = g->motion_phase;
    {
        SubBlocks seen;
        qze_test::render(g.get(), 10000, 100);
        // Exact equality is meant: a held path adds nothing to the phase, not even a rounding
        // error.
        EXPECT_EQ(g->motion_phase, phase);
        for (size_t i = 1; i < seen.puck_x.size(); ++i) {
            ASSERT_EQ(seen.puck_x[i], seen.puck_x[0]);
            ASSERT_EQ(seen.puck_y[i], seen.puck_y[0]);
        }
    }
    qze_gyre_set_drift(g.get(), -1.0f);  // none: GYRE WOBBLE is in charge again
    {
        SubBlocks seen;
        qze_test::render(g.get(), 10000, 100);
        EXPECT_EQ(g->motion_phase, phase);
        // Both start outside the clamp range of 1.5, so the first position replaces them.
        float lo = 9, hi = -9;
        for (float x : seen.puck_x) lo = std::fmin(lo, x), hi = std::fmax(hi, x);
        EXPECT_GT(hi - lo, 1e-3f);
    }
    // Released, the path moves on from where it stood; the drift is then ignored.
    qze_gyre_set_motion_hold(g.get(), 0);
    qze_gyre_set_drift(g.get(), 0.0f);
    // Switched off for the release; the check that follows reads only the phase.
    qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 0.0f);
    qze_test::render(g.get(), 6400, 64);
    // 6400 samples at 3 trips per second make 0.4 of a turn, about -2.51 radians. The sign is
    // negative because DIR is left unset here and the path runs backwards.
    EXPECT_NEAR(g->motion_phase - phase, -2 * M_PI * 3.0 * 6400 / 48000, 1e-4);
}

TEST(GyrePuck, RestingPuckWandersOnlyByTheWobble) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_PUCK_X, 0.3f);
    qze_gyre_set_param(g.get(), QZE_G_PUCK_Y, -0.4f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 0.0f);
    {
        SubBlocks seen;
        qze_test::render(g.get(), 4800, 100);
        // With no path chosen the phase never leaves its starting value.
        EXPECT_EQ(g->motion_phase, 0.0);
        for (size_t i = 0; i < seen.puck_x.size(); ++i) {
            ASSERT_EQ(seen.puck_x[i], 0.3f);
            ASSERT_EQ(seen.puck_y[i], -0.4f);
        }
    }
    // Path 0 counts as held: a drift of 0.5 wanders within a quarter of the walk's spread.
    qze_gyre_set_drift(g.get(), 0.5f);
    SubBlocks seen;
    qze_test::render(g.get(), 48000 * 4, 256);
    float lo = 9, hi = -9;
    for (float x : seen.puck_x) lo = std::fmin(lo, x), hi = std::fmax(hi, x);
    EXPECT_GT(hi - lo, 0.01f);
    EXPECT_LT(hi - lo, 1.0f);
    // Rebuilt from the walk's state after the last sub-block. The comparison is exact, so the
    // expression has to keep the engine's order of float operations. GYRE WOBBLE is still 0, which
    // shows that the drift alone scales the walk.
    EXPECT_EQ(seen.puck_x.back(), 0.3f + g->wobble[0] * 0.5f * 0.25f);
    EXPECT_EQ(seen.puck_y.back(), -0.4f + g->wobble[1] * 0.5f * 0.25f);
}

TEST(GyrePuck, ClampAndFold) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_PUCK_X, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_PUCK_Y, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 1.0f);
    // A centre of 1 plus a radius of 1 would reach 2 on both axes, since path 1 takes its y radius
    // from SIZE X, so the clamp is certain to act.
    qze_gyre_set_param(g.get(), QZE_G_GYRE_SIZE_X, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_RATE, 1.0f);
    SubBlocks seen;
    qze_test::render(g.get(), 48000, 64);
    float hi = -9;
    for (size_t i = 0; i < seen.puck_x.size(); ++i) {
        ASSERT_LE(std::fabs(seen.puck_x[i]), 1.5f);
        ASSERT_LE(std::fabs(seen.puck_y[i]), 1.5f);
        hi = std::fmax(hi, seen.puck_x[i]);
    }
    // Exactly 1.5 shows that the limit was reached, which the upper bounds in the loop cannot
    // show.
    EXPECT_EQ(hi, 1.5f);
    // A phase past 10^6 radians folds back into one turn, keeping its sign.
    g->motion_phase = -1.0e6 - 3.0;
    qze_test::render(g.get(), 64, 64);
    EXPECT_LT(g->motion_phase, 0.0);
    EXPECT_GT(g->motion_phase, -2 * M_PI);
    // fmod keeps the sign of its first argument, as the fold must. The phase also moves backwards
    // by one 64-sample step of 0.0084 radians, which gives about -2.65.
    EXPECT_NEAR(g->motion_phase, std::fmod(-1.0e6 - 3.0 - 2 * M_PI * 64 / 48000, 2 * M_PI), 1e-6);
}

TEST(GyrePuck, NodeUnderThePuckTakesNearlyAll) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), QZE_G_PUCK_X, 0.7f);
    qze_gyre_set_param(g.get(), QZE_G_PUCK_Y, 0.7f);  // on NODE2
    qze_gyre_set_param(g.get(), QZE_G_GYRE_WOBBLE, 0.0f);
    SubBlocks seen;
    qze_test::render(g.get(), 64, 64);
    // Weights are indexed from 0, so entry 1 is NODE2; the second index is the sub-block. A NaN
    // from the zero distance would fail this comparison too.
    EXPECT_GT(seen.weights[1][0], 0.99f);
    float sum = 0;
    for (int k = 0; k < 4; ++k) sum += seen.weights[k][0];
    // The three nodes and DRY share a total of 1, so a weight near 1 leaves almost nothing for the
    // others.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

}  // namespace
