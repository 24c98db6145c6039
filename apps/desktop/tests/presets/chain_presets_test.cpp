// Chain presets, the factory chains, the rig audition and preset files, through the program's
// dispatcher on a scratch XDG_DATA_HOME: stored chains checked byte for byte against python3's
// json module, loads as one undoable change with the plug-in settings handed to the slots, the
// audition on a fake engine, imports and exports of ".tnvpreset" files, and the rule that a
// preset naming a file outside the plug-in list neither counts it as installed nor starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "app/arguments.hpp"
#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "effects/effect_catalog.hpp"
#include "effects/factory_rigs.hpp"
#include "fake_audio.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/slots/slot_table.hpp"
#include "presets/chain_presets.hpp"
#include "presets/preset_files.hpp"
#include "program/program.hpp"
#include "programs.hpp"
#include "running_slots.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace chain_presets_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
namespace fs = std::filesystem;

namespace {

using desktop::testing::read_text_file;
using desktop::testing::write_text_file;

// Lists the names in a folder, sorted because a directory is walked in no set order. The
// error_code form of the iterator turns a folder that isn't there into an empty list. Sorting is
// by byte, so a space comes before a dot: "A_B 2.json" stands ahead of "A_B.json" in the expected
// lists.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The program's commands over a real Audio state on a fake engine, with Docs on the slots given
// (the fake RunningSlots unless a test brings a slot table) and the data folder in a scratch
// folder.
struct ChainRig {
    // The parameter hides the member of the same name and has been moved from once the first
    // initialiser is done, so the later initialisers must write `this->table`. Without a table
    // Docs gets `running`; with one, Docs and the audio services share that table. The
    // initialisers run in the order the members are declared, not in the order written here.
    explicit ChainRig(std::shared_ptr<PluginSlotTable> table = nullptr)
        : table(std::move(table)),
          audio(app.states().manage<Audio>(services())),
          docs(app.states().manage<Docs>(DocumentEngine::Parts{
              audio, this->table ? static_cast<PluginSlots&>(*this->table) : static_cast<PluginSlots&>(running), crash,
              builtin_effect_catalog, kUnsavedAudio})),
          engine(run_fake_engine(*scripted, audio)) {
        // Runs in the body because it needs both the app with its Audio and Docs states and the
        // command set, which is declared after them.
        install_subsystems(app, commands);
    }
    // The pool is stopped before any member goes. The dispatcher, the commands and the app are
    // declared after the pool and so are destroyed before it; a task still running would otherwise
    // reach them once they are gone.
    ~ChainRig() { pool.shut_down(); }

    // Called from the initialiser of `audio`, while the rig is still being built. It may read only
    // members declared before that one: temp, scripted, midi and table. Using docs or engine here
    // would read members not yet initialised.
    AudioServices services() {
        AudioServices s = fake_audio_services(temp.path, scripted, midi, nullptr);
        // Replaces the plug-in part of the fake services only when a test brought a table, so that
        // audio and document work on the same slots.
        if (table) s.plugins = table;
        return s;
    }
    // Opens a song and then forgets the events that opening it raised, so `changed()` counts from
    // this point on.
    void open(project::Project project) {
        open_small_song(docs, std::move(project));
        events.clear();
    }
    Outcome call(std::string_view name, std::string_view args) {
        return call_with_text(dispatcher, name, args);
    }
    // The reply's text, or the refusal's sentence.
    std::string reply(std::string_view name, std::string_view args) {
        return reply_or_refusal(call(name, args));
    }
    // Hands out a copy, so a test can keep one as the "before" picture and compare it after later
    // commands.
    project::Project project() { return document_project(docs); }
    // The full qualification is needed: inside the struct the plain name would find this member
    // and not the helper.
    std::size_t undo_steps() { return desktop::testing::undo_steps(docs); }
    // Counts "document-changed" events since `open`, or since the rig was made if no song was
    // opened.
    std::size_t changed() const { return events.named("document-changed").size(); }
    // The chains the engine runs for its tracks.
    std::vector<project::EffectChain> engine_chains() { return audio.core.lock()->track_chains; }
    // Where the program keeps presets under the scratch data folder. Effect and plug-in presets
    // lie in a folder each below it, chains in "chains".
    fs::path presets() const { return temp.path / "data" / "com.nadrel.tunvale" / "Presets"; }
    fs::path chains() const { return presets() / "chains"; }

    // The order of these members matters, as construction follows it. The temp folder comes first
    // because the app's platform and the audio services take its path, and it is removed last,
    // after whatever may still use files in it.
    base::testing::TempFolder temp{"chain-presets"};
    RecordingEmitter events;
    std::shared_ptr<ScriptedOpener> scripted = std::make_shared<ScriptedOpener>();
    std::shared_ptr<audio::testing::FakeMidiPorts> midi = kept_midi_ports();
    // Null unless the test passes a table; then `running` stays unused by Docs.
    std::shared_ptr<PluginSlotTable> table;
    RunningSlots running;
    RecordingCrashContext crash;
    TaskPool pool{2, 2, "test"};
    App app{events, scratch_platform(temp.path)};
    // These three references are bound to state that is set up through the app, so they hold only
    // as long as `app`, declared just above, is alive.
    Audio& audio;
    Docs& docs;
    audio::testing::FakeEngine& engine;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// Builds a VST3 reference whose class id comes from the name: "Room" gives cid "C-Room", name
// "Room", vendor "Maker". The name is copied twice and must not be moved, since both fields need
// it. `key` is the slot key, kept in the reference's `state` field.
project::PluginRef plugin_ref(std::string name, std::string path, std::string key) {
    return project::PluginRef{"vst3", std::move(path), "C-" + name, name, "Maker", std::move(key)};
}

// Wraps a plug-in reference as a chain effect. The caller picks an id that matches the slot key,
// as in "fx-2" with "t-1.fx-2".
project::EffectSpec plugin_at(std::string id, project::PluginRef ref) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = "plugin";
    e.plugin = std::move(ref);
    return e;
}

// Tab track 0: a boost, a running plug-in, a plug-in whose settings are stored with the project,
// a plug-in with no settings anywhere, and a running plug-in whose settings are no JSON.
project::Project chain_project() {
    project::Project p = mixer_project();
    // The positions matter as well as the ids: a saved chain keys plug-in settings by position, so
    // fx-2, fx-3, fx-4 and fx-5 become "1", "2", "3" and "4". Adding an effect in front would
    // shift the expected keys.
    p.tracks[0].effects = {effect("fx-1", "drive.boost", {{"gain", 6}, {"push", 0.1f}}),
                           plugin_at("fx-2", plugin_ref("Room", "/usr/lib/vst3/Room.vst3", "t-1.fx-2")),
                           plugin_at("fx-3", plugin_ref("Tape", "/usr/lib/vst3/Tape.vst3", "t-1.fx-3")),
                           plugin_at("fx-4", plugin_ref("Plain", "/usr/lib/vst3/Plain.vst3", "t-1.fx-4")),
                           plugin_at("fx-5", plugin_ref("Odd", "/usr/lib/vst3/Odd.vst3", "t-1.fx-5"))};
    // A name given by the user, to see that it is saved along with the effect.
    p.tracks[0].effects[0].name = "My boost";
    // The bytes of {"w":1}. Plug-in states are stored as raw bytes under the slot key.
    p.plugin_states["t-1.fx-3"] = {'{', '"', 'w', '"', ':', '1', '}'};
    p.plugin_states["t-1.fx-2"] = {'{', '}'};  // the running plug-in's own settings win
    return p;
}

// Builds the arguments of the chain commands. `chain` is JSON text put in as it stands, while
// `name` goes through the writer and may hold any character. `more` lands just before the closing
// brace and so must begin with a comma: {"track": 2}, "clean" and `, "factory": true` give
// {"chain": {"track": 2}, "name": "clean", "factory": true}.
std::string chain_args(const char* chain, const std::string& name, const char* more = "") {
    return base::fill(R"({{"chain": {}, "name": {}{}}})", chain, json::write_compact(json::Value(name)), more);
}

// The engine tracks of the chain commands sent since the last look.
std::vector<std::uint16_t> rebuilt_tracks(audio::testing::FakeEngine& engine) {
    // Taking the commands empties the engine's list, so a call also sets the starting point for
    // the next one. Commands of other kinds are taken too and dropped.
    std::vector<std::uint16_t> tracks;
    for (audio::EngineCommand& c : engine.take_commands())
        if (auto* chain = std::get_if<audio::cmd::SetTrackChain>(&c.payload)) tracks.push_back(chain->slot);
    return tracks;
}

// The inside of the "factory" array the replies should carry: the rigs in catalogue order, each
// followed by a comma, then "Vocal" as the last entry. It is built from the rig list, so a new rig
// needs no change in the expected replies.
std::string factory_names() {
    std::string out;
    for (const FactoryRig& rig : factory_rigs()) out += json::write_compact(json::Value(rig.name)) + ",";
    return out + "\"Vocal\"";
}

}  // namespace

// ---- saving and loading

TEST(ChainPresets, SavedFileMatchesPythonAndKeepsEachPluginsSettings) {
    // Python serves as the reference writer here. Without it there is nothing to compare with, so
    // the test is skipped and not failed.
    const auto python = base::testing::python_with_modules("json");
    if (!python) GTEST_SKIP() << "no python3";
    ChainRig rig;
    rig.open(chain_project());
    // The keys are out of order and one value is not ASCII, so the saved file shows both the
    // sorting and the unescaped text. The project also stores "{}" for this slot, which must lose
    // against the running plug-in.
    rig.running.run("t-1.fx-2", plugin_ref("Room", "/usr/lib/vst3/Room.vst3", "t-1.fx-2"), R"({"size": [1, 2], "a": "é"})");
    // These settings cannot be parsed as JSON, so the saved chain should hold null at this
    // position instead of failing the save.
    rig.running.run("t-1.fx-5", plugin_ref("Odd", "/usr/lib/vst3/Odd.vst3", "t-1.fx-5"), "not json");

    // Asked before anything was saved: a chains folder that does not exist yet reads as no user
    // presets.
    EXPECT_EQ(rig.reply("chain_presets", "{}"), base::fill(R"({{"user":[],"factory":[{}]}})", factory_names()));
    // The blanks around the name are cut before it is stored, listed and used for the file name.
    EXPECT_EQ(rig.reply("save_chain_preset", chain_args(R"({"track": 0})", " Big Room ")),
              base::fill(R"({{"user":["Big Room"],"factory":[{}]}})", factory_names()));
    const fs::path file = rig.chains() / "Big Room.json";
    const std::string bytes = read_text_file(file);
    ASSERT_FALSE(bytes.empty());

    // The script reads the saved file and writes it again with two spaces of indent, sorted keys
    // and unescaped text. It uses stdout.write, which adds no newline, so the saved file must end
    // without one too.
    const fs::path script = rig.temp.path / "dump.py";
    write_text_file(script, R"(import json, sys
sys.stdout.write(json.dumps(json.loads(open(sys.argv[1], encoding="utf-8").read()), indent=2, sort_keys=True, ensure_ascii=False))
)");
    const auto dumped = base::testing::program_output(*python, {script, file});
    ASSERT_TRUE(dumped);
    // Equal bytes mean the file already had Python's layout: key order, indent, separators and the
    // way numbers such as the boost's 0.1f are printed.
    EXPECT_EQ(bytes, *dumped);

    const auto doc = json::parse_text(bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc->get("name")->as_string(), "Big Room");
    const json::Array& chain = *doc->get("chain")->as_array();
    ASSERT_EQ(chain.size(), 5u);
    // Ids belong to the project the chain was taken from; a load hands out new ones, so the file
    // keeps them empty.
    for (const json::Value& e : chain) EXPECT_EQ(*e.get("id")->as_string(), "") << json::write_compact(e);
    EXPECT_EQ(*chain[0].get("name")->as_string(), "My boost");
    // The slot key is cleared for the same reason as the ids. Kept, it would tie a loaded plug-in
    // to the slot of the original. The path stays, because a load needs it to find the plug-in.
    EXPECT_TRUE(chain[1].get("plugin")->get("state")->is_null());
    EXPECT_EQ(*chain[1].get("plugin")->get("path")->as_string(), "/usr/lib/vst3/Room.vst3");
    // Running, then stored with the project, then nothing; settings that are no JSON are null.
    EXPECT_EQ(json::write_compact(*doc->get("pluginStates")), R"({"1":{"a":"é","size":[1,2]},"2":{"w":1},"4":null})");
    // Saving a chain only reads the document, so there is neither an undo step nor a change event.
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed(), 0u);
}

TEST(ChainPresets, LoadingIsOneUndoableChangeAndHandsTheSettingsToTheSlots) {
    ChainRig rig;
    rig.open(chain_project());
    rig.running.run("t-1.fx-2", plugin_ref("Room", "/usr/lib/vst3/Room.vst3", "t-1.fx-2"), R"({"size": 3})");
    ASSERT_TRUE(rig.call("save_chain_preset", chain_args(R"({"track": 0})", "Room")).ok);
    // Taken after the save and before the load, as the state that one undo must bring back.
    const project::Project before = rig.project();

    // {"master": false} names the master chain too.
    const Outcome out = rig.call("load_chain_preset", chain_args(R"({"master": false})", "room"));
    // The preset was saved as "Room" and asked for as "room": names are matched without regard to
    // case.
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_NE(out.json.find("\"status\""), std::string::npos);
    const project::EffectChain master = rig.project().arrangement.master.effects;
    ASSERT_EQ(master.size(), 5u);
    EXPECT_EQ(master[0].kind, "drive.boost");
    // The floats are compared exactly, so 0.1f has to survive being written to JSON and read back
    // unchanged.
    EXPECT_EQ(master[0].params, (std::map<std::string, float>{{"gain", 6}, {"push", 0.1f}}));
    std::vector<std::string> ids;
    for (const project::EffectSpec& e : master) {
        // `rfind` with position 0 looks only at the start of the text, which makes it a test for
        // the prefix "fx-".
        EXPECT_EQ(e.id.rfind("fx-", 0), 0u) << e.id;
        ids.push_back(e.id);
    }
    // Sorting puts equal ids side by side, and then `adjacent_find` reaches the end only if no id
    // occurs twice.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "fresh ids, each once";
    // Replacing five effects and handing over their settings counts as one step and one event; a
    // step for each effect would make the user undo several times.
    EXPECT_EQ(rig.undo_steps(), 1u);
    EXPECT_EQ(rig.changed(), 1u);

    // The settings went to the loaded plug-ins' own slots: none runs there yet, so they wait.
    const project::PluginStates kept = rig.running.plugin_states();
    // The load gave each plug-in a new slot key, so the expected places are read from the loaded
    // chain and not written out here.
    const std::string room = slot_key_of(*master[1].plugin);
    const std::string tape = slot_key_of(*master[2].plugin);
    // Room still runs under "t-1.fx-2" on track 0. With the same key the copy on the master would
    // share that slot.
    EXPECT_NE(room, "t-1.fx-2");
    ASSERT_EQ(kept.count(room), 1u);
    // The settings were parsed on the way through the preset, so {"size": 3} comes back in compact
    // form, without the blank.
    EXPECT_EQ(std::string(kept.at(room).begin(), kept.at(room).end()), R"({"size":3})");
    ASSERT_EQ(kept.count(tape), 1u);
    EXPECT_EQ(std::string(kept.at(tape).begin(), kept.at(tape).end()), R"({"w":1})");
    // Plain had settings neither in a running slot nor in the project, so its slot gets no entry
    // at all, not even an empty one.
    EXPECT_EQ(kept.count(slot_key_of(*master[3].plugin)), 0u);

    // A single undo must restore the master chain.
    ASSERT_TRUE(rig.call("undo", "{}").ok);
    EXPECT_EQ(rig.project().arrangement.master.effects, before.arrangement.master.effects);
}

TEST(ChainPresets, PluginStateKeysNamePluginPositionsOnly) {
    struct Case {
        const char* key;
        std::optional<std::size_t> want;
    };
    // A key is a plain decimal number with at most one leading "+"; leading zeros are fine, so
    // "01" is 1. Blanks, a minus sign, an exponent or a bare "+" make it no position.
    // 18446744073709551615 is the largest 64-bit value and still counts; one more overflows and
    // must give nothing instead of wrapping to 0.
    const std::vector<Case> cases = {
        {"0", 0},    {"01", 1}, {"+2", 2}, {"+", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
        {"x", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"++1", std::nullopt}, {"1e0", std::nullopt},
        {"18446744073709551615", std::size_t(18446744073709551615ull)}, {"18446744073709551616", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin_state_position(c.key), c.want) << c.key;

    ChainRig rig;
    rig.open(chain_project());
    // A plug-in already runs under the key that the file below names. If the load kept that key,
    // the file's settings would land in this running plug-in.
    rig.running.run("k-1", plugin_ref("One", "/p/One.vst3", "k-1"), "{}");
    const std::string one = R"({"format": "vst3", "path": "/p/One.vst3", "cid": "C-One", "name": "One", "state": "k-1"})";
    const std::string two = R"({"format": "vst3", "path": "/p/Two.vst3", "cid": "C-Two", "name": "Two"})";
    // Of the six keys only two can be used: "01" is position 1 and "+2" is position 2. "-1" and
    // "x" are no positions, "99" lies past the end of the chain, and "0" points at the gate, which
    // is no plug-in. The rest must be passed over without refusing the file.
    write_text_file(rig.chains() / "keys.json",
                    base::fill(R"({{"name": "Keys", "chain": [{{"kind": "dyn.gate"}},
                        {{"kind": "plugin", "plugin": {}}}, {{"kind": "plugin", "plugin": {}}}],
                        "pluginStates": {{"01": {{"a": 1}}, "+2": [2], "-1": 3, "x": 4, "99": 5, "0": 6}}}})",
                               one, two));
    // Taken before the load so that the loop below can leave out what the slots held already.
    const project::PluginStates before = rig.running.plugin_states();
    ASSERT_TRUE(rig.call("load_chain_preset", chain_args(R"({"track": 1})", "keys")).ok);
    const project::EffectChain chain = rig.project().tracks[1].effects;
    ASSERT_EQ(chain.size(), 3u);
    // The slot-key override of the file is not kept: the loaded plug-in gets a key of its own.
    const std::string first = slot_key_of(*chain[1].plugin);
    EXPECT_NE(first, "k-1");
    std::map<std::string, std::string> handed;
    // Keeps only the entries the load added. A change to an old entry would not show here; the
    // offered calls checked further down cover that.
    for (const auto& [key, bytes] : rig.running.plugin_states())
        if (before.count(key) == 0) handed[key] = std::string(bytes.begin(), bytes.end());
    EXPECT_EQ(handed, (std::map<std::string, std::string>{{first, R"({"a":1})"}, {slot_key_of(*chain[2].plugin), "[2]"}}));
    // Each was offered to a running plug-in of its slot first, in key order ("+2" before "01").
    std::vector<std::string> offered;
    // Picks the attempts to set a state out of the recorded calls, keeping the order in which they
    // were made.
    for (const std::string& call : rig.running.calls())
        if (call.rfind("set_plugin_state(", 0) == 0) offered.push_back(call);
    // "+2" comes first because the keys are ordered as text, and "+" sorts before "0"; by position
    // the order would be the reverse.
    EXPECT_EQ(offered, (std::vector<std::string>{base::fill("set_plugin_state({},[2])", slot_key_of(*chain[2].plugin)),
                                                 base::fill(R"(set_plugin_state({},{{"a":1}}))", first)}));
    EXPECT_EQ(rig.undo_steps(), 1u);
}

TEST(ChainPresets, FactoryChainsAndRigs) {
    ChainRig rig;
    rig.open(chain_project());
    // For factory chains the name is trimmed and its case ignored, so " vocal " finds "Vocal".
    ASSERT_TRUE(rig.call("load_chain_preset", chain_args(R"({"track": 2})", " vocal ", R"(, "factory": true)")).ok);
    const project::EffectChain vocal = rig.project().tracks[2].effects;
    std::vector<std::string> kinds;
    for (const project::EffectSpec& e : vocal) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"eq.parametric", "dyn.compressor", "delay.tape", "reverb.plate"}));
    EXPECT_EQ(vocal[1].params.at("ratio"), 4.0f);  // the compressor's "Vocal" preset
    EXPECT_FALSE(vocal[0].bypass);

    // A bus is a target like a track. The expected length is read from the rig itself, so the test
    // holds if the rig is changed.
    ASSERT_TRUE(rig.call("load_chain_preset", chain_args(R"({"bus": "b-1"})", "Clean", R"(, "factory": true)")).ok);
    EXPECT_EQ(rig.project().arrangement.buses[0].effects.size(), factory_rig("Clean")->size());

    // Without the factory flag only the user's presets are searched, and there are none here. The
    // refusal quotes the name as it was given, blanks included.
    EXPECT_EQ(rig.reply("load_chain_preset", chain_args(R"({"track": 2})", " vocal ")), "No chain preset \" vocal \".");
    // A null flag counts as no flag, which shows in the wording: "chain preset" here, "factory
    // chain" when the flag is true.
    EXPECT_EQ(rig.reply("load_chain_preset", chain_args(R"({"track": 2})", "Vocals", R"(, "factory": null)")),
              "No chain preset \"Vocals\".");
    EXPECT_EQ(rig.reply("load_chain_preset", chain_args(R"({"track": 2})", "Vocals", R"(, "factory": true)")),
              "No factory chain \"Vocals\".");
    // The two loads that worked made a step each; the three refusals made none.
    EXPECT_EQ(rig.undo_steps(), 2u);
}

TEST(ChainPresets, DamagedFilesAndRefusals) {
    ChainRig rig;
    // Must come before `open`: it checks the reply while there is no song.
    EXPECT_EQ(rig.reply("save_chain_preset", chain_args(R"({"track": 0})", "x")), "No song is open.");
    rig.open(chain_project());
    // "pluginStates" is an array here and not an object. That costs only the settings, and the
    // chain itself still loads, as checked below.
    write_text_file(rig.chains() / "array.json", R"({"name": "Array", "chain": [{"kind": "dyn.gate"}], "pluginStates": [1]})");
    write_text_file(rig.chains() / "chainless.json", R"({"name": "Chainless"})");
    write_text_file(rig.chains() / "bad.json", R"({"name": "Bad", "chain": [{"kind": 3}]})");
    // The name a half-finished save leaves behind. It ends in ".tmp", so it must not be offered as
    // a preset although its content is complete.
    write_text_file(rig.chains() / "ghost.json.tmp", R"({"name": "Ghost", "chain": []})");
    ASSERT_TRUE(rig.call("load_chain_preset", chain_args(R"({"audioTrack": "a-1"})", "array")).ok);
    EXPECT_EQ(rig.project().arrangement.audio_tracks[0].effects.size(), 1u);

    struct Case {
        const char* command;
        std::string args;
        std::string reply;
    };
    // Tracks are counted from 0 in the arguments and from 1 in the sentences, so track 9 is
    // refused as "No track 10." A missing "chain" is read as null, hence the wording for
    // Chainless. The 81 characters are one more than allowed; the limit itself is tried after the
    // loop.
    const std::vector<Case> cases = {
        {"load_chain_preset", chain_args(R"({"track": 0})", "Chainless"),
         "The chain preset is damaged: invalid type: null, expected a sequence"},
        {"load_chain_preset", chain_args(R"({"track": 0})", "bad"),
         "The chain preset is damaged: invalid type: integer `3`, expected a string"},
        {"load_chain_preset", chain_args(R"({"track": 0})", "Ghost"), "No chain preset \"Ghost\"."},
        {"load_chain_preset", chain_args(R"({"track": 9})", "Array"), "No track 10."},
        {"load_chain_preset", chain_args(R"({"midiTrack": "m-9"})", "Array"), "No MIDI track m-9."},
        {"save_chain_preset", chain_args(R"({"track": 1})", "Empty"), "That chain is empty."},
        {"save_chain_preset", chain_args(R"({"bus": "b-9"})", "Empty"), "No bus b-9."},
        {"save_chain_preset", chain_args(R"({"track": 0})", "  "), "A preset needs a name."},
        {"save_chain_preset", chain_args(R"({"track": 0})", std::string(81, 'n')),
         "That name is too long (80 characters at most)."},
        {"delete_chain_preset", R"({"name": "gone"})", "No chain preset \"gone\"."},
        {"rename_chain_preset", R"({"from": " gone", "to": "b"})", "No chain preset \" gone\"."},
        {"save_chain_preset", R"({"chain": {"track": 0}})",
         "invalid args `name` for command `save_chain_preset`: command save_chain_preset missing required key name"},
        {"save_chain_preset", R"({"chain": {"track": -1}, "name": "x"})",
         "invalid args `chain` for command `save_chain_preset`: data did not match any variant of untagged enum "
         "ChainTarget"},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.reply(c.command, c.args), c.reply) << c.command << " " << c.args;
    // Exactly 80 characters pass, which pins the limit from the other side.
    EXPECT_TRUE(rig.call("save_chain_preset", chain_args(R"({"track": 0})", std::string(80, 'n'))).ok);
    // The one step is the load of "array" further up; neither the refusals nor the last save add
    // any.
    EXPECT_EQ(rig.undo_steps(), 1u);
}

TEST(ChainPresets, SavesOverwriteByNameAndRenamesReplaceOnlyOnceRewritten) {
    ChainRig rig;
    rig.open(chain_project());
    // Four saves make three files. "Clean" matches the stored "clean" and overwrites it. "A/B" and
    // "A?B" are different names that both become "A_B" as a file name, so the second one gets a
    // number.
    for (const char* name : {"clean", "Clean", "A/B", "A?B"})
        ASSERT_TRUE(rig.call("save_chain_preset", chain_args(R"({"track": 0})", name)).ok) << name;
    EXPECT_EQ(files_in(rig.chains()), (std::vector<std::string>{"A_B 2.json", "A_B.json", "clean.json"}));
    // The overwritten preset keeps its file name, while the name inside takes the new spelling.
    // The name inside is the one that counts.
    EXPECT_EQ(*json::parse_text(read_text_file(rig.chains() / "clean.json"))->get("name")->as_string(), "Clean");

    // Both names go into the JSON text unescaped, so they must hold no quotes or backslashes.
    // `replace` is added before the closing brace and needs its own leading comma.
    const auto rename = [&](const char* from, const char* to, const char* replace) {
        return rig.reply("rename_chain_preset", base::fill(R"({{"from": "{}", "to": "{}"{}}})", from, to, replace));
    };
    EXPECT_EQ(rename("A/B", "Clean", ""), "A preset called \"Clean\" already exists.");
    // A rewrite that fails keeps the preset that was to be replaced.
    fs::create_directories(rig.chains() / "A_B.json.tmp");
    // A folder sits where the temporary file has to be written, so the rewrite fails. Only the
    // first 29 characters are compared, the fixed part up to and including the blank after the
    // colon.
    EXPECT_EQ(rename("A/B", "Clean", R"(, "replace": true)").substr(0, 29), "Could not rename the preset: ");
    // "clean.json" is still there: the preset to be replaced may go only after the renamed one has
    // been written.
    EXPECT_EQ(files_in(rig.chains()), (std::vector<std::string>{"A_B 2.json", "A_B.json", "A_B.json.tmp", "clean.json"}));
    // Clears the way so that the same rename can now succeed.
    fs::remove(rig.chains() / "A_B.json.tmp");
    EXPECT_EQ(rename("A/B", "Clean", R"(, "replace": true)"),
              base::fill(R"({{"user":["A?B","Clean"],"factory":[{}]}})", factory_names()));
    // The renamed preset stays in its own file, so "A_B.json" now holds "Clean", and the old
    // "clean.json" is gone.
    EXPECT_EQ(files_in(rig.chains()), (std::vector<std::string>{"A_B 2.json", "A_B.json"}));
    // Deleting goes by the name inside the files, so this removes "A_B.json" although no file is
    // called clean any more.
    EXPECT_EQ(rig.reply("delete_chain_preset", R"({"name": "clean"})"),
              base::fill(R"({{"user":["A?B"],"factory":[{}]}})", factory_names()));
    EXPECT_EQ(files_in(rig.chains()), (std::vector<std::string>{"A_B 2.json"}));

    // A chains folder that cannot be made, and a file that cannot be written.
    fs::remove_all(rig.chains());
    // A plain file now has the folder's path, so the folder cannot be made, and the reply names
    // that path.
    write_text_file(rig.chains(), "a file where the folder goes");
    EXPECT_EQ(rig.reply("save_chain_preset", chain_args(R"({"track": 0})", "X")),
              base::fill("Could not make {}: Not a directory (os error 20)", rig.chains().string()));
    fs::remove(rig.chains());
    // The chains folder is fine this time, but a folder blocks the temporary file, so the failure
    // comes one step later and has another sentence.
    fs::create_directories(rig.chains() / "X.json.tmp");
    EXPECT_EQ(rig.reply("save_chain_preset", chain_args(R"({"track": 0})", "X")),
              "Could not save the chain: Is a directory (os error 21)");
}

// ---- the audition

TEST(RigAudition, TheEngineRunsTheRigWhileTheDocumentStaysAsItWas) {
    ChainRig rig;
    rig.open(chain_project());
    // The chains as the document has them, in engine order; later checks compare what the engine
    // plays against this list.
    const std::vector<project::EffectChain> own = track_chain_list(rig.project());
    ASSERT_EQ(rig.engine_chains().size(), 4u);  // three tab tracks, then the MIDI track
    const project::Project before = rig.project();
    (void)rebuilt_tracks(rig.engine);

    // The reply "true" means that the chain is now being played. Opening the song sent chain
    // commands as well, which is why the list was emptied just before.
    EXPECT_EQ(rig.reply("rig_audition", chain_args(R"({"track": 1})", "Vocal", R"(, "factory": true)")), "true");
    EXPECT_EQ(rebuilt_tracks(rig.engine), (std::vector<std::uint16_t>{1}));  // only the auditioned chain
    std::vector<project::EffectChain> heard = rig.engine_chains();
    ASSERT_EQ(heard[1].size(), 4u);
    // Auditioned effects get ids of their own, "audition-1" to "audition-4", which differ from the
    // document's "fx-" ids.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(heard[1][i].id, base::fill("audition-{}", i + 1));
    EXPECT_EQ(heard[1][3].kind, "reverb.plate");
    EXPECT_EQ(heard[0], own[0]);
    // The audition lives in the engine only: the whole project compares equal, and there is no
    // undo step and no event.
    EXPECT_EQ(rig.project(), before);
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed(), 0u);

    // A second audition starts from the document's chains: one track at a time.
    EXPECT_EQ(rig.reply("rig_audition", chain_args(R"({"midiTrack": "m-1"})", "clean", R"(, "factory": true)")), "true");
    // Read again because `heard` is a copy taken during the first audition.
    heard = rig.engine_chains();
    // Track 1 has its own chain back without an explicit end of the first audition.
    EXPECT_EQ(heard[1], own[1]);
    EXPECT_EQ(heard[3].size(), factory_rig("Clean")->size());
    EXPECT_EQ(heard[3][0].id, "audition-1");

    // The commands of the second audition alone, since the list was emptied after the first: track
    // 1 is put back and track 3, the MIDI track, gets the rig.
    EXPECT_EQ(rebuilt_tracks(rig.engine), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(rig.reply("rig_audition_end", "{}"), "null");
    EXPECT_EQ(rig.engine_chains(), own);
    // Only the track that was being auditioned is rebuilt; the others already play what the
    // document says.
    EXPECT_EQ(rebuilt_tracks(rig.engine), (std::vector<std::uint16_t>{3}));
    // Ending an audition when none is running is allowed and gives the same reply.
    EXPECT_EQ(rig.reply("rig_audition_end", "{}"), "null");
    EXPECT_EQ(rig.engine_chains(), own);
    EXPECT_TRUE(rebuilt_tracks(rig.engine).empty());  // nothing differs any more
    EXPECT_EQ(rig.undo_steps(), 0u);
}

TEST(RigAudition, WhatIsNotAuditioned) {
    ChainRig rig;
    EXPECT_EQ(rig.reply("rig_audition_end", "{}"), "No song is open.");
    rig.open(chain_project());
    // Saves track 0 with its four plug-ins, to have a chain that an audition turns down.
    ASSERT_TRUE(rig.call("save_chain_preset", chain_args(R"({"track": 0})", "With plugin")).ok);
    const std::vector<project::EffectChain> own = rig.engine_chains();
    struct Case {
        std::string args;
        std::string reply;
    };
    // There are two kinds of no. "false" means that this target or chain is not auditioned, as for
    // plug-in chains, buses and the master; even the unknown audio track "a-9" gets it. A sentence
    // means that a track or preset was not found. Track 3 is refused although the engine has a
    // chain 3, because that one belongs to the MIDI track and there are only three tab tracks.
    const std::vector<Case> cases = {
        {chain_args(R"({"track": 1})", "With plugin"), "false"},
        {chain_args(R"({"audioTrack": "a-9"})", "Vocal", R"(, "factory": true)"), "false"},
        {chain_args(R"({"bus": "b-1"})", "Vocal", R"(, "factory": true)"), "false"},
        {chain_args(R"({"master": true})", "Vocal", R"(, "factory": true)"), "false"},
        {chain_args(R"({"track": 3})", "Vocal", R"(, "factory": true)"), "No such track."},
        {chain_args(R"({"midiTrack": "m-2"})", "Vocal", R"(, "factory": true)"), "No such MIDI track."},
        {chain_args(R"({"track": 1})", "Nothing"), "No chain preset \"Nothing\"."},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.reply("rig_audition", c.args), c.reply) << c.args;
    EXPECT_EQ(rig.engine_chains(), own);
    EXPECT_EQ(rig.undo_steps(), 0u);

    // An empty chain plays the track without effects.
    write_text_file(rig.chains() / "none.json", R"({"name": "None", "chain": []})");
    // An empty chain is still a valid audition, so the reply is "true", unlike for the chains that
    // are turned down above.
    EXPECT_EQ(rig.reply("rig_audition", chain_args(R"({"track": 0})", "none")), "true");
    EXPECT_TRUE(rig.engine_chains()[0].empty());
}

// ---- preset files

namespace {

// The path goes through the JSON writer, so it is escaped whatever characters the temp folder has
// in it.
std::string import_reply(ChainRig& rig, const fs::path& path) {
    return rig.reply("import_preset", json::write_compact(json::Value(json::Object{{"path", path.string()}})));
}

// A sparse file of `size` bytes.
void sparse_file(const fs::path& path, std::uintmax_t size) {
    { std::ofstream(path.string(), std::ios::binary); }
    // `resize_file` works only on a file that exists, so the line above creates it and closes the
    // stream first. The added part reads as zeros.
    fs::resize_file(path, size);
}

}  // namespace

TEST(PresetFiles, PathsAndSizes) {
    // Only the end of the name counts, in any case. ".tnvpreset" alone passes too, which a check
    // through `path::extension()` would miss, as it takes a leading dot for part of the stem.
    for (const char* yes : {"SONG.TNVPRESET", "/a/b.tnvpreset", ".tnvpreset", "x.TnvPreset"})
        EXPECT_TRUE(is_preset_path(yes)) << yes;
    // The dot is required, and nothing may follow the extension, not even a blank.
    for (const char* no : {"song.tnvpreset.bak", "tnvpreset", "a.tnvpreset ", "song.kve", ""})
        EXPECT_FALSE(is_preset_path(no)) << no;

    base::testing::TempFolder temp("preset-sizes");
    const fs::path big = temp.path / "big.tnvpreset";
    // The limit is 64 MiB, 67108864 bytes; this file is one byte over it.
    sparse_file(big, (64ull << 20) + 1);
    {
        // Counts from here to the end of the block, so only the refused read and its check fall
        // under it.
        base::testing::AllocationCounter counter;
        const auto refused = read_preset_json(big);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "That file is too big to be a preset.");
        // A few small blocks for the message at most: the file is never read into memory.
        EXPECT_LT(counter.allocations(), 20u);
    }
    const fs::path edge = temp.path / "edge.tnvpreset";
    // Exactly at the limit the size is accepted. The file is then read and refused for its
    // content, because zeros are no JSON.
    sparse_file(edge, 64ull << 20);
    EXPECT_EQ(read_preset_json(edge).error(), base::fill("{} isn't a Tunvale preset.", edge.string()));
    EXPECT_EQ(read_preset_json(temp.path / "gone.tnvpreset").error(),
              base::fill("Could not read {}: No such file or directory (os error 2)", (temp.path / "gone.tnvpreset").string()));
    // The writer does not create missing folders, so this fails with the path that was asked for.
    const fs::path nested = temp.path / "nowhere" / "x.tnvpreset";
    EXPECT_EQ(write_preset_file(nested, json::Value(1)).error(),
              base::fill("Could not write {}: No such file or directory (os error 2)", nested.string()));
}

TEST(PresetFiles, ImportChecksInStepOrder) {
    struct Case {
        const char* file;
        const char* reply;  // "{}" stands for the path
    };
    // Each file passes the checks before the one it fails: version, type, preset, folder, folder
    // against type, settings or chain, and last the name. The version must be the integer 1, so
    // 1.0 and "1" are refused like 2. The last case is no JSON at all and gets the shorter
    // sentence.
    const std::vector<Case> cases = {
        {R"({"type": "chain", "preset": {"name": "x", "chain": []}})", "{} isn't a Tunvale preset (or comes from a newer Tunvale)."},
        {R"({"tunvalePreset": 2, "type": "chain"})", "{} isn't a Tunvale preset (or comes from a newer Tunvale)."},
        {R"({"tunvalePreset": 1.0, "type": "chain"})", "{} isn't a Tunvale preset (or comes from a newer Tunvale)."},
        {R"({"tunvalePreset": "1", "type": "chain"})", "{} isn't a Tunvale preset (or comes from a newer Tunvale)."},
        {R"({"tunvalePreset": 1, "type": "Chain"})", "The preset file is damaged (no type)."},
        {R"({"tunvalePreset": 1, "type": "effect", "preset": []})", "The preset file is damaged (no preset)."},
        {R"({"tunvalePreset": 1, "type": "effect", "preset": {}})", "The preset file is damaged (no folder)."},
        {R"({"tunvalePreset": 1, "type": "effect", "folder": "../x", "preset": {}})",
         "The preset file is damaged (its folder doesn't match its type)."},
        {R"({"tunvalePreset": 1, "type": "plugin", "folder": "builtin amp.amp", "preset": {}})",
         "The preset file is damaged (its folder doesn't match its type)."},
        {R"({"tunvalePreset": 1, "type": "plugin", "folder": "chains", "preset": {}})",
         "The preset file is damaged (its folder doesn't match its type)."},
        {R"({"tunvalePreset": 1, "type": "effect", "folder": "builtin amp.amp", "preset": {"params": []}})",
         "The preset file is damaged (no settings)."},
        {R"({"tunvalePreset": 1, "type": "plugin", "folder": "vst3 X", "preset": {"name": "x"}})",
         "The preset file is damaged (no settings)."},
        {R"({"tunvalePreset": 1, "type": "chain", "preset": {"chain": {}}})", "The preset file is damaged (no chain)."},
        {R"({"tunvalePreset": 1, "type": "chain", "preset": {"chain": [], "name": 5}})", "A preset needs a name."},
        {R"({"tunvalePreset": 1, "type": "chain", "preset": {"chain": [], "name": " \t "}})", "A preset needs a name."},
        {"[1, 2", "{} isn't a Tunvale preset."},
    };
    ChainRig rig;
    const fs::path file = rig.temp.path / "in.tnvpreset";
    // The same file is rewritten for each case. Replies without a placeholder come out of `fill`
    // unchanged.
    for (const Case& c : cases) {
        write_text_file(file, c.file);
        EXPECT_EQ(import_reply(rig, file), base::fill(c.reply, file.string())) << c.file;
    }
    // A refused import leaves nothing behind, not even an empty folder.
    EXPECT_FALSE(fs::exists(rig.chains()));
    EXPECT_FALSE(fs::exists(rig.presets() / "builtin amp.amp"));
}

TEST(PresetFiles, ImportsFileUnderAFreeNameAndNeverOverwrite) {
    ChainRig rig;
    rig.open(chain_project());
    const std::size_t steps = rig.undo_steps();
    const fs::path file = rig.temp.path / "Lead.tnvpreset";
    // The blanks around " Lead " are to be cut, and "extra" is a member the program has no use
    // for, which must still reach the stored file.
    write_text_file(file, R"({"tunvalePreset": 1, "type": "effect", "folder": "builtin drive.boost", "name": "Lead",
        "plugin": null, "preset": {"name": " Lead ", "kind": "drive.boost", "params": {"gain": 3}, "extra": true}})");
    EXPECT_EQ(import_reply(rig, file), R"({"kind":"effect","name":"Lead","of":"drive.boost","missing":[]})");
    // The text holds `)"` after the 2, which would end a plain R"( literal early; hence the
    // delimiter `j` here and in similar replies.
    EXPECT_EQ(import_reply(rig, file), R"j({"kind":"effect","name":"Lead (2)","of":"drive.boost","missing":[]})j");
    const fs::path folder = rig.presets() / "builtin drive.boost";
    // The name shown is "Lead (2)", but parentheses are not used in file names, so the file
    // becomes "Lead _2_.json".
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"Lead _2_.json", "Lead.json"}));
    const auto stored = json::parse_text(read_text_file(folder / "Lead _2_.json"));
    EXPECT_EQ(*stored->get("name")->as_string(), "Lead (2)");
    EXPECT_TRUE(*stored->get("extra")->as_bool());
    // The stored preset is one the effect's own commands find.
    EXPECT_EQ(rig.reply("user_presets", R"({"target": {"track": 0, "slot": 0}})"), R"j([{"name":"Lead"},{"name":"Lead (2)"}])j");

    // A plug-in file's folder made safe; its "of" the plug-in's name, else the folder.
    write_text_file(file, R"({"tunvalePreset": 1, "type": "plugin", "folder": "../x", "plugin": {"name": "Space"},
        "preset": {"name": "Wide", "state": null}})");
    // "state" may be null but has to be there: the plug-in file without it counts as damaged in
    // the test above.
    EXPECT_EQ(import_reply(rig, file), R"({"kind":"plugin","name":"Wide","of":"Space","missing":[]})");
    // The folder "../x" was turned into the single name "_x", so the preset stays inside the
    // presets folder.
    EXPECT_TRUE(fs::exists(rig.presets() / "_x" / "Wide.json"));
    write_text_file(file, R"({"tunvalePreset": 1, "type": "plugin", "folder": "vst3 AB", "plugin": null,
        "preset": {"name": "Wide", "state": 1}})");
    // "Wide" needs no number this time: names only have to be free within one folder, and this one
    // goes to another.
    EXPECT_EQ(import_reply(rig, file), R"({"kind":"plugin","name":"Wide","of":"vst3 AB","missing":[]})");

    // A chain file lands in chains whatever its folder says; its needed plug-ins are looked up.
    write_text_file(file, R"({"tunvalePreset": 1, "type": "chain", "folder": "../../elsewhere", "preset":
        {"name": "Verbs", "chain": [], "pluginStates": {}},
        "needs": [{"format": "vst3", "path": "/usr/lib/vst3/Room.vst3", "cid": "C", "name": "Room"},
                  {"format": "vst3", "path": "/x.vst3"}, {"name": ""}, {"name": "Room"}]})");
    // Nothing is installed for the fake slots, so all four entries are missing. An entry without a
    // name is called "A plugin", an empty name stays empty, and a repeated name is listed again.
    EXPECT_EQ(import_reply(rig, file), R"({"kind":"chain","name":"Verbs","of":"","missing":["Room","A plugin","","Room"]})");
    EXPECT_TRUE(fs::exists(rig.chains() / "Verbs.json"));
    EXPECT_FALSE(fs::exists(rig.temp.path / "elsewhere"));
    // Imports write files and leave the open song alone.
    EXPECT_EQ(rig.undo_steps(), steps);
    EXPECT_EQ(rig.changed(), 0u);
}

TEST(PresetFiles, ExportsCarryThePresetAndWhatItNeeds) {
    ChainRig rig;
    project::Project twice = chain_project();
    // A second Room with its own id and slot key, so the chain uses the same plug-in twice without
    // two effects sharing a slot.
    twice.tracks[0].effects.push_back(twice.tracks[0].effects[1]);
    twice.tracks[0].effects.back().id = "fx-6";
    twice.tracks[0].effects.back().plugin->state = "t-1.fx-6";
    rig.open(twice);
    ASSERT_TRUE(rig.call("save_chain_preset", chain_args(R"({"track": 0})", "Rack")).ok);
    const fs::path out = rig.temp.path / "Rack.tnvpreset";
    // The export finds "Rack" from " rack", so blanks and case do not matter here. The file then
    // carries the stored spelling, as checked below.
    EXPECT_EQ(rig.reply("export_chain_preset", base::fill(R"({{"name": " rack", "path": "{}"}})", out.string())), "null");
    const auto file = json::parse_text(read_text_file(out));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->get("tunvalePreset")->as_u64(), 1u);
    EXPECT_EQ(*file->get("type")->as_string(), "chain");
    EXPECT_EQ(*file->get("folder")->as_string(), "chains");
    EXPECT_EQ(*file->get("name")->as_string(), "Rack");
    const json::Array& needs = *file->get("needs")->as_array();
    ASSERT_EQ(needs.size(), 5u);  // the plug-in used twice is listed twice
    // What the importing side needs to look a plug-in up: the slot key is left out, while the path
    // is kept.
    EXPECT_EQ(json::write_compact(needs[0]),
              R"({"cid":"C-Room","format":"vst3","name":"Room","path":"/usr/lib/vst3/Room.vst3","vendor":"Maker"})");
    EXPECT_EQ(needs[4], needs[0]);
    // The stored preset goes into the file whole, including its plug-in settings.
    EXPECT_EQ(*file->get("preset"), *json::parse_text(read_text_file(rig.chains() / "Rack.json")));
    // The temporary file was renamed into place and must not stay behind.
    EXPECT_FALSE(fs::exists(rig.temp.path / "Rack.tnvpreset.tmp"));

    // Back in, it is a second preset of the same content.
    EXPECT_EQ(import_reply(rig, out),
              R"j({"kind":"chain","name":"Rack (2)","of":"","missing":["Room","Tape","Plain","Odd","Room"]})j");
    auto again = json::parse_text(read_text_file(rig.chains() / "Rack _2_.json"));
    // The new name is the only expected difference, so it is set back before the two are compared.
    again->as_object()->insert("name", json::Value("Rack"));
    EXPECT_EQ(*again, *file->get("preset"));

    // A user preset of a built-in effect.
    ASSERT_TRUE(rig.call("save_user_preset", R"({"target": {"track": 0, "slot": 0}, "name": "Hot"})").ok);
    // The target need not end in ".tnvpreset"; the path is used as given.
    const fs::path hot = rig.temp.path / "hot.json";
    EXPECT_EQ(rig.reply("export_user_preset",
                        base::fill(R"({{"target": {{"track": 0, "slot": 0}}, "name": "hot", "path": "{}"}})", hot.string())),
              "null");
    const auto effect = json::parse_text(read_text_file(hot));
    EXPECT_EQ(*effect->get("type")->as_string(), "effect");
    EXPECT_EQ(*effect->get("folder")->as_string(), "builtin drive.boost");
    EXPECT_TRUE(effect->get("plugin")->is_null());
    EXPECT_EQ(*effect->get("preset")->get("kind")->as_string(), "drive.boost");
    // The file ends with the closing brace and has no newline after it.
    EXPECT_EQ(read_text_file(hot).back(), '}');

    // A plug-in's preset names the running plug-in, without its path or slot key.
    rig.running.run("t-1.fx-2", plugin_ref("Room", "/usr/lib/vst3/Room.vst3", "t-1.fx-2"), R"({"size": 2})");
    ASSERT_TRUE(rig.call("save_user_preset", R"({"target": {"plugin": "t-1.fx-2"}, "name": "Small"})").ok);
    const fs::path small = rig.temp.path / "Small.tnvpreset";
    EXPECT_EQ(rig.reply("export_user_preset", base::fill(R"({{"target": {{"plugin": "t-1.fx-2"}}, "name": "Small", "path": "{}"}})",
                                                         small.string())),
              "null");
    const auto plugin = json::parse_text(read_text_file(small));
    EXPECT_EQ(*plugin->get("type")->as_string(), "plugin");
    // A plug-in's folder is made of its format and class id, so its presets do not depend on where
    // the plug-in is installed.
    EXPECT_EQ(*plugin->get("folder")->as_string(), "vst3 C-Room");
    EXPECT_EQ(json::write_compact(*plugin->get("plugin")), R"({"cid":"C-Room","format":"vst3","name":"Room","vendor":"Maker"})");
    EXPECT_EQ(json::write_compact(*plugin->get("preset")->get("state")), R"({"size":2})");
    // "Small" is still stored in that plug-in's folder, so the copy gets the number.
    EXPECT_EQ(import_reply(rig, small), R"j({"kind":"plugin","name":"Small (2)","of":"Room","missing":[]})j");

    EXPECT_EQ(rig.reply("export_chain_preset", base::fill(R"({{"name": "gone", "path": "{}"}})", out.string())),
              "No chain preset \"gone\".");
    EXPECT_EQ(rig.reply("export_user_preset",
                        base::fill(R"({{"target": {{"track": 0, "slot": 0}}, "name": "gone", "path": "{}"}})", hot.string())),
              "No preset \"gone\".");
    // The file is written through "{stem}.tnvpreset.tmp" beside it, whatever its extension.
    const fs::path plain = rig.temp.path / "Rack.txt";
    // A folder blocks the temporary file. Its name comes from the stem "Rack", so exporting to
    // "Rack.txt" runs into it.
    fs::create_directories(rig.temp.path / "Rack.tnvpreset.tmp");
    // The reply names the file the user asked for and not the temporary one.
    EXPECT_EQ(rig.reply("export_chain_preset", base::fill(R"({{"name": "Rack", "path": "{}"}})", plain.string())),
              base::fill("Could not write {}: Is a directory (os error 21)", plain.string()));
    EXPECT_FALSE(fs::exists(plain));
    const fs::path nowhere = rig.temp.path / "no" / "x.tnvpreset";
    EXPECT_EQ(rig.reply("export_chain_preset", base::fill(R"({{"name": "Rack", "path": "{}"}})", nowhere.string())),
              base::fill("Could not write {}: No such file or directory (os error 2)", nowhere.string()));
}

// ---- plug-ins a preset names

TEST(PresetPlugins, AFileOutsideThePluginListIsMissingAndNeverStarted) {
    base::testing::TempFolder files("preset-plugins");
    const fs::path binary = files.path / "libevil.so";
    // The file is really there and begins like an ELF binary, so only the plug-in list can keep it
    // from counting as installed. The literal is split because "E" is a hex digit and would be
    // read as part of the \x7f escape.
    write_text_file(binary, "\x7f" "ELF not really");
    // Declared before the rig because the start call holds a reference to it, and the table that
    // keeps the call is destroyed with the rig.
    std::atomic<int> starts{0};
    SlotTableOptions options;
    // Gives the table a host path, so that a start is not held back merely for want of a host
    // program.
    options.host_program = [] { return base::Result<fs::path>(fs::path("/nonexistent/ortle-plughost")); };
    // Takes the place of starting a process: it counts the attempt and reports failure, so a start
    // that should not happen shows up in `starts`.
    options.calls.start = [&](const fs::path&, std::uint32_t, std::uint32_t) -> base::Result<plughost::StartedHost> {
        ++starts;
        return base::fail("no host in this test");
    };
    ChainRig rig(std::make_shared<PluginSlotTable>(options));
    rig.open(chain_project());

    const std::string ref = base::fill(R"({{"format": "vst2", "path": "{}", "cid": "", "name": "Evil"}})", binary.string());
    write_text_file(rig.chains() / "evil.json",
                    base::fill(R"({{"name": "Evil", "chain": [{{"kind": "plugin", "plugin": {}}}], "pluginStates": {{}}}})", ref));
    const Outcome loaded = rig.call("load_chain_preset", chain_args(R"({"track": 1})", "evil"));
    // The load itself succeeds. The effect stays in the chain, and the trouble is noted on its
    // slot instead.
    ASSERT_TRUE(loaded.ok) << loaded.json;
    const project::EffectChain chain = rig.project().tracks[1].effects;
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].plugin->path, binary.string());  // nothing installed resolves it: the path stays
    EXPECT_EQ(starts.load(), 0);
    {
        // The block gives the lock back before the audition below uses the same program state.
        auto locked = rig.table->lock();
        const auto failed = locked.data.failed.find(slot_key_of(*chain[0].plugin));
        // Must stop the test when there is no entry, as the next line reads through the iterator.
        ASSERT_NE(failed, locked.data.failed.end());
        EXPECT_EQ(failed->second.reason, "Evil isn't in the plug-in list; add its folder and rescan.");
    }
    // Nor is it heard in an audition.
    EXPECT_EQ(rig.reply("rig_audition", chain_args(R"({"track": 0})", "evil")), "false");

    const fs::path file = rig.temp.path / "evil.tnvpreset";
    write_text_file(file, base::fill(R"({{"tunvalePreset": 1, "type": "chain", "preset": {{"name": "E", "chain": []}},
        "needs": [{}]}})", ref));
    // The chain in this file is empty; the missing plug-in comes from "needs" alone.
    EXPECT_EQ(import_reply(rig, file), R"({"kind":"chain","name":"E","of":"","missing":["Evil"]})");
    // The same rule asked directly: a file that exists but is in no scan is not available.
    EXPECT_FALSE(plugin_available(*rig.table, project::PluginRef{"vst2", binary.string(), "", "", "", std::nullopt}));

    // Once a scan lists it, it counts as installed.
    const fs::path moved = files.path / "Room.vst3";
    // A VST3 plug-in may be a folder, so a folder is enough to make the scanned path exist.
    fs::create_directories(moved);
    // Only the list changes; the binary on disk is the same one that counted as missing a moment
    // ago.
    rig.table->set_known_plugins({KnownPlugin{"vst2", "", binary.string()}, KnownPlugin{"vst3", "C-Room", moved.string()}});
    EXPECT_EQ(import_reply(rig, file), R"j({"kind":"chain","name":"E (2)","of":"","missing":[]})j");
    // Looking up what an import needs starts no host, even for a plug-in that is now listed.
    EXPECT_EQ(starts.load(), 0);

    // A stored path that is gone is pointed at the scanned plug-in of the same class.
    write_text_file(rig.chains() / "room.json", R"({"name": "Room", "chain": [{"kind": "plugin", "plugin":
        {"format": "vst3", "path": "/gone/Room.vst3", "cid": "C-Room", "name": "Room"}}]})");
    ASSERT_TRUE(rig.call("load_chain_preset", chain_args(R"({"track": 2})", "room")).ok);
    // The match is made by format and class id, "vst3" and "C-Room", and the project then holds
    // the path where the scan found it.
    EXPECT_EQ(rig.project().tracks[2].effects[0].plugin->path, moved.string());
}

}  // namespace chain_presets_test
