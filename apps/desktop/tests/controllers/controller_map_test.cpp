// The controller map's JSON: decoding against reference texts printed by a scratch serde_json
// program (the record types declared with serde's derive, read with serde_json::from_str; floats
// in its texts written as the JSON layer writes them, `2.0` where that serde version wrote `2`), the
// file's layout against python3's json.dumps, round trips, binding rules and the safe save.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "controllers/controller_map.hpp"
#include "controllers/controllers_state.hpp"
#include "fake_midi_ports.hpp"
#include "file_bytes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::controller_map_test {
namespace {

// One row of the decoding table. The text goes into parse_controller_map, and `expected` is
// compared with serialize_controller_map's output when `ok` is true, or with the error string when
// it is false. A refusal is compared whole, line and column included, so a change of wording or of
// the place where the reader stops makes its row fail.
struct DecodeCase {
    const char* text;
    bool ok;
    const char* expected;  // the map written back compactly, or the refusal
};

// The columns follow two rules that are easy to break. A bad tag is refused where it stands:
// `playstop` ends at column 99, the column reported. A bad or missing field of an object is
// refused only once the object has been read. In the row with `"track":3` the 3 is at column 96
// and the target's brace at 97, and the refusal names 98; for a control it names the control's own
// closing brace, 61 in the row with channel -1.
TEST(ControllerMap, DecodesAsTheReferenceReaderDoes) {
    // Unknown keys are skipped, however deeply their values nest here, while a known key given
    // twice is refused. `track` on a `play` target counts as unknown and is gone when the map is
    // written back. An array may stand for an object, its fields taken by position: `["p"]` is a
    // map with port `p` and no bindings. Numbers need only fit a u8, so channel 16 and number 200
    // are kept, 256 and -1 are refused, and so are floats with whole values such as 2.0 and 1e2.
    const DecodeCase cases[] = {
        {"{\"port\":\"x\",\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":7},\"target\":{\"track\":\"t-1\",\"type\":\"volume\"}}]}", true, "{\"port\":\"x\",\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":7},\"target\":{\"type\":\"volume\",\"track\":\"t-1\"}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"note\",\"channel\":0,\"key\":36},\"target\":{\"type\":\"play\",\"track\":\"t-1\"}}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"note\",\"channel\":0,\"key\":36},\"target\":{\"type\":\"play\"}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":7},\"target\":{\"type\":\"volume\"}}]}", false, "missing field `track` at line 1 column 88"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":7},\"target\":{\"type\":\"volume\",\"track\":3}}]}", false, "invalid type: integer `3`, expected a string at line 1 column 98"},
        {"{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":16,\"number\":200},\"target\":{\"type\":\"stop\"}}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":16,\"number\":200},\"target\":{\"type\":\"stop\"}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"rigBlock\",\"block\":0}}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"rigBlock\",\"block\":0}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"rigBlock\",\"block\":256}}]}", false, "invalid value: integer `256`, expected u8 at line 1 column 102"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"deviceKnob\",\"knob\":2.0}}]}", false, "invalid type: floating point `2.0`, expected u8 at line 1 column 103"},
        {"{\"port\":\"Keys\"}", true, "{\"port\":\"Keys\",\"bindings\":[]}"},
        {"{\"bindings\":[]}", true, "{\"port\":null,\"bindings\":[]}"},
        {"{\"port\":\"a\",\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"playstop\"}}]}", false, "unknown variant `playstop`, expected one of `playStop`, `play`, `stop`, `toStart`, `metronome`, `record`, `volume`, `pan`, `mute`, `solo`, `effectParam`, `loop`, `speedDown`, `speedUp`, `prevSection`, `nextSection`, `restartSection`, `rigBlock`, `deviceKnob` at line 1 column 99"},
        {"\xEF\xBB\xBF""{\"port\":\"a\"}", false, "expected value at line 1 column 1"},
        {"[]", true, "{\"port\":null,\"bindings\":[]}"},
        {"", false, "EOF while parsing a value at line 1 column 0"},
        {"null", false, "invalid type: null, expected struct ControllerMap at line 1 column 4"},
        {"{} x", false, "trailing characters at line 1 column 4"},
        {" \t\r\n{}\r\n \t", true, "{\"port\":null,\"bindings\":[]}"},
        {"{}\f", false, "trailing characters at line 1 column 3"},
        {"{\"port\":\"a\",\"port\":\"b\"}", false, "duplicate field `port` at line 1 column 18"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"mute\",\"track\":\"a\",\"track\":\"b\"}}]}", false, "duplicate field `track` at line 1 column 110"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"Type\":\"play\"}}]}", false, "missing field `type` at line 1 column 85"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":5}}]}", false, "invalid type: integer `5`, expected variant identifier at line 1 column 79"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"play\",\"type\":\"stop\"}}]}", false, "duplicate field `type` at line 1 column 91"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":-1,\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "invalid value: integer `-1`, expected u8 at line 1 column 61"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1e2},\"target\":{\"type\":\"play\"}}]}", false, "invalid type: floating point `100.0`, expected u8 at line 1 column 62"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":\"0\",\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "invalid type: string \"0\", expected u8 at line 1 column 62"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":null,\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "invalid type: null, expected u8 at line 1 column 63"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":true,\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "invalid type: boolean `true`, expected u8 at line 1 column 63"},
        {"{\"port\":5}", false, "invalid type: integer `5`, expected a string at line 1 column 9"},
        {"[\"p\"]", true, "{\"port\":\"p\",\"bindings\":[]}"},
        {"[\"p\",[[[\"cc\",0,7],[\"volume\",\"t-1\"]]]]", true, "{\"port\":\"p\",\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":7},\"target\":{\"type\":\"volume\",\"track\":\"t-1\"}}]}"},
        {"[\"p\",[[[\"cc\",0,7],[\"volume\"]]]]", false, "invalid length 0, expected struct variant Target::Volume with 1 element at line 1 column 29"},
        {"[null,[[[\"note\",1,2],[\"effectParam\",\"a\",\"b\"]]]]", false, "invalid length 2, expected struct variant Target::EffectParam with 3 elements at line 1 column 45"},
        {"{\"bindings\":[[[\"cc\",0,1]]]}", false, "invalid length 1, expected struct Binding with 2 elements at line 1 column 25"},
        {"{\"bindings\":[{\"control\":[\"note\",1],\"target\":{\"type\":\"play\"}}]}", false, "invalid length 1, expected struct variant Control::Note with 2 elements at line 1 column 34"},
        {"[\"p\",[],1]", false, "trailing characters at line 1 column 9"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":[\"play\",\"x\"]}]}", false, "invalid length 1, expected 0 elements in sequence at line 1 column 83"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":[\"play\"]}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"play\"}}]}"},
        {"{\"x\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}", true, "{\"port\":null,\"bindings\":[]}"},
        {"{\"x\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}", true, "{\"port\":null,\"bindings\":[]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1}}]}", false, "missing field `target` at line 1 column 61"},
        {"{\"bindings\":[{\"target\":{\"type\":\"play\"},\"control\":{\"number\":1,\"type\":\"cc\",\"channel\":0},\"extra\":[1,{\"a\":2}]}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"play\"}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "missing field `channel` at line 1 column 48"},
        {"{\"bindings\":[{\"control\":{\"type\":\"knob\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "unknown variant `knob`, expected `cc` or `note` at line 1 column 38"},
        {"{\"bindings\":[{\"control\":{\"channel\":0,\"number\":1},\"target\":{\"type\":\"play\"}}]}", false, "missing field `type` at line 1 column 48"},
        {"{\"bindings\":{}}", false, "invalid type: map, expected a sequence at line 1 column 12"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"effectParam\",\"track\":\"t\\\"1\",\"effect\":\"\\u00e9\",\"param\":\"\\\\\"}}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"effectParam\",\"track\":\"t\\\"1\",\"effect\":\"\xC3\xA9""\",\"param\":\"\\\\\"}}]}"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":\"play\"}]}", false, "invalid type: string \"play\", expected internally tagged enum Target at line 1 column 76"},
        {"{\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"speedUp\",\"knob\":999}}]}", true, "{\"port\":null,\"bindings\":[{\"control\":{\"type\":\"cc\",\"channel\":0,\"number\":1},\"target\":{\"type\":\"speedUp\"}}]}"},
    };
    for (const DecodeCase& c : cases) {
        const base::Result<ControllerMap> map = parse_controller_map(c.text);
        // This has to be an ASSERT: the lines below take the map or the error according to `c.ok`,
        // which is valid only once the outcome is known to agree with it. The message shows what
        // came out instead, the map as text or the refusal.
        ASSERT_EQ(map.has_value(), c.ok) << c.text << " -> " << (map ? serialize_controller_map(*map) : map.error());
        // Comparing the written form also pins the layout: `port` comes first and is null when
        // absent, and `type` comes before a target's other fields whatever their order in the
        // input.
        if (c.ok) EXPECT_EQ(serialize_controller_map(*map), c.expected) << c.text;
        else EXPECT_EQ(map.error(), c.expected) << c.text;
    }
}

// Here decode_target works on a JSON value that is already parsed, not on text. The refusals
// therefore have the same wording as in the table above but end without a line and column.
TEST(ControllerMap, CommandArgumentsDecodeByTheSameRules) {
    struct Case {
        const char* value;
        const char* expected;  // written back, or the refusal
    };
    // The rows repeat the main rules for a lone target: fields in any order, the array form, no
    // float for a u8, a required field, and no bare string in place of a tagged object.
    const Case cases[] = {
        {R"({"track":"a","type":"mute"})", R"({"type":"mute","track":"a"})"},
        {R"(["rigBlock",3])", R"({"type":"rigBlock","block":3})"},
        {R"({"type":"deviceKnob","knob":1.0})", "invalid type: floating point `1.0`, expected u8"},
        {R"({"type":"volume"})", "missing field `track`"},
        {R"("play")", "invalid type: string \"play\", expected internally tagged enum Target"},
    };
    for (const Case& c : cases) {
        auto value = json::parse_text(c.value);
        // The argument itself must be valid JSON, so that a refusal further down can come only
        // from decode_target.
        ASSERT_TRUE(value) << c.value;
        const base::Result<Target> target = decode_target(*value);
        // Either outcome is turned into text, so no separate flag is needed: a target accepted by
        // mistake shows up as its JSON where a refusal was expected, and the other way round.
        EXPECT_EQ(target ? json::write_compact(*target) : target.error(), c.expected) << c.value;
    }
}

// A map chosen to strain the writer and the reader: quotes, backslashes, a newline, a tab and
// non-ASCII letters in the strings, and a control at channel 255, number 200. That control lies
// outside MIDI's 0 to 15 and 0 to 127, but it must survive a round trip because the map's JSON
// limits these numbers only to a u8. Other tests here use it as the non-empty map.
ControllerMap sample_map() {
    ControllerMap map;
    map.port = "nano \"KONTROL\" \\ 2 — é";
    map.bindings = {
        {CcControl{0, 7}, VolumeTarget{"t-1"}},
        {NoteControl{9, 36}, PlayStopTarget{}},
        {CcControl{15, 127}, EffectParamTarget{"a-\"1\"", "fx-\\2", "ü\u00e9\n\t"}},
        {CcControl{255, 200}, RigBlockTarget{6}},
        {NoteControl{1, 2}, DeviceKnobTarget{8}},
    };
    return map;
}

// Both written forms, the compact one and the indented one of the file, must lead back to an equal
// map through the same parser. The default map covers the absent port and the empty list.
TEST(ControllerMap, WrittenMapsReadBackEqual) {
    const ControllerMap maps[] = {ControllerMap{}, sample_map()};
    for (const ControllerMap& map : maps) {
        for (const std::string& text : {serialize_controller_map(map), controller_file_text(map)}) {
            auto back = parse_controller_map(text);
            ASSERT_TRUE(back) << back.error() << "\n" << text;
            EXPECT_EQ(*back, map) << text;
        }
    }
    // Pins two details of the file's layout: an empty list stays `[]` on one line, and no newline
    // follows the last brace.
    EXPECT_EQ(controller_file_text(ControllerMap{}), "{\n  \"port\": null,\n  \"bindings\": []\n}");
}

// The expected text comes from Python: the compact form is written to a file, loaded by Python and
// dumped again with an indent of two. json keeps the order of an object's keys, so a difference in
// key order, spacing or escapes between the two writers fails the comparison.
TEST(ControllerMap, TheFileIsWhatPythonWritesWithTwoSpaces) {
    auto python = base::testing::python_with_modules("json");
    // Without python3 this test fails; it is not skipped.
    ASSERT_TRUE(python) << "python3 is needed";
    base::testing::TempFolder temp("controller_file");
    const std::string compact = serialize_controller_map(sample_map());
    // The stream is a temporary, closed at the end of its statement, so the bytes are on disk
    // before Python opens the file. The same holds for the script below.
    std::ofstream(temp.path / "in.json", std::ios::binary) << compact;
    std::ofstream(temp.path / "dump.py") << "import json, sys\n"
                                            "data = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                            "sys.stdout.buffer.write(json.dumps(data, indent=2, "
                                            "ensure_ascii=False).encode('utf-8'))\n";
    auto out = base::testing::program_output(*python, {temp.path / "dump.py", temp.path / "in.json"});
    ASSERT_TRUE(out);
    EXPECT_EQ(controller_file_text(sample_map()), *out);
}

// Binding removes every old entry that has the same control or the same target, then appends the
// new one, so a changed binding moves to the end of the list. The vectors are compared in order,
// which makes that position part of the rule.
TEST(ControllerMap, BindingKeepsOneBindingPerControlAndPerTarget) {
    struct Case {
        const char* name;
        // Empty means unbind: the target's entry is removed and nothing is appended.
        std::optional<Control> control;
        Target target;
        std::vector<Binding> after;
    };
    // Controller number 1 and note 1 on channel 0 are different controls, so rebinding the first
    // must leave the mute binding alone.
    const std::vector<Binding> before = {{CcControl{0, 1}, VolumeTarget{"t-1"}},
                                         {CcControl{0, 2}, PlayTarget{}},
                                         {NoteControl{0, 1}, MuteTarget{"t-1"}}};
    // In the last row controller 2 held play and the volume of t-1 sat on controller 1. Binding
    // controller 2 to that volume removes both entries, so three bindings become two. The row with
    // `T-1` shows that track ids are compared with regard to case.
    const Case cases[] = {
        {"a bound control moves to its new target", CcControl{0, 1}, StopTarget{},
         {{CcControl{0, 2}, PlayTarget{}}, {NoteControl{0, 1}, MuteTarget{"t-1"}}, {CcControl{0, 1}, StopTarget{}}}},
        {"a bound target takes the new control", CcControl{0, 9}, PlayTarget{},
         {{CcControl{0, 1}, VolumeTarget{"t-1"}}, {NoteControl{0, 1}, MuteTarget{"t-1"}}, {CcControl{0, 9}, PlayTarget{}}}},
        {"without a control the target is unbound", std::nullopt, MuteTarget{"t-1"},
         {{CcControl{0, 1}, VolumeTarget{"t-1"}}, {CcControl{0, 2}, PlayTarget{}}}},
        {"an unbound target without a control changes nothing", std::nullopt, MuteTarget{"T-1"}, before},
        {"both at once", CcControl{0, 2}, VolumeTarget{"t-1"},
         {{NoteControl{0, 1}, MuteTarget{"t-1"}}, {CcControl{0, 2}, VolumeTarget{"t-1"}}}},
    };
    for (const Case& c : cases) {
        ControllerMap map;
        // Each case starts again from the same three bindings, so no row depends on the one before
        // it.
        map.bindings = before;
        bind_control(map, c.control, c.target);
        EXPECT_EQ(map.bindings, c.after) << c.name;
    }
}

// A save goes through a second file, named like the map's file with `.saving` added. The test
// makes that step fail in two ways and compares the map file's bytes each time, then lets a save
// succeed.
TEST(ControllerMap, AFailedSaveLeavesTheOldFileAsItWas) {
    base::testing::TempFolder temp("controller_save");
    // The test does not make the `data` folder itself; the first save has to leave the file in it,
    // and the chmod below needs the folder to exist.
    const auto file = temp.path / "data" / "controllers.json";
    Controllers controllers(std::make_shared<audio::testing::FakeMidiPorts>(audio::testing::FakeMidiPortsSpec{}), file);
    save_controller_map(controllers, sample_map());
    const auto old_bytes = base::testing::read_file_bytes(file);
    // Guards the comparisons that follow: if the first save had written nothing, empty bytes would
    // equal empty bytes and prove nothing.
    ASSERT_FALSE(old_bytes.empty());
    auto read_back = [&] {
        const auto bytes = base::testing::read_file_bytes(file);
        return parse_controller_map(std::string(bytes.begin(), bytes.end()));
    };
    // A read-only folder (the super-user writes there anyway), then a folder in the way of the
    // temporary file (which stops everyone).
    if (geteuid() != 0) {
        // Mode 0500 allows listing and entering the folder but not creating or renaming files in
        // it. Write permission comes back straight after the save, because the next step creates a
        // folder in there.
        ASSERT_EQ(::chmod((temp.path / "data").c_str(), 0500), 0);
        // The empty map differs from the sample already on disk, so a save that got through would
        // change the bytes.
        save_controller_map(controllers, ControllerMap{});
        ::chmod((temp.path / "data").c_str(), 0700);
        EXPECT_EQ(base::testing::read_file_bytes(file), old_bytes);
    }
    // A folder with the temporary file's name cannot be opened for writing, whoever runs the test,
    // so this half also covers the super-user.
    std::filesystem::create_directory(file.string() + ".saving");
    save_controller_map(controllers, ControllerMap{});
    EXPECT_EQ(base::testing::read_file_bytes(file), old_bytes);
    std::filesystem::remove(file.string() + ".saving");
    // The same call with the obstacle gone must now succeed, which shows that the folder was what
    // stopped it and that earlier failures do not block later saves.
    save_controller_map(controllers, ControllerMap{});
    auto now = read_back();
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, ControllerMap{});
    // A successful save must not leave its temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".saving"));
}

}  // namespace
}  // namespace ortle::desktop::controller_map_test
