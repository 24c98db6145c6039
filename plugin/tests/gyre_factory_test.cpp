// The GYRE factory presets.

#include <gtest/gtest.h>

#include <ortle/base/sha256.hpp>

#include "gyre_factory.hpp"
#include "json_writer.hpp"

namespace gyre_factory_test {

namespace {

using namespace fernhollow;

// A slot counts only if it has both a source and an amount other than zero, since either one
// missing leaves it without effect. A slot of {4, 70, 0.3} counts, and {4, 70, 0} would not.
int usedSlots(const GyreSettings& s) {
    int n = 0;
    for (const auto& m : s.mods) n += m.source != 0 && m.amount != 0.0f ? 1 : 0;
    return n;
}

// Hashes the written JSON, so two presets have the same digest when their stored form is the same.
// A field that the writer leaves out does not show here, which is why the comparison with == is
// made as well.
std::string digest(const GyreSettings& s) { return ortle::base::sha256_hex(toJson(writeGyreSettings(s)).toStdString()); }

TEST(GyreFactory, NamesAndClamping) {
    // The array takes its size from the constant. A name too many does not compile, and one too
    // few leaves a null pointer at the end.
    const char* const names[gyre_factory_count] = {
        "RUSTED SATELLITE", "BOWED HALO",  "BREATHING TAPE CHOIR",  "SPRING RAIN",           "WOOD BOX MARIMBA",
        "LIVE CROSS DRONE", "MOTION CHOP", "THREE-BODY GYRE",       "INPUT - SPRING THROAT", "INPUT - HALO FOLLOWER",
        "PARKED - TWIN FIELD"};
    for (int i = 0; i < gyre_factory_count; ++i) EXPECT_EQ(factoryPresetName(i), names[i]);
    // An index out of range gives the nearest end of the list instead of failing: -3 becomes 0 and
    // 42 becomes 10.
    EXPECT_EQ(factoryPresetName(-3), "RUSTED SATELLITE");
    EXPECT_EQ(factoryPresetName(42), "PARKED - TWIN FIELD");
}

TEST(GyreFactory, EveryPresetIsBuiltTheSameWayTwice) {
    for (int i = 0; i < gyre_factory_count; ++i) {
        const GyreSettings a = buildGyreFactoryPreset(i);
        const GyreSettings b = buildGyreFactoryPreset(i);
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(digest(a), digest(b)) << i;
        EXPECT_EQ(a.presetKind, "F");
        EXPECT_FALSE(a.dirty);
        EXPECT_LE(usedSlots(a), 6) << i;
        // The flag is set for presets 0 to 7 and clear for 8 to 10.
        EXPECT_EQ(a.legacyWobble, i < 8) << i;
        // Only the first drawnCount points belong to the path, and each must stay within the field
        // from -1 to 1.
        for (int p = 0; p < a.drawnCount; ++p) {
            EXPECT_LE(std::fabs(a.drawnX[static_cast<size_t>(p)]), 1.0f);
            EXPECT_LE(std::fabs(a.drawnY[static_cast<size_t>(p)]), 1.0f);
        }
        // Every value the builders set lies within its core parameter's range.
        GyreSettings read;
        juce::String error;
        ASSERT_TRUE(readGyreSettings(writeGyreSettings(a), read, error));
        EXPECT_EQ(read.core, a.core) << i;
        // The impulse reader clamps as it reads, so an exact match proves that the preset's values
        // were in range. A gain of 9, for instance, would come back as 4.
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(read.impulse[k], a.impulse[k]) << i << " layer " << k;
    }
    // The presets differ from each other.
    for (int i = 1; i < gyre_factory_count; ++i) EXPECT_NE(digest(buildGyreFactoryPreset(i)), digest(buildGyreFactoryPreset(i - 1)));
}

TEST(GyreFactory, RustedSatellite) {
    const GyreSettings s = buildGyreFactoryPreset(0);
    EXPECT_EQ(usedSlots(s), 6);
    // Index 5 is the sixth slot. Together with the count above it shows that the preset uses all
    // six that the presets are allowed.
    EXPECT_EQ(s.mods[5], (ModSlot{4, 70, 0.3f}));
    EXPECT_EQ(s.path, 3);
    EXPECT_EQ(s.shape, 3);
    EXPECT_EQ(s.drawnCount, 48);
    EXPECT_FLOAT_EQ(s.core[0], 0.0f);
    EXPECT_FLOAT_EQ(s.core[1], -0.05f);
    EXPECT_FLOAT_EQ(s.core[21], 0.19f);
    // The loop's first point (t = 0): s = 0.3 sin 2.1 + 0.55 sin 0.7, u = 1 + 0.14 s.
    const double u = 1.0 + 0.14 * (0.3 * std::sin(2.1) + 0.55 * std::sin(0.7));
    EXPECT_NEAR(s.drawnX[0], 0.56 * u * std::cos(-0.25), 1e-6);
    EXPECT_NEAR(s.drawnY[0], 0.56 * u * std::sin(-0.25) - 0.05, 1e-6);
    EXPECT_EQ(s.source[1].kind, 1);
    EXPECT_EQ(s.source[1].from, 1);
    EXPECT_EQ(s.source[1].patch.name, "Iron Bell");
    EXPECT_EQ(s.impulse[1].kind, 2);
    EXPECT_EQ(s.impulse[1].patch.name, "Glass Pluck");
    EXPECT_FLOAT_EQ(s.impulse[1].printSeconds, 1.1f);
    EXPECT_EQ(s.impulse[2].kind, 3);
    EXPECT_EQ(s.impulse[2].live, 0);
    EXPECT_EQ(s.bbdSync, 8);
    EXPECT_EQ(s.fxOn, (std::array<bool, 6>{false, true, true, true, false, true}));
    EXPECT_EQ(s.layerName[2], "STATIC CHOIR");
    // Each layer has 42 values in a row after the first 24, so the third layer starts at 24 + 84 =
    // 108 and this value is index 144.
    EXPECT_FLOAT_EQ(s.core[24 + 42 * 2 + 36], 0.6f);  // L3 STRETCH
}

TEST(GyreFactory, LiveCrossDrone) {
    const GyreSettings s = buildGyreFactoryPreset(5);
    EXPECT_EQ(s.source[0].kind, 2);
    EXPECT_EQ(s.impulse[0].kind, 0);
    EXPECT_EQ(s.impulse[1].kind, 3);
    EXPECT_EQ(s.impulse[1].live, 0);
    EXPECT_FLOAT_EQ(s.impulse[2].tilt, -0.3f);
    EXPECT_EQ(s.path, 3);
    EXPECT_EQ(s.drawnCount, 48);
    EXPECT_FLOAT_EQ(s.core[0], 0.15f);
    EXPECT_FLOAT_EQ(s.core[1], 0.1f);
    EXPECT_EQ(s.mods[2], (ModSlot{20, 39, 0.15f}));
}

TEST(GyreFactory, InputPresets) {
    const GyreSettings eight = buildGyreFactoryPreset(8);
    EXPECT_EQ(eight.source[1].kind, 0);
    // An input slot has kind 0 in its descriptor and a separate flag that turns the input on, so
    // both must be set together. The descriptor alone would look like an unused slot.
    EXPECT_TRUE(eight.inputSource[1]);
    EXPECT_EQ(eight.impulse[0].kind, 0);
    EXPECT_TRUE(eight.inputImpulse[0]);
    // The flags belong to single slots: setting the source of one layer leaves its impulse and the
    // other layers alone.
    EXPECT_FALSE(eight.inputSource[0] || eight.inputImpulse[1]);
    const GyreSettings nine = buildGyreFactoryPreset(9);
    EXPECT_EQ(nine.source[0].kind, 0);
    EXPECT_TRUE(nine.inputSource[0]);
    EXPECT_EQ(nine.impulse[1].kind, 0);
    EXPECT_TRUE(nine.inputImpulse[1]);
    struct Puck {
        int preset;
        float x, y;
        const char* third;
    };
    // The three presets share their first two modulation slots and macro names and differ in the
    // starting point and the third macro name.
    for (const auto& p : {Puck{8, -0.725f, 0.175f, "THROAT"}, Puck{9, -0.375f, 0.225f, "FOLLOW"},
                          Puck{10, -0.375f, -0.075f, "GRAVITY"}}) {
        const GyreSettings s = buildGyreFactoryPreset(p.preset);
        EXPECT_NEAR(s.core[0], p.x, 1e-6) << p.preset;
        EXPECT_NEAR(s.core[1], p.y, 1e-6) << p.preset;
        EXPECT_EQ(s.mods[0], (ModSlot{1, 0, 0.375f}));
        EXPECT_EQ(s.mods[1], (ModSlot{2, 1, 0.375f}));
        EXPECT_EQ(s.macroName[0], "PUCK X");
        EXPECT_EQ(s.macroName[1], "PUCK Y");
        EXPECT_EQ(s.macroName[2], p.third);
        EXPECT_EQ(s.path, 0);
        EXPECT_EQ(s.shape, 1);
    }
    EXPECT_EQ(buildGyreFactoryPreset(10).mods[2], (ModSlot{3, 10, 0.4f}));
}

TEST(GyreFactory, UnusedLayersAndMotion) {
    for (int i : {1, 4, 6, 8, 9}) {
        const GyreSettings s = buildGyreFactoryPreset(i);
        EXPECT_EQ(s.layerName[2], "LAYER 3") << i;
        EXPECT_EQ(s.source[2].kind, 0) << i;
        EXPECT_EQ(s.impulse[2].kind, 0) << i;
        // Starts from the default impulse, whose kind is a sample, and changes only the kind. An
        // unused layer must therefore keep the defaults in its other fields too.
        LayerImpulse expected = GyreSettings().impulse[2];
        expected.kind = 0;
        EXPECT_EQ(s.impulse[2], expected) << i;
        // Index 110 is the third value of the third layer, whose block starts at 108.
        EXPECT_FLOAT_EQ(s.core[110], 0.0f) << i;
    }
    for (int i : {3, 4, 6, 8, 9, 10}) {
        const GyreSettings s = buildGyreFactoryPreset(i);
        EXPECT_EQ(s.path, 0) << i;
        EXPECT_EQ(s.shape, 1) << i;
        EXPECT_EQ(s.drawnCount, 0) << i;
    }
    EXPECT_EQ(buildGyreFactoryPreset(1).path, 1);
    EXPECT_EQ(buildGyreFactoryPreset(2).path, 2);
    EXPECT_EQ(buildGyreFactoryPreset(3).reverbMode, 1);
}

TEST(GyreFactory, ModSlotsStopAtThirtyTwo) {
    FactoryPresetBuilder b("X", false);
    // The last eight calls must be ignored without writing past the array. Destination 31 in the
    // last slot shows that the first 32 are kept and later ones do not replace them.
    for (int i = 0; i < 40; ++i) b.addPresetMod(1, i, 0.5f);
    EXPECT_EQ(b.modCount, 32);
    EXPECT_EQ(b.settings.mods[31].destination, 31);
}

}  // namespace

}  // namespace gyre_factory_test
