// The GYRE host parameter table: rows, mappings both ways, the settings fields the special rows
// stand for, and the display texts.

#include <gtest/gtest.h>

#include "gyre_params.hpp"

namespace gyre_params_test {

namespace {

using namespace fernhollow;

// Looks a row up by its id so that tests don't depend on positions. An unknown id records a
// failure and falls back to row 0, which keeps the returned reference valid; later mismatches in
// that test may then come from the fallback row. The reference points into the table, so the table
// must outlive the call.
const GyreHostParam& row(const char* id) {
    for (const auto& r : gyreHostParams()) {
        if (r.id == id) return r;
    }
    ADD_FAILURE() << "no row " << id;
    return gyreHostParams()[0];
}

TEST(GyreParams, TableRows) {
    const auto& rows = gyreHostParams();
    // Fatal on purpose: the cases below index up to 53, which needs all 54 rows to exist.
    ASSERT_EQ(rows.size(), 54u);
    struct Expect {
        // The position is checked along with the id because the finders return positions, so
        // moving a row changes their results.
        int index;
        const char* id;
        const char* name;
        // Values below 1000 index the settings' core array, as 39 does for the layer 1 cutoff;
        // values from 1000 up name a field with its own handling, as 1013 does for the motion
        // switch.
        int target;
        int map;
        bool toggle;
    };
    const Expect cases[] = {
        {0, "gyre_puck_x", "GYRE Puck X", 0, gyre_map_lin, false},
        {2, "gyre_rate", "GYRE Rate", 1000, gyre_map_special, false},
        {7, "gyre_output", "GYRE Output", 21, gyre_map_sq2, false},
        {8, "gyre_l1_level", "GYRE L1 Level", 24, gyre_map_sq2, false},
        {13, "gyre_l1_pitch", "GYRE L1 Pitch", 30, gyre_map_lin, false},
        {14, "gyre_l1_cutoff", "GYRE L1 Cutoff", 39, gyre_map_log, false},
        {15, "gyre_l1_res", "GYRE L1 Resonance", 40, gyre_map_lin, false},
        {20, "gyre_l2_motion", "GYRE L2 Motion", 71, gyre_map_lin, false},
        {30, "gyre_l3_cutoff", "GYRE L3 Cutoff", 123, gyre_map_log, false},
        {32, "gyre_fx_fuzz", "GYRE FX Oct Fuzz", 1003, gyre_map_special, false},
        {35, "gyre_fx_bbd", "GYRE FX BBD Echo", 1006, gyre_map_special, false},
        {36, "gyre_fx_oilcan", "GYRE FX Oil Can", 1007, gyre_map_special, false},
        {41, "gyre_macro4", "GYRE Macro 4", 1012, gyre_map_special, false},
        {42, "gyre_motion", "GYRE Motion", 1013, gyre_map_special, true},
        {44, "gyre_input_trim", "GYRE Input Trim", 1015, gyre_map_special, false},
        {46, "gyre_l2_src_input", "GYRE L2 Source Input", 1017, gyre_map_special, true},
        {48, "gyre_l1_imp_input", "GYRE L1 Impulse Input", 1019, gyre_map_special, true},
        {53, "gyre_l3_input_gate", "GYRE L3 Input Gate", 1024, gyre_map_special, true},
    };
    for (const auto& c : cases) {
        const auto& r = rows[static_cast<size_t>(c.index)];
        EXPECT_EQ(r.id, c.id) << c.index;
        EXPECT_EQ(r.name, c.name) << c.index;
        EXPECT_EQ(r.target, c.target) << c.index;
        EXPECT_EQ(r.map, c.map) << c.index;
        EXPECT_EQ(r.toggle, c.toggle) << c.index;
    }
    // The cases above cover four of the toggle rows. The total catches a flag set or lost in a row
    // that isn't listed there.
    int toggles = 0;
    for (const auto& r : rows) toggles += r.toggle ? 1 : 0;
    EXPECT_EQ(toggles, 10);
}

TEST(GyreParams, DefaultsFromADefaultRecord) {
    const GyreSettings s;
    // The expected numbers are the plain defaults run back through each curve. For the output,
    // 0.632456 squared is 0.4, and twice that is a gain of 0.8; for a layer level, 0.707107 gives
    // 2 x 0.5, which is unity.
    const std::pair<int, float> cases[] = {{0, 0.275f}, {1, 0.725f}, {2, 0.35f}, {4, 0.7f}, {5, 0.2f}, {7, 0.632456f},
                                           {8, 0.707107f}, {9, 0.6f}, {14, 1.0f}, {33, 0.35f}, {38, 0.5f}, {42, 0.0f},
                                           {44, 0.5f}, {53, 0.0f}};
    for (const auto& [index, expected] : cases) {
        EXPECT_NEAR(hostValueFromState(gyreHostParams()[static_cast<size_t>(index)], s), expected, 1e-5) << index;
    }
}

TEST(GyreParams, Mappings) {
    // The host value is clamped to 0..1 before the curve is applied, so 1.2 gives the same top
    // frequency as 1.0.
    EXPECT_FLOAT_EQ(plainFromNormalised(row("gyre_l1_cutoff"), 1.2f), 20000.0f);
    EXPECT_FLOAT_EQ(plainFromNormalised(row("gyre_l1_cutoff"), -0.1f), 20.0f);
    // The middle of the logarithmic curve is the geometric mean of its ends: 20 x 1000^0.5 =
    // 632.456.
    EXPECT_NEAR(plainFromNormalised(row("gyre_l1_cutoff"), 0.5f), 632.456f, 1e-2);
    EXPECT_FLOAT_EQ(plainFromNormalised(row("gyre_output"), 1.0f), 2.0f);
    // The squared curve is 2 x x^2, so half travel gives 0.5 and not half of the 2.0 maximum.
    EXPECT_FLOAT_EQ(plainFromNormalised(row("gyre_output"), 0.5f), 0.5f);
    // Linear from -1 to 1: -1 + 2 x 0.275 = -0.45.
    EXPECT_FLOAT_EQ(plainFromNormalised(row("gyre_puck_x"), 0.275f), -0.45f);
    EXPECT_FLOAT_EQ(normalisedFromPlain(row("gyre_l1_cutoff"), 5.0f), 0.0f);
    // Zero has no finite logarithm, yet the result must still be exactly 0, like other values
    // under the 20 Hz floor.
    EXPECT_FLOAT_EQ(normalisedFromPlain(row("gyre_l1_cutoff"), 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(normalisedFromPlain(row("gyre_output"), 3.0f), 1.0f);
    EXPECT_FLOAT_EQ(normalisedFromPlain(row("gyre_puck_y"), 2.0f), 1.0f);
    // Round trips across each kind of curve.
    for (const char* id : {"gyre_puck_x", "gyre_output", "gyre_l2_cutoff", "gyre_l3_res"}) {
        // Both ends are included because clamping in either direction must not move a value that
        // is already in range.
        for (float x : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
            EXPECT_NEAR(normalisedFromPlain(row(id), plainFromNormalised(row(id), x)), x, 1e-5) << id << " " << x;
        }
    }
}

TEST(GyreParams, Finders) {
    // The argument is a core index and the result is a row position: core 21 is the output, which
    // sits in row 7.
    EXPECT_EQ(findHostParamByCore(21), 7);
    // A core parameter that the host table doesn't expose gives -1, so callers must check before
    // indexing with the result.
    EXPECT_EQ(findHostParamByCore(12), -1);
    EXPECT_EQ(findHostParamByCore(124), 31);
    EXPECT_EQ(findHostParamBySpecial(1013), 42);
    // 16 and 999 lie below 1000, where the special targets begin, so neither may match a row.
    EXPECT_EQ(findHostParamBySpecial(16), -1);
    EXPECT_EQ(findHostParamBySpecial(1024), 53);
    EXPECT_EQ(findHostParamBySpecial(999), -1);
}

TEST(GyreParams, SpecialFieldsBothWays) {
    GyreSettings s;
    setFromHost(row("gyre_input_trim"), 0.75f, s);
    // The trim runs linearly over -24..24 dB: -24 + 48 x 0.75 = 12.
    EXPECT_FLOAT_EQ(s.inputTrim, 12.0f);
    // Written straight into the field to get a value that setFromHost would not produce; reading
    // it must clamp to the bottom of the range.
    s.inputTrim = -30.0f;
    EXPECT_FLOAT_EQ(hostValueFromState(row("gyre_input_trim"), s), 0.0f);
    s.inputTrim = 24.0f;
    EXPECT_FLOAT_EQ(hostValueFromState(row("gyre_input_trim"), s), 1.0f);
    setFromHost(row("gyre_fx_reverb"), 0.9f, s);
    // Ids count layers and macros from 1 while the arrays count from 0, so macro 3 is index 2
    // below and layer 3 is index 2 as well. The reverb is the sixth effect amount.
    EXPECT_FLOAT_EQ(s.fxAmount[5], 0.9f);
    setFromHost(row("gyre_macro3"), 1.5f, s);
    EXPECT_FLOAT_EQ(s.macroValue[2], 1.0f);
    setFromHost(row("gyre_l3_src_input"), 0.6f, s);
    EXPECT_TRUE(s.inputSource[2]);
    setFromHost(row("gyre_l2_input_gate"), 0.6f, s);
    EXPECT_EQ(s.inputGate[1], 1);
    // A switch is on strictly above 0.5. Exactly 0.5 is off, and the gate, on from the step
    // before, has to go back to 0.
    setFromHost(row("gyre_l2_input_gate"), 0.5f, s);
    EXPECT_EQ(s.inputGate[1], 0);
    // Only the row's field changes.
    GyreSettings before = s;
    // The snapshot taken above already holds the earlier edits, so comparing whole records shows a
    // side effect on any compared field. Host value 0 on the cutoff curve is 20 Hz.
    setFromHost(row("gyre_l1_cutoff"), 0.0f, s);
    before.core[39] = 20.0f;
    EXPECT_EQ(s, before);
    // A special target outside the table's range is neither written nor read.
    const GyreHostParam stray{"x", "x", 1030, gyre_map_special, false};
    // Target 1030 lies past 1024, the last row's target. Writing 1.0 into a fresh record would
    // show up as a difference from the defaults, and reading has to give a plain 0.
    GyreSettings untouched;
    setFromHost(stray, 1.0f, untouched);
    EXPECT_EQ(untouched, GyreSettings());
    EXPECT_EQ(hostValueFromState(stray, untouched), 0.0f);
}

TEST(GyreParams, MotionSwitchRemembersTheShape) {
    struct Case {
        // A path of 0 means motion is off; shape keeps the path to return to when it is switched
        // on again.
        int path, shape;
        float first, second;
        int pathAfter, shapeAfter;
    };
    const Case cases[] = {
        {2, 1, 0.0f, 1.0f, 2, 2},  // off while path 2, on again
        {0, 0, 1.0f, 1.0f, 1, 1},  // on with no shape gives path 1
        {0, 5, 1.0f, 1.0f, 3, 3},  // a shape of 5 gives 3
        {3, 1, 1.0f, 1.0f, 3, 3},  // already on: the shape follows the path
    };
    for (const auto& c : cases) {
        GyreSettings s;
        s.path = c.path;
        s.shape = c.shape;
        // Two calls in a row check the memory as well as the switch. With path 2 and shape 1,
        // switching off stores 2 as the shape and clears the path, then switching on restores path
        // 2. Where both calls are 1.0, the second must change nothing.
        setFromHost(row("gyre_motion"), c.first, s);
        setFromHost(row("gyre_motion"), c.second, s);
        EXPECT_EQ(s.path, c.pathAfter) << c.path << "," << c.shape;
        EXPECT_EQ(s.shape, c.shapeAfter) << c.path << "," << c.shape;
        // The host value follows the path alone, so a remembered shape doesn't make the switch
        // read as on.
        EXPECT_EQ(hostValueFromState(row("gyre_motion"), s), s.path != 0 ? 1.0f : 0.0f);
    }
}

TEST(GyreParams, Texts) {
    struct Case {
        const char* id;
        float x;
        // Sync changes the wording of the rate. The spread row passes true as well and still has
        // to read as a percentage.
        bool sync;
        const char* text;
    };
    // The free rates fit 0.01 x 2000^x Hz: 0.7 gives 2.05 Hz, while 0.35 gives about 0.143 Hz and
    // is shown as its period, 7.0 s. Zero is a special case, STOP. Among the dB texts, the trim
    // carries a plus sign and the gains don't, so an output of 2.0 reads 6.0 dB.
    const Case cases[] = {
        {"gyre_output", 0.0f, false, "-inf dB"},
        {"gyre_output", 1.0f, false, "6.0 dB"},
        {"gyre_l1_level", 0.707107f, false, "0.0 dB"},
        {"gyre_l1_level", 0.5f, false, "-6.0 dB"},
        // The registered default of a level (the square root of 0.5 in single precision) is a hair
        // under unity: it reads 0.0 dB, not -0.0 dB; so does a trim a hair under the middle.
        {"gyre_l1_level", 0.70710677f, false, "0.0 dB"},
        {"gyre_output", 0.63245553f, false, "-1.9 dB"},
        {"gyre_input_trim", 0.4999f, false, "0.0 dB"},
        {"gyre_puck_x", 0.4999f, false, "0.00"},
        {"gyre_rate", 0.0f, false, "STOP"},
        {"gyre_rate", 0.0f, true, "16 BARS"},
        {"gyre_rate", 0.75f, true, "2 BEATS"},
        {"gyre_rate", 1.0f, true, "1 BEAT"},
        {"gyre_rate", 0.5f, true, "2 BARS"},
        {"gyre_rate", 2.0f / 3.0f, true, "1 BAR"},
        {"gyre_rate", 0.35f, false, "7.0 s"},
        {"gyre_rate", 1.0f, false, "20.00 Hz"},
        {"gyre_rate", 0.7f, false, "2.05 Hz"},
        {"gyre_input_trim", 0.5f, false, "0.0 dB"},
        {"gyre_input_trim", 1.0f, false, "+24.0 dB"},
        {"gyre_input_trim", 0.0f, false, "-24.0 dB"},
        {"gyre_input_trim", 0.501f, false, "0.0 dB"},   // 0.048 dB: no plus sign
        {"gyre_input_trim", 0.5011f, false, "+0.1 dB"},  // 0.0528 dB
        {"gyre_motion", 0.6f, false, "ON"},
        {"gyre_motion", 0.5f, false, "OFF"},
        {"gyre_l1_src_input", 1.0f, false, "INPUT"},
        {"gyre_l3_imp_input", 0.2f, false, "OFF"},
        {"gyre_l2_input_gate", 1.0f, false, "NOTE"},
        {"gyre_l2_input_gate", 0.0f, false, "THRU"},
        {"gyre_l1_cutoff", 1.0f, false, "20.00 kHz"},
        {"gyre_l1_cutoff", 0.5f, false, "632 Hz"},
        {"gyre_l1_cutoff", 0.0f, false, "20 Hz"},
        {"gyre_puck_x", 0.275f, false, "-0.45"},
        {"gyre_puck_y", 1.0f, false, "1.00"},
        {"gyre_fx_tape", 0.35f, false, "35 %"},
        {"gyre_l1_body", 0.125f, false, "13 %"},
        {"gyre_spread", 0.7f, true, "70 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(gyreValueText(row(c.id), c.x, c.sync), c.text) << c.id << " " << c.x;
    // The division counts beats, four to a bar, and halves with each of six steps: 2^(6 -
    // round(6x)). Input below 0 is clamped first, giving 64 beats, the 16 BARS text above; 0.75
    // gives step 5 and 2 beats.
    EXPECT_EQ(gyreSyncDivision(-1.0f), 64);
    EXPECT_EQ(gyreSyncDivision(0.25f), 16);  // 1.5 rounds away from zero to 2
}

}  // namespace

}  // namespace gyre_params_test
