// The whole-chain commands and effect transfer through the dispatcher on the recording audio side
// and plug-in slots: refusals before any change, the test-builds against impulse files made by
// sox, id repair and automation pruning, and the transfer command's arguments reaching the
// document's transfer (whose moves, copies and settings carried are tested with it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "audio/effect_build.hpp"
#include "ortle/base/format.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace effect_chain_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

std::string sentence(const std::string& text) { return json::write_compact(json::Value(text)); }

project::AutomationPoint tab_point(std::string effect, std::string param = "gain") {
    return project::AutomationPoint{0, std::move(effect), std::move(param), 1, false};
}
project::BusAutomationPoint bus_point(std::string effect, std::string param = "gain") {
    return project::BusAutomationPoint{0, std::move(effect), std::move(param), 1, false};
}

std::vector<std::string> ids(const project::EffectChain& chain) {
    std::vector<std::string> out;
    for (const project::EffectSpec& e : chain) out.push_back(e.id);
    return out;
}

struct Rig {
    explicit Rig(project::Project p = small_project()) {
        f.open(small_song(), std::move(p));
        f.audio.clear_calls();
    }
    project::Project project() { return f.with([](OpenDocument& d) { return d.project; }); }
    DocumentFixture f;
    DocumentCommands cmd{f};
};

}  // namespace

TEST(EffectChainCommands, SetTrackEffects) {
    project::Project p = small_project();
    p.tracks[1].effects = {effect("fx-1", "eq.parametric"), effect("fx-3", "drive.boost")};
    p.tracks[1].automation = {tab_point("fx-1"), tab_point("mix", "volume"), tab_point("fx-3")};
    Rig r(p);
    const std::size_t events = changed_events(r.f);
    // Two new effects and one repeated id: all get fresh ids, skipping the held fx-3.
    const Outcome out = r.cmd.call("set_track_effects", R"({"track":1,"effects":[
        {"id":"fx-3","kind":"drive.boost"},{"id":"","kind":"mod.chorus"},{"kind":"plugin"},
        {"id":"fx-3","kind":"util.tuner"}]})");
    ASSERT_TRUE(out.ok) << out.json;
    const project::Project after = r.project();
    EXPECT_EQ(ids(after.tracks[1].effects), (std::vector<std::string>{"fx-1", "fx-2", "fx-4", "fx-5"}));
    // Pruned against the ids as received: fx-1 is gone, fx-3 was sent (and then repaired).
    ASSERT_EQ(after.tracks[1].automation.size(), 2u);
    EXPECT_EQ(after.tracks[1].automation[0].effect, "mix");
    EXPECT_EQ(after.tracks[1].automation[1].effect, "fx-3");
    EXPECT_EQ(counts(r.f).undo, 1u);
    EXPECT_EQ(changed_events(r.f), events + 1);
    ASSERT_TRUE(r.cmd.call("undo").ok);
    EXPECT_EQ(r.project().tracks[1].effects, p.tracks[1].effects);
    EXPECT_EQ(r.project().tracks[1].automation, p.tracks[1].automation);

    // The same chain again: no step, no event, still pushed and answered with the view.
    const std::uint64_t pushes = r.f.docs.engine().pushes();
    const Outcome same = r.cmd.call("set_track_effects", R"({"track":1,"effects":[
        {"id":"fx-1","kind":"eq.parametric"},{"id":"fx-3","kind":"drive.boost"}]})");
    ASSERT_TRUE(same.ok);
    EXPECT_NE(same.json.find("\"status\""), std::string::npos);
    EXPECT_EQ(counts(r.f).undo, 0u);
    EXPECT_EQ(r.f.docs.engine().pushes(), pushes + 1);
}

TEST(EffectChainCommands, RefusalsComeBeforeAnyChange) {
    struct Case {
        const char* command;
        const char* args;
        std::string reply;
        bool mark_kept;  // refused before the joinable mark is cleared
    };
    const std::vector<Case> cases = {
        {"set_track_effects", R"({"track":3,"effects":[]})", "No track 4.", true},
        {"set_track_effects", R"({"track":18446744073709551615,"effects":[]})", "No track 18446744073709551616.", true},
        {"set_track_effects", R"({"track":0,"effects":[{"kind":"eq.parametric"},{"kind":"no.such"}]})",
         "Unknown effect \"no.such\".", true},
        {"set_track_effects", R"({"track":0,"effects":[{"kind":"eq.parametric","params":{"gain":null}}]})",
         "Effect settings must be numbers.", true},
        {"set_track_effects", R"({"track":0,"effects":[{"kind":"eq.parametric","params":{"gain":1e39}}]})",
         "Effect settings must be numbers.", true},
        {"set_master_effects", R"({"effects":[{"kind":"no.such"}]})", "Unknown effect \"no.such\".", true},
        {"transfer_effect", R"({"from":{"kind":"tab","id":"t-1"},"slot":0,"copy":true})", "Copy where?", false},
        {"transfer_effect", R"({"from":{"kind":"tab","id":"t-1"},"slot":0,"to":{"kind":"bus","id":"b-\"1"}})",
         "That track is gone (Bus { id: \"b-\\\"1\" }).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        project::Project p = small_project();
        p.tracks[0].effects = {effect("fx-1", "eq.parametric"), effect("fx-2", "drive.boost"), effect("fx-3", "mod.chorus")};
        Rig r(p);
        r.f.with([](OpenDocument& d) { d.joinable = true; });
        const project::Project before = r.project();
        const Outcome out = r.cmd.call(c.command, c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, sentence(c.reply));
        EXPECT_EQ(r.project(), before);
        EXPECT_EQ(counts(r.f).undo, 0u);
        EXPECT_EQ(counts(r.f).joinable, c.mark_kept);
        EXPECT_TRUE(r.f.audio.calls().empty());
    }
    // The master's check comes before the document's.
    DocumentFixture empty;
    DocumentCommands cmd(empty);
    EXPECT_EQ(cmd.call("set_master_effects", R"({"effects":[{"kind":"no.such"}]})").json,
              sentence("Unknown effect \"no.such\"."));
    EXPECT_EQ(cmd.call("set_master_effects", R"({"effects":[]})").json, sentence("No song is open."));
}

TEST(EffectChainCommands, TestBuildsAgainstImpulseFiles) {
    const auto sox = base::testing::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    base::testing::TempFolder temp("chain-ir");
    const std::filesystem::path valid = temp.path / "room.wav";
    const std::filesystem::path empty = temp.path / "empty.wav";
    const std::filesystem::path text = temp.path / "notes.wav";
    ASSERT_EQ(base::testing::run_program(*sox, {"-n", "-r", "48000", "-c", "1", "-b", "16", valid, "synth", "0.05", "sine",
                                                "1000", "vol", "0.5"}),
              0);
    ASSERT_EQ(base::testing::run_program(*sox, {"-n", "-r", "48000", "-c", "1", "-b", "16", empty, "trim", "0", "0"}), 0);
    std::ofstream(text) << "not a sound\n";
    const std::filesystem::path missing = temp.path / "gone.wav";
    for (const std::filesystem::path& file : {valid, empty, text, missing}) {
        SCOPED_TRACE(file.filename().string());
        project::EffectSpec spec = effect("", "reverb.convolution");
        spec.file = file.string();
        const auto built = build_effect(spec, 48000);
        const std::string chain =
            base::fill(R"([{{"kind":"reverb.convolution","file":{}}}])", json::write_compact(json::Value(file.string())));
        for (const std::string& call : {base::fill(R"({{"track":0,"effects":{}}})", chain),
                                        base::fill(R"({{"effects":{}}})", chain)}) {
            Rig r;
            const Outcome out = r.cmd.call(call.find("track") != std::string::npos ? "set_track_effects" : "set_master_effects", call);
            if (built) {
                EXPECT_TRUE(out.ok) << out.json;
                EXPECT_EQ(counts(r.f).undo, 1u);
            } else {
                EXPECT_FALSE(out.ok);
                EXPECT_EQ(out.json, sentence(built.error())) << "the builder's sentence comes back";
                EXPECT_NE(built.error().find(file.string()), std::string::npos) << built.error();
            }
        }
        EXPECT_EQ(static_cast<bool>(built), file == valid);
    }
}

TEST(EffectChainCommands, SetMasterEffectsPrunesAndRepairs) {
    project::Project p = small_project();
    p.arrangement.master.effects = {effect("fx-1", "master.limiter"), effect("fx-2", "eq.parametric")};
    p.arrangement.master.automation = {bus_point("fx-1"), bus_point("fx-2"), bus_point("mix")};
    Rig r(p);
    ASSERT_TRUE(r.cmd.call("set_master_effects", R"({"effects":[{"id":"fx-2","kind":"eq.parametric"},{"kind":"plugin",
        "plugin":{"format":"vst3","path":"/x.vst3","cid":"c","state":"../escape"}}]})").ok);
    const project::MasterBus& m = r.project().arrangement.master;
    EXPECT_EQ(ids(m.effects), (std::vector<std::string>{"fx-2", "fx-1"}));
    ASSERT_TRUE(m.effects[1].plugin);
    EXPECT_EQ(m.effects[1].plugin->state, "master.fx-1") << "a received key that cannot name a state is replaced";
    ASSERT_EQ(m.automation.size(), 2u);
    EXPECT_EQ(m.automation[0].effect, "fx-2");
    EXPECT_EQ(m.automation[1].effect, "mix");
}

// The command's arguments as the document's transfer takes them: `at` placing the effect, a
// missing `copy` a move, a null `to` a removal; the view answered.
TEST(EffectTransfer, TheCommandHandsOverItsArguments) {
    struct Case {
        const char* args;
        std::vector<std::string> t1;  // the ids of t-1 after
    };
    const std::vector<Case> cases = {
        {R"({"from":{"kind":"tab","id":"t-1"},"slot":0,"to":{"kind":"tab","id":"t-1"},"at":1})", {"fx-2", "fx-1", "fx-3"}},
        {R"({"from":{"kind":"tab","id":"t-1"},"slot":1,"to":null,"copy":false})", {"fx-1", "fx-3"}},
        {R"({"from":{"kind":"tab","id":"t-1"},"slot":0,"to":{"kind":"tab","id":"t-1"},"copy":true})",
         {"fx-1", "fx-2", "fx-3", "fx-4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        project::Project p = small_project();
        p.tracks[0].effects = {effect("fx-1", "eq.parametric"), effect("fx-2", "drive.boost"), effect("fx-3", "mod.chorus")};
        Rig r(p);
        const Outcome out = r.cmd.call("transfer_effect", c.args);
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_NE(out.json.find("\"status\""), std::string::npos) << "answered with the view";
        EXPECT_EQ(ids(r.project().tracks[0].effects), c.t1);
        EXPECT_EQ(counts(r.f).undo, 1u);
    }
}

}  // namespace effect_chain_commands_test
