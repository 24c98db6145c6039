/*
 * Fixes how effects and their plug-in references are written to and read from JSON, and when two
 * effects or chains count as equal. Text is compared exactly, since member order, omitted members
 * and the wording of errors are all part of the format. Reading is checked both from text, where
 * errors carry a line and column, and from parsed values, where they don't. One effect with all
 * its optional members set serves both the round trips and the equality checks, which change one
 * member of a copy at a time.
 */
#include "ortle/project/effects/effect_spec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

using testing::BadInput;

// Every optional member of the effect is set; only the plug-in's state is left empty, so that its
// written null is seen. 0.25 is exact in binary and prints short.
EffectSpec plugin_effect() {
    return EffectSpec{"fx-2", "plugin", {{"7", 0.25f}}, true,
                      PluginRef{"clap", "/opt/a.clap", "com.a", "A", "V", std::nullopt}, std::string("b-1"),
                      std::string("ir.wav"), std::string("Space")};
}

TEST(EffectSpecJson, WrittenFormsKeepTableOrderAndOmitNone) {
    EffectSpec plain{"fx-1", "dyn.compressor", {{"mix", 0.5f}, {"drive", 3.0f}}, false, {}, {}, {}, {}};
    // The params come out as drive then mix though given the other way round, so the order of
    // insertion is not kept. Empty optional members of an effect are left out.
    EXPECT_EQ(json::write_compact(plain),
              R"({"id":"fx-1","kind":"dyn.compressor","params":{"drive":3.0,"mix":0.5},"bypass":false})");
    // Unlike the effect's own optional members, an empty plug-in state is written, as null.
    EXPECT_EQ(json::write_compact(plugin_effect()),
              R"({"id":"fx-2","kind":"plugin","params":{"7":0.25},"bypass":true,"plugin":{"format":"clap",)"
              R"("path":"/opt/a.clap","cid":"com.a","name":"A","vendor":"V","state":null},"sidechain":"b-1",)"
              R"("file":"ir.wav","name":"Space"})");
    EXPECT_EQ(json::write_pretty(EffectSpec{}), "{\n  \"id\": \"\",\n  \"kind\": \"\",\n  \"params\": {},\n  \"bypass\": false\n}");
    // The value form widens each f32 exactly.
    EffectSpec tenth{"", "", {{"x", 0.1f}}, false, {}, {}, {}, {}};
    // The value form also sorts its members by name, while writing the effect directly keeps the
    // member order and the shortest f32 text, 0.1.
    EXPECT_EQ(json::write_compact(json::to_value(tenth)), R"({"bypass":false,"id":"","kind":"","params":{"x":0.10000000149011612}})");
    EXPECT_EQ(json::write_compact(tenth), R"({"id":"","kind":"","params":{"x":0.1},"bypass":false})");

    testing::expect_round_trips(plain);
    testing::expect_round_trips(plugin_effect());
    // Covers a state that is set, which plugin_effect leaves empty.
    testing::expect_round_trips(PluginRef{"vst3", "p", "c", "", "", std::string("s")});
}

TEST(EffectSpecJson, ReadsDefaultsNullsAndArrays) {
    auto empty = json::read_text<EffectSpec>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, EffectSpec{});
    // A null optional member reads as absent and is not written back; the unknown member "other"
    // is skipped.
    auto nulls = json::read_text<EffectSpec>(
        R"({"kind": "drive.boost", "plugin": null, "sidechain": null, "file": null, "name": null, "other": [1, {}]})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->kind, "drive.boost");
    EXPECT_FALSE(nulls->plugin || nulls->sidechain || nulls->file || nulls->name);
    EXPECT_EQ(json::write_compact(*nulls), R"({"id":"","kind":"drive.boost","params":{},"bypass":false})");

    auto params = json::read_text<EffectSpec>(R"({"params": {"gain": 2, "gain": 3.5}})");
    ASSERT_TRUE(params);
    EXPECT_EQ(params->params.at("gain"), 3.5f);  // a repeated name keeps its last value

    // An array fills the members in their written order, and a short one leaves the rest at their
    // defaults, in the nested plug-in too.
    auto positional = json::read_text<EffectSpec>(R"(["fx-9", "plugin", {}, true, ["vst2", "/p"]])");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->id, "fx-9");
    EXPECT_TRUE(positional->bypass);
    ASSERT_TRUE(positional->plugin);
    EXPECT_EQ(positional->plugin->path, "/p");
    EXPECT_FALSE(positional->plugin->state);

    auto ref = json::read_text<PluginRef>(R"({"format":"vst3","path":"p","cid":"c"})");
    ASSERT_TRUE(ref);
    EXPECT_EQ(json::write_compact(*ref), R"({"format":"vst3","path":"p","cid":"c","name":"","vendor":"","state":null})");
    // A plug-in carried by an effect of another kind stays through reading and writing.
    auto carried = json::read_text<EffectSpec>(R"({"kind":"amp.amp","plugin":{"state":"s1"}})");
    ASSERT_TRUE(carried);
    ASSERT_TRUE(carried->plugin);
    EXPECT_EQ(carried->plugin->state, "s1");
}

TEST(EffectSpecJson, MalformedMembers) {
    // For a wrong scalar the column is that of its last character: in {"id": 3} the 3 is character
    // 8. For the array given as params it is 11, one before the bracket. A repeated member is
    // refused, though a repeated name inside params is not.
    testing::expect_text_errors<EffectSpec>({
        {R"({"id": 3})", "invalid type: integer `3`, expected a string at line 1 column 8"},
        {R"({"kind": null})", "invalid type: null, expected a string at line 1 column 13"},
        {R"({"params": []})", "invalid type: sequence, expected a map at line 1 column 11"},
        {R"({"params": {"gain": "x"}})", "invalid type: string \"x\", expected f32 at line 1 column 23"},
        {R"({"params": {"gain": true}})", "invalid type: boolean `true`, expected f32 at line 1 column 24"},
        {R"({"bypass": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
        {R"({"bypass": null})", "invalid type: null, expected a boolean at line 1 column 15"},
        {R"({"plugin": 5})", "invalid type: integer `5`, expected struct PluginRef at line 1 column 12"},
        {R"({"plugin": {"state": 1}})", "invalid type: integer `1`, expected a string at line 1 column 22"},
        {R"({"id": "a", "id": "a"})", "duplicate field `id` at line 1 column 16"},
        {R"("fx")", "invalid type: string \"fx\", expected struct EffectSpec at line 1 column 4"},
        {R"(["", "", {}, false, null, null, null, null, 1])", "trailing characters at line 1 column 45"},
        {R"({"id": "x",})", "trailing comma at line 1 column 12"},
    });
    // The same array of nine fails differently here: text stops at the extra element, a value is
    // judged by its length. In the second row the null gain is accepted, so the error is about
    // bypass.
    testing::expect_value_errors<EffectSpec>({
        {R"(["", "", {}, false, null, null, null, null, 1])", "invalid length 9, expected fewer elements in array"},
        {R"({"params": {"gain": null}, "bypass": 2})", "invalid type: integer `2`, expected a boolean"},
        {R"(null)", "invalid type: null, expected struct EffectSpec"},
    });
}

TEST(EffectSpecJson, NonFiniteParamsReadBackAsNaN) {
    EffectSpec e{"fx-1", "amp.amp", {{"drive", std::numeric_limits<float>::infinity()}}, false, {}, {}, {}, {}};
    const std::string text = json::write_pretty(e);
    // JSON has no infinity, so it is written as null and comes back as NaN. The value changes, but
    // writing it again gives the same text.
    EXPECT_NE(text.find("\"drive\": null"), std::string::npos);
    auto back = json::read_text<EffectSpec>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(std::isnan(back->params.at("drive")));
    EXPECT_EQ(json::write_pretty(*back), text);
    // A number past the f32 range becomes an infinity, is written as null and still reads.
    auto huge = json::read_text<EffectSpec>(R"({"params": {"q": 1e39}})");
    ASSERT_TRUE(huge);
    EXPECT_TRUE(std::isinf(huge->params.at("q")));
    EXPECT_TRUE(json::read_text<EffectSpec>(json::write_compact(*huge)));
}

TEST(EffectChainEq, ComparesEverythingButTheName) {
    const EffectSpec a = plugin_effect();
    EffectSpec renamed = a;
    renamed.name = "Other";
    EXPECT_TRUE(effect_spec_eq(a, renamed));

    EffectSpec zero{"fx-1", "k", {{"p", 0.0f}}, false, {}, {}, {}, {}};
    EffectSpec minus_zero = zero;
    minus_zero.params["p"] = -0.0f;
    EXPECT_TRUE(effect_spec_eq(zero, minus_zero));
    // Params compare as floats do: 0.0 equals -0.0, but NaN differs from itself, so an effect
    // holding one is not even equal to itself.
    EffectSpec nan = zero;
    nan.params["p"] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(effect_spec_eq(nan, nan));

    // Each call changes a new copy of a, so a difference comes from that one change.
    const auto differs = [&](auto change) {
        EffectSpec b = a;
        change(b);
        return !effect_spec_eq(a, b);
    };
    EXPECT_TRUE(differs([](EffectSpec& b) { b.id = "fx-3"; }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.kind = "amp.amp"; }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.params["extra"] = 1; }));
    // Same number of params and same value under another name, so the names must be compared too.
    EXPECT_TRUE(differs([](EffectSpec& b) { b.params.clear(); b.params["8"] = 0.25f; }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.bypass = false; }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.plugin->state = "s"; }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.plugin.reset(); }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.sidechain.reset(); }));
    EXPECT_TRUE(differs([](EffectSpec& b) { b.file = "other.wav"; }));

    EXPECT_TRUE(effect_chain_eq({}, {}));
    // Chains compare place by place: the same effects in another order, or a different length, are
    // unequal.
    EXPECT_TRUE(effect_chain_eq({a, zero}, {renamed, minus_zero}));
    EXPECT_FALSE(effect_chain_eq({a, zero}, {zero, a}));
    EXPECT_FALSE(effect_chain_eq({a}, {a, a}));
}

}  // namespace
}  // namespace ortle::project
