// The factory presets and rigs: the lists by kind, the name lookups with their trimming and case
// rules, and the effect records a rig becomes; every name a preset or rig sets is a parameter of
// its kind in the catalogue.

#include "effects/factory_presets.hpp"

#include <gtest/gtest.h>

#include "effects/effect_catalog.hpp"
#include "effects/factory_rigs.hpp"

namespace ortle::desktop::factory_presets_test {
namespace {

// Checks the built-in presets and rigs against literal lists and against the effect catalogue. One
// test walks the catalogue entries, asks for each kind's presets and looks their parameters up in
// that entry, then looks up the effects of the rigs in the same list. The others call the lookups
// by name, with rows that should and shouldn't match, and inspect the parameter map or effect
// chain that comes back. The tests share no state; this helper reduces presets to their names, in
// list order.
std::vector<std::string> names_of(const std::vector<FactoryPreset>& presets) {
    std::vector<std::string> names;
    for (const FactoryPreset& p : presets) names.push_back(p.name);
    return names;
}

TEST(FactoryPresets, ListsByKind) {
    const std::vector<std::string> delays = {"Slapback", "Dotted eighth", "Quarter note", "Ambient"};
    EXPECT_EQ(names_of(factory_presets("delay.digital")), delays);
    // Whole presets are compared here, parameters included, not just their names.
    EXPECT_EQ(factory_presets("delay.tape"), factory_presets("delay.digital"));
    EXPECT_EQ(factory_presets("delay.analog"), factory_presets("delay.digital"));
    for (const char* none : {"DYN.GATE", "util.tuner", "reverb.convolution", "hw.insert", "plugin", ""})
        EXPECT_TRUE(factory_presets(none).empty()) << none;
    EXPECT_EQ(factory_presets("midi.arpeggiator").size(), 5u);
    const std::vector<FactoryPreset> tremolo = factory_presets("mod.tremolo");
    // Stops the test before tremolo[1] is read from a shorter list.
    ASSERT_EQ(tremolo.size(), 3u);
    // "Choppy eighths" sets the sync, not the rate, in its own order.
    EXPECT_EQ(tremolo[1].params,
              (std::vector<std::pair<std::string, float>>{{"sync", 0.5f}, {"depth", 1.0f}, {"shape", 1.0f}}));
}

TEST(FactoryPresets, EveryNameIsAParameterOfItsKind) {
    std::vector<EffectInfo> all = builtin_effect_catalog();
    // MIDI kinds have presets too, so their entries join the list that is walked; without them the
    // count below would be 68, not 89.
    for (EffectInfo& m : builtin_midi_effect_catalog()) all.push_back(std::move(m));
    std::size_t presets = 0;
    for (const EffectInfo& entry : all) {
        for (const FactoryPreset& preset : factory_presets(entry.kind)) {
            ++presets;
            for (const auto& [name, value] : preset.params) {
                const ParamSpec* spec = find_param_spec(entry, name);
                // A null pointer means the entry has no such parameter; the ASSERT stops before
                // min and max are read through it.
                ASSERT_NE(spec, nullptr) << entry.kind << " " << preset.name << " " << name;
                EXPECT_GE(value, spec->min) << entry.kind << " " << preset.name << " " << name;
                EXPECT_LE(value, spec->max) << entry.kind << " " << preset.name << " " << name;
            }
        }
    }
    // Guards against loops that checked nothing: a kind whose presets are no longer found would
    // lower the count without failing a lookup. Adding or removing a preset changes this number as
    // well.
    EXPECT_EQ(presets, 89u);  // 68 of the built-in kinds (the delays' one list counted three times), 21 MIDI
    for (const FactoryRig& rig : factory_rigs()) {
        ASSERT_FALSE(rig.effects.empty());
        // The first effect must be the tuner with mute as its one parameter, set to 0; the ASSERT
        // above makes index 0 valid.
        EXPECT_EQ(rig.effects[0], (RigEffect{"util.tuner", {{"mute", 0.0f}}})) << rig.name;
        for (const RigEffect& effect : rig.effects) {
            const EffectInfo* entry = find_effect_info(all, effect.kind);
            ASSERT_NE(entry, nullptr) << rig.name << " " << effect.kind;
            // For rigs the names alone are looked up; the range check above is for presets.
            for (const auto& [name, value] : effect.params)
                EXPECT_NE(find_param_spec(*entry, name), nullptr) << rig.name << " " << effect.kind << " " << name;
        }
    }
}

// After trimming, the whole name must match: one letter more or less than "High gain" finds
// nothing. The kind keeps its case, so "Amp.amp" fails where "amp.amp" succeeds.
TEST(FactoryPresets, ByNameTrimmedAndIgnoringAsciiCase) {
    const struct {
        const char* kind;
        const char* name;
        bool found;
    } cases[] = {
        {"dyn.compressor", "  drum SMASH \t", true},
        {"dyn.compressor", "\u00a0Drum smash\u2003", true},  // Unicode white space
        {"amp.amp", "High gains", false},
        {"amp.amp", "High gai", false},
        {"amp.amp", "high gain", true},
        {"Amp.amp", "High gain", false},
        {"delay.analog", "slapback", true},
        {"reverb.hall", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(factory_preset(c.kind, c.name).has_value(), c.found) << c.kind << " " << c.name;
    const auto smash = factory_preset("dyn.compressor", " drum SMASH ");
    ASSERT_TRUE(smash);
    // Ordered by name bytes.
    const std::map<std::string, float> expected = {{"attack", 1},     {"knee", 0}, {"makeup", 10},
                                                   {"ratio", 10},     {"release", 60}, {"threshold", -30}};
    EXPECT_EQ(*smash, expected);
    // Names are unique only within a kind.
    EXPECT_NE(factory_preset("mod.flanger", "Subtle"), factory_preset("mod.chorus", "Subtle"));
}

TEST(FactoryRigs, NamesAndLookups) {
    std::vector<std::string> names;
    for (const FactoryRig& rig : factory_rigs()) names.push_back(rig.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Clean", "Crunch", "Lead", "Bass DI", "High gain", "Ambient clean",
                                                "Bass drive"}));
    // A name may carry "guitar" as an extra last word: "Lead guitar" and "lead" both find a rig,
    // while "guitar" alone and "Lead guitars" find none.
    const struct {
        const char* name;
        const char* rig;  // none: no rig
        std::size_t effects;
    } cases[] = {
        {"  HIGH GAIN guitar ", "High gain", 6},
        {"Bass DI guitar", "Bass DI", 3},
        {"lead", "Lead", 7},
        {"Lead guitar", "Lead", 7},
        {"guitar", nullptr, 0},
        {"Lead guitars", nullptr, 0},
        {"CLEAN GUITAR", "Clean", 7},
        {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chain = factory_rig(c.name);
        ASSERT_EQ(chain.has_value(), c.rig != nullptr);
        // Names meant to find nothing end here, before the empty optional is dereferenced.
        if (!chain) continue;
        ASSERT_EQ(chain->size(), c.effects);
        for (const project::EffectSpec& spec : *chain) {
            EXPECT_EQ(spec.id, "");
            EXPECT_FALSE(spec.bypass);
            // Fails as soon as one of the four is set.
            EXPECT_FALSE(spec.plugin || spec.sidechain || spec.file || spec.name);
        }
    }
    const auto lead = factory_rig("Lead");
    ASSERT_TRUE(lead);
    // Index 5 exists because the table above has already required seven effects for "lead".
    const project::EffectSpec& delay = (*lead)[5];
    EXPECT_EQ(delay.kind, "delay.digital");
    EXPECT_EQ(delay.params,
              (std::map<std::string, float>{{"feedback", 0.3f}, {"mix", 0.2f}, {"sync", 0.75f}, {"tone", 5000.0f}}));
    // The map comparison already rules this out; the line states the rule by itself: the rig sets
    // sync and leaves time unset.
    EXPECT_EQ(delay.params.count("time"), 0u);
}

}  // namespace
}  // namespace ortle::desktop::factory_presets_test
