// The GYRE page's operations and the layer file loader against a recording processor side
// holding real settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "gyre_ops.hpp"
#include "gyre_params.hpp"
#include "gyre_presets.hpp"
#include "preset_store.hpp"
#include "qze.h"
#include "shell_support.hpp"

namespace gyre_ops_test {

using namespace fernhollow;
using namespace fernhollow_test;

namespace {

// Holds a real settings record that the operations change directly, and notes the calls that would
// reach the processor. Values sent to the host or the core are only listed, never written back
// into `s`, so a test can tell what an operation itself stored.
struct RecordingTarget : GyreOpTarget {
    std::mutex lock;
    GyreSettings s;
    std::vector<std::pair<int, float>> hostSets;
    std::vector<std::pair<int, float>> coreSets;
    int publishes = 0, stamps = 0, sources = 0, impulses = 0, programNotes = 0, applied = 0;
    std::vector<bool> modes;
    int program = 0;
    // Starts with an entry so that a test can see an operation clear the list.
    juce::StringArray problems{"old"};

    std::mutex& settingsLock() override { return lock; }
    GyreSettings& settings() override { return s; }
    void setGyreHostValue(int row, float value) override { hostSets.emplace_back(row, value); }
    void publishGyreSettings() override { ++publishes; }
    // Stores the record as the processor would, so the tests can read a loaded preset back from
    // `s`.
    void applyGyreSettings(const GyreSettings& record) override {
        ++applied;
        s = record;
    }
    // Empty because this target has no host parameters whose values could differ from the record.
    void foldGyreHostValues(GyreSettings&) override {}
    void setCoreValue(int index, float value) override { coreSets.emplace_back(index, value); }
    void setLayerSource(int, const LayerSource&) override { ++sources; }
    void setLayerImpulse(int, const LayerImpulse&) override { ++impulses; }
    void setMode(bool gyre) override { modes.push_back(gyre); }
    int gyreProgram() const override { return program; }
    void setGyreProgram(int index) override {
        program = index;
        ++programNotes;
    }
    void setProblems(const juce::StringArray& p) override { problems = p; }
    void raiseStateStamp() override { ++stamps; }

    juce::var op(const juce::String& name, const juce::Array<juce::var>& a = {}) { return gyreOp(*this, name, a); }
};

// The var takes a counted reference to the new object and frees it with the last copy, so nothing
// has to be deleted here.
juce::var object(std::initializer_list<std::pair<const char*, juce::var>> entries) {
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : entries) o->setProperty(k, v);
    return juce::var(o);
}

juce::Array<juce::var> args(std::initializer_list<juce::var> values) { return juce::Array<juce::var>(values); }

// Looks up the host row with special number 1013. The path operations set it to 1 when a path
// other than 0 is chosen and to 0 for path 0.
int motionRow() { return findHostParamBySpecial(1013); }

}  // namespace

TEST(GyreOps, SetThroughTheHostOrTheCore) {
    RecordingTarget t;
    // Index 150 is one past the last core index. The call returns no error text, sets nothing and
    // does not mark the sound as edited.
    EXPECT_TRUE(t.op("o.set", args({150, 0.5})).isVoid());
    EXPECT_FALSE(t.s.dirty);
    EXPECT_TRUE(t.hostSets.empty() && t.coreSets.empty());

    // Core parameter 21 also has a host row. Its value goes to the host, normalised from the plain
    // 1.2, and the record keeps the old value; the sound is marked as edited all the same.
    const int row = findHostParamByCore(21);
    ASSERT_GE(row, 0);
    const float before = t.s.core[21];
    t.op("o.set", args({21, 1.2}));
    ASSERT_EQ(t.hostSets.size(), 1u);
    EXPECT_EQ(t.hostSets[0].first, row);
    EXPECT_FLOAT_EQ(t.hostSets[0].second, normalisedFromPlain(gyreHostParams()[static_cast<size_t>(row)], 1.2f));
    EXPECT_EQ(t.s.core[21], before);
    EXPECT_TRUE(t.s.dirty);

    // Finds the first core parameter without a host row. The search stops as soon as `plain`
    // leaves -1.
    int plain = -1;
    for (int i = 0; i < gyre_core_count && plain < 0; ++i)
        if (findHostParamByCore(i) < 0) plain = i;
    ASSERT_GE(plain, 0);
    const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<std::uint32_t>(plain));
    // Values are limited to the range given by the parameter's own info, here 100 above the
    // maximum and then 100 below the minimum. Without a host row the plain value goes to the core
    // and into the record, which therefore ends at the minimum.
    t.op("o.set", args({plain, info->max + 100.0}));
    t.op("o.set", args({plain, info->min - 100.0}));
    ASSERT_EQ(t.coreSets.size(), 2u);
    EXPECT_EQ(t.coreSets[0].second, info->max);
    EXPECT_EQ(t.coreSets[1].second, info->min);
    EXPECT_EQ(t.s.core[static_cast<size_t>(plain)], info->min);
}

TEST(GyreOps, ModulationRoutes) {
    RecordingTarget t;
    // Source 0 is raised to 1, and the amount left out becomes 0.5. The route takes the first free
    // slot.
    t.op("o.assign", args({0, 5}));
    EXPECT_EQ(t.s.mods[0], (ModSlot{1, 5, 0.5f}));
    // Destination 200 is limited to 149 and amount 2 to 1. Slot 0 is in use by now, so the route
    // goes into slot 1.
    t.op("o.assign", args({3, 200, 2}));
    EXPECT_EQ(t.s.mods[1], (ModSlot{3, 149, 1.0f}));
    t.op("o.assign", args({3, 200, -0.25}));
    EXPECT_EQ(t.s.mods[1], (ModSlot{3, 149, -0.25f})) << "same source and destination reuse their slot";
    EXPECT_EQ(t.stamps, 3);
    // Fills all 32 slots with routes of amount 0.3, so that slot 9, changed to amount 0 below, is
    // the only one that can be taken.
    for (int i = 0; i < gyre_mod_slots; ++i) t.s.mods[static_cast<size_t>(i)] = ModSlot{2, i, 0.3f};
    t.s.mods[9] = ModSlot{4, 9, 0.0f};
    t.s.dirty = false;
    t.op("o.assign", args({7, 7}));
    EXPECT_EQ(t.s.mods[9], (ModSlot{7, 7, 0.5f})) << "amount 0 counts as free";
    t.s.dirty = false;
    const int stamps = t.stamps;
    // With no free slot left the operation answers with a text and leaves the record, the edited
    // mark and the stamp as they were.
    EXPECT_EQ(t.op("o.assign", args({8, 8})).toString(), "all 32 modulation slots are in use");
    EXPECT_FALSE(t.s.dirty);
    EXPECT_EQ(t.stamps, stamps);

    // Slot 40 is beyond the last slot, 31, and is ignored rather than limited.
    t.op("o.mod", args({40, 1, 2, 0.5}));
    EXPECT_FALSE(t.s.dirty);
    // Unlike o.assign, o.mod writes source 0 as given, which is how a slot can be set to no
    // source.
    t.op("o.mod", args({2, 0, 5, 0.5}));
    EXPECT_EQ(t.s.mods[2], (ModSlot{0, 5, 0.5f}));
    EXPECT_EQ(t.stamps, stamps) << "o.mod raises no stamp";
    t.op("o.unassign", args({3}));
    EXPECT_EQ(t.s.mods[3], ModSlot{});
    const auto mods = t.s.mods;
    t.s.dirty = false;
    // A slot outside the list clears nothing, yet the operation still marks the sound as edited
    // and raises the stamp. Together with the call before it that makes two more stamps.
    t.op("o.unassign", args({99}));
    EXPECT_EQ(t.s.mods, mods);
    EXPECT_TRUE(t.s.dirty);
    EXPECT_EQ(t.stamps, stamps + 2);
}

// Integer arguments are numbers truncated toward zero and then limited, also beyond the 32-bit
// range (where a plain conversion would be undefined), and texts are parsed.
TEST(GyreOps, IntegerArgumentsAreTruncatedThenLimited) {
    struct Case {
        const char* what;
        juce::String op;
        juce::Array<juce::var> a;
        std::function<void(const RecordingTarget&)> check;
    };
    // Far beyond the 32-bit limit of about 2.1e9, so the limits must be applied before the value
    // becomes an int.
    const double huge = 1e12;
    // Two answers to an index out of range are covered. Routes, names, paths and effect modes are
    // limited to the nearest valid value, while o.set, the slot of o.mod and a factory preset
    // number are refused without any change.
    const std::vector<Case> cases = {
        {"assign beyond the range", "o.assign", args({huge, huge}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.mods[0], (ModSlot{20, 149, 0.5f})); }},
        {"assign below the range", "o.assign", args({-huge, -huge}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.mods[0], (ModSlot{1, 0, 0.5f})); }},
        {"assign from texts", "o.assign", args({"3", "7.9"}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.mods[0], (ModSlot{3, 7, 0.5f})); }},
        {"a core index far beyond 149", "o.set", args({huge, 0.5}),
         [](const RecordingTarget& t) {
             EXPECT_TRUE(t.hostSets.empty() && t.coreSets.empty());
             EXPECT_FALSE(t.s.dirty);
         }},
        {"a modulation slot far beyond 31", "o.mod", args({huge, 1, 2, 0.5}),
         [](const RecordingTarget& t) {
             EXPECT_EQ(t.s.mods, GyreSettings().mods);
             EXPECT_FALSE(t.s.dirty);
         }},
        {"a macro far beyond 3", "o.macroName", args({huge, "bass"}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.macroName[3], "BASS"); }},
        {"a layer far below 0", "o.layerName", args({-huge, "pad"}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.layerName[0], "PAD"); }},
        {"a path far beyond 3", "o.path", args({huge}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.s.path, 3); }},
        {"an ensemble mode far beyond 4", "o.fxopt", args({object({{"ens", huge}, {"bbdSync", -huge}})}),
         [](const RecordingTarget& t) {
             EXPECT_EQ(t.s.ensembleMode, 4);
             EXPECT_EQ(t.s.bbdSync, 0);
         }},
        {"a factory preset far beyond 10", "o.preset", args({"F", huge}),
         [](const RecordingTarget& t) { EXPECT_EQ(t.applied, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh target for each case, so a route lands in slot 0 and the counters start at 0.
        RecordingTarget t;
        t.op(c.op, c.a);
        c.check(t);
    }
}

TEST(GyreOps, NamesEffectsAndWindows) {
    RecordingTarget t;
    // `index` is what the page sends and `slot` is where the name must arrive: macro 7 is limited
    // to 3 and layer 9 to 2.
    struct NameRow {
        const char* op;
        int index;
        juce::String text;
        int slot;
        juce::String expected;
    };
    // Names are turned to upper case and cut: the 30 letters sent leave 14 for a macro and 20 for
    // a layer.
    const NameRow names[] = {{"o.macroName", 7, "bass", 3, "BASS"},
                             {"o.macroName", -1, "x", 0, "X"},
                             {"o.macroName", 1, juce::String::repeatedString("ab", 15), 1, "ABABABABABABAB"},
                             {"o.layerName", 9, "pad", 2, "PAD"},
                             {"o.layerName", 0, juce::String::repeatedString("xy", 15), 0, "XYXYXYXYXYXYXYXYXYXY"}};
    for (const NameRow& row : names) {
        t.op(row.op, args({row.index, row.text}));
        // The two name lists are arrays of different lengths, so both are copied into vectors to
        // give the conditional one type.
        const auto& list = juce::String(row.op) == "o.macroName" ? std::vector<juce::String>(t.s.macroName.begin(), t.s.macroName.end())
                                                                  : std::vector<juce::String>(t.s.layerName.begin(), t.s.layerName.end());
        EXPECT_EQ(list[static_cast<size_t>(row.slot)], row.expected) << row.op << " " << row.index;
    }
    struct FxRow {
        juce::var options;
        int ens, rev, bbd, oil;
    };
    // The rows run on one target and build on each other. Values are limited, so ens 0 becomes 1,
    // bbdSync 20 becomes 13, rev 5 becomes 1 and oilSync -3 becomes 0. An unknown key or a value
    // that is no object changes no option, but the call still marks the sound as edited and
    // publishes once.
    const FxRow fx[] = {{object({{"ens", 0}}), 1, 0, 0, 0},       {object({{"bbdSync", 20}}), 1, 0, 13, 0},
                        {object({{"rev", 5}}), 1, 1, 13, 0},      {object({{"oilSync", -3}, {"ens", 9}}), 4, 1, 13, 0},
                        {object({{"other", 1}}), 4, 1, 13, 0},    {juce::var("x"), 4, 1, 13, 0}};
    for (const FxRow& row : fx) {
        t.s.dirty = false;
        const int publishes = t.publishes;
        t.op("o.fxopt", args({row.options}));
        EXPECT_EQ(t.s.ensembleMode, row.ens);
        EXPECT_EQ(t.s.reverbMode, row.rev);
        EXPECT_EQ(t.s.bbdSync, row.bbd);
        EXPECT_EQ(t.s.oilSync, row.oil);
        EXPECT_TRUE(t.s.dirty);
        EXPECT_EQ(t.publishes, publishes + 1);
    }
    t.op("o.fx", args({2, true}));
    // There are six effects, 0 to 5, so index 6 must leave the flags alone.
    t.op("o.fx", args({6, true}));
    EXPECT_EQ(t.s.fxOn, (std::array<bool, 6>{false, false, true, false, false, false}));
    // Each length snaps to the nearest of 0.1, 0.25, 0.5 and 1 second. 0.17 is 0.07 from 0.1 and
    // 0.08 from 0.25, so it becomes 0.1; 0.75 lies half way between two windows and takes the
    // shorter one.
    const std::pair<double, float> windows[] = {{0.3, 0.25f}, {0.17, 0.1f}, {0.8, 1.0f}, {0.5, 0.5f}, {0.75, 0.5f}};
    for (const auto& [seconds, snapped] : windows) {
        t.op("o.window", args({0, seconds}));
        EXPECT_EQ(t.s.inputWindow[0], snapped) << seconds;
    }
    // Not a number has no nearest window; the answer is then 1 second.
    EXPECT_EQ(snapInputWindow(std::nan("")), 1.0f);
}

TEST(GyreOps, MotionPathsAndDrawnLoops) {
    RecordingTarget t;
    const int motion = motionRow();
    ASSERT_GE(motion, 0);
    // Path 5 is limited to 3. A path other than 0 is also remembered in `shape`, which is why the
    // later path 0 stops the motion but leaves shape at 3.
    t.op("o.path", args({5}));
    EXPECT_EQ(t.s.path, 3);
    EXPECT_EQ(t.s.shape, 3);
    EXPECT_EQ(t.hostSets.back(), std::make_pair(motion, 1.0f));
    t.op("o.path", args({0}));
    EXPECT_EQ(t.s.path, 0);
    EXPECT_EQ(t.s.shape, 3);
    EXPECT_EQ(t.hostSets.back(), std::make_pair(motion, 0.0f));
    t.op("o.path", args({2}));
    // Switching motion off sets the path to 0 and keeps shape 2; switching it on again takes the
    // path back from there.
    t.op("o.motion", args({false}));
    EXPECT_EQ(t.s.path, 0);
    EXPECT_EQ(t.s.shape, 2);
    t.op("o.motion", args({true}));
    EXPECT_EQ(t.s.path, 2);
    t.hostSets.clear();
    // Parking stops the motion and sends three host values in a fixed order: the two position
    // parameters, core 0 and core 1, and then the motion row with 0.
    t.op("o.park", args({0.2, -0.3}));
    EXPECT_EQ(t.s.path, 0);
    ASSERT_EQ(t.hostSets.size(), 3u);
    EXPECT_EQ(t.hostSets[0].first, findHostParamByCore(0));
    EXPECT_EQ(t.hostSets[1].first, findHostParamByCore(1));
    EXPECT_EQ(t.hostSets[2], std::make_pair(motion, 0.0f));

    juce::Array<juce::var> many;
    // Of 100 points only the first 64 are kept, so the last one stored is number 63 with x = 0.63.
    for (int i = 0; i < 100; ++i) many.add(juce::var(juce::Array<juce::var>{i / 100.0, -i / 100.0}));
    t.op("o.drawn", args({many}));
    EXPECT_EQ(t.s.drawnCount, 64);
    EXPECT_FLOAT_EQ(t.s.drawnX[63], 0.63f);
    // A point with one number and an entry that is no point are skipped. The remaining one, 2 and
    // -3, is limited to 1 and -1, so a single point is stored.
    juce::Array<juce::var> odd{juce::var(juce::Array<juce::var>{0.5}), juce::var(juce::Array<juce::var>{2, -3}), "x"};
    // Set to 0 first, so that the path of 3 below shows that a drawn loop also selects itself.
    t.s.path = 0;
    t.op("o.drawn", args({odd}));
    EXPECT_EQ(t.s.drawnCount, 1);
    EXPECT_EQ(t.s.drawnX[0], 1.0f);
    EXPECT_EQ(t.s.drawnY[0], -1.0f);
    EXPECT_EQ(t.s.path, 3);
    EXPECT_EQ(t.hostSets.back(), std::make_pair(motion, 1.0f));
    t.s.path = 1;
    t.op("o.drawn", args({"not a list"}));
    EXPECT_EQ(t.s.path, 1) << "a value that is not a list changes nothing";
}

TEST(GyreOps, LayersPresetsAndMode) {
    // Presets saved by an earlier run could otherwise be found under the names used below.
    clear_data_folder();
    RecordingTarget t;
    // Layer 7 is limited to 2. A change of source hands over the impulse of the layer as well, so
    // both counters rise.
    t.op("o.src", args({7, object({{"kind", "off"}})}));
    EXPECT_EQ(t.s.source[2].kind, 0);
    EXPECT_EQ(t.sources, 1);
    EXPECT_EQ(t.impulses, 1);
    const auto source0 = t.s.source[0];
    t.s.dirty = false;
    // A value that is no object leaves the source as it was, but the layer is still handed over,
    // marked as edited and stamped.
    t.op("o.src", args({0, "x"}));
    EXPECT_EQ(t.s.source[0], source0);
    EXPECT_EQ(t.sources, 2);
    EXPECT_EQ(t.impulses, 2);
    EXPECT_TRUE(t.s.dirty);
    EXPECT_EQ(t.stamps, 2);
    // Changing an impulse hands over only the impulse; the source counter stays at 2.
    t.op("o.imp", args({1, object({{"gain", 0.25}})}));
    EXPECT_EQ(t.s.impulse[1].gain, 0.25f);
    EXPECT_EQ(t.sources, 2);
    EXPECT_EQ(t.impulses, 3);

    // Factory presets run from 0 to 10, so 11 is refused before anything is applied.
    EXPECT_EQ(t.op("o.preset", args({"F", 11})).toString(), "no such preset");
    EXPECT_EQ(t.applied, 0);
    // The program is already 3. Loading that preset again applies the record but does not set the
    // program a second time; preset 4 below does.
    t.program = 3;
    EXPECT_TRUE(t.op("o.preset", args({"F", 3})).isVoid());
    EXPECT_EQ(t.programNotes, 0);
    EXPECT_EQ(t.applied, 1);
    EXPECT_TRUE(t.problems.isEmpty());
    t.op("o.preset", args({"F", 4}));
    EXPECT_EQ(t.programNotes, 1);
    EXPECT_EQ(t.program, 4);
    // The kind must be exactly "F". With a small letter the 3 is taken as the name of a user
    // preset file, which does not exist.
    EXPECT_EQ(t.op("o.preset", args({"f", 3})).toString(), "cannot read 3.gyre");
    EXPECT_EQ(t.op("o.preset", args({"U", "missing"})).toString(), "cannot read missing.gyre");

    t.s.dirty = true;
    // The slash cannot stay in a file name and becomes an underscore. The record takes over the
    // changed name and kind U, and is no longer marked as edited.
    EXPECT_TRUE(t.op("o.save", args({"my/preset"})).isVoid());
    EXPECT_TRUE(PresetStore::dataFolder("gyre").getChildFile("my_preset.gyre").existsAsFile() ||
                listGyrePresets().toString().contains("my_preset"));
    EXPECT_EQ(t.s.presetName, "my_preset");
    EXPECT_EQ(t.s.presetKind, "U");
    EXPECT_FALSE(t.s.dirty);
    EXPECT_TRUE(t.op("o.preset", args({"U", "my_preset"})).isVoid());
    EXPECT_EQ(t.s.presetName, "my_preset");
    // Deleting a preset that does not exist is not an error.
    EXPECT_TRUE(t.op("o.delete", args({"nothing"})).isVoid());
    // Only the exact text "gyre" selects GYRE; the upper case spelling gives the other mode.
    t.op("o.mode", args({"GYRE"}));
    t.op("o.mode", args({"gyre"}));
    EXPECT_EQ(t.modes, (std::vector<bool>{false, true}));
    EXPECT_EQ(t.op("o.x").toString(), "unknown op o.x");
    t.s.dirty = false;
    t.op("o.host", args({9999, 0.5}));
    EXPECT_TRUE(t.s.dirty) << "o.host marks the sound edited even for a row outside the table";
}

TEST(GyreOps, LoadLayerFileFromSoxFiles) {
    RecordingTarget t;
    const auto tone = scratch_path("tone.wav");
    // Makes one second of a 440 Hz sine, so that the loader has a clear pitch to find. Without sox
    // the test is skipped rather than failed.
    if (!run_sox({"-n", "-r", "48000", "-c", "1", "-b", "16", tone.string(), "synth", "1", "sine", "440"}))
        GTEST_SKIP() << "sox is needed";
    // All three fields get values other than 0 beforehand, to tell the two that loading resets
    // from the gain that it keeps.
    t.s.impulse[2].gain = 0.3f;
    t.s.impulse[2].start = 0.2f;
    t.s.impulse[2].length = 0.5f;
    // Layer 5 is limited to 2, and `true` selects the impulse instead of the source.
    EXPECT_EQ(loadLayerFile(t, 5, true, juce::File(tone.string())), "ok");
    EXPECT_EQ(t.s.impulse[2].kind, 1);
    EXPECT_EQ(t.s.impulse[2].from, 0);
    EXPECT_EQ(t.s.impulse[2].root, 69.0f) << "440 Hz is note 69";
    EXPECT_EQ(t.s.impulse[2].start, 0.0f);
    EXPECT_EQ(t.s.impulse[2].length, 0.0f);
    EXPECT_EQ(t.s.impulse[2].gain, 0.3f) << "other shaping fields stay";
    EXPECT_TRUE(t.s.dirty);
    EXPECT_EQ(t.stamps, 1);
    EXPECT_EQ(t.impulses, 1);

    const auto noise = scratch_path("noise.wav");
    // Noise has no pitch to find, so the root falls back to 60. sox has already worked for the
    // tone, so a failure here is an error and not a reason to skip.
    ASSERT_TRUE(run_sox({"-n", "-r", "44100", "-c", "1", "-b", "16", noise.string(), "synth", "0.5", "whitenoise"}));
    t.s.source[0].printNote = 48;
    // Layer -1 is limited to 0, and `false` selects the source. Its printNote of 48 must stay
    // although the root is set anew.
    EXPECT_EQ(loadLayerFile(t, -1, false, juce::File(noise.string())), "ok");
    EXPECT_EQ(t.s.source[0].kind, 1);
    EXPECT_EQ(t.s.source[0].root, 60.0f) << "no pitch: root 60";
    EXPECT_EQ(t.s.source[0].printNote, 48);

    t.s.dirty = false;
    // The name ends in .wav but the content is plain text, so the loader must judge by reading the
    // file.
    const auto text = scratch_file("not-audio.wav", "hello");
    const juce::String answer = loadLayerFile(t, 0, false, juce::File(text.string()));
    EXPECT_FALSE(answer.startsWith("ok")) << answer;
    EXPECT_FALSE(t.s.dirty);
    // Still one stamp for each of the two successful loads; the refused file adds none and leaves
    // the edited mark off.
    EXPECT_EQ(t.stamps, 2);
}

}  // namespace gyre_ops_test
