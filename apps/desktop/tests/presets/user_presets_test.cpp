// User effect presets: the names files get, the listing and lookup of a preset folder, the
// parameter filter and the plug-in needs of preset files, the Target and ChainTarget shapes, and
// the seven commands through the program's dispatcher on a scratch XDG_DATA_HOME, loading into a
// document through the real chain commands (undo included) and into plug-ins through a
// recording fake of the slots. Stored files are checked byte for byte against python3's json
// module, and their float digits against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "args/targets.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/call.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "effects/effect_catalog.hpp"
#include "fake_audio.hpp"
#include "mixer_rig.hpp"
#include "ortle/base/format.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/plugin_slot_refs.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"
#include "presets/preset_folder.hpp"
#include "presets/preset_names.hpp"
#include "presets/preset_params.hpp"
#include "presets/user_presets.hpp"
#include "program/program.hpp"
#include "programs.hpp"
#include "running_slots.hpp"
#include "scratch_platform.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"
#include "text_file.hpp"

namespace user_presets_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
namespace fs = std::filesystem;

namespace {

using desktop::testing::read_text_file;
using desktop::testing::write_text_file;

// Keeps the order of the entries, so comparing the result with a list also checks the sorting.
std::vector<std::string> names(const std::vector<PresetEntry>& entries) {
    std::vector<std::string> out;
    for (const PresetEntry& e : entries) out.push_back(e.name);
    return out;
}

// Takes in whatever lies in the folder, temporary files and subfolders too, so a leftover shows up
// in a comparison. The error_code overload turns a missing folder into an empty list instead of an
// exception, and the sort is needed because a directory iterator promises no order. It compares
// bytes: capitals come before "_", and "_" before small letters.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// ---- names

TEST(PresetNames, SafeFileStems) {
    struct Case {
        std::string in, out;
    };
    // The order of the steps shows in the rows. White space at the ends is trimmed first, then
    // dots, then the length is cut, and nothing is trimmed again. So 79 x's and " y", 81
    // characters, lose the "y" and keep the space at the end. The reserved-name guard looks at the
    // part before the first dot without regard to case, and puts "_" in front rather than changing
    // the name.
    const std::vector<Case> cases = {
        {"Lead", "Lead"},
        {"A/B", "A_B"},
        {"A?B", "A_B"},
        {"con", "_con"},
        {"COM1.x", "_COM1.x"},
        {"COM0", "COM0"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"COM³", "_COM³"},       // a superscript digit is a digit: kept, and folded for the guard
        {"lpt².preset", "_lpt².preset"},
        {"nul .txt", "_nul .txt"},  // the part before the dot is trimmed at its end
        {"aux_", "aux_"},
        {"...", "_"},
        {"", "_"},
        {" .hidden. ", "hidden"},
        {"a .", "a "},  // dots go after the white space: nothing is trimmed again
        {"tab\there", "tab_here"},
        {"a\u3000b", "a_b"},  // ideographic space: white space, but not the space kept
        {"\u2003Lead\u2003", "_Lead_"},
        {"Tête-à-tête_1", "Tête-à-tête_1"},
        {"名前 Ⅻ ½", "名前 Ⅻ ½"},  // letters, a letter number and another number of any script
        {"🎸 Lead", "_ Lead"},
        {"bad \xff byte", "bad _ byte"},
        {"builtin amp.amp", "builtin amp.amp"},
        {std::string(100, 'x'), std::string(80, 'x')},
        {std::string(79, 'x') + "éz", std::string(79, 'x') + "é"},  // 80 characters, not bytes
        {std::string(79, 'x') + " y", std::string(79, 'x') + " "},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_file_stem(c.in), c.out) << c.in;
    // Just ¹, ² and ³ fold to plain digits; ⁴ stays as it is. The folding serves the comparison
    // with reserved names, since the stem itself keeps "COM³" with its superscript.
    EXPECT_EQ(fold_superscript_digits("LPT² x³y¹ ⁴"), "LPT2 x3y1 ⁴");
}

// ---- the folder

TEST(PresetFolder, OnlyJsonFilesWithATextNameAreListed) {
    base::testing::TempFolder temp("preset-folder");
    const fs::path folder = temp.path / "f";
    EXPECT_TRUE(list_presets(folder).empty());  // no folder
    fs::create_directories(folder);
    EXPECT_TRUE(list_presets(folder).empty());  // an empty one
    write_text_file(folder / "Warm.json", R"({"name": "Warm", "extra": [1, 2]})");
    write_text_file(folder / "a.b.json", R"({"name": "a.b"})");
    // The extension is matched in its exact case, so this preset is neither listed nor found by
    // the lookup below.
    write_text_file(folder / "Warm.JSON", R"({"name": "Capitals"})");
    write_text_file(folder / "Warm.json.tmp", R"({"name": "Temporary"})");
    write_text_file(folder / "Warm", R"({"name": "No extension"})");
    // A name that is just a dot and letters has no extension for std::filesystem, so this file
    // doesn't count as a .json file although its content would do.
    write_text_file(folder / ".json", R"({"name": "Dot only"})");
    write_text_file(folder / "number.json", R"({"name": 3})");
    write_text_file(folder / "nameless.json", R"({"kind": "amp.amp"})");
    // The closing brace is missing. A file that doesn't parse is passed over and doesn't make the
    // listing fail.
    write_text_file(folder / "broken.json", R"({"name": "Broken")");
    write_text_file(folder / "array.json", R"([{"name": "In an array"}])");
    // A folder with the right extension must be skipped before anything tries to read it as a
    // file.
    fs::create_directories(folder / "folder.json");
    // Of the entries made above two remain, sorted without regard to case: "a.b" before "Warm".
    EXPECT_EQ(names(list_presets(folder)), (std::vector<std::string>{"a.b", "Warm"}));
    // The lookup trims what it is asked for and ignores ASCII case, yet it gives back the name as
    // stored.
    const auto found = find_preset(folder, "  wARM ");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Warm");
    EXPECT_EQ(found->path, folder / "Warm.json");
    EXPECT_FALSE(find_preset(folder, "Capitals"));
    // The whole name has to match; a beginning of it is not enough.
    EXPECT_FALSE(find_preset(folder, "War"));
}

TEST(PresetFolder, SortedByFullLowerCaseKeepingTheScanOrderOfEqualNames) {
    base::testing::TempFolder temp("preset-sort");
    const fs::path folder = temp.path;
    // The array has names that differ only in case, and an accented one beside its plain spelling,
    // to set the sort rule and the lookup rule apart.
    const std::vector<std::string> stored = {"b", "A", "c", "Éclair", "eclair", "Zed", "Same", "SAME", "same"};
    // The files are called p0.json to p8.json, so a listing sorted by file name would come out in
    // another order than the one wanted here.
    for (std::size_t i = 0; i < stored.size(); ++i)
        write_text_file(folder / base::fill("p{}.json", i), json::write_compact(json::Value(json::Object{{"name", stored[i]}})));
    const std::vector<std::string> listed = names(list_presets(folder));
    // The three spellings of "same" in the order the folder lists them.
    std::vector<std::string> sames;
    // The scan order depends on the file system and can't be written down in the test. It is read
    // from scan_preset_folder on the unchanged folder, and the sort has to be stable to keep it.
    for (const std::string& n : names(scan_preset_folder(folder)))
        if (n == "Same" || n == "SAME" || n == "same") sames.push_back(n);
    // Lower-cased, "A" goes before "b"; a plain byte sort would put "Zed" before "b" as well.
    std::vector<std::string> want = {"A", "b", "c", "eclair"};
    want.insert(want.end(), sames.begin(), sames.end());
    want.push_back("Zed");
    want.push_back("Éclair");  // "é" sorts after every ASCII letter as UTF-8 bytes
    EXPECT_EQ(listed, want);
    // Non-ASCII letters are compared exactly by the lookup.
    EXPECT_EQ(find_preset(folder, "ÉCLAIR")->name, "Éclair");
    // The lookup folds ASCII letters only. "ÉCLAIR" becomes "Éclair" and matches the stored name,
    // while "éclair" starts with different bytes. The sort above lowers É too, so the two rules
    // differ on purpose-built names like these.
    EXPECT_FALSE(find_preset(folder, "éclair"));
}

// ---- what a preset file holds

TEST(PresetParams, FilterDropsUnknownAndNonFiniteAndClamps) {
    // "gain" stands here twice with different ranges, and the first one counts: 30 becomes 24
    // below, whereas the range of the second, -100 to 100, would have let it through.
    const std::vector<ParamSpec> specs = {make_param_spec("gain", "Gain", 0, 24, 6, "dB"),
                                          make_param_spec("push", "Push", 0, 1, 0.5f, ""),
                                          make_param_spec("bright", "Bright", 0, 1, 0, "toggle"),
                                          make_param_spec("gain", "Second gain", -100, 100, 0, "dB")};
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        PresetParams in, out;
    };
    // NaN can't be clamped, so its parameter is dropped, while an infinity goes to the nearer end
    // of the range: -inf for "gain" gives 0 and +inf for "bright" gives 1. A parameter missing
    // from the input is not filled in with its default.
    const std::vector<Case> cases = {
        {{{"gain", 30}, {"push", 0.5f}, {"tone", 3}}, {{"gain", 24}, {"push", 0.5f}}},
        {{{"gain", std::nanf("")}, {"push", -2}}, {{"push", 0}}},
        {{{"gain", -inf}, {"bright", inf}}, {{"gain", 0}, {"bright", 1}}},  // clamped into range
        {{{"Gain", 3}}, {}},                                                 // ids are exact
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(filter_preset_params(c.in, specs), c.out);
}

TEST(PresetParams, ParamsMustBeAnObjectOfNumbers) {
    // Dereferences the parse result unchecked, so the texts passed in must be valid JSON. What is
    // under test is the reading of "params" out of it.
    auto params = [](std::string_view text) { return read_preset_params(*json::parse_text(text)); };
    // Whole numbers are accepted and become floats like the rest.
    EXPECT_EQ(*params(R"({"params": {"gain": 3, "mix": 0.25, "n": -1}})"),
              (PresetParams{{"gain", 3}, {"mix", 0.25f}, {"n", -1}}));
    // One value of the wrong type refuses the whole object; the good parameters beside it aren't
    // kept.
    EXPECT_FALSE(params(R"({"params": {"gain": "3"}})"));
    EXPECT_FALSE(params(R"({"params": [1]})"));
    EXPECT_FALSE(params(R"({"params": null})"));
    EXPECT_FALSE(params(R"({"kind": "amp.amp"})"));
    // A missing "params" reads like an explicit null, which is why the sentence speaks of null for
    // an empty object.
    EXPECT_EQ(params(R"({})").error(), "invalid type: null, expected a map");
}

TEST(PresetParams, NeededAndMissingPlugins) {
    // The last entry says it is a plug-in but carries a string where the reference object belongs.
    const auto chain = json::parse_text(R"([{"kind": "eq.parametric"},
        {"kind": "plugin", "plugin": {"format": "vst3", "cid": "AB12", "name": "Space"}},
        {"kind": "amp.amp"}, {"kind": "plugin", "plugin": "odd"}])");
    // Built-in effects are passed over. The odd plug-in entry still yields a need, with each field
    // null, so it isn't silently left out of the count.
    const std::vector<json::Value> needs = needed_plugins(*chain);
    ASSERT_EQ(needs.size(), 2u);
    // Each need has the same five keys whether or not the file gave them, the absent ones as null,
    // and they come out sorted.
    EXPECT_EQ(json::write_compact(needs[0]),
              R"({"cid":"AB12","format":"vst3","name":"Space","path":null,"vendor":null})");
    EXPECT_EQ(json::write_compact(needs[1]), R"({"cid":null,"format":null,"name":null,"path":null,"vendor":null})");
    // Anything that is not an array holds no effects and gives an empty list, not an error.
    EXPECT_TRUE(needed_plugins(json::Value("chain")).empty());

    const auto listed = json::parse_text(R"([{"name": "Space"}, {"cid": "X1"}, {"name": ""}, {"name": "Here"}])");
    // Stands in for the check of what is installed. It has to test for a missing name first,
    // because the entry with just a "cid" has none.
    const auto here = [](const json::Value& entry) {
        const json::Value* name = entry.get("name");
        return name != nullptr && name->is_string() && *name->as_string() == "Here";
    };
    // The file's order is kept. An entry without a name is reported as "A plugin", but an empty
    // name stays empty: the fallback is for a missing name only.
    EXPECT_EQ(missing_plugin_names(*listed, here), (std::vector<std::string>{"Space", "A plugin", ""}));
    EXPECT_TRUE(missing_plugin_names(json::Value(), here).empty());
    EXPECT_TRUE(missing_plugin_names(*json::parse_text(R"({"name": "Space"})"), here).empty());
}

// ---- targets

TEST(PresetTargets, ShapesInDeclarationOrder) {
    // Named one by one: the controller map has a `Target` of its own in ortle::desktop.
    using targets::Target, targets::Plugin, targets::Track, targets::AudioTrack, targets::MidiTrack, targets::Bus,
        targets::Master;
    // `want` holds the variant expected, or nothing where the JSON must be refused.
    struct Case {
        const char* json;
        std::optional<Target> want;
    };
    // The variants are tried in the order plugin, track, audio track, MIDI track, bus, master, and
    // the first whose own keys fit wins; extra keys are ignored. So {"track": 0, "slot": 1,
    // "audioTrack": "a-1"} is a Track. The master's slot is the value of "master" itself, which
    // makes "slot": 5 beside it an extra key. Numbers must be written as unsigned integers: 1.0
    // and 1e0 are refused although they equal 1.
    const std::vector<Case> cases = {
        {R"({"plugin": "k", "track": 0, "slot": 1})", Plugin{"k"}},
        {R"({"plugin": ""})", Plugin{""}},
        {R"({"track": 0, "slot": 1, "audioTrack": "a-1"})", Track{0, 1}},
        {R"({"audioTrack": "a-1", "slot": 2})", AudioTrack{"a-1", 2}},
        {R"({"midiTrack": "m-1", "slot": 0})", MidiTrack{"m-1", 0}},
        {R"({"bus": "b-1", "slot": 0, "other": [1, 2]})", Bus{"b-1", 0}},
        {R"({"master": 2, "slot": 5})", Master{2}},
        {R"({"master": 0})", Master{0}},
        {R"({"track": 18446744073709551615, "slot": 0})", Track{18446744073709551615ull, 0}},
        {R"({"audioTrack": "a-1"})", std::nullopt},
        {R"({"master": true})", std::nullopt},
        {R"({"track": -1, "slot": 0})", std::nullopt},
        {R"({"track": 1.0, "slot": 0})", std::nullopt},
        {R"({"track": 1e0, "slot": 0})", std::nullopt},
        {R"({"track": "1", "slot": 0})", std::nullopt},
        {R"({"bus": 3, "slot": 0})", std::nullopt},
        {R"({"plugin": 3})", std::nullopt},
        {R"([0, 1])", std::nullopt},
        {R"("plugin")", std::nullopt},
        {R"(null)", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = json::read_value<Target>(*json::parse_text(c.json));
        if (c.want) {
            ASSERT_TRUE(got) << c.json << ": " << got.error();
            EXPECT_TRUE(*got == *c.want) << c.json;
        } else {
            ASSERT_FALSE(got) << c.json;
            // The sentence is the same whichever key was wrong, since no single variant can be
            // blamed for the mismatch.
            EXPECT_EQ(got.error(), "data did not match any variant of untagged enum Target") << c.json;
        }
    }
}

TEST(PresetTargets, ChainShapes) {
    using targets::ChainTarget, targets::TrackChain, targets::AudioTrackChain, targets::MidiTrackChain,
        targets::BusChain, targets::MasterChain, targets::Target, targets::Track, targets::Bus, targets::Master;
    struct Case {
        const char* json;
        std::optional<ChainTarget> want;
    };
    // Chains have no slot, so a lone id is enough here where Target refuses it. "master" is a
    // boolean in this shape and a slot number in Target: {"master": 0} fits Target and is refused
    // here. Either boolean names the master chain.
    const std::vector<Case> cases = {
        {R"({"track": 3, "master": false})", TrackChain{3}},
        {R"({"audioTrack": "a-1"})", AudioTrackChain{"a-1"}},
        {R"({"midiTrack": "m-2", "slot": 4})", MidiTrackChain{"m-2"}},
        {R"({"bus": ""})", BusChain{""}},
        {R"({"master": false})", MasterChain{false}},
        {R"({"master": true})", MasterChain{true}},
        {R"({"master": 0})", std::nullopt},
        {R"({"track": 1.5})", std::nullopt},
        {R"({"bus": null})", std::nullopt},
        {R"(true)", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = json::read_value<ChainTarget>(*json::parse_text(c.json));
        if (c.want) {
            ASSERT_TRUE(got) << c.json << ": " << got.error();
            EXPECT_TRUE(*got == *c.want) << c.json;
        } else {
            ASSERT_FALSE(got) << c.json;
            EXPECT_EQ(got.error(), "data did not match any variant of untagged enum ChainTarget") << c.json;
        }
    }
    // Gives the Target of the chain's slot 0, so that a chain can go where a Target is asked for.
    EXPECT_TRUE(first_slot_of(TrackChain{3}) == Target(Track{3, 0}));
    EXPECT_TRUE(first_slot_of(BusChain{"b-2"}) == Target(Bus{"b-2", 0}));
    // The flag inside MasterChain plays no part in the result; the 0 is the slot.
    EXPECT_TRUE(first_slot_of(MasterChain{true}) == Target(Master{0}));
}

// ---- the commands

namespace {

// The program's commands over a real Audio state, with Docs on the fake slots and the data
// folder in a scratch folder.
struct UserPresetRig {
    // The initialisers run in the order the members are declared: audio needs temp, scripted and
    // midi, and docs needs audio, slots and crash. Moving one of those below its user would hand
    // over an object not built yet. install_subsystems comes in the body, when app holds both
    // states and `commands` exists to be filled.
    UserPresetRig()
        : audio(app.states().manage<Audio>(fake_audio_services(temp.path, scripted, midi, nullptr))),
          docs(app.states().manage<Docs>(
              DocumentEngine::Parts{audio, slots, crash, builtin_effect_catalog, kUnsavedAudio})) {
        install_subsystems(app, commands);
    }
    // The dispatcher and the command set are declared after the pool, so they are destroyed before
    // it. Shutting the pool down first keeps a task from running on while they go away.
    ~UserPresetRig() { pool.shut_down(); }

    // Opening sends events of its own. They are cleared so that a test counts document changes
    // from zero.
    void open(project::Project project) {
        open_small_song(docs, std::move(project));
        events.clear();
    }
    // Goes through the dispatcher, so the decoding of the arguments is tested along with the
    // command.
    Outcome call(std::string_view name, std::string_view args) {
        return call_with_text(dispatcher, name, args);
    }
    // The reply's text, or the refusal's sentence.
    std::string reply(std::string_view name, std::string_view args) {
        return reply_or_refusal(call(name, args));
    }
    project::Project project() { return document_project(docs); }
    std::size_t undo_steps() { return desktop::testing::undo_steps(docs); }
    // Counts since the last open(), which clears the recording.
    std::size_t changed() const { return events.named("document-changed").size(); }
    // `name` is the folder of one effect, for example "builtin drive.boost" or "vst3 AB12".
    // Nothing is created here, so a test can also ask whether the folder exists.
    fs::path folder(const std::string& name) const {
        return temp.path / "data" / "com.nadrel.tunvale" / "Presets" / name;
    }

    // Declared first and so destroyed last: app and the audio services were built on its path.
    base::testing::TempFolder temp{"user-presets"};
    RecordingEmitter events;
    std::shared_ptr<ScriptedOpener> scripted = std::make_shared<ScriptedOpener>();
    std::shared_ptr<audio::testing::FakeMidiPorts> midi = kept_midi_ports();
    RunningSlots slots;
    RecordingCrashContext crash;
    TaskPool pool{2, 2, "test"};
    App app{events, scratch_platform(temp.path)};
    // References to objects held by app's states, which is why app has to be declared above them.
    Audio& audio;
    Docs& docs;
    CommandSet commands{app};
    Dispatcher dispatcher{commands, pool};
};

// Tab track 0 holds an EQ and a plug-in; the audio track, MIDI track, bus and master one effect
// each.
project::Project preset_project() {
    // Relies on mixer_project having at least one audio track, MIDI track and bus, since it writes
    // to index 0 of each. The two compressors start with different ratios, 2 and 3, so a preset
    // that landed on the wrong track would show.
    project::Project p = mixer_project();
    p.tracks[0].effects = {effect("fx-1", "drive.boost", {{"gain", 6}, {"push", 0.1f}, {"bright", 0}}),
                           plugin_effect("fx-2", "t-1.fx-2")};
    p.arrangement.audio_tracks[0].effects = {effect("fx-3", "dyn.compressor", {{"ratio", 2}})};
    p.arrangement.midi_tracks[0].effects = {effect("fx-4", "dyn.compressor", {{"ratio", 3}})};
    p.arrangement.buses[0].effects = {effect("fx-5", "dyn.gate", {{"threshold", -10}})};
    p.arrangement.master.effects = {effect("fx-6", "master.limiter", {{"input", 1}})};
    return p;
}

// Goes through the JSON writer and not a text template, so names with quotes, as one of the tests
// uses, arrive escaped.
std::string boost_args(const std::string& name) {
    return json::write_compact(json::Value(json::Object{{"target", json::Object{{"track", 0u}, {"slot", 0u}}}, {"name", name}}));
}

}  // namespace

TEST(UserPresetCommands, SavedNamesBecomeSafeFilesAndListSorted) {
    UserPresetRig rig;
    rig.open(preset_project());
    const fs::path folder = rig.folder("builtin drive.boost");
    EXPECT_EQ(rig.reply("user_presets", R"({"target": {"track": 0, "slot": 0}})"), "[]");
    EXPECT_FALSE(fs::exists(folder.parent_path()));  // listing makes nothing

    // Eleven names, ten files: "Lead" replaces "lead", because preset names are compared without
    // regard to ASCII case.
    for (const char* name : {"lead", "Lead", "A/B", "A?B", "con", "COM1.x", "COM0", "CONSOLE", "...", "b", "c"})
        ASSERT_TRUE(rig.call("save_user_preset", boost_args(name)).ok) << name;
    // "A/B" and "A?B" are different presets whose names both turn into the stem "A_B", so the
    // second takes the next free file name, "A_B 2". It sorts before "A_B.json" because a space is
    // a smaller byte than a dot.
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"A_B 2.json", "A_B.json", "COM0.json", "CONSOLE.json",
                                                          "_.json", "_COM1.x.json", "_con.json", "b.json", "c.json",
                                                          "lead.json"}));
    // "Lead" went over "lead": one file, the new casing stored.
    EXPECT_EQ(json::parse_text(read_text_file(folder / "lead.json"))->get("name")->as_string()[0], "Lead");
    // The list shows the names stored inside the files, not the stems, and sorts by those: "con"
    // before "CONSOLE", "Lead" at the end.
    EXPECT_EQ(rig.reply("user_presets", R"({"target": {"track": 0, "slot": 0}})"),
              R"([{"name":"..."},{"name":"A/B"},{"name":"A?B"},{"name":"b"},{"name":"c"},{"name":"COM0"},)"
              R"({"name":"COM1.x"},{"name":"con"},{"name":"CONSOLE"},{"name":"Lead"}])");
    // The save answers the list after it.
    EXPECT_EQ(rig.reply("save_user_preset", boost_args("  a  ")).substr(0, 24), R"([{"name":"..."},{"name":)");
    // The name is trimmed before the file name is made from it.
    EXPECT_TRUE(fs::exists(folder / "a.json"));
    EXPECT_EQ(rig.undo_steps(), 0u);  // saving changes no document
}

// Python parses the stored file and writes it again with sorted keys and an indent of 2, and the
// bytes must be equal. That alone would accept any digits that survive the round trip, so the
// second half has numpy work out the float digits from the original texts.
TEST(UserPresetCommands, StoredBytesMatchPythonAndFloatDigitsMatchNumpy) {
    // The test needs an interpreter that can import numpy; a machine without one skips it and does
    // not fail.
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    UserPresetRig rig;
    project::Project p = preset_project();
    // The values are kept as text so that C++ and numpy start from the same digits. 16777217 is
    // 2^24 + 1, which a float can't hold: it becomes 16777216. The ids mix a capital and an umlaut
    // with small letters to pin the key order, where "Upper" comes first and "ümlaut" last.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"gain", "0.1"}, {"push", "0.3333333333"}, {"bright", "1"}, {"zeta", "-12.7"}, {"big", "16777217"},
        {"small", "0.00123"}, {"Upper", "2.5e-3"}, {"ümlaut", "440.4"}};
    p.tracks[0].effects[0].params.clear();
    for (const auto& [id, text] : values) p.tracks[0].effects[0].params[id] = std::stof(text);
    // JSON has no NaN, so it must be stored as null. It is left out of `values`, because the numpy
    // loop couldn't check it.
    p.tracks[0].effects[0].params["nan"] = std::nanf("");
    rig.open(p);
    ASSERT_TRUE(rig.call("save_user_preset", boost_args("Tête à tête ✓ \"q\"")).ok);
    // The check mark and both quotes are neither letters nor digits, so each becomes "_" in the
    // file name, while the accented letters stay.
    const fs::path file = rig.folder("builtin drive.boost") / "Tête à tête _ _q_.json";
    const std::string bytes = read_text_file(file);
    ASSERT_FALSE(bytes.empty());

    const fs::path script = rig.temp.path / "check.py";
    write_text_file(script, R"(import json, sys
import numpy as np
doc = json.loads(open(sys.argv[1], encoding="utf-8").read())
sys.stdout.write(json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False))
sys.stdout.write("\n---\n")
for pair in sys.argv[2:]:
    key, text = pair.split("=", 1)
    sys.stdout.write(key + "=" + repr(float(np.float64(np.float32(float(text))))) + "\n")
)");
    // The script reads the preset file as its first argument and takes the rest as id=text pairs.
    std::vector<fs::path> args = {script, file};
    for (const auto& [id, text] : values) args.emplace_back(id + "=" + text);
    const auto out = base::testing::program_output(*python, args);
    ASSERT_TRUE(out);
    // The marker splits the output in two: the rewritten document before it, one line for each
    // value after it.
    const std::size_t cut = out->find("\n---\n");
    ASSERT_NE(cut, std::string::npos);
    // Nothing is cut from either side, so a final newline in the stored file would fail here.
    EXPECT_EQ(bytes, out->substr(0, cut));
    const auto doc = json::parse_text(bytes);
    EXPECT_TRUE(doc->get("params")->get("nan")->is_null());
    EXPECT_EQ(*doc->get("kind")->as_string(), "drive.boost");
    // 5 is the length of the marker with its two newlines.
    std::istringstream lines(out->substr(cut + 5));
    std::size_t checked = 0;
    for (std::string line; std::getline(lines, line); ++checked) {
        const std::string id = line.substr(0, line.find('='));
        const std::string digits = line.substr(line.find('=') + 1);
        // Looks for the key and its digits together in the raw bytes. Parsing them back would hide
        // a difference in how the number is written.
        EXPECT_NE(bytes.find(base::fill("\"{}\": {}", id, digits)), std::string::npos) << line;
    }
    // Without this count the loop would pass on an empty output.
    EXPECT_EQ(checked, values.size());
}

TEST(UserPresetCommands, LoadingThroughTheChainIsOneUndoableChange) {
    UserPresetRig rig;
    rig.open(preset_project());
    ASSERT_TRUE(rig.call("save_user_preset", boost_args("Push")).ok);
    // Both edits move away from the saved values, gain from 6 to 20 and bright from 0 to 1, so the
    // load has something to put back.
    ASSERT_TRUE(rig.call("set_effect_param", R"({"track": 0, "slot": 0, "param": "gain", "value": 20})").ok);
    ASSERT_TRUE(rig.call("set_effect_param", R"({"track": 0, "slot": 0, "param": "bright", "value": 1})").ok);
    // Taken after the edits and before the load: undoing the load must lead back to this state,
    // not to the one the project opened with.
    const std::map<std::string, float> edited = rig.project().tracks[0].effects[0].params;
    // The edits above have recorded steps and events of their own, so both counts are compared
    // with what they are now.
    const std::size_t steps = rig.undo_steps();
    const std::size_t events = rig.changed();

    // The spaces and the small "p" are deliberate, as loading looks names up the way the listing
    // test does.
    const Outcome loaded = rig.call("load_user_preset", boost_args(" push "));
    ASSERT_TRUE(loaded.ok) << loaded.json;
    EXPECT_NE(loaded.json.find("\"status\""), std::string::npos);  // the document view
    // The parameters go in together: three values, one undo step and one event, as the next checks
    // require.
    EXPECT_EQ(rig.project().tracks[0].effects[0].params,
              (std::map<std::string, float>{{"bright", 0}, {"gain", 6}, {"push", 0.1f}}));
    EXPECT_EQ(rig.undo_steps(), steps + 1);
    EXPECT_EQ(rig.changed(), events + 1);
    EXPECT_EQ(rig.project().tracks[0].effects[1].kind, "plugin");  // the rest of the chain stays
    ASSERT_TRUE(rig.call("undo", "{}").ok);
    EXPECT_EQ(rig.project().tracks[0].effects[0].params, edited);
}

TEST(UserPresetCommands, LoadedParametersAreFilteredAgainstTheCatalogue) {
    UserPresetRig rig;
    rig.open(preset_project());
    const fs::path folder = rig.folder("builtin drive.boost");
    // The file is called x.json and the preset "Hot"; the lookup goes by the stored name. The
    // additional "note" key does no harm.
    write_text_file(folder / "x.json", R"({"name": "Hot", "kind": "drive.boost",
        "params": {"gain": 30, "push": 0.5, "tone": 3}, "note": "kept aside"})");
    // Each of these three files fails in its own way: another effect's kind, a parameter that is
    // text, no kind at all.
    write_text_file(folder / "y.json", R"({"name": "Other", "kind": "drive.fuzz", "params": {}})");
    write_text_file(folder / "z.json", R"({"name": "Text", "kind": "drive.boost", "params": {"gain": "high"}})");
    write_text_file(folder / "w.json", R"({"name": "Kindless", "params": {}})");
    // Hot asks for gain 30, above the effect's limit of 24, and for "tone", which drive.boost
    // doesn't have.
    ASSERT_TRUE(rig.call("load_user_preset", boost_args("hot")).ok);
    // Clamped, the unknown id dropped, the parameter the preset lacks gone.
    EXPECT_EQ(rig.project().tracks[0].effects[0].params, (std::map<std::string, float>{{"gain", 24}, {"push", 0.5f}}));
    EXPECT_EQ(rig.reply("load_user_preset", boost_args("Other")), "That preset is for another effect.");
    // A file without a kind can't be shown to belong to this effect and is refused like a foreign
    // one.
    EXPECT_EQ(rig.reply("load_user_preset", boost_args("Kindless")), "That preset is for another effect.");
    // The reader's own message follows the fixed beginning, so the user sees which value was
    // wrong.
    EXPECT_EQ(rig.reply("load_user_preset", boost_args("Text")),
              "The preset file is damaged: invalid type: string \"high\", expected f32");
    EXPECT_EQ(rig.reply("load_user_preset", boost_args("Nothing")), "No preset \"Nothing\".");
    // The one step is from loading "hot"; the four refusals recorded none.
    EXPECT_EQ(rig.undo_steps(), 1u);
}

TEST(UserPresetCommands, EveryChainOwnerTakesAFactoryPreset) {
    struct Case {
        const char* target;
        const char* name;
        // Each owner keeps its chain in another part of the project, so each row brings its own
        // way to the parameters.
        std::function<std::map<std::string, float>(const project::Project&)> params;
        std::map<std::string, float> want;
    };
    // The wanted maps are complete, not just the changed values. For the compressors, which start
    // with only a ratio, the load has to add the other five parameters. "mid push" is listed by
    // the effect as "Mid push", so factory names are matched without regard to case too.
    const std::vector<Case> cases = {
        {R"({"track": 0, "slot": 0})", "mid push", [](const project::Project& p) { return p.tracks[0].effects[0].params; },
         {{"gain", 12}, {"push", 0.9f}, {"bright", 0}}},
        {R"({"audioTrack": "a-1", "slot": 0})", "Vocal",
         [](const project::Project& p) { return p.arrangement.audio_tracks[0].effects[0].params; },
         {{"threshold", -20}, {"ratio", 4}, {"attack", 5}, {"release", 120}, {"knee", 6}, {"makeup", 6}}},
        {R"({"midiTrack": "m-1", "slot": 0})", "Drum smash",
         [](const project::Project& p) { return p.arrangement.midi_tracks[0].effects[0].params; },
         {{"threshold", -30}, {"ratio", 10}, {"attack", 1}, {"release", 60}, {"knee", 0}, {"makeup", 10}}},
        {R"({"bus": "b-1", "slot": 0})", "Tight drums",
         [](const project::Project& p) { return p.arrangement.buses[0].effects[0].params; },
         {{"threshold", -35}, {"range", -60}, {"attack", 0.1f}, {"hold", 10}, {"release", 40}}},
        {R"({"master": 0})", "loud", [](const project::Project& p) { return p.arrangement.master.effects[0].params; },
         {{"input", 10}, {"ceiling", -1}, {"release", 60}}},
    };
    // A new rig for each row keeps the counts at exactly one step and one event, and no row sees
    // another's changes.
    for (const Case& c : cases) {
        UserPresetRig rig;
        rig.open(preset_project());
        const project::Project before = rig.project();
        // The doubled braces are the template's way to write a single one; the plain pairs take
        // the target's JSON and the name.
        const Outcome out = rig.call("load_effect_preset", base::fill(R"({{"target": {}, "name": "{}"}})", c.target, c.name));
        ASSERT_TRUE(out.ok) << c.target << ": " << out.json;
        EXPECT_EQ(c.params(rig.project()), c.want) << c.target;
        EXPECT_EQ(rig.undo_steps(), 1u) << c.target;
        EXPECT_EQ(rig.changed(), 1u) << c.target;
        ASSERT_TRUE(rig.call("undo", "{}").ok);
        // Undo must bring back the owner's earlier parameters, which also shows that the step was
        // recorded for the right chain.
        EXPECT_EQ(c.params(rig.project()), c.params(before)) << c.target;
    }
}

TEST(UserPresetCommands, Refusals) {
    UserPresetRig rig;
    struct Case {
        const char* command;
        const char* args;
        std::string reply;
    };
    // Without a song.
    EXPECT_EQ(rig.reply("user_presets", R"({"target": {"track": 0, "slot": 0}})"), "No song is open.");
    // From here on a document is open; the check above needed the rig without one.
    rig.open(preset_project());
    // Positions are counted from 0 in the arguments and from 1 in the sentences: track 9 is "No
    // track 10.". The slot 18446744073709551615 is the largest 64-bit value, so a bounds check
    // that adds 1 to it would wrap to 0 and let it through. A name that isn't found is quoted as
    // it was given, with the space of " gone". load_effect_preset turns a plug-in target away
    // before it asks whether that slot runs anything.
    const std::vector<Case> cases = {
        {"load_effect_preset", R"({"target": {"plugin": "nowhere"}, "name": "x"})",
         "A plugin's presets load with pluginLoadPreset."},
        {"effect_presets", R"({"target": {"plugin": "nowhere"}})", "No plugin is running in slot nowhere."},
        {"user_presets", R"({"target": {"plugin": "nowhere"}})", "No plugin is running in slot nowhere."},
        {"effect_presets", R"({"target": {"track": 0, "slot": 1}})", "That slot holds a plugin: use its key."},
        {"effect_presets", R"({"target": {"track": 0, "slot": 2}})", "No such effect."},
        {"effect_presets", R"({"target": {"track": 9, "slot": 0}})", "No track 10."},
        {"effect_presets", R"({"target": {"audioTrack": "a-9", "slot": 0}})", "No audio track a-9."},
        {"effect_presets", R"({"target": {"master": 18446744073709551615}})", "No such effect."},
        {"load_effect_preset", R"({"target": {"track": 0, "slot": 0}, "name": "Vocal"})", "No preset \"Vocal\"."},
        {"save_user_preset", R"({"target": {"track": 0, "slot": 0}, "name": "  "})", "A preset needs a name."},
        {"rename_user_preset", R"({"target": {"track": 0, "slot": 0}, "from": "a", "to": ""})",
         "A preset needs a name."},
        {"delete_user_preset", R"({"target": {"track": 0, "slot": 0}, "name": "gone"})", "No preset \"gone\"."},
        {"rename_user_preset", R"({"target": {"track": 0, "slot": 0}, "from": " gone", "to": "b"})",
         "No preset \" gone\"."},
        // The wrappers' decoding, in the table's order.
        {"load_effect_preset", R"({"target": {"track": 0, "slot": 0}})",
         "invalid args `name` for command `load_effect_preset`: command load_effect_preset missing required key name"},
        {"load_effect_preset", R"({})",
         "invalid args `target` for command `load_effect_preset`: command load_effect_preset missing required key target"},
        {"user_presets", R"({"target": {"audioTrack": "a-1"}})",
         "invalid args `target` for command `user_presets`: data did not match any variant of untagged enum Target"},
        {"rename_user_preset", R"({"target": {"track": 0, "slot": 0}, "from": "a", "to": "b", "replace": "yes"})",
         "invalid args `replace` for command `rename_user_preset`: invalid type: string \"yes\", expected a boolean"},
    };
    for (const Case& c : cases) EXPECT_EQ(rig.reply(c.command, c.args), c.reply) << c.command << " " << c.args;
    // The inner name has 81 characters, one more than allowed, so trimming the two spaces doesn't
    // rescue it.
    EXPECT_EQ(rig.reply("save_user_preset", boost_args(" " + std::string(81, 'n') + " ")),
              "That name is too long (80 characters at most).");
    // An argument the command doesn't know is ignored, and the listing succeeds.
    EXPECT_EQ(rig.reply("effect_presets", R"({"target": {"track": 0, "slot": 0}, "extra": 1})"),
              R"([{"name":"Clean boost"},{"name":"Mid push"},{"name":"Treble boost"}])");
    // Neither the refusals nor the listing above may leave a trace in the document.
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed(), 0u);
}

TEST(UserPresetCommands, RenameAndDelete) {
    UserPresetRig rig;
    rig.open(preset_project());
    const fs::path folder = rig.folder("builtin drive.boost");
    for (const char* name : {"Lead", "Rhythm", "Solo"}) ASSERT_TRUE(rig.call("save_user_preset", boost_args(name)).ok);
    const auto target = std::string(R"("target": {"track": 0, "slot": 0})");
    // `replace` is pasted into the JSON as it stands, with its comma. That lets a call leave the
    // key out, or give it null, false or true.
    auto rename = [&](const char* from, const char* to, const char* replace) {
        // In "{{{}" the first two braces write one and the last two take the target; "{}}}" at the
        // end works the other way round.
        return rig.reply("rename_user_preset",
                         base::fill(R"({{{}, "from": "{}", "to": "{}"{}}})", target, from, to, replace));
    };
    // Another casing of its own name meets no other preset; the file keeps its name.
    EXPECT_EQ(rename("Lead", "lead", ""), R"([{"name":"lead"},{"name":"Rhythm"},{"name":"Solo"}])");
    EXPECT_TRUE(fs::exists(folder / "Lead.json"));
    // The clash is found without regard to case, and the sentence quotes the name that was asked
    // for.
    EXPECT_EQ(rename("lead", "rhythm", ""), "A preset called \"rhythm\" already exists.");
    // null means the same as leaving the key out: don't replace.
    EXPECT_EQ(rename("lead", "rhythm", R"(, "replace": null)"), "A preset called \"rhythm\" already exists.");
    EXPECT_EQ(rename("lead", "rhythm", R"(, "replace": false)"), "A preset called \"rhythm\" already exists.");
    // The renamed preset keeps its file, Lead.json, and now stores "Rhythm" in it. The file of the
    // preset it replaced goes away, which leaves two.
    EXPECT_EQ(rename("lead", " Rhythm ", R"(, "replace": true)"), R"([{"name":"Rhythm"},{"name":"Solo"}])");
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"Lead.json", "Solo.json"}));
    // The rewrite changes the name and carries the rest of the file over.
    EXPECT_EQ(*json::parse_text(read_text_file(folder / "Lead.json"))->get("kind")->as_string(), "drive.boost");

    // A rewrite that fails loses neither preset: the one to be replaced stays.
    fs::create_directories(folder / "Lead.json.tmp");
    // "Rhythm" lives in Lead.json by now, so its rewrite goes through Lead.json.tmp. The folder
    // made under that name stops the write, before the "Solo" it was to replace has been removed.
    const std::string failed = rename("Rhythm", "Solo", R"(, "replace": true)");
    // 29 characters are the fixed beginning; the system's reason after it is not compared.
    EXPECT_EQ(failed.substr(0, 29), "Could not rename the preset: ") << failed;
    EXPECT_EQ(names(list_presets(folder)), (std::vector<std::string>{"Rhythm", "Solo"}));
    // The obstacle goes, or the file list at the end would contain it.
    fs::remove(folder / "Lead.json.tmp");

    // Deletes "Solo" although the name comes in capitals, and answers the list that is left.
    EXPECT_EQ(rig.reply("delete_user_preset", base::fill(R"({{{}, "name": "SOLO"}})", target)), R"([{"name":"Rhythm"}])");
    // What stays is "Rhythm" under its old file name, Lead.json.
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"Lead.json"}));
}

TEST(UserPresetCommands, FailedWritesSayWhy) {
    UserPresetRig rig;
    rig.open(preset_project());
    const fs::path presets = rig.temp.path / "data" / "com.nadrel.tunvale" / "Presets";
    // A plain file where the Presets folder belongs makes creating the effect's folder below it
    // fail, and the reply names the path that couldn't be made.
    write_text_file(presets, "a file where the folder goes");
    EXPECT_EQ(rig.reply("save_user_preset", boost_args("Lead")),
              base::fill("Could not make {}/builtin drive.boost: Not a directory (os error 20)", presets.string()));
    // Frees the name again so that the second failure can be set up in a real folder.
    fs::remove(presets);
    const fs::path folder = rig.folder("builtin drive.boost");
    // The save writes to Lead.json.tmp first. A folder of that name lets the making of the preset
    // folder succeed and the write itself fail, which gives a different sentence.
    fs::create_directories(folder / "Lead.json.tmp");
    EXPECT_EQ(rig.reply("save_user_preset", boost_args("Lead")),
              "Could not save the preset: Is a directory (os error 21)");
    // The one entry is the obstacle the test put there: the failed save left no Lead.json behind.
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"Lead.json.tmp"}));
}

// ---- plug-in targets

namespace {

// Has both a class id and a path. The class id decides the preset folder, "vst3 AB12"; the path
// matters when the id is empty.
project::PluginRef space_ref() {
    project::PluginRef ref;
    ref.format = "vst3";
    ref.path = "/usr/lib/vst3/Space.vst3";
    ref.cid = "AB12";
    ref.name = "Space";
    return ref;
}

// A key and its value without the outer braces, to be pasted into larger arguments. The key is the
// one preset_project gives to the second effect of tab track 0.
constexpr const char* kPluginTarget = R"("target": {"plugin": "t-1.fx-2"})";

// The name is pasted in unescaped, so it must not contain quotes or backslashes.
std::string plugin_args(const std::string& name) {
    return base::fill(R"({{{}, "name": "{}"}})", kPluginTarget, name);
}

}  // namespace

TEST(UserPresetPlugins, SavedStateIsStoredAsJsonWithSortedKeys) {
    UserPresetRig rig;
    rig.open(preset_project());
    // The keys are out of order at each level, also inside the array, because the stored file must
    // sort them at any depth while the array keeps its own order.
    rig.slots.run("t-1.fx-2", space_ref(), R"({"z": 1, "a": {"y": [2, {"d": 0, "c": 1}], "b": 3}})");
    EXPECT_EQ(rig.reply("save_user_preset", plugin_args("Wide")), R"([{"name":"Wide"}])");
    // The state is stored as JSON within the preset, not as a string of JSON, so it gets the same
    // indent as the rest.
    EXPECT_EQ(read_text_file(rig.folder("vst3 AB12") / "Wide.json"), R"({
  "name": "Wide",
  "plugin": "vst3 AB12",
  "state": {
    "a": {
      "b": 3,
      "y": [
        2,
        {
          "c": 1,
          "d": 0
        }
      ]
    },
    "z": 1
  }
})");
    // Without a class id the plug-in's file stem names the folder.
    project::PluginRef lv2 = space_ref();
    lv2.format = "lv2";
    // With the id empty, the folder name is the format and the path's stem: "lv2" and "Room Amp".
    lv2.cid.clear();
    lv2.path = "/usr/lib/lv2/Room Amp.lv2";
    // The settings needn't be an object; an array is stored just as well.
    rig.slots.run("k-2", lv2, "[1]");
    ASSERT_TRUE(rig.call("save_user_preset", R"({"target": {"plugin": "k-2"}, "name": "One"})").ok);
    EXPECT_TRUE(fs::exists(rig.folder("lv2 Room Amp") / "One.json"));
    // Settings that don't parse can't go into the preset, and the save answers with the parser's
    // message. The test compares its beginning and leaves out the position.
    rig.slots.run("k-3", space_ref(), "not json");
    EXPECT_EQ(rig.reply("save_user_preset", R"({"target": {"plugin": "k-3"}, "name": "Bad"})").substr(0, 18),
              "expected ident at ");
    // The plug-in runs here, so the reply points to the other command; for a key that runs nothing
    // the same command says so instead.
    EXPECT_EQ(rig.reply("effect_presets", R"({"target": {"plugin": "k-3"}})"),
              "A plugin's presets come from pluginPresets.");
}

TEST(UserPresetPlugins, LoadSetsTheStateAndRecordsOneStep) {
    UserPresetRig rig;
    rig.open(preset_project());
    rig.slots.run("t-1.fx-2", space_ref(), R"({"mix": 0.5})");
    ASSERT_TRUE(rig.call("save_user_preset", plugin_args("Half")).ok);
    // Running the same key again gives the slot new settings, so the load has something to change.
    rig.slots.run("t-1.fx-2", space_ref(), R"({"mix": 0.9})");
    // Drops the calls made by the save, so the list below is that of the load alone.
    rig.slots.clear_calls();
    const Outcome out = rig.call("load_user_preset", plugin_args("half"));
    ASSERT_TRUE(out.ok) << out.json;
    // The order matters. The settings are read before the set, so that undo has something to go
    // back to, and read again after it, so that the step holds what the plug-in reports and not
    // what was sent.
    EXPECT_EQ(rig.slots.calls(), (std::vector<std::string>{"slot_plugin_ref(t-1.fx-2)", "plugin_state(t-1.fx-2)",
                                                           R"(set_plugin_state(t-1.fx-2,{"mix":0.5}))",
                                                           "plugin_state(t-1.fx-2)"}));
    EXPECT_EQ(rig.undo_steps(), 1u);
    ASSERT_TRUE(rig.call("undo", "{}").ok);
    // The old settings come back character for character, with the space after the colon. Redo
    // gives the compact text, because the preset was parsed and written again on its way in.
    EXPECT_EQ(rig.slots.settings("t-1.fx-2"), R"({"mix": 0.9})");
    ASSERT_TRUE(rig.call("redo", "{}").ok);
    EXPECT_EQ(rig.slots.settings("t-1.fx-2"), R"({"mix":0.5})");

    // Names the right plug-in but has no "state", so the file passes the owner check and fails at
    // the settings.
    write_text_file(rig.folder("vst3 AB12") / "bare.json", R"({"name": "Bare", "plugin": "vst3 AB12"})");
    EXPECT_EQ(rig.reply("load_user_preset", plugin_args("Bare")), "The preset file is damaged (no settings).");
    // The plug-in's own sentence must reach the user unchanged.
    rig.slots.refuse("t-1.fx-2", "Space refused those settings.");
    EXPECT_EQ(rig.reply("load_user_preset", plugin_args("Half")), "Space refused those settings.");
    EXPECT_EQ(rig.undo_steps(), 1u);  // the step redone above, and nothing since
}

// A plug-in that takes the preset but does not report its settings back: the load fails with
// no step, and the plug-in gets its settings from before again, as the document still holds them.
TEST(UserPresetPlugins, APluginThatGoesQuietAfterTheSetFailsTheLoadWithoutAStep) {
    UserPresetRig rig;
    rig.open(preset_project());
    rig.slots.run("t-1.fx-2", space_ref(), R"({"mix": 0.25})");
    ASSERT_TRUE(rig.call("save_user_preset", plugin_args("Quarter")).ok);
    // Differs from the saved 0.25, so the settings put back at the end can't be mistaken for the
    // preset's.
    rig.slots.run("t-1.fx-2", space_ref(), R"({"mix": 1})");
    // The first reading still answers; the slot falls silent once settings have been sent to it.
    rig.slots.mute_after_set("t-1.fx-2");
    rig.slots.clear_calls();
    // Taken before the load, since a failed one must send no document event.
    const std::size_t changed = rig.changed();
    EXPECT_EQ(rig.reply("load_user_preset", plugin_args("Quarter")), "Space didn't give its settings.");
    // The last call is the repair: it sends back the text read in the second call, unchanged, with
    // its space.
    EXPECT_EQ(rig.slots.calls(), (std::vector<std::string>{"slot_plugin_ref(t-1.fx-2)", "plugin_state(t-1.fx-2)",
                                                           R"(set_plugin_state(t-1.fx-2,{"mix":0.25}))",
                                                           "plugin_state(t-1.fx-2)",
                                                           R"(set_plugin_state(t-1.fx-2,{"mix": 1}))"}));
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed(), changed);
    // The document still holds the old settings, so the plug-in has to hold them as well.
    EXPECT_EQ(rig.slots.settings("t-1.fx-2"), R"({"mix": 1})");
}

TEST(UserPresetPlugins, TheProgramsSlotTableAnswersForKeysThatRunNothing) {
    // The program as it starts: its slot table runs no plug-in yet.
    TestProgram program;
    const Outcome out = program.call("user_presets", R"({"target": {"plugin": "t-1.fx-2"}})");
    EXPECT_FALSE(out.ok);
    // A refusal travels as a JSON string, so the sentence is put through the writer before the
    // comparison.
    EXPECT_EQ(out.json, json::write_compact(json::Value("No plugin is running in slot t-1.fx-2.")));
    // This sentence doesn't depend on a running plug-in, so the empty slot table makes no
    // difference to it.
    EXPECT_EQ(program.call("load_effect_preset", R"({"target": {"plugin": "t-1.fx-2"}, "name": "x"})").json,
              json::write_compact(json::Value("A plugin's presets load with pluginLoadPreset.")));
}

TEST(UserPresetPlugins, APluginOnTheRealHostKeepsAndTakesItsPresets) {
#ifndef TUNVALE_PLUGHOST
    // Without the host program there is nothing to start, and the body below isn't compiled.
    GTEST_SKIP() << "this build has no plug-in host program";
#else
    base::testing::TempFolder temp("presets-host");
    RecordingEmitter emitter;
    const App app{emitter, scratch_platform(temp.path)};
    SlotTableOptions options;
    // The path comes from the build, so the host started is the one built along with the test.
    options.host_program = [] { return base::Result<fs::path>(fs::path(TUNVALE_PLUGHOST)); };
    options.calls = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
    PluginSlotTable table{options};
    RecordingAudio audio_side;
    RecordingCrashContext crash;
    // Built on the table, the audio side and the crash recorder, and declared after them so that
    // it is destroyed first.
    Docs docs(DocumentEngine::Parts{audio_side, table, crash, builtin_effect_catalog, kUnsavedAudio});
    FakeAudio fake_audio;
    const std::string key = "t-1.fx-1";
    // Has neither a path nor a class id, which leaves the format alone to name the preset folder:
    // "fake".
    const project::PluginRef ref{"fake", "", "", "Fake", "Tunvale", key};
    project::Project p = small_project();
    p.tracks[0].effects = {plugin_effect("fx-1", key)};
    // The document's effect, the reference and the slot table must agree on the key; otherwise the
    // commands would ask for a slot that runs nothing.
    p.tracks[0].effects[0].plugin = ref;
    install_document(docs, new_document_state(core::edit_session_from_song(small_song()), {}, {}, std::move(p)), {});
    // Starts the plug-in. The slot requests and state readings below need it running.
    ASSERT_TRUE(sync_slot_plugins(table, ref, 48000));
    // Asks the running plug-in, not the document. If "gain" isn't a number, the value stays -1,
    // which no check below expects.
    const auto gain = [&] {
        const auto state = json::parse_text(*plugin_state(table, key));
        double value = -1;
        (void)state->get("gain")->number_as_f64(value);
        return value;
    };
    // Goes straight to the plug-in and past the document, so it records no undo step.
    ASSERT_TRUE(table.slot_request(key, json::Object{{"op", "set"}, {"param", "gain"}, {"value", 0.25}}));
    const targets::Target target = targets::Plugin{key};

    const auto saved = save_user_preset_body(app, docs, target, "Quiet");
    ASSERT_TRUE(saved) << saved.error();
    const auto stored = json::parse_text(read_text_file(temp.path / "data/com.nadrel.tunvale/Presets/fake/Quiet.json"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->get("plugin")->as_string(), "fake");
    // The state in the file is what the host reported, here with the 0.25 set above.
    EXPECT_EQ(json::write_compact(*stored->get("state")), R"({"gain":0.25})");

    // Moves away from the saved gain, again without telling the document, so that the load makes a
    // visible change.
    ASSERT_TRUE(table.slot_request(key, json::Object{{"op", "set"}, {"param", "gain"}, {"value", 0.75}}));
    EXPECT_EQ(gain(), 0.75);
    const auto loaded = load_user_preset_body(app, docs, fake_audio.audio, target, " quiet");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(gain(), 0.25);
    {
        // The block gives the lock back before undo works on the same document.
        auto guard = docs.lock();
        EXPECT_EQ((*guard)->undo_stack.size(), 1u);
    }
    // Undoing the load gives the plug-in its gain from before.
    ASSERT_TRUE(undo(docs));
    // 0.75 was never written to the document by the test, so the load must have read it from the
    // plug-in before setting the preset.
    EXPECT_EQ(gain(), 0.75);
#endif
}

}  // namespace user_presets_test
