// The effect catalogue and curve commands through the program's dispatcher, their argument
// refusals, and the catalogue the program gives the open document.

#include "commands/effects/effect_commands.hpp"

#include <gtest/gtest.h>

#include "app/document_names.hpp"
#include "document_fixture.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/effect_curves.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "song_builder.hpp"
#include "test_program.hpp"

namespace ortle::desktop::effect_commands_test {
namespace {

// Expected texts come mostly from calling the same catalogue and curve functions directly, so
// these checks show that the dispatcher passes arguments in and answers out unchanged, not that
// the curves themselves are right.
TEST(EffectCommands, AnswerTheCataloguesRigsAndCurves) {
    testing::TestProgram cmd;
    const Outcome catalogue = cmd.call("effect_catalog");
    ASSERT_TRUE(catalogue.ok) << catalogue.json;
    EXPECT_EQ(catalogue.json, effect_catalog_json(builtin_effect_catalog()));
    auto parsed = json::parse_text(catalogue.json);
    ASSERT_TRUE(parsed);
    // The comparison above takes both sides from the built-in catalogue, so an effect added or
    // dropped there would still pass it; the fixed count catches that, and has to change along
    // with the catalogue.
    ASSERT_EQ(parsed->as_array()->size(), 23u);
    const Outcome midi = cmd.call("midi_effect_catalog");
    ASSERT_TRUE(midi.ok);
    EXPECT_EQ(midi.json, effect_catalog_json(builtin_midi_effect_catalog()));
    // The names are compared as one literal text, so their order counts as well as their spelling.
    EXPECT_EQ(cmd.call("rig_names"),
              (Outcome{true, R"(["Clean","Crunch","Lead","Bass DI","High gain","Ambient clean","Bass drive"])"}));

    const project::CurveParams knee0 = {{"knee", 0.0f}, {"ratio", 1.0f}};
    EXPECT_EQ(cmd.call("compressor_curve", R"({"params":{"knee":0,"ratio":1}})"),
              (Outcome{true, curve_points_json(compressor_curve(knee0))}));
    // An empty object is accepted and gives the curve of no parameters at all, unlike a missing
    // `params`, which the next test expects to be refused.
    EXPECT_EQ(cmd.call("eq_response", R"({"params":{}})"), (Outcome{true, curve_points_json(eq_response({}))}));
    // An unknown name is dropped without an error: the answer must equal the curve for `bass`
    // alone.
    EXPECT_EQ(cmd.call("amp_tone", R"({"params":{"bass":3.5,"unknown":1}})"),
              (Outcome{true, curve_points_json(amp_tone({{"bass", 3.5f}}))}));
}

TEST(EffectCommands, CurveParamsMustBeAnObjectOfNumbers) {
    testing::TestProgram cmd;
    const struct {
        const char* command;
        const char* args;
        const char* sentence;
    } cases[] = {
        {"amp_tone", R"({"params":{"gain":"5"}})",
         "invalid args `params` for command `amp_tone`: invalid type: string \"5\", expected f32"},
        {"amp_tone", R"({"params":[]})",
         "invalid args `params` for command `amp_tone`: invalid type: sequence, expected a map"},
        {"eq_response", "{}",
         "invalid args `params` for command `eq_response`: command eq_response missing required key params"},
        {"compressor_curve", R"({"params":null})",
         "invalid args `params` for command `compressor_curve`: invalid type: null, expected a map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + std::string(" ") + c.args);
        const Outcome out = cmd.call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        // A refusal is itself a JSON string, so the plain sentence is written as JSON before
        // comparing: the quotes around "5" in the first case come back escaped, and the whole
        // sentence gains outer quotes.
        EXPECT_EQ(out.json, json::write_compact(std::string(c.sentence)));
    }
}

TEST(EffectCommands, TheProgramsDocumentReadsTheCatalogue) {
    testing::TestProgram cmd;
    Docs* docs = cmd.program().app().states().find<Docs>();
    // Stops the test here, as the next check dereferences the pointer.
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->engine().catalogue(), builtin_effect_catalog());
}

TEST(EffectCommands, TheSongViewNamesAnAutomatedGate) {
    testing::DocumentFixture f;
    f.catalogue = builtin_effect_catalog();
    core::testing::SongBuilder builder;
    builder.bars(2, 16).guitar();
    project::Project p;
    p.tracks.resize(1);
    p.tracks[0].id = "t-1";
    p.tracks[0].effects = {testing::effect("fx-1", "dyn.gate")};
    // The point finds its effect by the id "fx-1", which must match the effect above; the view
    // then takes the name, label and unit from the catalogue entry for "dyn.gate".
    p.tracks[0].automation = {project::AutomationPoint{2, "fx-1", "threshold", -40.0f, false}};
    f.open(builder.build(), p);
    const std::string view = f.with([&](OpenDocument& d) { return whole_view_text(d, f.docs.engine().catalogue()); });
    // The fields are sought as one unbroken piece, so their order in the view matters too.
    EXPECT_NE(view.find(R"("effectName":"Noise Gate","param":"threshold","paramLabel":"Threshold","unit":"dB")"),
              std::string::npos)
        << view;
}

}  // namespace
}  // namespace ortle::desktop::effect_commands_test
