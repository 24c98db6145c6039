#include "ortle/audio/player/key_ranking.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

TEST(KeyRanking, MajorScaleRanksItsKeyThenItsRelativeMinor) {
    const PitchProfile c_major = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    const auto ranked = rank_key_candidates(c_major);
    EXPECT_EQ(ranked[0].tonic, 0);
    EXPECT_FALSE(ranked[0].minor);
    EXPECT_EQ(ranked[1].tonic, 9);
    EXPECT_TRUE(ranked[1].minor);
    // The same scale from G: G major first.
    PitchProfile g_major{};
    for (int i = 0; i < 12; ++i) g_major[(i + 7) % 12] = c_major[i];
    EXPECT_EQ(rank_key_candidates(g_major)[0], (KeyCandidate{ranked[0].score, 7, false}));
}

TEST(KeyRanking, FlatProfileScoresZeroInTonicOrder) {
    PitchProfile flat;
    flat.fill(3.0f);
    const auto ranked = rank_key_candidates(flat);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(ranked[i].score, 0.0f) << i;
        EXPECT_EQ(ranked[i].tonic, i / 2) << i;
        EXPECT_EQ(ranked[i].minor, i % 2 == 1) << i;
    }
}

TEST(KeyRanking, TiesKeepTheScoringOrder) {
    // A profile symmetric about C and F♯ scores C and F♯ keys alike: the lower tonic wins.
    PitchProfile symmetric{};
    symmetric[0] = 1;
    symmetric[6] = 1;
    const auto ranked = rank_key_candidates(symmetric);
    for (std::size_t i = 0; i + 1 < 24; ++i) {
        if (ranked[i].score == ranked[i + 1].score) {
            const int a = ranked[i].tonic * 2 + ranked[i].minor;
            const int b = ranked[i + 1].tonic * 2 + ranked[i + 1].minor;
            EXPECT_LT(a, b) << i;
        }
    }
    // A positive NaN in the profile makes every score NaN: all tie, the scoring order stays.
    PitchProfile nan_profile{};
    nan_profile[4] = std::numeric_limits<float>::quiet_NaN();
    const auto nan_ranked = rank_key_candidates(nan_profile);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_TRUE(std::isnan(nan_ranked[i].score));
        EXPECT_EQ(nan_ranked[i].tonic, i / 2);
    }
}

TEST(KeyRanking, CorrelationIsThePublishedProfilesPearson) {
    // The major profile against itself at C is 1; against the minor profile's own tonic it is
    // the known correlation of the two profiles.
    EXPECT_NEAR(key_correlation(kMajorKeyProfile, kMajorKeyProfile, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(key_correlation(kMinorKeyProfile, kMinorKeyProfile, 0), 1.0f, 1e-6f);
    PitchProfile shifted{};
    for (int i = 0; i < 12; ++i) shifted[(i + 5) % 12] = kMinorKeyProfile[i];
    EXPECT_NEAR(key_correlation(shifted, kMinorKeyProfile, 5), 1.0f, 1e-6f);
}

// numpy.corrcoef of each rotation of the profiles against random pitch-class profiles, and
// numpy's own ranking of the 24 keys.
TEST(KeyRanking, AgreesWithNumpyCorrcoef) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    base::testing::TempFolder dir("key_ranking");
    std::mt19937 random(36);
    std::uniform_real_distribution<float> weight(0.0f, 10.0f);
    constexpr int kProfiles = 200;
    std::vector<float> profiles;
    std::vector<float> results;  // per profile: 24 × (score, tonic, minor)
    for (int n = 0; n < kProfiles; ++n) {
        PitchProfile p;
        for (float& v : p) v = weight(random);
        if (n % 10 == 0) p[static_cast<std::size_t>(n / 10) % 12] = 0.0f;  // some silent pitch classes
        profiles.insert(profiles.end(), p.begin(), p.end());
        for (const KeyCandidate& c : rank_key_candidates(p)) {
            results.push_back(c.score);
            results.push_back(c.tonic);
            results.push_back(c.minor ? 1.0f : 0.0f);
        }
    }
    ASSERT_TRUE(testing::write_floats(dir.path / "profiles.f32", profiles));
    ASSERT_TRUE(testing::write_floats(dir.path / "ranked.f32", results));
    const char* script = R"(
import numpy as np
major = np.array([6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88])
minor = np.array([6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17])
profiles = np.fromfile('profiles.f32', dtype=np.float32).astype(np.float64).reshape(-1, 12)
ranked = np.fromfile('ranked.f32', dtype=np.float32).reshape(-1, 24, 3)
worst = 0.0
for p, ours in zip(profiles, ranked):
    scores = []
    for t in range(12):
        rotated = np.roll(p, -t)
        scores.append((np.corrcoef(major, rotated)[0, 1], t, 0))
        scores.append((np.corrcoef(minor, rotated)[0, 1], t, 1))
    expected = sorted(scores, key=lambda s: -s[0])
    for (score, tonic, minor_flag), row in zip(expected, ours):
        worst = max(worst, abs(score - row[0]))
        # Keys whose scores differ by more than float rounding must come in numpy's order.
        if int(row[1]) != tonic or int(row[2]) != minor_flag:
            mine = [s for s in scores if s[1] == int(row[1]) and s[2] == int(row[2])][0]
            assert abs(mine[0] - score) < 1e-5, (p, row, score, tonic, minor_flag)
assert worst < 1e-5, worst
print('worst score difference', worst)
)";
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::audio
