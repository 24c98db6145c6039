// The built-in and MIDI effect catalogues: their JSON against the numbers numpy writes for the
// catalogue's decimal values, the controls, options and choice ranges, the lookups, and the
// agreement of every entry with the kind's own parameter table.

#include "effects/effect_catalog.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"
#include "programs.hpp"

namespace ortle::desktop::effect_catalog_test {
namespace {

namespace bt = base::testing;

// What the test folder's script writes for "effects" or "midi"; none without python3-numpy.
std::optional<std::string> expected_json(const char* which) {
    const auto python = bt::python_with_modules("numpy");
    if (!python) return std::nullopt;
    auto out = bt::program_output(*python, {TUNVALE_TEST_DATA "/effect_catalog_expected.py", which});
    // A missing numpy and a failing script both give nullopt, but only the failing script also
    // records a test failure here.
    EXPECT_TRUE(out) << "the script failed";
    return out;
}

TEST(EffectCatalog, JsonEqualsTheCatalogueWrittenByNumpy) {
    const auto effects = expected_json("effects");
    const auto midi = expected_json("midi");
    if (!effects || !midi) GTEST_SKIP() << "python3 with numpy is not installed";
    // The texts are compared whole, so the order of entries and fields and the spelling of each
    // number count as well as the values.
    EXPECT_EQ(effect_catalog_json(builtin_effect_catalog()), *effects);
    EXPECT_EQ(effect_catalog_json(builtin_midi_effect_catalog()), *midi);
}

TEST(EffectCatalog, EntriesParametersAndControls) {
    const std::vector<EffectInfo> catalogue = builtin_effect_catalog();
    ASSERT_EQ(catalogue.size(), 23u);
    std::size_t params = 0;
    std::set<std::string> kinds;
    for (const EffectInfo& entry : catalogue) {
        SCOPED_TRACE(entry.kind);
        // insert().second is false for a kind already in the set, so a duplicate entry fails here;
        // a lookup by kind can only be unambiguous while kinds are unique.
        EXPECT_TRUE(kinds.insert(entry.kind).second);
        params += entry.params.size();
        // The set starts empty for each entry because ids are unique only within one: "mode"
        // belongs to both drive.overdrive and drive.distortion.
        std::set<std::string> ids;
        for (const ParamSpec& p : entry.params) {
            SCOPED_TRACE(p.id);
            EXPECT_TRUE(ids.insert(p.id).second);
            EXPECT_LE(p.min, p.default_value);
            EXPECT_LE(p.default_value, p.max);
            // Comparing two conditions for equality checks both directions: a pointer appears only
            // on non-choice parameters of the Amp group, and each of those has one. So amp.amp's
            // "gain" is a pointer while its "cab", a choice, is a selector.
            EXPECT_EQ(p.control == "pointer", entry.group == "Amp" && p.unit != "choice");
            if (p.unit == "choice") {
                EXPECT_EQ(p.min, 0.0f);
                // A choice's value is the index of an option, so the 4 cabs of amp.amp give a
                // maximum of 3. With no options, size() - 1 would wrap round to a huge number and
                // the comparison would fail.
                EXPECT_EQ(p.max, static_cast<float>(p.options.size() - 1));
                EXPECT_EQ(p.control, "selector");
            } else {
                EXPECT_TRUE(p.options.empty());
            }
        }
    }
    // The total runs over all 23 entries, 41 of the parameters being the equaliser's, so adding or
    // removing a parameter means changing this number too.
    EXPECT_EQ(params, 142u);
    EXPECT_EQ(catalogue.front().kind, "util.tuner");
    EXPECT_EQ(catalogue.back().kind, "hw.insert");

    // The hw.insert rows show that a selector need not be a choice: "out" and "in" have no options
    // and a maximum of 7, so their unit is something other than "choice", or the loop above would
    // fail on them.
    const struct {
        const char* kind;
        const char* id;
        const char* control;
        std::size_t options;
        float max;
    } cases[] = {
        {"amp.amp", "gain", "pointer", 0, 50},         {"amp.amp", "cab", "selector", 4, 3},
        {"reverb.convolution", "room", "selector", 6, 5}, {"eq.parametric", "b8type", "selector", 6, 5},
        {"drive.overdrive", "mode", "selector", 2, 1},  {"drive.distortion", "mode", "selector", 5, 4},
        {"hw.insert", "out", "selector", 0, 7},        {"hw.insert", "in", "selector", 0, 7},
        {"hw.insert", "latency", "knob", 0, 48000},    {"util.tuner", "mute", "toggle", 0, 1},
        {"delay.tape", "sync", "knob", 0, 4},          {"mod.tremolo", "sync", "knob", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.id);
        const EffectInfo* entry = find_effect_info(catalogue, c.kind);
        // The lookups give null when nothing matches, so each result is asserted before it is
        // dereferenced. A found entry points into the catalogue, which has to outlive it.
        ASSERT_NE(entry, nullptr);
        const ParamSpec* p = find_param_spec(*entry, c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->control, c.control);
        EXPECT_EQ(p->options.size(), c.options);
        EXPECT_EQ(p->max, c.max);
    }
    EXPECT_EQ(find_param_spec(*find_effect_info(catalogue, "reverb.convolution"), "room")->options[1], "Studio Room");
}

TEST(EffectCatalog, TheEqualiserComesFromItsBandLoop) {
    // The list is kept in a local because eq refers to an element of it; looking the entry up in a
    // temporary would leave eq dangling.
    const std::vector<EffectInfo> catalogue = builtin_effect_catalog();
    const EffectInfo& eq = *find_effect_info(catalogue, "eq.parametric");
    // Eight bands of five parameters and one output level: 8 * 5 + 1 = 41, which puts the last
    // band's Q at index 39 and the output at 40.
    ASSERT_EQ(eq.params.size(), 41u);
    const char* first[] = {"b1on", "b1type", "b1freq", "b1gain", "b1q"};
    const char* labels[] = {"Band 1 on", "Band 1 type", "Band 1 frequency", "Band 1 gain", "Band 1 Q"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(eq.params[i].id, first[i]);
        EXPECT_EQ(eq.params[i].label, labels[i]);
    }
    EXPECT_EQ(eq.params[39].id, "b8q");
    EXPECT_EQ(eq.params[40].id, "output");
    // Band defaults: on, type, frequency and Q of each band.
    const float defaults[8][4] = {{0, 0, 40, 0.71f},  {1, 1, 100, 0.71f}, {1, 2, 250, 1},  {1, 2, 700, 1},
                                  {1, 2, 1800, 1},    {1, 2, 4000, 1},    {1, 4, 8000, 0.71f}, {0, 5, 16000, 0.71f}};
    // Band b + 1 starts at index 5 * b. For b = 2 the frequency is params[12], 250, and the Q is
    // params[14], 1. The gain at offset 3 has no column in the table, since it is 0 for every
    // band.
    for (std::size_t b = 0; b < 8; ++b) {
        SCOPED_TRACE(b + 1);
        EXPECT_EQ(eq.params[5 * b].default_value, defaults[b][0]);
        EXPECT_EQ(eq.params[5 * b + 1].default_value, defaults[b][1]);
        EXPECT_EQ(eq.params[5 * b + 2].default_value, defaults[b][2]);
        EXPECT_EQ(eq.params[5 * b + 3].default_value, 0.0f);
        EXPECT_EQ(eq.params[5 * b + 4].default_value, defaults[b][3]);
    }
    // Band numbers in the ids run from 1 to 8, so the ids just outside that range find nothing.
    EXPECT_NE(find_param_spec(eq, "b8q"), nullptr);
    EXPECT_EQ(find_param_spec(eq, "b0on"), nullptr);
    EXPECT_EQ(find_param_spec(eq, "b9on"), nullptr);
}

TEST(EffectCatalog, LookupsCompareBytes) {
    const std::vector<EffectInfo> effects = builtin_effect_catalog();
    const std::vector<EffectInfo> midi = builtin_midi_effect_catalog();
    // None of these match: an unknown kind, an empty one, one that differs only in case, and one
    // that belongs to the MIDI catalogue.
    for (const char* kind : {"plugin", "", "Dyn.Gate", "midi.chord"}) EXPECT_EQ(find_effect_info(effects, kind), nullptr) << kind;
    // Comparing addresses shows that the lookup returns the list's own element, not a copy.
    EXPECT_EQ(find_effect_info(effects, "dyn.gate"), &effects[1]);
    EXPECT_EQ(find_effect_info(midi, "dyn.gate"), nullptr);
    // "scale" in two MIDI kinds: the kind decides which one.
    EXPECT_EQ(find_param_spec(*find_effect_info(midi, "midi.scale"), "scale")->unit, "choice");
    EXPECT_EQ(find_param_spec(*find_effect_info(midi, "midi.length"), "scale")->unit, "x");
    const EffectInfo& velocity = *find_effect_info(midi, "midi.velocity");
    ASSERT_EQ(velocity.params.size(), 4u);
    for (const ParamSpec& p : velocity.params) {
        EXPECT_EQ(p.unit, "");
        EXPECT_EQ(p.control, "knob");
    }
    const EffectInfo& scale = *find_effect_info(midi, "midi.scale");
    ASSERT_EQ(scale.params.size(), 2u);
    EXPECT_EQ(scale.params[0].options.size(), 12u);
    EXPECT_EQ(scale.params[1].options.size(), 9u);
}

TEST(EffectCatalog, EveryCallGivesAListOfItsOwn) {
    // The first list is changed in a nested label and in its length. If calls shared their
    // entries, the second list would show "changed" or only 22 entries.
    std::vector<EffectInfo> first = builtin_effect_catalog();
    first[0].params[0].label = "changed";
    first.pop_back();
    const std::vector<EffectInfo> second = builtin_effect_catalog();
    EXPECT_EQ(second.size(), 23u);
    EXPECT_EQ(second[0].params[0].label, "Mute while tuning");
}

TEST(EffectCatalog, AgreesWithTheKindsOwnTables) {
    // Every parameter a processor offers is in its entry, in the table's order, with the table's
    // default; the entry adds only what the table does not hold (the insert's build values).
    const std::vector<EffectInfo> catalogue = builtin_effect_catalog();
    for (std::string_view kind : audio::builtin_effect_kinds()) {
        SCOPED_TRACE(kind);
        const EffectInfo* entry = find_effect_info(catalogue, kind);
        ASSERT_NE(entry, nullptr);
        std::vector<std::string> offered;
        for (const audio::EffectParam& p : audio::builtin_effect_params(kind)) {
            // Parameters the processor does not offer are skipped, so one that turns up in the
            // entry makes the list comparison below fail.
            if (!p.offered) continue;
            offered.emplace_back(p.name);
            const ParamSpec* spec = find_param_spec(*entry, p.name);
            ASSERT_NE(spec, nullptr) << p.name;
            EXPECT_EQ(spec->default_value, p.default_value) << p.name;
            EXPECT_EQ(spec->min, p.min) << p.name;
        }
        std::vector<std::string> ids;
        for (const ParamSpec& p : entry->params) ids.push_back(p.id);
        // Comparing whole lists checks the order as well, and that neither side has an id the
        // other lacks, which the lookups above cannot show.
        EXPECT_EQ(ids, offered);
    }
    const std::vector<EffectInfo> midi = builtin_midi_effect_catalog();
    // This table holds the rows of all MIDI kinds together, so each row is looked up by kind first
    // and then by name; "scale" alone would fit two kinds. A row's fallback is what the catalogue
    // calls the default value.
    for (const project::MidiParamSpec& row : project::midi_param_table()) {
        const ParamSpec* spec = find_param_spec(*find_effect_info(midi, row.kind), row.name);
        ASSERT_NE(spec, nullptr) << row.name;
        EXPECT_EQ(spec->max, row.max) << row.name;
        EXPECT_EQ(spec->default_value, row.fallback) << row.name;
    }
}

}  // namespace
}  // namespace ortle::desktop::effect_catalog_test
