// Section rigs on plain records: the rig a set_section_rig argument resolves to (names, factory
// rigs, refusals), the pedal comparison, the timeline of live and chain switches with its
// refusals and parameter sets, and the rigs a clip-launcher section slot plays with.
#include "audio/section_rigs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document_fixture.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/factory_rigs.hpp"

namespace section_rigs_test {

using namespace ortle;
using namespace ortle::desktop;
using ortle::desktop::testing::effect;
using ortle::desktop::testing::plugin_effect;

namespace {

// Builds small arrangements in memory and checks how section rigs are resolved, compared and
// turned into a timeline. Resolution turns a request into a stored rig, a removal or a refusal
// text. The pedal comparison then decides how a rig can be reached during playback: the same
// pedals give a live switch of bypass and parameters, other pedals a switch to a separate chain,
// and other pedals with a plug-in a refusal. The last test picks one rig per track for a launcher
// slot. Most tests are tables whose case name is printed on failure.
project::AudioTrack audio_track(std::string id, project::EffectChain chain, std::string name = "Guitar") {
    project::AudioTrack t;
    t.id = std::move(id);
    t.name = std::move(name);
    t.effects = std::move(chain);
    return t;
}

project::Section section(std::string name, std::uint32_t space, std::vector<project::SectionRig> rigs = {}) {
    project::Section s;
    s.name = std::move(name);
    s.space = space;
    s.rigs = std::move(rigs);
    return s;
}

// Takes just the kinds of the named factory rig and numbers the ids from fx-1, passing no
// parameter values, so a name found for this chain must come from its kinds. The lambda returns
// the effects by value, and the range-for keeps that temporary alive for the whole loop. An
// unknown name gives an empty chain.
project::EffectChain kinds_of(const std::string& rig) {
    project::EffectChain chain;
    for (const RigEffect& e : [&] {
             for (const FactoryRig& r : factory_rigs())
                 if (r.name == rig) return r.effects;
             return std::vector<RigEffect>{};
         }())
        chain.push_back(effect("fx-" + std::to_string(chain.size() + 1), e.kind));
    return chain;
}

// The chain a guitar track plays through: a drive and a delay.
project::EffectChain own_chain() {
    return {effect("fx-1", "drive.overdrive", {{"gain", 10.0f}}), effect("fx-2", "delay.analog", {{"mix", 0.2f}})};
}

// The sections start at spaces 0 and 16, so a request for space 3 or 5 falls inside Verse and has
// to be refused.
project::Arrangement arrangement_with(project::EffectChain chain) {
    project::Arrangement a;
    a.audio_tracks = {audio_track("a-1", std::move(chain))};
    a.sections = {section("Verse", 0), section("Chorus", 16)};
    return a;
}

// Gives section k the time 8k seconds and its index, whatever its space is: the third section is
// at 16.0 even when its space is 8. Expected switch times in the timeline tests follow from this.
std::vector<SectionMark> marks_at_sections(std::size_t n) {
    std::vector<SectionMark> marks;
    for (std::size_t k = 0; k < n; ++k) marks.push_back({double(k) * 8.0, k});
    return marks;
}

// Built on the first call and then shared by reference, so the effect entries the tests look up in
// it stay valid until the program ends.
const std::vector<EffectInfo>& catalogue() {
    static const std::vector<EffectInfo> c = builtin_effect_catalog();
    return c;
}

}  // namespace

TEST(SectionRigResolution, NamesEffectsAndRefusals) {
    const std::string fifty(50, 'x');
    const std::string ae = "\xC3\xA6";  // æ, two bytes, one scalar value
    std::string fifty_ae;
    for (int i = 0; i < 50; ++i) fifty_ae += ae;
    struct Case {
        const char* name;
        project::EffectChain chain;
        std::uint32_t space;
        std::string track;
        std::optional<RigIn> rig;
        std::string refusal;   // empty: resolves
        std::string rig_name;  // the stored name when it resolves
        std::string effects_of;  // the factory rig whose effects it holds; empty: the track's chain
    };
    // Trimming covers Unicode spaces too: the first name starts with an em space, three bytes in
    // UTF-8. A preset is matched without regard to case or outer spaces and stored under its
    // proper name, while "Lead guitar" finds the rig "Lead" yet keeps the longer name. The last
    // cases break two rules at once to fix the order of checks: track, then section, then rig.
    const std::vector<Case> cases = {
        {"trimmed name", own_chain(), 0, "a-1", CurrentRig{"\xE2\x80\x83 Dirty \t"}, "", "Dirty", ""},
        {"cut to 40 characters", own_chain(), 16, "a-1", CurrentRig{fifty}, "", std::string(40, 'x'), ""},
        {"cut by scalar values, not bytes", own_chain(), 0, "a-1", CurrentRig{fifty_ae}, "", [&] {
             // Forty two-byte characters make 80 bytes; a cut at 40 bytes would leave 20 of them.
             std::string s;
             for (int i = 0; i < 40; ++i) s += ae;
             return s;
         }(), ""},
        {"blank name, no kinds match", own_chain(), 0, "a-1", CurrentRig{"   "}, "", "Rig", ""},
        {"no name, the kinds of Crunch", kinds_of("Crunch"), 0, "a-1", CurrentRig{}, "", "Crunch", ""},
        // "Bass DI" and no other rig has these kinds; a first match wins where two share them.
        {"no name, the kinds of Bass DI", kinds_of("Bass DI"), 0, "a-1", CurrentRig{std::nullopt}, "", "Bass DI", ""},
        {"empty chain", {}, 0, "a-1", CurrentRig{"Mine"}, "Guitar has no rig yet: add pedals in Devices, or pick one of the rigs.",
         "", ""},
        {"preset in other case", own_chain(), 0, "a-1", PresetRig{" high GAIN "}, "", "High gain", "High gain"},
        {"preset with guitar kept as passed", own_chain(), 0, "a-1", PresetRig{"Lead guitar"}, "", "Lead guitar", "Lead"},
        {"unknown preset", own_chain(), 0, "a-1", PresetRig{"Lead guitars"}, "There is no rig called Lead guitars.", "", ""},
        {"a tab track's id", own_chain(), 0, "t-1", CurrentRig{}, "No audio track t-1.", "", ""},
        {"a space inside a section", own_chain(), 3, "a-1", CurrentRig{}, "There is no section there.", "", ""},
        {"the track is checked before the section", own_chain(), 3, "a-9", CurrentRig{}, "No audio track a-9.", "", ""},
        {"the section before the rig", {}, 5, "a-1", CurrentRig{}, "There is no section there.", "", ""},
    };
    for (const Case& c : cases) {
        const project::Arrangement a = arrangement_with(c.chain);
        const auto out = resolve_section_rig(a, c.space, c.track, c.rig);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(out) << c.name;
            EXPECT_EQ(out.error(), c.refusal) << c.name;
            // A refusal holds no rig, so the checks below must be skipped.
            continue;
        }
        // The error is read just when the assertion fails, since the streamed message isn't
        // evaluated otherwise.
        ASSERT_TRUE(out) << c.name << ": " << out.error();
        // There are two layers: the outer result says whether the request was accepted, the inner
        // optional whether there is a rig to store. Both must be checked before the double
        // dereference below.
        ASSERT_TRUE(out->has_value()) << c.name;
        EXPECT_EQ((*out)->track, c.track) << c.name;
        EXPECT_EQ((*out)->name, c.rig_name) << c.name;
        // A current rig is an exact copy of the track's chain, ids and parameters included; a
        // preset brings the factory rig's effects instead.
        EXPECT_EQ((*out)->effects, c.effects_of.empty() ? c.chain : *factory_rig(c.effects_of)) << c.name;
    }
    const auto none = resolve_section_rig(arrangement_with(own_chain()), 16, "a-1", std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value()) << "a null rig takes the track's rig off";
}

TEST(SectionRigPedals, WhatCountsAsTheSamePedals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto conv = [](std::map<std::string, float> params) { return effect("fx-9", "reverb.convolution", params); };
    // Takes the effect by value, so the change is made to a copy and the chain it came from keeps
    // its fields.
    auto with = [](project::EffectSpec e, auto change) {
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        project::EffectChain a, b;
        bool same;
    };
    // Pedals are compared slot by slot on what a live switch can't change: kind, sidechain, file,
    // plug-in and a convolution's room. Room compares as a plain float, so two NaN rooms differ,
    // and a room that is present differs from an absent one even though two absent ones match.
    const std::vector<Case> cases = {
        {"bypass, params, ids and names ignored", own_chain(),
         {with(effect("x", "drive.overdrive", {{"gain", 40.0f}}, true), [](auto& e) { e.name = "Mine"; }),
          effect("y", "delay.analog")},
         true},
        {"another length", own_chain(), {own_chain()[0]}, false},
        {"another kind", own_chain(), {own_chain()[0], effect("fx-2", "delay.tape")}, false},
        {"another sidechain", own_chain(), {own_chain()[0], with(own_chain()[1], [](auto& e) { e.sidechain = "b-1"; })},
         false},
        {"another file", own_chain(), {own_chain()[0], with(own_chain()[1], [](auto& e) { e.file = "hall.wav"; })}, false},
        {"a plug-in field differs", {plugin_effect("fx-1", "k1")}, {plugin_effect("fx-1", "k2")}, false},
        {"the same plug-in", {plugin_effect("fx-1", "k1")}, {plugin_effect("fx-7", "k1")}, true},
        {"equal rooms", {conv({{"room", 2.0f}, {"mix", 1.0f}})}, {conv({{"room", 2.0f}})}, true},
        {"other rooms", {conv({{"room", 2.0f}})}, {conv({{"room", 3.0f}})}, false},
        {"one room absent", {conv({{"room", 2.0f}})}, {conv({})}, false},
        {"both rooms absent", {conv({})}, {conv({{"mix", 0.5f}})}, true},
        {"a NaN room", {conv({{"room", nan}})}, {conv({{"room", nan}})}, false},
        {"room matters only for convolution", {effect("fx-1", "reverb.hall", {{"room", 1.0f}})},
         {effect("fx-1", "reverb.hall", {{"room", 2.0f}})}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_pedals(c.a, c.b), c.same) << c.name;
        // The answer must not depend on which chain is the track's and which the rig's.
        EXPECT_EQ(same_pedals(c.b, c.a), c.same) << c.name << " (swapped)";
    }
}

TEST(SectionRigTimeline, SwitchesAndStates) {
    const project::EffectChain own = own_chain();
    project::EffectChain bypassed = own;
    // Same pedals as the track's with the delay switched off, which makes this rig a live state
    // that needs no chain of its own.
    bypassed[1].bypass = true;
    const project::EffectChain other = {effect("fx-1", "amp.amp", {{"gain", 40.0f}})};
    const project::SectionRig live_rig{"a-1", "Quiet", bypassed};
    const project::SectionRig other_rig{"a-1", "Amp", other};
    const project::SectionRig plugin_rig{"a-1", "Hosted", {plugin_effect("fx-1", "k")}};

    struct Case {
        const char* name;
        std::vector<project::Section> sections;
        std::vector<double> switch_times;
        // An empty entry is a live state on the track's own chain; a number is an index into the
        // plan's chains.
        std::vector<std::optional<std::uint64_t>> switch_chains;
        std::size_t chains;
        std::vector<std::string> messages;
    };
    // The text names the section, so both cases that expect it put the plug-in rig in a section
    // called B, even where that section comes first.
    const std::string refused =
        "Guitar: the rig \"Hosted\" at B has a plug-in and other pedals than the track's, so it can't be switched to "
        "while playing. Keep the same pedals in the same order and switch them on and off.";
    // A rig goes on until another takes over, so a section without one adds no switch: in the
    // first case D at 24.0 keeps C's rig. In the third case the marks are 0.0, 8.0 and 16.0, and
    // the first and last share chain 0 instead of storing the same effects twice. A refused rig
    // changes nothing, so the state before it carries on through the later sections.
    const std::vector<Case> cases = {
        {"rig only in the third of four",
         {section("A", 0), section("B", 4), section("C", 8, {live_rig}), section("D", 12)},
         {16.0},
         {std::nullopt},
         0,
         {}},
        {"two sections with one rig give one switch",
         {section("A", 0), section("B", 4, {live_rig}), section("C", 8, {live_rig})},
         {8.0},
         {std::nullopt},
         0,
         {}},
        {"a rig of other pedals is a chain state; one chain for two sections",
         {section("A", 0, {other_rig}), section("B", 4, {live_rig}), section("C", 8, {other_rig})},
         {0.0, 8.0, 16.0},
         {0, std::nullopt, 0},
         1,
         {}},
        {"a refused plug-in rig warns once and the rig before goes on",
         {section("A", 0, {other_rig}), section("B", 4, {plugin_rig}), section("C", 8)},
         {0.0},
         {0},
         1,
         {refused}},
        {"a refused rig at the start leaves the own chain",
         {section("B", 0, {plugin_rig}), section("C", 8)},
         {},
         {},
         0,
         {refused}},
        {"another track's rig only", {section("A", 0, {{"a-2", "Theirs", other}})}, {}, {}, 0, {}},
    };
    const project::AudioTrack track = audio_track("a-1", own);
    for (const Case& c : cases) {
        const RigPlan plan = build_rig_timeline(track, c.sections, marks_at_sections(c.sections.size()), catalogue());
        // Stops the test on a wrong count, because the loop below indexes the plan's switches by
        // the expected ones.
        ASSERT_EQ(plan.switches.size(), c.switch_times.size()) << c.name;
        for (std::size_t j = 0; j < c.switch_times.size(); ++j) {
            EXPECT_EQ(plan.switches[j].at, c.switch_times[j]) << c.name << " #" << j;
            EXPECT_EQ(plan.switches[j].state.chain, c.switch_chains[j]) << c.name << " #" << j;
        }
        EXPECT_EQ(plan.chains.size(), c.chains) << c.name;
        EXPECT_EQ(plan.messages, c.messages) << c.name;
        if (c.chains > 0) {
            // Holds for the whole table because `other_rig` is the one rig here that is given a
            // chain.
            EXPECT_EQ(plan.chains[0], other) << c.name;
        }
    }
}

TEST(SectionRigTimeline, EmptyWithoutARigForTheTrack) {
    const project::AudioTrack track = audio_track("a-1", own_chain());
    const std::vector<project::Section> sections = {section("A", 0, {{"a-2", "Theirs", own_chain()}})};
    // Another track's rig must leave no trace, neither a switch nor a message, so the plan equals
    // a default one.
    EXPECT_TRUE(rig_plans_equal(build_rig_timeline(track, sections, marks_at_sections(1), catalogue()), RigPlan{}));
    EXPECT_TRUE(rig_plans_equal(build_rig_timeline(track, {}, {}, catalogue()), RigPlan{}));
}

TEST(SectionRigTimeline, LiveStatesCarryBypassAndParameterSets) {
    project::EffectChain own = {effect("fx-1", "drive.overdrive", {{"gain", 10.0f}}), plugin_effect("fx-2", "k"),
                                effect("fx-3", "reverb.convolution", {{"room", 1.0f}, {"mix", 0.5f}})};
    project::EffectChain rig = own;
    // Replaces the whole map, so the rig no longer holds "gain" and the switch has to supply a
    // value for it.
    rig[0].params = {{"tone", 2000.0f}, {"nonsense", 7.0f}};
    rig[1].bypass = true;
    // Keeps room at 1, equal to the track's, so these still count as the same pedals and the
    // switch stays live; "mix" is dropped to fall back to its default.
    rig[2].params = {{"room", 1.0f}};
    const std::vector<project::Section> sections = {section("A", 0), section("B", 4, {{"a-1", "Bright", rig}})};
    const RigPlan plan =
        build_rig_timeline(audio_track("a-1", own), sections, marks_at_sections(2), catalogue());

    const EffectInfo* drive = find_effect_info(catalogue(), "drive.overdrive");
    const EffectInfo* conv = find_effect_info(catalogue(), "reverb.convolution");
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(conv, nullptr);
    auto default_of = [](const EffectInfo* e, const char* id) { return find_param_spec(*e, id)->default_value; };

    using P = std::vector<std::tuple<std::string, std::uint64_t, float>>;
    // Flattens the parameters to tuples in the order name, slot, value, so one comparison checks
    // the names, their order and the exact values.
    auto params_of = [](const RigState& s) {
        P out;
        for (const RigParam& p : s.params) out.emplace_back(p.name, p.slot, p.value);
        return out;
    };
    // Names by byte order per slot; an unknown name the effect does not hold is left out; the
    // plug-in slot gives none; "room" never.
    EXPECT_EQ(params_of(plan.start), (P{{"gain", 0, 10.0f}, {"tone", 0, default_of(drive, "tone")}, {"mix", 2, 0.5f}}));
    EXPECT_EQ(plan.start.bypass, (std::vector<std::uint8_t>{0, 0, 0}));
    ASSERT_EQ(plan.switches.size(), 1u);
    const RigState& s = plan.switches[0].state;
    // No chain index: the switch works on the track's own pedals.
    EXPECT_FALSE(s.chain);
    EXPECT_EQ(s.bypass, (std::vector<std::uint8_t>{0, 1, 0})) << "only the plug-in's byte differs";
    // A live state has to spell out each parameter that either chain sets, or a value would linger
    // from the state before. The rig lacks "gain" and "mix", so they go to the catalogue's
    // defaults rather than staying at 10 and 0.5. "nonsense" has no default but the rig sets it,
    // so it is passed on as 7.
    EXPECT_EQ(params_of(s), (P{{"gain", 0, default_of(drive, "gain")},
                               {"nonsense", 0, 7.0f},
                               {"tone", 0, 2000.0f},
                               {"mix", 2, default_of(conv, "mix")}}));
    EXPECT_EQ(plan.switches[0].at, 8.0);

    // A different room on the convolution: other pedals, no plug-in among the rig's... but this
    // rig holds the track's plug-in, so it is refused.
    rig[2].params = {{"room", 2.0f}};
    const std::vector<project::Section> roomy = {section("A", 0), section("B", 4, {{"a-1", "Roomy", rig}})};
    const RigPlan refused = build_rig_timeline(audio_track("a-1", own), roomy, marks_at_sections(2), catalogue());
    EXPECT_TRUE(refused.switches.empty());
    EXPECT_EQ(refused.messages.size(), 1u);
}

TEST(SectionRigTimeline, AnotherRoomWithoutPlugInIsAChainSwitch) {
    const project::EffectChain own = {effect("fx-1", "reverb.convolution", {{"room", 1.0f}})};
    project::EffectChain rig = own;
    rig[0].params["room"] = 2.0f;
    const std::vector<project::Section> sections = {section("A", 0), section("B", 4, {{"a-1", "Big", rig}})};
    const RigPlan plan = build_rig_timeline(audio_track("a-1", own), sections, marks_at_sections(2), catalogue());
    ASSERT_EQ(plan.switches.size(), 1u);
    EXPECT_EQ(plan.switches[0].state.chain, std::optional<std::uint64_t>(0));
    // The chain carries its own values, room 2 among them, so the state has no parameters to set.
    EXPECT_TRUE(plan.switches[0].state.params.empty());
    ASSERT_EQ(plan.chains.size(), 1u);
    EXPECT_EQ(plan.chains[0], rig);
}

TEST(SectionRigSlots, EveryTrackGetsARig) {
    const std::vector<project::AudioTrack> tracks = {audio_track("a-1", own_chain()),
                                                     audio_track("a-2", {effect("fx-1", "amp.amp")}),
                                                     audio_track("a-3", {})};
    const std::vector<project::Section> sections = {section("A", 0, {{"a-2", "From A", {}}}), section("B", 8),
                                                    section("C", 16, {{"a-2", "From C", {}}})};
    // Two entries for a-1 show that the first one wins. a-2 has none here and falls back to the
    // sections, and a-3 has no rig anywhere.
    const std::vector<project::SectionRig> slot = {{"a-1", "Slot's", {effect("fx-1", "drive.boost")}},
                                                   {"a-1", "Second", {}}};
    struct Case {
        const char* name;
        // Index of the section the slot lies in; the search for a rig starts there and goes
        // backwards, so from B (1) it reaches A, while C (2) finds its own.
        std::optional<std::size_t> containing;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"in B: A's rig is the nearest before", 1, {"Slot's", "From A", ""}},
        {"in C: its own", 2, {"Slot's", "From C", ""}},
        {"before every section: own chains", std::nullopt, {"Slot's", "", ""}},
    };
    for (const Case& c : cases) {
        const auto rigs = slot_section_rigs(tracks, sections, slot, c.containing);
        ASSERT_EQ(rigs.size(), 3u) << c.name;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(rigs[i].track, tracks[i].id) << c.name;
            EXPECT_EQ(rigs[i].name, c.names[i]) << c.name << " #" << i;
        }
        // Without a containing section a-2 gets no section's rig, so the unnamed entry must hold
        // the track's own effects. The slot can then set a definite rig on each track.
        if (!c.containing) {
            EXPECT_EQ(rigs[1].effects, tracks[1].effects) << c.name;
        }
    }
}

}  // namespace section_rigs_test
