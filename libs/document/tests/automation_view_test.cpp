#include "ortle/document/view/automation_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::document {
namespace {

ParamSpec param(std::string id, std::string label, std::string unit) {
    ParamSpec spec;
    spec.id = std::move(id);
    spec.label = std::move(label);
    spec.unit = std::move(unit);
    return spec;
}

// A catalogue of two kinds; "fx-2" of the set-up below is a plug-in, which has no entry.
std::vector<EffectInfo> catalogue() {
    EffectInfo drive;
    drive.kind = "drive.od";
    drive.name = "Overdrive";
    drive.params = {param("gain", "Gain", "dB"), param("mix", "Mix", "%"), param("on", "Enabled", "toggle"),
                    param("tone", "Tone", ""), param("time", "Time", "ms")};
    EffectInfo delay;
    delay.kind = "delay.tape";
    delay.name = "Tape Delay";
    delay.params = {param("feedback", "Feedback", "%")};
    return {drive, delay};
}

project::TrackSetup setup_with(std::vector<project::AutomationPoint> points) {
    project::TrackSetup setup;
    setup.id = "t-1";
    project::EffectSpec drive;
    drive.id = "fx-1";
    drive.kind = "drive.od";
    project::EffectSpec plugin;
    plugin.id = "fx-2";
    plugin.kind = "plugin";
    setup.effects = {drive, plugin};
    setup.automation = std::move(points);
    return setup;
}

struct Case {
    const char* effect;
    const char* param;
    float value;
    bool ramp;
    const char* effect_name;
    const char* param_label;
    const char* unit;
    const char* detail;
};

TEST(AutomationViews, NamesUnitsAndDetails) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // The track's own mixer: "pan" or else volume, the plain number.
        {"mix", "pan", 64.0f, false, "Mixer", "Pan", "", "Mixer · Pan → 64"},
        {"mix", "volume", 100.5f, true, "Mixer", "Volume", "", "Mixer · Volume → 100.5 (ramp)"},
        {"mix", "Pan", 3.0f, false, "Mixer", "Volume", "", "Mixer · Volume → 3"},
        // An effect no longer in the chain, and a chain effect whose kind the catalogue lacks.
        {"fx-9", "gain", 0.5f, false, "(removed effect)", "gain", "", "(removed effect) · gain → 0.5"},
        {"fx-2", "cutoff", 0.25f, true, "(removed effect)", "cutoff", "", "(removed effect) · cutoff → 0.25 (ramp)"},
        {"FX-1", "gain", 1.0f, false, "(removed effect)", "gain", "", "(removed effect) · gain → 1"},
        // A parameter the catalogue entry does not list keeps its id and has no unit.
        {"fx-1", "bias", 0.1f, false, "Overdrive", "bias", "", "Overdrive · bias → 0.1"},
        // Toggles: on from 0.5.
        {"fx-1", "on", 0.5f, false, "Overdrive", "Enabled", "toggle", "Overdrive · Enabled → on"},
        {"fx-1", "on", 0.49f, false, "Overdrive", "Enabled", "toggle", "Overdrive · Enabled → off"},
        {"fx-1", "on", nan, false, "Overdrive", "Enabled", "toggle", "Overdrive · Enabled → off"},
        // Per cent: whole numbers, an exact half to the even neighbour.
        {"fx-1", "mix", 0.333f, false, "Overdrive", "Mix", "%", "Overdrive · Mix → 33 %"},
        {"fx-1", "mix", 0.125f, false, "Overdrive", "Mix", "%", "Overdrive · Mix → 12 %"},
        {"fx-1", "mix", 0.375f, false, "Overdrive", "Mix", "%", "Overdrive · Mix → 38 %"},
        {"fx-1", "mix", -0.125f, false, "Overdrive", "Mix", "%", "Overdrive · Mix → -12 %"},
        {"fx-1", "mix", 1.0f, true, "Overdrive", "Mix", "%", "Overdrive · Mix → 100 % (ramp)"},
        // Other units: two decimals, halves away from zero, no fraction on a whole number.
        {"fx-1", "gain", -6.456f, false, "Overdrive", "Gain", "dB", "Overdrive · Gain → -6.46 dB"},
        {"fx-1", "gain", 0.125f, false, "Overdrive", "Gain", "dB", "Overdrive · Gain → 0.13 dB"},
        {"fx-1", "gain", -0.125f, false, "Overdrive", "Gain", "dB", "Overdrive · Gain → -0.13 dB"},
        {"fx-1", "time", 20.0f, false, "Overdrive", "Time", "ms", "Overdrive · Time → 20 ms"},
        {"fx-1", "time", 1e20f, false, "Overdrive", "Time", "ms", "Overdrive · Time → 100000000000000000000 ms"},
        // No unit: the shortest digits of the 32-bit value, never an exponent.
        {"fx-1", "tone", 0.25f, false, "Overdrive", "Tone", "", "Overdrive · Tone → 0.25"},
        {"fx-1", "tone", 3.0f, false, "Overdrive", "Tone", "", "Overdrive · Tone → 3"},
        {"fx-1", "tone", 1e-7f, false, "Overdrive", "Tone", "", "Overdrive · Tone → 0.0000001"},
        {"fx-1", "tone", nan, false, "Overdrive", "Tone", "", "Overdrive · Tone → NaN"},
    };
    const std::vector<EffectInfo> known = catalogue();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.param + " " + std::to_string(c.value));
        const project::TrackSetup setup = setup_with({{7, c.effect, c.param, c.value, c.ramp}});
        const std::vector<AutomationView> views = automation_views(setup, known);
        ASSERT_EQ(views.size(), 1u);
        const AutomationView& v = views[0];
        EXPECT_EQ(v.s, 7u);
        EXPECT_EQ(v.effect, c.effect);
        EXPECT_EQ(v.param, c.param);
        EXPECT_EQ(v.effect_name, c.effect_name);
        EXPECT_EQ(v.param_label, c.param_label);
        EXPECT_EQ(v.unit, c.unit);
        EXPECT_EQ(v.ramp, c.ramp);
        EXPECT_EQ(v.detail, c.detail);
    }
}

// Without a catalogue (none is built yet) every effect of the chain reads as removed; the mixer
// still has its names.
TEST(AutomationViews, EmptyCatalogue) {
    const project::TrackSetup setup = setup_with({{0, "fx-1", "gain", 2.0f, false}, {4, "mix", "pan", 10.0f, true}});
    const std::vector<AutomationView> views = automation_views(setup, {});
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].detail, "(removed effect) · gain → 2");
    EXPECT_EQ(views[1].detail, "Mixer · Pan → 10 (ramp)");
}

// One view per point, in the stored order (not sorted by space); the first effect of a repeated
// id is the one described.
TEST(AutomationViews, StoredOrderAndFirstMatches) {
    project::TrackSetup setup = setup_with({{9, "fx-1", "gain", 1.0f, false}, {2, "fx-1", "mix", 0.5f, false}});
    project::EffectSpec second;
    second.id = "fx-1";
    second.kind = "delay.tape";
    setup.effects.push_back(second);
    const std::vector<AutomationView> views = automation_views(setup, catalogue());
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].s, 9u);
    EXPECT_EQ(views[0].detail, "Overdrive · Gain → 1 dB");
    EXPECT_EQ(views[1].s, 2u);
    EXPECT_EQ(views[1].detail, "Overdrive · Mix → 50 %");
    EXPECT_TRUE(automation_views(project::TrackSetup{}, catalogue()).empty());
}

TEST(AutomationViews, WrittenMembersInOrder) {
    const project::TrackSetup setup = setup_with({{3, "fx-1", "mix", 0.1f, true}});
    const std::vector<AutomationView> views = automation_views(setup, catalogue());
    EXPECT_EQ(json::write_compact(views),
              R"j([{"s":3,"effect":"fx-1","effectName":"Overdrive","param":"mix","paramLabel":"Mix","unit":"%",)j"
              R"j("value":0.1,"ramp":true,"detail":"Overdrive · Mix → 10 % (ramp)"}])j");
    AutomationView not_a_number = views[0];
    not_a_number.value = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(json::write_compact(not_a_number).find(R"("value":null,)"), std::string::npos);
}

}  // namespace
}  // namespace ortle::document
