/*
 * Turns an index into a complete GyreSettings record by running one builder function over a fresh
 * start state. buildGyreFactoryPreset picks a table entry, the base constructor writes the name
 * and the start values, and the builder then overwrites the values that make its sound. The steps
 * share one record and the modCount cursor, so where two of them write the same field the later
 * call wins. That fixes two orders: globals and macros come before assignPuckMacros, and a puck
 * position comes either from globals or from drawPresetLoop. Modulation destinations are written
 * as bare core numbers in the numbering of layerCore.
 */
#include "gyre_factory.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace fernhollow {

namespace {

// Core parameter numbers: globals by index, layer parameters by their place within a layer.
enum Global { PUCK_X = 0, PUCK_Y = 1, NODE1_X = 2, NODE1_Y = 3, NODE2_X = 4, NODE2_Y = 5, NODE3_X = 6, NODE3_Y = 7,
              DRY_X = 8, DRY_Y = 9, BLEND_SHARP = 10, GYRE_WOBBLE = 16, GYRE_ROTATE = 18, DRIFT = 19, DRIVE = 20,
              MASTER = 21 };
enum LayerParam { LEVEL = 0, BODY = 2, TONE = 3, GRAIN = 4, MOTION = 5, PITCH = 6, TUNE = 7, ATTACK = 9, DECAY = 10,
                  SUSTAIN = 11, RELEASE = 12, VEL_SENS = 13, FILTER_TYPE = 14, CUTOFF = 15, RESO = 16, FENV_AMT = 18,
                  SCAN_RATE = 24, SCAN_POS = 25, KEYTRACK = 28, VEL_START = 30, LOOP = 31, LOOP_START = 32,
                  LOOP_END = 33, XFADE = 34, STRETCH = 36, TAPE = 37, WOW = 38, HISS = 41 };
// Modulation sources by the page's labels.
enum Source { MACRO1 = 1, MACRO2 = 2, MACRO3 = 3, MACRO4 = 4, MOD_WHEEL = 5, VELOCITY = 7, EXT2_STEPPER = 14,
              EXT7_BEAT = 19, EXT8_WALK = 20 };
// Generated impulse kinds.
enum Gen { SPRING_TANK = 0, PLATE = 1, WOOD_BOX = 2, BOWED_METAL = 3, FORMANT_VOX = 5, METAL_HIT = 6, GLASS = 7 };

// Numbers below 24 are globals, and each layer then takes a block of 42: layerCore(1, TONE) is 24
// + 42 + 3 = 69 and layerCore(2, LEVEL) is 24 + 84 + 0 = 108. To read a bare destination in an
// addPresetMod call, subtract 24 and divide by 42; the quotient is the layer and the remainder the
// parameter. Callers keep the layer within 0 to 2.
constexpr int layerCore(int layer, int param) { return 24 + 42 * layer + param; }

using Values = std::initializer_list<std::pair<int, float>>;

// Shorthands over a builder's record.
struct Preset : FactoryPresetBuilder {
    using FactoryPresetBuilder::FactoryPresetBuilder;
    // Bound to this object's own base record. A copied Preset would still refer to the settings of
    // the one it was copied from, so builders take it by reference.
    GyreSettings& s = settings;

    void name(int layer, const char* text) { s.layerName[static_cast<size_t>(layer)] = text; }
    // Writes only the kind and the patch name; the remaining source fields keep their start
    // values. Kind 2 is a source played from a patch, while printed uses kind 1 with from set to
    // 1.
    void synth(int layer, const char* patch) {
        auto& src = s.source[static_cast<size_t>(layer)];
        src.kind = 2;
        src.patch.name = patch;
    }
    // Every builder passes the same number as note and as root (55 and 55.0f, for instance) and a
    // hold shorter than the total seconds. Keep note and root in step when changing one.
    void printed(int layer, const char* patch, int note, float seconds, float hold, float root) {
        auto& src = s.source[static_cast<size_t>(layer)];
        src.kind = 1;
        src.from = 1;
        src.patch.name = patch;
        src.printNote = note;
        src.printSeconds = seconds;
        src.printHold = hold;
        src.root = root;
    }
    // Starts from a fresh LayerImpulse, so no field of an impulse set earlier on this layer
    // survives.
    void synthImpulse(int layer, const char* patch, int note, float seconds, float hold, float root) {
        LayerImpulse i;
        i.kind = 2;
        i.patch.name = patch;
        i.printNote = note;
        i.printSeconds = seconds;
        i.printHold = hold;
        i.root = root;
        s.impulse[static_cast<size_t>(layer)] = i;
    }
    // Parameters not listed keep their start values, and a parameter listed twice takes the last
    // value. Whole numbers such as {FILTER_TYPE, 1} are stored as floats like the rest.
    void layerValues(int layer, Values values) {
        for (const auto& [param, v] : values) s.core[static_cast<size_t>(layerCore(layer, param))] = v;
    }
    // Indexes the same array as layerValues but without the layer offset, so a LayerParam name
    // used here would hit a global: TONE is 3 and would overwrite NODE1_Y.
    void globals(Values values) {
        for (const auto& [param, v] : values) s.core[static_cast<size_t>(param)] = v;
    }
    // All six fields are replaced at once. Path 3 is used by just the two builders that also call
    // drawPresetLoop, which supplies the drawn points.
    void motion(int path, int shape, bool sync, float rate, float spread, float tapeAge) {
        s.path = path;
        s.shape = shape;
        s.sync = sync;
        s.rate = rate;
        s.spread = spread;
        s.tapeAge = tapeAge;
    }
    // Amounts in chain order; `on` as a bit per effect, fuzz first.
    void effects(std::array<float, 6> amounts, std::array<bool, 6> on) {
        // An effect that is off still has its amount stored, so the first 0.3 in these lists is
        // kept although fuzz is off in every preset.
        s.fxAmount = amounts;
        s.fxOn = on;
    }
    // Overwrites all four names and values, so assignPuckMacros has to come afterwards or its PUCK
    // X and PUCK Y entries are lost. Array index k belongs to modulation source k + 1, as MACRO1
    // is 1.
    void macros(std::array<const char*, 4> names, std::array<float, 4> values) {
        for (size_t k = 0; k < 4; ++k) {
            s.macroName[k] = names[k];
            s.macroValue[k] = values[k];
        }
    }
    // Stored without a limit: SPRING RAIN uses 1.3 and RUSTED SATELLITE 0.19. Without this call
    // the constructor's 0.8 stands.
    void master(float v) { s.core[MASTER] = v; }
};

constexpr bool X = true;   // effect on
constexpr bool o = false;  // effect off

void buildRustedSatellite(Preset& p) {
    p.name(0, "SPRING BASS");
    p.synth(0, "Walnut Bass");
    p.setGeneratedImpulse(0, SPRING_TANK, 2.4f, 11);
    p.layerValues(0, {{BODY, 0.72f}, {TONE, 0.4f}, {GRAIN, 0.18f}, {PITCH, 0.35f}, {ATTACK, 0.004f}, {DECAY, 0.82f},
                      {SUSTAIN, 0.6f}, {RELEASE, 1.4f}, {FILTER_TYPE, 1}, {CUTOFF, 1200}, {RESO, 0.34f}});
    p.name(1, "GLASS SAW");
    p.printed(1, "Iron Bell", 55, 3.0f, 2.0f, 55.0f);
    p.synthImpulse(1, "Glass Pluck", 72, 1.1f, 0.3f, 72.0f);
    p.layerValues(1, {{LEVEL, 0.75f}, {BODY, 0.2f}, {TONE, 0.85f}, {GRAIN, 0.55f}, {MOTION, 0.3f}, {PITCH, 0.1f},
                      {ATTACK, 0.38f}, {DECAY, 1.1f}, {SUSTAIN, 0.72f}, {RELEASE, 2.6f}, {FILTER_TYPE, 3},
                      {CUTOFF, 2800}, {RESO, 0.52f}, {LOOP, 1}, {LOOP_START, 0.3f}, {XFADE, 0.3f}, {TAPE, 1}});
    p.name(2, "STATIC CHOIR");
    p.printed(2, "Night Wind", 60, 3.0f, 2.8f, 60.0f);
    // Layer 2 has a source of its own but takes a live impulse in place of a generated one.
    p.setLiveImpulse(2);
    p.layerValues(2, {{LEVEL, 0.9f}, {TONE, 0.3f}, {GRAIN, 0.9f}, {MOTION, 0.75f}, {PITCH, 0.6f}, {ATTACK, 0.002f},
                      {DECAY, 0.31f}, {SUSTAIN, 0.2f}, {RELEASE, 0.54f}, {FILTER_TYPE, 1}, {CUTOFF, 640},
                      {RESO, 0.71f}, {LOOP, 1}, {STRETCH, 0.6f}});
    // The puck is left out because drawPresetLoop below puts it at the centre of the loop.
    p.globals({{NODE1_X, -0.6f}, {NODE1_Y, 0.45f}, {NODE2_X, 0.65f}, {NODE2_Y, 0.45f}, {NODE3_X, 0.1f},
               {NODE3_Y, -0.65f}, {DRY_X, 0}, {DRY_Y, 0}, {GYRE_WOBBLE, 0.22f}, {DRIFT, 0.18f}});
    p.motion(3, 3, true, 0.5f, 0.64f, 0.35f);
    p.drawPresetLoop(0.0f, -0.05f, 0.56f, 0.5f, -0.25f, 0.14f);
    p.effects({0.3f, 0.45f, 0.3f, 0.38f, 0.25f, 0.32f}, {o, X, X, X, o, X});
    p.s.bbdSync = 8;
    p.macros({"BLOOM", "RUST", "GYRE SPEED", "GRAIN"}, {0.62f, 0.35f, 0.5f, 0.74f});
    // 69 is 24 + 42 + 3, the TONE of layer 1, and 26 is 24 + 2, the BODY of layer 0. Each route
    // takes a slot of its own, so one macro can move several parameters.
    p.addPresetMod(MACRO1, 69, 0.2f);
    p.addPresetMod(MACRO1, 26, 0.2f);
    // 112 is 24 + 84 + 4, the GRAIN of layer 2; 20 lies below 24 and is the global DRIVE.
    p.addPresetMod(MACRO2, 112, 0.3f);
    p.addPresetMod(MACRO2, 20, 0.4f);
    // The macro is labelled GYRE SPEED, but its destination 16 is GYRE_WOBBLE.
    p.addPresetMod(MACRO3, 16, 0.4f);
    p.addPresetMod(MACRO4, 70, 0.3f);
    p.master(0.19f);
}

void buildBowedHalo(Preset& p) {
    p.name(0, "HALO PAD");
    p.synth(0, "Velvet Pad");
    // The helper resets the impulse and returns a reference into the record, so the gain has to be
    // changed on the result; set beforehand, it would be wiped.
    p.setGeneratedImpulse(0, BOWED_METAL, 4.0f, 21).gain = 0.75f;
    p.layerValues(0, {{BODY, 0.85f}, {TONE, 0.2f}, {ATTACK, 0.6f}, {DECAY, 1}, {RELEASE, 2.4f}, {FILTER_TYPE, 1},
                      {CUTOFF, 3800}, {RESO, 0.18f}});
    p.name(1, "BOWED AIR");
    p.synth(1, "Silk Strings");
    p.setGeneratedImpulse(1, GLASS, 3.0f, 3).damp = 0.3f;
    p.layerValues(1, {{LEVEL, 0.8f}, {BODY, 0.35f}, {TONE, 0.25f}, {GRAIN, 0.45f}, {PITCH, 0.4f}, {ATTACK, 0.9f},
                      {DECAY, 1}, {RELEASE, 2.8f}, {SCAN_RATE, 0.4f}});
    p.globals({{PUCK_X, -0.05f}, {PUCK_Y, 0.35f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {DRY_X, -0.6f}, {DRY_Y, -0.6f}, {GYRE_WOBBLE, 0.3f}, {DRIFT, 0.35f}});
    p.motion(1, 1, true, 1.0f / 6.0f, 0.42f, 0.0f);
    p.effects({0.3f, 0.25f, 0.35f, 0.3f, 0.3f, 0.38f}, {o, X, X, o, o, X});
    p.macros({"SHIMMER", "METAL", "DARK", "WOBBLE"}, {0.4f, 0.5f, 0.0f, 0.0f});
    // 72 is the PITCH of layer 1 (24 + 42 + 6).
    p.addPresetMod(MACRO1, 72, 0.5f);
    p.addPresetMod(MACRO2, 26, 0.3f);
    // 39 is the CUTOFF of layer 0 (24 + 15). The negative amount makes this route work against the
    // direction of the other three.
    p.addPresetMod(MACRO3, 39, -0.4f);
    p.addPresetMod(MACRO4, 16, 0.7f);
    p.master(0.34f);
}

void buildBreathingTapeChoir(Preset& p) {
    p.name(0, "CHOIR LOW");
    p.synth(0, "Velvet Pad");
    p.setGeneratedImpulse(0, FORMANT_VOX, 3.0f, 5);
    p.layerValues(0, {{TONE, 0.9f}, {GRAIN, 0.25f}, {ATTACK, 0.5f}, {DECAY, 1}, {RELEASE, 2}, {SCAN_RATE, 0.5f},
                      {TAPE, 1}, {WOW, 0.5f}, {HISS, 0.25f}});
    p.name(1, "CHOIR HIGH");
    p.synth(1, "Silk Strings");
    p.setGeneratedImpulse(1, FORMANT_VOX, 3.0f, 9);
    p.layerValues(1, {{LEVEL, 0.7f}, {TONE, 0.8f}, {GRAIN, 0.15f}, {MOTION, 0.25f}, {TUNE, 12}, {ATTACK, 0.8f},
                      {DECAY, 1}, {RELEASE, 2.4f}, {SCAN_RATE, 0.3f}});
    p.name(2, "BREATH");
    p.printed(2, "Night Wind", 60, 2.0f, 1.8f, 60.0f);
    p.setGeneratedImpulse(2, FORMANT_VOX, 3.0f, 17);
    p.layerValues(2, {{LEVEL, 0.9f}, {TONE, 1}, {MOTION, 0.5f}, {ATTACK, 0.4f}, {DECAY, 1}, {RELEASE, 1.5f},
                      {FILTER_TYPE, 3}, {CUTOFF, 1400}, {RESO, 0.4f}, {SCAN_RATE, 0.7f}, {LOOP, 1},
                      {LOOP_END, 0.85f}, {XFADE, 0.3f}});
    p.globals({{PUCK_X, 0}, {PUCK_Y, 0.15f}, {NODE1_Y, 0.5f}, {NODE2_Y, 0.5f}, {NODE3_X, 0}, {DRY_X, 0}, {DRY_Y, 0.8f},
               {GYRE_WOBBLE, 0.25f}, {DRIFT, 0.3f}});
    p.motion(2, 2, true, 1.0f / 6.0f, 0.6f, 0.3f);
    p.effects({0.3f, 0.4f, 0.45f, 0.3f, 0.3f, 0.42f}, {o, X, X, o, o, X});
    p.macros({"BREATH", "VOWEL", "MACRO 3", "MACRO 4"}, {0.5f, 0.5f, 0.5f, 0.5f});
    // 108 is the LEVEL of layer 2, the one named BREATH. In the next two routes, 49 is the
    // SCAN_POS of layer 0 (24 + 25) and 70 the GRAIN of layer 1.
    p.addPresetMod(MACRO1, 108, 0.4f);
    p.addPresetMod(MACRO2, 49, 0.6f);
    p.addPresetMod(MOD_WHEEL, 70, 0.5f);
    p.master(0.165f);
}

void buildSpringRain(Preset& p) {
    p.name(0, "DROPS");
    p.printed(0, "Iron Bell", 72, 1.2f, 0.15f, 72.0f);
    p.setGeneratedImpulse(0, SPRING_TANK, 3.5f, 9);
    p.layerValues(0, {{LEVEL, 2}, {BODY, 0.9f}, {GRAIN, 0.3f}, {ATTACK, 0}, {DECAY, 0.9f}, {SUSTAIN, 0},
                      {RELEASE, 0.9f}, {VEL_START, 0.5f}});
    p.name(1, "RAIN");
    p.printed(1, "Night Wind", 60, 3.0f, 2.8f, 60.0f);
    p.setGeneratedImpulse(1, METAL_HIT, 0.4f, 31);
    p.layerValues(1, {{LEVEL, 1.6f}, {TONE, 0.2f}, {GRAIN, 0.6f}, {MOTION, 0.85f}, {ATTACK, 0.3f}, {DECAY, 1},
                      {RELEASE, 1.2f}, {FILTER_TYPE, 4}, {CUTOFF, 1800}, {RESO, 0.2f}, {SCAN_RATE, 1.7f}, {LOOP, 1},
                      {LOOP_START, 0.1f}, {XFADE, 0.3f}});
    p.name(2, "UNDER");
    p.synth(2, "Velvet Pad");
    p.setGeneratedImpulse(2, SPRING_TANK, 3.0f, 12).damp = 0.5f;
    p.layerValues(2, {{LEVEL, 1.2f}, {BODY, 0.6f}, {TONE, 0.3f}, {FILTER_TYPE, 1}, {CUTOFF, 900}, {RESO, 0.2f}});
    p.globals({{PUCK_X, -0.2f}, {PUCK_Y, 0.35f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0},
               {GYRE_WOBBLE, 0.35f}, {DRIFT, 0.3f}});
    p.motion(0, 1, false, 0.3f, 0.5f, 0.0f);
    p.effects({0.3f, 0.35f, 0.4f, 0.3f, 0.28f, 0.4f}, {o, o, o, o, X, X});
    p.s.reverbMode = 1;
    p.macros({"STORM", "SPRING", "MACRO 3", "MACRO 4"}, {0.3f, 0.5f, 0.5f, 0.5f});
    // Both STORM routes act on layer 1: 66 is its LEVEL and 90 its SCAN_RATE (66 + 24). The SPRING
    // route to 28 reaches the GRAIN of layer 0.
    p.addPresetMod(MACRO1, 66, 0.6f);
    p.addPresetMod(MACRO1, 90, 0.3f);
    p.addPresetMod(MACRO2, 28, 0.5f);
    p.master(1.3f);
}

// Sets up layers 0 and 1 only; layer 2 stays at source and impulse kind 0 from the constructor.
void buildWoodBoxMarimba(Preset& p) {
    p.name(0, "MALLET");
    p.printed(0, "Glass Pluck", 60, 0.3f, 0.05f, 60.0f);
    p.setGeneratedImpulse(0, WOOD_BOX, 0.6f, 4).gain = 1.6f;
    p.layerValues(0, {{BODY, 1}, {ATTACK, 0}, {DECAY, 0.3f}, {SUSTAIN, 0}, {VEL_SENS, 0.8f}, {KEYTRACK, 1}});
    p.name(1, "TINE");
    p.printed(1, "Parlour Keys", 60, 1.2f, 0.4f, 60.0f);
    p.setGeneratedImpulse(1, WOOD_BOX, 0.5f, 7);
    p.layerValues(1, {{LEVEL, 0.8f}, {BODY, 0.5f}, {TONE, 0.35f}, {ATTACK, 0}, {DECAY, 0.8f}, {SUSTAIN, 0},
                      {RELEASE, 0.5f}});
    p.globals({{PUCK_X, -0.45f}, {PUCK_Y, 0.5f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0},
               {GYRE_WOBBLE, 0.1f}, {DRIFT, 0.15f}});
    p.motion(0, 1, false, 0.3f, 0.4f, 0.0f);
    p.effects({0.3f, 0.25f, 0.4f, 0.3f, 0.3f, 0.22f}, {o, X, o, o, o, X});
    p.macros({"HOLLOW", "MACRO 2", "MACRO 3", "MACRO 4"}, {0.0f, 0.5f, 0.5f, 0.5f});
    // Both routes land on layer 1: 69 is its TONE and 66 its LEVEL, so velocity reaches the TINE
    // layer's level through the modulation table.
    p.addPresetMod(MACRO1, 69, 0.6f);
    p.addPresetMod(VELOCITY, 66, 0.2f);
    p.master(0.27f);
}

void buildLiveCrossDrone(Preset& p) {
    p.name(0, "ROOT");
    // No impulse is set for this layer, so its impulse kind stays 0.
    p.synth(0, "Walnut Bass");
    p.layerValues(0, {{ATTACK, 0.3f}, {DECAY, 1}, {RELEASE, 2}, {FILTER_TYPE, 1}, {CUTOFF, 700}, {RESO, 0.3f}});
    p.name(1, "CROSS");
    p.synth(1, "Silk Strings");
    p.setLiveImpulse(1);
    p.layerValues(1, {{TONE, 0.55f}, {GRAIN, 0.7f}, {MOTION, 0.2f}, {ATTACK, 1.2f}, {DECAY, 1}, {RELEASE, 3}});
    p.name(2, "IRON AIR");
    p.synth(2, "Night Wind");
    p.setGeneratedImpulse(2, BOWED_METAL, 4.0f, 44).tilt = -0.3f;
    p.layerValues(2, {{LEVEL, 1.4f}, {BODY, 0.9f}, {GRAIN, 0.2f}, {ATTACK, 1.5f}, {DECAY, 1}, {RELEASE, 3}});
    p.globals({{NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f}, {GYRE_WOBBLE, 0.2f}, {DRIFT, 0.4f}});
    p.motion(3, 3, true, 0.0f, 0.7f, 0.0f);
    // Also moves the puck to the loop's centre, (0.15, 0.1), which is why the globals above give
    // no puck position.
    p.drawPresetLoop(0.15f, 0.1f, 0.6f, 0.45f, -0.3f, 0.2f);
    p.effects({0.3f, 0.35f, 0.3f, 0.22f, 0.3f, 0.38f}, {o, o, X, X, o, X});
    p.s.bbdSync = 9;
    p.macros({"CROSS", "MACRO 2", "MACRO 3", "MACRO 4"}, {0.5f, 0.5f, 0.5f, 0.5f});
    // CROSS drives the GRAIN (70) and the TONE (69) of layer 1, the layer with the live impulse;
    // the walk source below moves the CUTOFF of layer 0 (39).
    p.addPresetMod(MACRO1, 70, 0.3f);
    p.addPresetMod(MACRO1, 69, 0.3f);
    p.addPresetMod(EXT8_WALK, 39, 0.15f);
    p.master(0.59f);
}

void buildMotionChop(Preset& p) {
    p.name(0, "CHOPPED PAD");
    p.synth(0, "Velvet Pad");
    p.setGeneratedImpulse(0, METAL_HIT, 0.5f, 77);
    p.layerValues(0, {{LEVEL, 0.45f}, {TONE, 0.15f}, {GRAIN, 0.2f}, {MOTION, 0.75f}, {FILTER_TYPE, 1}, {CUTOFF, 1800},
                      {RESO, 0.45f}, {FENV_AMT, 0.35f}});
    p.name(1, "METAL STAB");
    p.synth(1, "Hollow Stab");
    p.setGeneratedImpulse(1, METAL_HIT, 0.25f, 5);
    p.layerValues(1, {{LEVEL, 1.2f}, {BODY, 0.4f}, {GRAIN, 0.5f}, {MOTION, 0.6f}});
    p.globals({{PUCK_X, -0.2f}, {PUCK_Y, 0.45f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {GYRE_WOBBLE, 0.1f}, {DRIFT, 0.15f}});
    p.motion(0, 1, true, 0.5f, 0.5f, 0.0f);
    p.effects({0.3f, 0.45f, 0.4f, 0.3f, 0.3f, 0.2f}, {o, X, o, X, o, X});
    p.s.bbdSync = 8;
    p.macros({"CHOP", "GRIT", "MACRO 3", "MACRO 4"}, {0.6f, 0.3f, 0.5f, 0.5f});
    // The stepper moves the LEVEL (24) and the CUTOFF (39) of layer 0 together, while the beat
    // source moves the SCAN_POS of layer 1 (66 + 25 = 91).
    p.addPresetMod(EXT2_STEPPER, 24, 0.5f);
    p.addPresetMod(EXT2_STEPPER, 39, 0.25f);
    p.addPresetMod(EXT7_BEAT, 91, 0.8f);
    // 29 is the MOTION of layer 0 and 70 the GRAIN of layer 1.
    p.addPresetMod(MACRO1, 29, 0.25f);
    p.addPresetMod(MACRO2, 70, 0.5f);
    p.master(0.49f);
}

void buildThreeBodyGyre(Preset& p) {
    p.name(0, "PLATE PAD");
    p.synth(0, "Velvet Pad");
    p.setGeneratedImpulse(0, PLATE, 3.0f, 8);
    p.layerValues(0, {{BODY, 0.9f}, {TONE, 0.1f}, {ATTACK, 0.8f}, {DECAY, 1}, {RELEASE, 2.5f}});
    p.name(1, "GLASS STRINGS");
    p.synth(1, "Silk Strings");
    p.setGeneratedImpulse(1, GLASS, 3.0f, 3);
    p.layerValues(1, {{LEVEL, 0.7f}, {BODY, 0.2f}, {TONE, 0.3f}, {PITCH, 0.7f}, {TUNE, 12}, {ATTACK, 1.2f}, {DECAY, 1},
                      {RELEASE, 3}, {SCAN_RATE, 0}, {SCAN_POS, 0.05f}});
    p.name(2, "VOICE WIND");
    p.synth(2, "Night Wind");
    p.setGeneratedImpulse(2, FORMANT_VOX, 3.0f, 5);
    p.layerValues(2, {{TONE, 1}, {GRAIN, 0.35f}, {ATTACK, 1}, {DECAY, 1}, {RELEASE, 3}, {SCAN_RATE, 0.5f}});
    p.globals({{PUCK_X, 0}, {PUCK_Y, 0.1f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {DRY_X, 0}, {DRY_Y, 0.05f}, {BLEND_SHARP, 2.5f}, {GYRE_WOBBLE, 0.35f}, {GYRE_ROTATE, 0.375f},
               {DRIFT, 0.4f}});
    p.motion(1, 1, true, 1.0f / 3.0f, 0.7f, 0.0f);
    p.effects({0.3f, 0.2f, 0.3f, 0.3f, 0.3f, 0.4f}, {o, X, X, o, o, X});
    p.macros({"GRAVITY", "SPEED", "MACRO 3", "MACRO 4"}, {0.5f, 0.0f, 0.5f, 0.5f});
    // GRAVITY changes BLEND_SHARP (10), which starts at 2.5 here; SPEED changes GYRE_WOBBLE (16),
    // which starts at 0.35.
    p.addPresetMod(MACRO1, 10, 0.4f);
    p.addPresetMod(MACRO2, 16, 0.6f);
    p.master(0.185f);
}

void buildInputSpringThroat(Preset& p) {
    p.name(0, "THROAT PAD");
    p.synth(0, "Velvet Pad");
    p.layerValues(0, {{LEVEL, 1.2f}, {BODY, 0.9f}, {TONE, 0.25f}, {MOTION, 0.35f}, {ATTACK, 0.02f}, {DECAY, 1},
                      {RELEASE, 1.2f}, {FILTER_TYPE, 1}, {CUTOFF, 4200}, {RESO, 0.2f}});
    p.name(1, "SPRING IN");
    p.setGeneratedImpulse(1, SPRING_TANK, 2.5f, 13).damp = 0.35f;
    p.layerValues(1, {{LEVEL, 0.7f}, {BODY, 0.7f}});
    // The puck is placed so that the puck macros, which lower it by 0.375, leave it at
    // (-0.725, 0.175).
    p.globals({{PUCK_X, -0.35f}, {PUCK_Y, 0.55f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {DRIFT, 0.1f}});
    p.motion(0, 1, false, 0.3f, 0.5f, 0.0f);
    p.effects({0.3f, 0.35f, 0.4f, 0.3f, 0.3f, 0.25f}, {o, o, o, o, o, X});
    p.macros({"MACRO 1", "MACRO 2", "THROAT", "MACRO 4"}, {0.5f, 0.5f, 0.5f, 0.5f});
    // Must follow both globals and macros: it subtracts from the puck position set there and
    // renames the first two macros. The names MACRO 1 and MACRO 2 given above are only
    // placeholders.
    p.assignPuckMacros();
    p.addPresetMod(MACRO3, 29, 0.5f);
    // The two flags fill the places left open above: layer 1 was given no source and layer 0 no
    // impulse, so both of those kinds are still 0.
    p.s.inputSource[1] = true;
    p.s.inputImpulse[0] = true;
    p.master(0.3f);
}

void buildInputHaloFollower(Preset& p) {
    p.name(0, "HALO");
    p.setGeneratedImpulse(0, BOWED_METAL, 4.0f, 21).gain = 0.75f;
    p.layerValues(0, {{BODY, 0.75f}, {FILTER_TYPE, 4}, {CUTOFF, 160}, {RESO, 0.1f}});
    p.name(1, "FOLLOWER");
    p.synth(1, "Silk Strings");
    p.layerValues(1, {{LEVEL, 1.2f}, {TONE, 0.8f}, {GRAIN, 0.2f}, {MOTION, 0.6f}, {ATTACK, 0.3f}, {DECAY, 1},
                      {RELEASE, 2}});
    p.globals({{PUCK_X, 0.0f}, {PUCK_Y, 0.6f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {DRIFT, 0.15f}});
    p.motion(0, 1, false, 0.3f, 0.5f, 0.0f);
    p.effects({0.3f, 0.35f, 0.3f, 0.3f, 0.3f, 0.35f}, {o, o, X, o, o, X});
    p.macros({"MACRO 1", "MACRO 2", "FOLLOW", "MACRO 4"}, {0.5f, 0.5f, 0.5f, 0.5f});
    // Takes the puck from (0, 0.6) to (-0.375, 0.225).
    p.assignPuckMacros();
    p.addPresetMod(MACRO3, 69, 0.4f);
    // The reverse of INPUT - SPRING THROAT: here layer 0 has an impulse but no source, and layer 1
    // a source but no impulse.
    p.s.inputSource[0] = true;
    p.s.inputImpulse[1] = true;
    p.master(1.2f);
}

void buildParkedTwinField(Preset& p) {
    p.name(0, "PLATE PAD");
    p.synth(0, "Velvet Pad");
    p.setGeneratedImpulse(0, PLATE, 3.0f, 8);
    p.layerValues(0, {{BODY, 0.85f}, {TONE, 0.1f}, {ATTACK, 0.6f}, {DECAY, 1}, {RELEASE, 2.4f}});
    p.name(1, "GLASS STRINGS");
    p.synth(1, "Silk Strings");
    p.setGeneratedImpulse(1, GLASS, 3.0f, 3);
    p.layerValues(1, {{LEVEL, 0.7f}, {BODY, 0.3f}, {TONE, 0.3f}, {PITCH, 0.6f}, {TUNE, 12}, {ATTACK, 0.9f}, {DECAY, 1},
                      {RELEASE, 2.8f}});
    p.name(2, "WIND");
    p.synth(2, "Night Wind");
    p.setGeneratedImpulse(2, FORMANT_VOX, 3.0f, 5);
    p.layerValues(2, {{TONE, 0.9f}, {GRAIN, 0.3f}, {ATTACK, 1}, {DECAY, 1}, {RELEASE, 3}, {SCAN_RATE, 0.4f}});
    p.globals({{PUCK_X, 0.0f}, {PUCK_Y, 0.3f}, {NODE1_Y, 0.6f}, {NODE2_Y, 0.6f}, {NODE3_X, 0}, {NODE3_Y, -0.75f},
               {DRY_X, 0}, {DRY_Y, 0.05f}, {DRIFT, 0.3f}});
    p.motion(0, 1, false, 0.3f, 0.6f, 0.0f);
    p.effects({0.3f, 0.2f, 0.3f, 0.3f, 0.3f, 0.4f}, {o, X, X, o, o, X});
    p.macros({"MACRO 1", "MACRO 2", "GRAVITY", "MACRO 4"}, {0.5f, 0.5f, 0.5f, 0.5f});
    // Takes the puck from (0, 0.3) to (-0.375, -0.075) and uses the first two modulation slots, so
    // the GRAVITY route goes into the third.
    p.assignPuckMacros();
    p.addPresetMod(MACRO3, 10, 0.4f);
    p.master(0.112f);
}

// A table row. The build pointer is called without a check, so every row needs one.
struct FactoryEntry {
    const char* name;
    bool legacyWobble;
    void (*build)(Preset&);
};

// The position in this table is the public preset index, so reordering rows changes which preset
// an index gives. The size is fixed by gyre_factory_count: a surplus row does not compile, but a
// missing one would leave a null build pointer at the end. Change both together.
constexpr FactoryEntry gyreFactoryPresetBuilders[gyre_factory_count] = {
    {"RUSTED SATELLITE", true, buildRustedSatellite},
    {"BOWED HALO", true, buildBowedHalo},
    {"BREATHING TAPE CHOIR", true, buildBreathingTapeChoir},
    {"SPRING RAIN", true, buildSpringRain},
    {"WOOD BOX MARIMBA", true, buildWoodBoxMarimba},
    {"LIVE CROSS DRONE", true, buildLiveCrossDrone},
    {"MOTION CHOP", true, buildMotionChop},
    {"THREE-BODY GYRE", true, buildThreeBodyGyre},
    {"INPUT - SPRING THROAT", false, buildInputSpringThroat},
    {"INPUT - HALO FOLLOWER", false, buildInputHaloFollower},
    {"PARKED - TWIN FIELD", false, buildParkedTwinField},
};

}  // namespace

FactoryPresetBuilder::FactoryPresetBuilder(const juce::String& name, bool legacyWobble) {
    settings.presetName = name;
    settings.presetKind = "F";
    settings.legacyWobble = legacyWobble;
    // A layer that a builder leaves alone therefore keeps kind 0 for source and impulse. BODY is
    // zeroed as well, so a layer has none unless its builder asks for it.
    for (size_t k = 0; k < 3; ++k) {
        settings.source[k].kind = 0;
        settings.impulse[k].kind = 0;
        settings.core[static_cast<size_t>(layerCore(static_cast<int>(k), BODY))] = 0.0f;
    }
    settings.core[MASTER] = 0.8f;
}

// Replaces the whole impulse, then returns it so that a caller can adjust gain, damp or tilt in
// the same statement. Kind 1 with from 2 marks the generated form.
LayerImpulse& FactoryPresetBuilder::setGeneratedImpulse(int layer, int generator, float seconds, int seed) {
    LayerImpulse& i = settings.impulse[static_cast<size_t>(layer)];
    i = LayerImpulse();
    i.kind = 1;
    i.from = 2;
    i.gen = generator;
    i.genSeconds = seconds;
    i.seed = seed;
    return i;
}

// The live field is 0 whichever layer is passed; the builders call this for layers 1 and 2.
void FactoryPresetBuilder::setLiveImpulse(int layer) {
    LayerImpulse& i = settings.impulse[static_cast<size_t>(layer)];
    i = LayerImpulse();
    i.kind = 3;
    i.live = 0;
}

// Samples a rotated ellipse at 48 equal angles. The last point is at 47/48 of a turn, so the first
// is not repeated.
void FactoryPresetBuilder::drawPresetLoop(float cx, float cy, float rx, float ry, float rotation, float wobble) {
    settings.drawnCount = 48;
    for (int i = 0; i < 48; ++i) {
        const double t = i / 48.0 * 2.0 * juce::MathConstants<double>::pi;
        // The three sine weights add up to 1, so s stays within -1 to 1 and u within 1 - wobble to
        // 1 + wobble; a wobble of 0.14 scales the radius by 0.86 to 1.14. The whole multiples of t
        // make the outline meet itself after one turn.
        const double s = 0.3 * std::sin(5 * t + 2.1) + 0.55 * std::sin(3 * t + 0.7) + 0.15 * std::sin(2 * t);
        const double u = s * wobble + 1.0;
        const double a = std::cos(t) * rx * u;
        const double b = std::sin(t) * ry * u;
        const auto ii = static_cast<size_t>(i);
        // Rotates, shifts to the centre, then clamps to the field. For RUSTED SATELLITE at i = 0,
        // s is about 0.613 and u 1.086, so a is 0.608 and b is 0; the point becomes about (0.589,
        // -0.200).
        settings.drawnX[ii] = static_cast<float>(std::clamp(a * std::cos(rotation) + cx - b * std::sin(rotation), -1.0, 1.0));
        settings.drawnY[ii] = static_cast<float>(std::clamp(a * std::sin(rotation) + cy + b * std::cos(rotation), -1.0, 1.0));
    }
    settings.core[PUCK_X] = cx;
    settings.core[PUCK_Y] = cy;
}

// Ties the first two macros to the puck axes and lowers each stored coordinate by the amount of
// its route. The subtraction is relative, so a second call would lower the puck again and use two
// more slots.
void FactoryPresetBuilder::assignPuckMacros() {
    settings.macroName[0] = "PUCK X";
    settings.macroValue[0] = 0.5f;
    addPresetMod(MACRO1, PUCK_X, 0.375f);
    settings.core[PUCK_X] -= 0.375f;
    settings.macroName[1] = "PUCK Y";
    settings.macroValue[1] = 0.5f;
    addPresetMod(MACRO2, PUCK_Y, 0.375f);
    settings.core[PUCK_Y] -= 0.375f;
}

// Slots fill in call order. Once gyre_mod_slots routes are stored, further ones are dropped
// silently and modCount stays put.
void FactoryPresetBuilder::addPresetMod(int source, int destination, float amount) {
    if (modCount >= gyre_mod_slots) return;
    settings.mods[static_cast<size_t>(modCount++)] = {source, destination, amount};
}

GyreSettings buildGyreFactoryPreset(int index) {
    // Clamping keeps the table access in range: -1 gives the first preset and 11 the last.
    const FactoryEntry& entry = gyreFactoryPresetBuilders[std::clamp(index, 0, gyre_factory_count - 1)];
    Preset preset(entry.name, entry.legacyWobble);
    entry.build(preset);
    return preset.settings;
}

// Builds the entire record just to read its name, so a caller listing names repeatedly may prefer
// to keep them.
juce::String factoryPresetName(int index) { return buildGyreFactoryPreset(index).presetName; }

}  // namespace fernhollow
