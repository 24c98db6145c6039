#include "ortle/audio/dsp/clip_warp.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kRateHz;
using testing::sine;
constexpr std::size_t kHop = 1024;  // the balanced stretcher's hop at 48 kHz

// Steady noise (a hash of the position), different in each channel.
std::vector<float> hashed_noise(std::size_t n, std::uint64_t seed) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = i * 2 + seed + 0x9E3779B97F4A7C15u;
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9u;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBu;
        x ^= x >> 31;
        v[i] = static_cast<float>(static_cast<double>(x >> 40) / static_cast<double>(1u << 24) - 0.5) * 0.5f;
    }
    return v;
}

TimeMap linear(double slope, double offset = 0.0) {
    return [=](double t) { return std::pair{offset + slope * t, 0.0}; };
}

double worst_difference(std::span<const float> a, std::span<const float> b) {
    double worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(static_cast<double>(a[i]) - b[i]));
    }
    return worst;
}

// Sign changes from − to + in [from, to): one a period of a tone.
std::size_t rising_crossings(const std::vector<float>& x, std::size_t from, std::size_t to) {
    std::size_t count = 0;
    for (std::size_t i = from + 1; i < to; ++i) count += x[i - 1] < 0.0f && x[i] >= 0.0f;
    return count;
}

// Positions of runs of samples above half of full scale, each at its largest sample.
std::vector<std::size_t> pulse_onsets(const std::vector<float>& x) {
    std::vector<std::size_t> found;
    float height = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) < 0.5f) continue;
        if (!found.empty() && i - found.back() < 64) {
            if (std::abs(x[i]) > height) {
                found.back() = i;
                height = std::abs(x[i]);
            }
        } else {
            found.push_back(i);
            height = std::abs(x[i]);
        }
    }
    return found;
}

TEST(ClipWarp, ZeroOutputSamplesGiveEmptyResults) {
    const std::vector<float> l = hashed_noise(4800, 0), r = hashed_noise(4800, 1);
    const StereoSamples out = warp_clip_audio(l, r, kRateHz, 0, linear(1.0));
    EXPECT_TRUE(out.first.empty());
    EXPECT_TRUE(out.second.empty());
}

TEST(ClipWarp, ResultHasExactlyTheRequestedLength) {
    const std::vector<float> l = hashed_noise(4800, 0), r = hashed_noise(4800, 1);
    for (const std::size_t n : {std::size_t{1}, std::size_t{255}, std::size_t{257}, std::size_t{12345}}) {
        const StereoSamples out = warp_clip_audio(l, r, kRateHz, n, linear(0.7));
        EXPECT_EQ(out.first.size(), n);
        EXPECT_EQ(out.second.size(), n);
    }
}

TEST(ClipWarp, PiecesFollowTheMap) {
    const double piece = 256 / kRateHz;
    struct Case {
        const char* what;
        TimeMap map;
        std::size_t first, hop;
        double rate, start;
    };
    const auto backwards = [](double t) { return std::pair{t < 0.05 ? 1.0 - t : 0.95, 0.0}; };
    const std::vector<Case> cases = {
        // The identity: rate 1 and start times equal to the output times, negative ones included.
        {"identity, first piece", linear(1.0), 0, kHop, 1.0, -1024 / kRateHz},
        {"identity, fourth piece", linear(1.0), 768, kHop, 1.0, -256 / kRateHz},
        {"identity, at time 0", linear(1.0), 1024, kHop, 1.0, 0.0},
        {"identity, later", linear(1.0), 1024 + 256 * 40, kHop, 1.0, 40 * piece},
        // Before time 0: the slope between 0 and one piece length, the value at 0 extended backwards.
        {"slope 2 before 0", linear(2.0, 0.5), 256, kHop, 2.0, 0.5 - 2.0 * 768 / kRateHz},
        {"slope 2 after 0", linear(2.0, 0.5), 1024 + 512, kHop, 2.0, 0.5 + 2.0 * 512 / kRateHz},
        // A piece that runs backwards holds its material.
        {"backwards", backwards, 1024, kHop, 0.0, 1.0},
        {"backwards before 0", backwards, 0, kHop, 0.0, 1.0},
        // A hop that is no multiple of the piece: the piece across time 0 takes the slope from 0
        // to its end and starts on the map's value at 0 extended backwards.
        {"across 0", linear(0.5, 2.0), 768, 940, 0.5, 2.0 - 0.5 * 172 / kRateHz},
    };
    for (const Case& c : cases) {
        const WarpPiece p = warp_piece(c.map, c.first, 256, c.hop, kRateHz);
        EXPECT_TRUE(p.sounds) << c.what;
        EXPECT_NEAR(p.rate, c.rate, 1e-9) << c.what;
        EXPECT_NEAR(p.start, c.start, 1e-12) << c.what;
    }
}

// Every piece starts at the map's own value: with a slope whose per-piece steps don't add up
// exactly in floating point, the starts still equal the map.
TEST(ClipWarp, EveryPieceStartsAtTheMapsOwnValue) {
    const TimeMap map = linear(1.0 / 3.0, 0.1);
    for (std::size_t first = kHop; first < kHop + 256 * 2000; first += 256) {
        const double t = static_cast<double>(first - kHop) / kRateHz;
        const WarpPiece p = warp_piece(map, first, 256, kHop, kRateHz);
        ASSERT_EQ(p.start, map(t).first) << first;
        ASSERT_NEAR(p.rate, 1.0 / 3.0, 1e-9) << first;
    }
}

TEST(ClipWarp, MapIsCalledOnlyWithTimesOfZeroAndAbove) {
    const std::vector<float> l = hashed_noise(24000, 0), r = hashed_noise(24000, 1);
    std::vector<double> asked;
    const TimeMap map = [&](double t) {
        asked.push_back(t);
        return std::pair{0.8 * t, 0.0};
    };
    warp_clip_audio(l, r, kRateHz, 30000, map);
    ASSERT_FALSE(asked.empty());
    EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 0.0);
    // It is read up to the end of the result and no further than a piece past it.
    EXPECT_GE(*std::max_element(asked.begin(), asked.end()), 30000 / kRateHz);
    EXPECT_LE(*std::max_element(asked.begin(), asked.end()), (30000 + 256) / kRateHz);
}

// The stretcher at rate 1 continues each window exactly; the first window's rise lies before
// time 0 and is dropped, so the whole result is the input.
TEST(ClipWarp, IdentityMapReproducesTheInput) {
    const std::vector<float> l = hashed_noise(48000, 0), r = hashed_noise(48000, 1);
    const StereoSamples out = warp_clip_audio(l, r, kRateHz, 40000, linear(1.0));
    EXPECT_LE(worst_difference(out.first, l), 1e-6);
    EXPECT_LE(worst_difference(out.second, r), 1e-6);

    const std::vector<float> tone = sine(48000, 440);
    const StereoSamples same = warp_clip_audio(tone, tone, kRateHz, 48000 - 2048, linear(1.0));
    EXPECT_LE(worst_difference(same.first, tone), 1e-6);
    EXPECT_LE(worst_difference(same.second, tone), 1e-6);
}

// Material beyond the shorter channel is silent in both.
TEST(ClipWarp, ChannelsOfDifferentLengthsStopAtTheShorter) {
    const std::size_t n = 14400;  // 0.3 s
    const std::vector<float> l = hashed_noise(24000, 0), r = hashed_noise(n, 1);
    const StereoSamples out = warp_clip_audio(l, r, kRateHz, 28800, linear(1.0));
    const std::size_t window = 2 * kHop;
    EXPECT_LE(worst_difference(std::span(out.first).first(n - window), l), 1e-6);
    EXPECT_LE(worst_difference(std::span(out.second).first(n - window), r), 1e-6);
    for (std::size_t j = n + 2 * window; j < out.first.size(); ++j) {
        ASSERT_EQ(out.first[j], 0.0f) << j;
        ASSERT_EQ(out.second[j], 0.0f) << j;
    }
}

// A map through a tempo change: an attack lands where the map puts it, played once.
TEST(ClipWarp, AttacksLandWhereTheMapPutsThem) {
    struct Case {
        const char* what;
        TimeMap map;
        std::vector<std::size_t> expected;
    };
    const TimeMap change = [](double t) { return std::pair{t < 1.0 ? t : 1.0 + 2.0 * (t - 1.0), 0.0}; };
    const std::vector<Case> cases = {
        {"half speed", linear(0.5), {48000, 144000}},
        {"double speed after 1 s", change, {24000, 60000}},
    };
    std::vector<float> clicks(96000, 0.0f);
    clicks[24000] = 1.0f;  // 0.5 s
    clicks[72000] = 1.0f;  // 1.5 s
    for (const Case& c : cases) {
        const StereoSamples out = warp_clip_audio(clicks, clicks, kRateHz, 168000, c.map);
        const std::vector<std::size_t> found = pulse_onsets(out.first);
        ASSERT_EQ(found.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(found[i]), static_cast<double>(c.expected[i]), 2.0) << c.what;
        }
        EXPECT_EQ(out.first, out.second) << c.what;
    }
}

// Stretching keeps the pitch: a 440 Hz tone at half speed, and held at one time (a map that
// stands still gives rate 0), still has 440 periods a second.
TEST(ClipWarp, KeepsThePitch) {
    const std::vector<float> tone = sine(96000, 440);
    for (const TimeMap& map : {linear(0.5), linear(0.0, 0.6)}) {
        const StereoSamples out = warp_clip_audio(tone, tone, kRateHz, 96000, map);
        const std::size_t periods = rising_crossings(out.first, 24000, 72000);
        EXPECT_NEAR(static_cast<double>(periods), 440.0, 3.0);
        double energy = 0;
        for (std::size_t i = 24000; i < 72000; ++i) energy += static_cast<double>(out.first[i]) * out.first[i];
        EXPECT_NEAR(std::sqrt(energy / 48000), 0.5 / std::sqrt(2.0), 0.05);
    }
}

// A map that gives no number for a while leaves that stretch silent, and the rest plays.
TEST(ClipWarp, StretchesWithoutANumberAreSilent) {
    const std::vector<float> l = hashed_noise(48000, 0), r = hashed_noise(48000, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        const TimeMap map = [&](double t) { return std::pair{t >= 0.2 && t < 0.4 ? bad : t, 0.0}; };
        const StereoSamples out = warp_clip_audio(l, r, kRateHz, 36000, map);
        for (std::size_t j = 0; j < out.first.size(); ++j) {
            ASSERT_TRUE(std::isfinite(out.first[j]) && std::isfinite(out.second[j])) << j;
        }
        for (std::size_t j = 9600 + 256; j < 19200 - 256; ++j) ASSERT_EQ(out.first[j], 0.0f) << j;
        EXPECT_LE(worst_difference(std::span(out.first).first(9600 - 2048), l), 1e-6);
        // After the gap the material comes back at its own time.
        const std::size_t back = 19200 + 4096;
        EXPECT_LE(worst_difference(std::span(out.first).subspan(back), std::span(l).subspan(back)), 1e-6);
    }
}

TEST(ClipWarp, SampleRateThatIsNoPositiveNumberGivesSilence) {
    const std::vector<float> l = hashed_noise(4800, 0);
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        const StereoSamples out = warp_clip_audio(l, l, rate, 100, linear(1.0));
        EXPECT_EQ(out.first, std::vector<float>(100, 0.0f)) << rate;
        EXPECT_EQ(out.second, std::vector<float>(100, 0.0f)) << rate;
    }
}

// Each call has its own stretcher: warps run at once give what they give one at a time.
TEST(ClipWarp, SeveralWarpsRunAtOnce) {
    const std::vector<float> l = hashed_noise(48000, 0), r = hashed_noise(48000, 1);
    const TimeMap map = linear(0.75);
    const StereoSamples alone = warp_clip_audio(l, r, kRateHz, 40000, map);
    std::vector<StereoSamples> together(3);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i) {
        threads.emplace_back([&, i] { together[i] = warp_clip_audio(l, r, kRateHz, 40000, map); });
    }
    for (std::thread& t : threads) t.join();
    for (const StereoSamples& out : together) {
        EXPECT_EQ(out.first, alone.first);
        EXPECT_EQ(out.second, alone.second);
    }
}

}  // namespace
}  // namespace ortle::audio
