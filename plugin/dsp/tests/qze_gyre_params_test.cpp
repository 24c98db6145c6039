// The GYRE parameter descriptors, the setters' clamps and the effective values: modulation
// (logarithmic and linear), stepped parameters left alone, and the 12 ms smoothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "qze.h"
#include "qze_gyre.h"
#include "qze_support.hpp"

using qze_test::make_gyre;
using qze_test::set_layer;

namespace {

TEST(GyreParams, DescriptorTable) {
    struct Case {
        uint32_t index;
        const char *name;
        float min, max, def;
        uint32_t flags;
    };
    // Indices 0 to 23 are the shared parameters, then come three blocks of 42, one per layer, from
    // 24, 66 and 108. L3 HISS is 108 + 41 = 149, the last one. These numbers are how callers
    // address parameters, so inserting one would shift everything after it.
    const Case cases[] = {
        {0, "PUCK X", -1, 1, 0, 0},
        {2, "NODE1 X", -1, 1, -0.7f, 0},
        {10, "BLEND SHARP", 1, 6, 2, 0},
        {11, "GYRE PATH", 0, 3, 0, QZE_GYRE_FLAG_INT},
        {12, "GYRE RATE", 0.01f, 20, 0.1f, QZE_GYRE_FLAG_LOG},
        {17, "GYRE DIR", 0, 1, 0, QZE_GYRE_FLAG_INT},
        {23, "LFO2 RATE", 0.01f, 20, 1.7f, QZE_GYRE_FLAG_LOG},
        {24, "L1 LEVEL", 0, 2, 1, 0},
        {39, "L1 CUTOFF", 20, 20000, 20000, QZE_GYRE_FLAG_LOG},
        {47, "L1 MOD SOURCE", 0, 3, 0, QZE_GYRE_FLAG_INT},
        {60, "L1 STRETCH", 0.25f, 4, 1, QZE_GYRE_FLAG_LOG},
        {65, "L1 HISS", 0, 1, 0.2f, 0},
        {66, "L2 LEVEL", 0, 2, 1, 0},
        {108, "L3 LEVEL", 0, 2, 1, 0},
        {136, "L3 KEYTRACK", 0, 1, 0, QZE_GYRE_FLAG_INT},
        {149, "L3 HISS", 0, 1, 0.2f, 0},
    };
    for (const Case &c : cases) {
        const qze_gyre_param_t *d = qze_gyre_param_info(c.index);
        ASSERT_NE(d, nullptr) << c.index;
        EXPECT_STREQ(d->name, c.name) << c.index;
        EXPECT_EQ(d->min, c.min) << c.name;
        EXPECT_EQ(d->max, c.max) << c.name;
        EXPECT_EQ(d->def, c.def) << c.name;
        EXPECT_EQ(d->flags, c.flags) << c.name;
    }
    // 150 is the first index past the table, and the largest unsigned value is what a caller's -1
    // turns into. Both get a null pointer, not a neighbouring entry.
    for (uint32_t index : {150u, 151u, 1000u, 0xFFFFFFFFu}) EXPECT_EQ(qze_gyre_param_info(index), nullptr) << index;
}

TEST(GyreParams, EveryLayerRepeatsTheFirstLayersDescriptors) {
    for (int k = 0; k < QZE_GYRE_LAYER_PARAMS; ++k) {
        const qze_gyre_param_t *first = qze_gyre_param_info(static_cast<uint32_t>(24 + k));
        for (int l = 1; l < 3; ++l) {
            // Parameter k of layer l is at 24 + 42 l + k: for k = 15 (CUTOFF) that is 39, 81 and
            // 123.
            const qze_gyre_param_t *d = qze_gyre_param_info(static_cast<uint32_t>(24 + 42 * l + k));
            // The first three characters are the layer prefix, such as "L1 ", and differ by
            // design; the rest of the name must match. The digit is checked by itself on the next
            // line.
            EXPECT_EQ(std::string(d->name).substr(3), std::string(first->name).substr(3));
            EXPECT_EQ(d->name[1], '1' + l);
            EXPECT_EQ(d->min, first->min);
            EXPECT_EQ(d->max, first->max);
            EXPECT_EQ(d->def, first->def);
            EXPECT_EQ(d->flags, first->flags);
        }
    }
    // Every default lies in its range, and only bits 0 and 1 are ever set.
    for (uint32_t i = 0; i < QZE_GYRE_PARAMS; ++i) {
        const qze_gyre_param_t *d = qze_gyre_param_info(i);
        EXPECT_LE(d->min, d->def) << d->name;
        EXPECT_LE(d->def, d->max) << d->name;
        EXPECT_EQ(d->flags & ~3u, 0u) << d->name;
        // Under 32 characters, so that a name and its terminator fit in 32 bytes.
        EXPECT_LT(std::strlen(d->name), 32u);
    }
}

TEST(GyreParams, SetParamClampsToTheRange) {
    auto g = make_gyre();
    struct Case {
        uint32_t index;
        float value, stored;
    };
    // Infinities are clamped like any other value that is too large or too small; only NaN is
    // refused. The setter does not round stepped parameters either: GYRE PATH keeps 2.5, and 7 is
    // held at its maximum, 3.
    const Case cases[] = {
        {39, 5.0f, 20.0f},          // L1 CUTOFF below its minimum
        {39, 30000.0f, 20000.0f},   // and above its maximum
        {39, 440.0f, 440.0f},
        {0, -3.0f, -1.0f},
        {21, 2.5f, 2.0f},           // MASTER
        {11, 2.5f, 2.5f},           // a stepped value is stored as it comes
        {11, 7.0f, 3.0f},
        {149, -0.1f, 0.0f},
        {24, INFINITY, 2.0f},
        {24, -INFINITY, 0.0f},
    };
    for (const Case &c : cases) {
        qze_gyre_set_param(g.get(), c.index, c.value);
        EXPECT_EQ(g->values[c.index], c.stored) << c.index << " " << c.value;
    }
    // A value that is not a number, or an index past the table, changes nothing.
    float before[QZE_GYRE_PARAMS];
    // The whole table is compared, so a write to the wrong entry would show up as well as one to
    // entry 24.
    std::memcpy(before, g->values, sizeof before);
    qze_gyre_set_param(g.get(), 24, NAN);
    qze_gyre_set_param(g.get(), 150, 0.5f);
    qze_gyre_set_param(g.get(), 0xFFFFFFFFu, 0.5f);
    EXPECT_EQ(std::memcmp(before, g->values, sizeof before), 0);
}

TEST(GyreParams, SetModClampsEachField) {
    auto g = make_gyre();
    struct Case {
        uint32_t slot, source, dest;
        float amount;
        uint8_t source_stored;
        uint16_t dest_stored;
        float amount_stored;
    };
    // Each field is corrected by itself and the others are kept. A source past 20 becomes 0 (off),
    // a destination past 149 becomes 0, which is a real parameter, and the amount is held to
    // -1..1. Slot 31 is the last one.
    const Case cases[] = {
        {0, 5, 39, 0.5f, 5, 39, 0.5f},
        {1, 21, 39, 0.5f, 0, 39, 0.5f},   // source 21: off
        {2, 5, 150, 0.5f, 5, 0, 0.5f},    // destination 150: PUCK X
        {3, 5, 12, 1.5f, 5, 12, 1.0f},
        {4, 5, 12, -7.0f, 5, 12, -1.0f},
        {5, 20, 149, NAN, 20, 149, 0.0f}, // an amount that is not a number modulates nothing
        {31, 1, 1, 0.25f, 1, 1, 0.25f},
    };
    for (const Case &c : cases) {
        qze_gyre_set_mod(g.get(), c.slot, c.source, c.dest, c.amount);
        const qze_gyre_mod_t &s = g->mods[c.slot];
        EXPECT_EQ(s.source, c.source_stored) << c.slot;
        EXPECT_EQ(s.dest, c.dest_stored) << c.slot;
        EXPECT_EQ(s.amount, c.amount_stored) << c.slot;
    }
    qze_gyre_mod_t before[32];
    std::memcpy(before, g->mods, sizeof before);
    // Slot 32 is one past the end: the call is dropped and no slot changes, not even the last.
    qze_gyre_set_mod(g.get(), 32, 1, 1, 1.0f);
    EXPECT_EQ(std::memcmp(before, g->mods, sizeof before), 0);
}

TEST(GyreParams, SourceValuesOneToTwentyOnly) {
    auto g = make_gyre();
    float before[QZE_GYRE_SOURCES];
    std::memcpy(before, g->sources, sizeof before);
    // Source 0 is the "off" source and 21 lies past the last one, so neither may be written from
    // outside.
    qze_gyre_set_source_value(g.get(), 0, 0.5f);
    qze_gyre_set_source_value(g.get(), 21, 0.5f);
    EXPECT_EQ(std::memcmp(before, g->sources, sizeof before), 0);
    for (uint32_t s = 1; s <= 20; ++s) {
        // The values run from -36.5 to 30 and step over -1..1, from -1.5 at source 11 to 2 at
        // source 12. Any clamping would therefore show, and all of them are exact in float.
        const float value = 3.5f * static_cast<float>(s) - 40.0f;  // outside -1..1 on purpose
        qze_gyre_set_source_value(g.get(), s, value);
        EXPECT_EQ(g->sources[s], value) << s;
    }
}

// The effective values of the first sub-block after a reset are the modulated targets exactly.
float first_effective(qze_gyre_t *g, uint32_t index) {
    // The reset clears values_ready, so the update below jumps to its targets. Without it the
    // result would be a smoothed value partway from the last one. Parameters, slots and sources
    // survive the reset, so a test can set them up first.
    qze_gyre_reset(g);
    qze_gyre::update_effective(g, 64);
    return g->effective[index];
}

TEST(GyreParams, ModulationIsGeometricOnLogTargetsAndLinearElsewhere) {
    auto g = make_gyre();
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO1, 1.0f);
    qze_gyre_set_mod(g.get(), 0, QZE_GSRC_MACRO1, QZE_G_GYRE_RATE, 0.5f);
    // On a logarithmic target the amount is a share of the range in octaves: value x (max /
    // min)^(amount x source). GYRE RATE runs from 0.01 to 20, a ratio of 2000, so 0.1 x 2000^0.5
    // is about 4.47.
    EXPECT_FLOAT_EQ(first_effective(g.get(), QZE_G_GYRE_RATE), 0.1f * std::sqrt(2000.0f));

    const uint32_t pan = 24 + QZE_L_PAN;
    qze_gyre_set_mod(g.get(), 0, QZE_GSRC_MACRO1, pan, 0.5f);
    // On a linear target the amount is a share of the width: PAN spans 2, so 0.5 x 1 x 2 adds 1 to
    // the base value. Slot 0 now points at PAN and no longer moves GYRE RATE.
    EXPECT_FLOAT_EQ(first_effective(g.get(), pan), 1.0f);
    set_layer(g.get(), 0, QZE_L_PAN, -0.25f);
    EXPECT_FLOAT_EQ(first_effective(g.get(), pan), 0.75f);
    set_layer(g.get(), 0, QZE_L_PAN, 0.5f);  // 0.5 + 1 is held at 1
    EXPECT_FLOAT_EQ(first_effective(g.get(), pan), 1.0f);

    // Two slots on one target add their amounts before the target is formed.
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO2, -0.5f);
    // The sum is 0.5 x 1 + 1 x -0.5 = 0, so PAN stays at its base value.
    qze_gyre_set_mod(g.get(), 1, QZE_GSRC_MACRO2, pan, 1.0f);
    set_layer(g.get(), 0, QZE_L_PAN, 0.0f);
    EXPECT_FLOAT_EQ(first_effective(g.get(), pan), 0.0f);

    // CUTOFF down by a quarter of its range in octaves: 20000 / 1000^0.25.
    const uint32_t cutoff = 24 + QZE_L_CUTOFF;
    qze_gyre_set_mod(g.get(), 2, QZE_GSRC_MACRO1, cutoff, -0.25f);
    // CUTOFF spans a ratio of 1000, and 20000 / 5.62 is about 3557 Hz.
    EXPECT_NEAR(first_effective(g.get(), cutoff), 20000.0f / std::pow(1000.0f, 0.25f), 0.05f);
    // The power underflows to nothing here, so the clamp to the range has to come after the
    // modulation. Sources themselves are not limited.
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO1, 1e30f);  // held at the minimum
    EXPECT_EQ(first_effective(g.get(), cutoff), 20.0f);
}

TEST(GyreParams, SteppedTargetsAreNeverModulated) {
    auto g = make_gyre();
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO1, 1.0f);
    // The list mixes shared parameters with ones from all three layers. Full amount and a source
    // of 1 would move each of them across its whole range if stepped targets were modulated.
    const uint32_t stepped[] = {QZE_G_GYRE_PATH, QZE_G_GYRE_SYNC, QZE_G_GYRE_DIR, 24 + QZE_L_FILTER_TYPE,
                                66 + QZE_L_LOOP, 108 + QZE_L_TAPE, 24 + QZE_L_KEYTRACK};
    int slot = 0;
    for (uint32_t index : stepped) qze_gyre_set_mod(g.get(), static_cast<uint32_t>(slot++), QZE_GSRC_MACRO1, index, 1.0f);
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 2.0f);
    for (uint32_t index : stepped) EXPECT_EQ(first_effective(g.get(), index), g->values[index]) << index;
    // Nor smoothed: a new stepped value applies at the next sub-block.
    qze_gyre::update_effective(g.get(), 64);
    // No reset comes between these updates, so a smoothed parameter would still be on its way from
    // 2 to 3.
    qze_gyre_set_param(g.get(), QZE_G_GYRE_PATH, 3.0f);
    qze_gyre::update_effective(g.get(), 64);
    EXPECT_EQ(g->effective[QZE_G_GYRE_PATH], 3.0f);
}

TEST(GyreParams, NotANumberInTheSourcesModulatesNothing) {
    auto g = make_gyre();
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO1, INFINITY);
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO2, -INFINITY);
    qze_gyre_set_source_value(g.get(), QZE_GSRC_MACRO3, NAN);
    // Both infinities go to L1 LEVEL on purpose: their sum is infinity minus infinity, which is
    // not a number. LEVEL must stay at its default of 1, and parameter 25, fed NaN directly, at
    // its default of 0.
    qze_gyre_set_mod(g.get(), 0, QZE_GSRC_MACRO1, 24, 1.0f);
    qze_gyre_set_mod(g.get(), 1, QZE_GSRC_MACRO2, 24, 1.0f);
    qze_gyre_set_mod(g.get(), 2, QZE_GSRC_MACRO3, 25, 1.0f);
    EXPECT_EQ(first_effective(g.get(), 24), 1.0f);
    EXPECT_EQ(first_effective(g.get(), 25), 0.0f);
    // A second, smoothed sub-block: a NaN that had entered the smoother's state would stay there,
    // so every effective value is checked again after it.
    qze_gyre::update_effective(g.get(), 64);
    for (float v : g->effective) EXPECT_TRUE(std::isfinite(v));
}

TEST(GyreParams, SmoothingReachesSixtyThreePercentAfterTwelveMilliseconds) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        auto g = make_gyre(qze_test::small_config(rate));
        const uint32_t level = 24;
        set_layer(g.get(), 0, QZE_L_LEVEL, 0.0f);
        // The first update of a fresh instance jumps to 0, which gives the rise below a known
        // starting point.
        qze_gyre::update_effective(g.get(), 64);
        EXPECT_EQ(g->effective[level], 0.0f);
        set_layer(g.get(), 0, QZE_L_LEVEL, 1.0f);
        const int total = static_cast<int>(0.012f * rate);
        // The time constant must not depend on how the frames are split. At 44100 Hz, 529 frames
        // make eight sub-blocks of 64 and one of 17, so the smoothing has to follow each
        // sub-block's length.
        for (int done = 0; done < total; done += 64) qze_gyre::update_effective(g.get(), total - done < 64 ? total - done : 64);
        // After one time constant the value has covered 1 - 1/e = 0.632 of the way. The tolerance
        // leaves room for the cut to whole frames: 529 instead of 529.2 shifts the result by about
        // 1.4e-4.
        EXPECT_NEAR(g->effective[level], 1.0f - std::exp(-1.0f), 2e-4f) << rate;
        // A reset makes the next sub-block jump to the target.
        set_layer(g.get(), 0, QZE_L_LEVEL, 0.25f);
        qze_gyre_reset(g.get());
        // The odd length of 13 shows that the jump does not depend on the sub-block's size.
        qze_gyre::update_effective(g.get(), 13);
        EXPECT_EQ(g->effective[level], 0.25f);
    }
}

TEST(GyreParams, ResetKeepsValuesSlotsAndSources) {
    auto g = make_gyre();
    qze_gyre_set_param(g.get(), 30, 0.3f);
    qze_gyre_set_mod(g.get(), 7, 3, 40, -0.5f);
    qze_gyre_set_source_value(g.get(), 13, 0.125f);
    qze_gyre_reset(g.get());
    EXPECT_EQ(g->values[30], 0.3f);
    EXPECT_EQ(g->mods[7].source, 3);
    EXPECT_EQ(g->mods[7].dest, 40);
    EXPECT_EQ(g->mods[7].amount, -0.5f);
    EXPECT_EQ(g->sources[13], 0.125f);
    // What the reset does drop is the smoothing state: with this flag at 0 the next update takes
    // the targets directly.
    EXPECT_EQ(g->values_ready, 0);
}

}  // namespace
