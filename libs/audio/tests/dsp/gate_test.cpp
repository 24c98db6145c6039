#include "ortle/audio/dsp/gate.hpp"
#include "test_values.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::gain_of;

// Feeds `frames` samples of a steady key level one sample at a time; returns, per sample,
// whether the gate was open after it.
std::vector<bool> feed_key(NoiseGate& gate, float key_db, std::size_t frames) {
    std::vector<bool> open;
    const float key = key_db <= -200 ? 0.0f : gain_of(key_db);
    for (std::size_t i = 0; i < frames; ++i) {
        float l = 0.0f, r = 0.0f;
        const float k = key;
        gate.process_sidechain(std::span(&l, 1), std::span(&r, 1), std::span(&k, 1), std::span(&k, 1));
        open.push_back(gate.is_open());
    }
    return open;
}

std::size_t first_closed(const std::vector<bool>& open) {
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (!open[i]) return i;
    }
    return open.size();
}

TEST(NoiseGate, Parameters) {
    // Out-of-range values are held to the bounds; the gate's behaviour shows the stored values.
    struct Case {
        std::string name;
        float value;
        float key_db;   // a steady key level
        bool open;      // whether the gate is open after a second of it
    };
    const std::vector<Case> cases = {
        {"threshold", -200, -85, true},   // held at −90
        {"threshold", 10, -1, false},     // held at 0
        {"threshold", std::numeric_limits<float>::quiet_NaN(), -45, true},  // stays −50
        {"Threshold", -10, -45, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.value));
        NoiseGate gate(48000);
        set_param_by_name(gate, c.name, c.value);
        EXPECT_EQ(feed_key(gate, c.key_db, 48000).back(), c.open);
    }
}

// Between threshold − 3 dB and the threshold the gate keeps whatever state it is in, for ever;
// the hold time runs only below threshold − 3 dB.
TEST(NoiseGate, HysteresisAndHold) {
    NoiseGate gate(48000);  // threshold −50, hold 30 ms = 1440 samples
    EXPECT_FALSE(feed_key(gate, -51.5f, 48000).back()) << "closed stays closed";
    EXPECT_TRUE(feed_key(gate, -45, 100).back());
    const auto between = feed_key(gate, -51.5f, 5 * 48000);
    EXPECT_EQ(first_closed(between), between.size()) << "open stays open, hold or not";
    // Below the band: the detector falls from −51.5 dB past −53 dB within about 1.5 dB of its
    // 10 ms decay (≈ 83 samples), then the 1440-sample hold runs out.
    const std::size_t closed_at = first_closed(feed_key(gate, -70, 4000));
    EXPECT_GE(closed_at, 1440u);
    EXPECT_LE(closed_at, 1440u + 100u);

    // A longer hold delays the closing by the difference.
    NoiseGate longer(48000);
    set_param_by_name(longer, "hold", 100);  // 4800 samples
    feed_key(longer, -45, 100);
    feed_key(longer, -51.5f, 10000);
    const std::size_t longer_at = first_closed(feed_key(longer, -70, 8000));
    EXPECT_EQ(longer_at - closed_at, 4800u - 1440u);
}

// A fresh gate rises from gain 0 to its floor with the attack time.
TEST(NoiseGate, GainMovesWithAttackAndRelease) {
    NoiseGate gate(48000);
    set_param_by_name(gate, "range", -20);
    set_param_by_name(gate, "attack", 1);  // 48 samples
    feed_key(gate, -300, 48);
    EXPECT_NEAR(gate.gain(), 0.1f * (1.0f - std::exp(-1.0f)), 1e-4f);
    feed_key(gate, -20, 4800);
    EXPECT_NEAR(gate.gain(), 1.0f, 1e-4f);
    // A reset starts from gain 0 and closed again.
    gate.reset();
    EXPECT_EQ(gate.gain(), 0.0f);
    EXPECT_FALSE(gate.is_open());
    feed_key(gate, -300, 48);
    EXPECT_NEAR(gate.gain(), 0.1f * (1.0f - std::exp(-1.0f)), 1e-4f);
}

// After the gate closes the gain falls as 0.1 + 0.9·e^(−t / release).
TEST(NoiseGate, ReleaseCurve) {
    NoiseGate gate(48000);
    set_param_by_name(gate, "range", -20);
    set_param_by_name(gate, "hold", 0);
    set_param_by_name(gate, "release", 10);
    feed_key(gate, -20, 4800);
    // Count samples from the one that closes the gate.
    std::size_t t = 0;
    bool closed = false;
    for (std::size_t i = 0; i < 20000; ++i) {
        feed_key(gate, -300, 1);
        if (!closed && !gate.is_open()) closed = true;
        if (closed && ++t == 480) break;
    }
    ASSERT_TRUE(closed);
    EXPECT_NEAR(gate.gain(), 0.1f + 0.9f * std::exp(-1.0f), 2e-3f);
}

TEST(NoiseGate, ReadingShowsTheState) {
    NoiseGate gate(48000);
    auto meter = gate.shared_meter();
    std::vector<float> loud(64, 0.5f), loud_r(64, 0.5f);
    gate.process(loud, loud_r);
    EXPECT_EQ(meter->load(), 1.0f);
    gate.process({}, {});
    EXPECT_EQ(meter->load(), 1.0f) << "an empty block shows the current state";
    // An empty key: the detector hears nothing and the gate closes once its hold ran out.
    std::vector<float> l(64, 0.5f), r(64, 0.5f);
    for (int block = 0; block < 200 && gate.is_open(); ++block) gate.process_sidechain(l, r, {}, {});
    EXPECT_FALSE(gate.is_open());
    gate.process_sidechain(l, r, {}, {});
    EXPECT_EQ(meter->load(), 0.0f);
}

}  // namespace
}  // namespace ortle::audio
