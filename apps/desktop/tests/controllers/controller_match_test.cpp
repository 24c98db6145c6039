// Matching controller messages against bindings: kinds, channels, the first binding only, the
// rising edge of presses, the levels of continuous targets and the last-value table.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controllers/controller_match.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::controller_match_test {
namespace {

// A channel message as raw bytes. The upper half of `status` gives the kind and the lower half the
// channel, counted from 0: 0xB3 is a control change on channel 3, 0x99 a note on and 0x89 a note
// off, both on channel 9. `data1` is the controller or note number, `data2` the value or velocity.
struct Msg {
    std::uint8_t status, data1, data2;
};

// One message and the action it must give; an empty `expected`, written `{}` in the tables, means
// that the message gives none.
struct Step {
    Msg message;
    std::optional<ControllerAction> expected;
};

// The steps of a case run in order against one last-value table, so a step's result can depend on
// the steps before it. Reordering them changes what they test.
struct Case {
    const char* name;
    std::vector<Binding> bindings;
    std::vector<Step> steps;
};

// A press carries no value, a level carries one from 0 to 1. Comparing whole actions therefore
// also checks that a button target does not receive a number.
ControllerAction press(Target t) { return {std::move(t), std::nullopt}; }
ControllerAction level(Target t, float v) { return {std::move(t), v}; }

TEST(ControllerMatch, MessagesGiveLevelsAndPressesByTheirBindings) {
    // A press needs a rise: the value is at least 64 and the control's last one was below 64 or
    // absent. In the first case 0, 64, 64, 0, 127 gives presses at the second and the fifth
    // message only. A level is the value divided by 127 and comes with every message. In the last
    // case the data byte 200 loses its top bit, 200 - 128 = 72, so it reaches the binding of
    // controller 72 and not the one that names 200.
    const Case cases[] = {
        {"a button fires on each rise through 64",
         {{CcControl{0, 20}, PlayTarget{}}},
         {{{0xB0, 20, 0}, {}}, {{0xB0, 20, 64}, press(PlayTarget{})}, {{0xB0, 20, 64}, {}},
          {{0xB0, 20, 0}, {}}, {{0xB0, 20, 127}, press(PlayTarget{})}}},
        {"the first message of a control counts as a rise",
         {{CcControl{3, 1}, RecordTarget{}}},
         {{{0xB3, 1, 127}, press(RecordTarget{})}}},
        {"63 is no press but a level",
         {{CcControl{0, 1}, PlayTarget{}}, {CcControl{0, 2}, VolumeTarget{"t-1"}}},
         {{{0xB0, 1, 63}, {}}, {{0xB0, 2, 63}, level(VolumeTarget{"t-1"}, 63.0f / 127.0f)}}},
        {"notes: on fires, off and velocity 0 re-arm, soft notes do not fire",
         {{NoteControl{9, 36}, MetronomeTarget{}}},
         {{{0x99, 36, 100}, press(MetronomeTarget{})}, {{0x89, 36, 100}, {}}, {{0x99, 36, 30}, {}},
          {{0x99, 36, 0}, {}}, {{0x99, 36, 64}, press(MetronomeTarget{})}}},
        {"levels on every message, repeats and falls included",
         {{CcControl{0, 10}, PanTarget{"a-1"}}},
         {{{0xB0, 10, 0}, level(PanTarget{"a-1"}, 0.0f)}, {{0xB0, 10, 127}, level(PanTarget{"a-1"}, 1.0f)},
          {{0xB0, 10, 127}, level(PanTarget{"a-1"}, 1.0f)}}},
        {"a note on a continuous target sends velocity, and 0 on its note off",
         {{NoteControl{0, 60}, DeviceKnobTarget{1}}},
         {{{0x90, 60, 127}, level(DeviceKnobTarget{1}, 1.0f)}, {{0x80, 60, 90}, level(DeviceKnobTarget{1}, 0.0f)}}},
        {"pitch bend, program change, aftertouch and system messages never match",
         {{CcControl{0, 0}, PlayTarget{}}, {NoteControl{0, 0}, StopTarget{}}},
         {{{0xE0, 0, 127}, {}}, {{0xC0, 0, 0}, {}}, {{0xA0, 0, 127}, {}}, {{0xD0, 0, 0}, {}}, {{0xF0, 0, 127}, {}}}},
        {"only the first binding of a control acts",
         {{CcControl{0, 5}, StopTarget{}}, {CcControl{0, 5}, PlayTarget{}}},
         {{{0xB0, 5, 127}, press(StopTarget{})}}},
        {"another channel or the other kind never matches",
         {{CcControl{1, 36}, PlayTarget{}}},
         {{{0xB0, 36, 127}, {}}, {{0x91, 36, 127}, {}}, {{0xB1, 36, 127}, press(PlayTarget{})}}},
        {"controls outside the MIDI range never match; data bytes lose their top bit",
         {{CcControl{16, 1}, PlayTarget{}}, {CcControl{0, 200}, StopTarget{}}, {CcControl{0, 72}, ToStartTarget{}}},
         {{{0xB0, 200, 127}, press(ToStartTarget{})}}},
    };
    for (const Case& c : cases) {
        ControllerMap map;
        map.bindings = c.bindings;
        const IndexedControllerMap indexed(map);
        // The map scanned and the map through its index give the same answers.
        LastValues last;
        // Each matcher needs a table of its own. With a shared one the second call would find the
        // value just stored by the first, see no rise, and give no press.
        LastValues indexed_last;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Msg& m = c.steps[i].message;
            // Levels are compared exactly, not within a tolerance, so the expected ones are
            // computed in float by the same division by 127.
            EXPECT_EQ(match_controller_message(map, m.status, m.data1, m.data2, last), c.steps[i].expected)
                << c.name << ", message " << i;
            EXPECT_EQ(match_controller_message(indexed, m.status, m.data1, m.data2, indexed_last), c.steps[i].expected)
                << c.name << ", message " << i << ", indexed";
        }
        // Both ways must also remember the same number of controls, which the returned actions
        // alone would not show.
        EXPECT_EQ(indexed_last.size(), last.size()) << c.name;
    }
}

// One IndexedControllerMap goes through every kind of change, with a lookup after each. An index
// that was not rebuilt would still answer with the old binding or miss the new one.
TEST(ControllerMatch, TheIndexFollowsEveryChangeOfTheMap) {
    IndexedControllerMap map;
    LastValues last;
    // Sends 0 and then 127, so that each call makes a fresh rise although `last` is kept for the
    // whole test. Without the 0, a control still at 127 from the call before would give no press.
    // With status 0x90 the 0 is a note on at velocity 0, which counts as a release.
    const auto press_of = [&](std::uint8_t status, std::uint8_t number) {
        (void)match_controller_message(map, status, number, 0, last);  // released first
        return match_controller_message(map, status, number, 127, last);
    };
    EXPECT_EQ(press_of(0xB0, 1), std::nullopt) << "an empty map";

    map.bind(CcControl{0, 1}, PlayTarget{});
    EXPECT_EQ(press_of(0xB0, 1), press(PlayTarget{})) << "a binding made";

    map.bind(CcControl{0, 1}, StopTarget{});
    EXPECT_EQ(press_of(0xB0, 1), press(StopTarget{})) << "the control moved to another target";

    // Stop was on controller 1 and a target keeps one binding, so the move empties controller 1.
    // Both sides are checked: the old control is silent and the note presses stop.
    map.bind(NoteControl{0, 1}, StopTarget{});
    EXPECT_EQ(press_of(0xB0, 1), std::nullopt) << "the target moved to another control";
    EXPECT_EQ(press_of(0x90, 1), press(StopTarget{}));

    map.bind(std::nullopt, StopTarget{});
    EXPECT_EQ(press_of(0x90, 1), std::nullopt) << "the binding removed";

    ControllerMap other;
    // Two bindings on one control cannot come from bind, which removes the older one, but a map
    // put in whole may hold them. The index must then answer with the first, as a scan of the list
    // does.
    other.bindings = {{CcControl{2, 9}, RecordTarget{}}, {CcControl{2, 9}, PlayTarget{}}};
    map.replace(other);
    EXPECT_EQ(press_of(0xB2, 9), press(RecordTarget{})) << "a whole map put in its place";
    map.set_port("nano");
    EXPECT_EQ(map.current().port, std::optional<std::string>("nano"));
    EXPECT_EQ(press_of(0xB2, 9), press(RecordTarget{})) << "the port changed, the bindings kept";
}

// A binding's group is the position of the first binding with an equal target, so group numbers
// can have gaps.
TEST(ControllerMatch, EqualTargetsShareAGroup) {
    ControllerMap map;
    map.bindings = {{CcControl{0, 1}, VolumeTarget{"a-1"}},        {CcControl{0, 2}, VolumeTarget{"a-2"}},
                    {CcControl{0, 3}, VolumeTarget{"a-1"}},        {CcControl{0, 4}, EffectParamTarget{"t", "e", "p"}},
                    {CcControl{0, 5}, EffectParamTarget{"t", "e", "q"}}, {CcControl{0, 6}, EffectParamTarget{"t", "e", "p"}},
                    {CcControl{0, 7}, RigBlockTarget{1}},          {CcControl{0, 8}, RigBlockTarget{2}},
                    {CcControl{0, 9}, PanTarget{"a-1"}}};
    const IndexedControllerMap indexed(map);
    // Binding 2 repeats the volume of a-1 from binding 0 and gets 0; binding 5 repeats the
    // parameter of binding 3 and gets 3. Binding 4 differs from 3 only in its last string and
    // stays alone, and so does the pan of a-1, whose kind differs from the volume's.
    const std::vector<std::uint32_t> groups = {0, 1, 0, 3, 4, 3, 6, 7, 8};
    for (std::uint32_t i = 0; i < groups.size(); ++i) EXPECT_EQ(indexed.index().group_of(i), groups[i]) << i;
}

// Messages without a binding must leave no trace, so the table grows with the controls that are
// bound and used, not with everything a device sends.
TEST(ControllerMatch, OnlyMatchedControlsEnterTheTable) {
    ControllerMap map;
    map.bindings = {{CcControl{0, 1}, PlayTarget{}}};
    LastValues last;
    (void)match_controller_message(map, 0xB0, 2, 127, last);  // no binding
    (void)match_controller_message(map, 0xE0, 1, 127, last);  // not a control message
    EXPECT_TRUE(last.empty());
    (void)match_controller_message(map, 0xB0, 1, 90, last);
    ASSERT_EQ(last.size(), 1u);
    // The table keeps the raw value 90, not the scaled level; the next message's rise is judged
    // against it.
    EXPECT_EQ((last.find(ControlKey{false, 0, 1})), std::optional<std::uint8_t>(90));
}

// The bytes mido makes of each message, in order; two-byte messages get a second data byte 0.
std::vector<Msg> mido_bytes(const std::filesystem::path& python, const std::vector<std::string>& messages) {
    base::testing::TempFolder folder("controller_mido");
    const std::filesystem::path script = folder.path / "bytes.py";
    const std::filesystem::path list = folder.path / "messages.txt";
    // The two zeros are appended before the first three bytes are printed, so a two-byte message
    // such as a program change still has a third value to print.
    std::ofstream(script) << R"(import sys, mido
for line in open(sys.argv[1]):
    b = mido.Message.from_str(line.strip()).bytes() + [0, 0]
    print(b[0], b[1], b[2])
)";
    {
        // The inner block closes the list, and so flushes it, before Python reads it.
        std::ofstream out(list);
        for (const std::string& m : messages) out << m << "\n";
    }
    const std::optional<std::string> printed = base::testing::program_output(python, {script, list});
    // An empty result stands for a script that failed; the caller notices it because the number of
    // messages differs.
    if (!printed) return {};
    std::vector<Msg> out;
    std::istringstream lines(*printed);
    // The numbers are read as unsigned, because extraction into std::uint8_t would take single
    // characters: `176` would begin with the character 1.
    for (unsigned status, d1, d2; lines >> status >> d1 >> d2;)
        out.push_back({static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2)});
    return out;
}

}  // namespace

// The same matching rules, with the bytes encoded by an independent library instead of written by
// hand. mido is optional, so its absence skips the test.
TEST(ControllerMatch, MessagesMadeByMido) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    struct Row {
        std::string message;  // in mido's text form
        std::optional<ControllerAction> expected;
    };
    struct Case {
        const char* name;
        std::vector<Binding> bindings;
        std::vector<Row> rows;
    };
    // The rows that must not match are chosen so that their data bytes would fit a binding if the
    // kind were ignored. Pitch -8192 is sent as 0xE0, 0, 0 and would hit number 0; program 64 is
    // sent as 0xC0, 64 and would hit the volume on controller 64, where any value gives a level.
    const Case cases[] = {
        {"cc 64 after 0 presses play, again nothing, 0 then 127 presses again",
         {{CcControl{0, 20}, PlayTarget{}}},
         {{"control_change channel=0 control=20 value=0", {}},
          {"control_change channel=0 control=20 value=64", press(PlayTarget{})},
          {"control_change channel=0 control=20 value=64", {}},
          {"control_change channel=0 control=20 value=0", {}},
          {"control_change channel=0 control=20 value=127", press(PlayTarget{})}}},
        {"the first 127 presses record",
         {{CcControl{4, 21}, RecordTarget{}}},
         {{"control_change channel=4 control=21 value=127", press(RecordTarget{})}}},
        {"cc 63: nothing for a press, 63/127 for a volume",
         {{CcControl{0, 1}, PlayTarget{}}, {CcControl{0, 7}, VolumeTarget{"t-1"}}},
         {{"control_change channel=0 control=1 value=63", {}},
          {"control_change channel=0 control=7 value=63", level(VolumeTarget{"t-1"}, 63.0f / 127.0f)}}},
        {"note on 100 presses the metronome, its note off does nothing, velocity 0 re-arms",
         {{NoteControl{9, 36}, MetronomeTarget{}}},
         {{"note_on channel=9 note=36 velocity=100", press(MetronomeTarget{})},
          {"note_off channel=9 note=36 velocity=64", {}},
          {"note_on channel=9 note=36 velocity=100", press(MetronomeTarget{})},
          {"note_on channel=9 note=36 velocity=0", {}},
          {"note_on channel=9 note=36 velocity=64", press(MetronomeTarget{})}}},
        {"pan 0 and 127 give 0.0 and 1.0",
         {{CcControl{2, 10}, PanTarget{"m-1"}}},
         {{"control_change channel=2 control=10 value=0", level(PanTarget{"m-1"}, 0.0f)},
          {"control_change channel=2 control=10 value=127", level(PanTarget{"m-1"}, 1.0f)}}},
        {"pitch bend and program change never match",
         {{CcControl{0, 0}, PlayTarget{}}, {NoteControl{0, 0}, StopTarget{}}, {CcControl{0, 64}, VolumeTarget{"t-1"}}},
         {{"pitchwheel channel=0 pitch=8191", {}},
          {"pitchwheel channel=0 pitch=-8192", {}},
          {"program_change channel=0 program=0", {}},
          {"program_change channel=0 program=64", {}},
          {"aftertouch channel=0 value=127", {}},
          {"polytouch channel=0 note=0 value=127", {}}}},
        {"two bindings on one control: the first",
         {{CcControl{0, 5}, StopTarget{}}, {CcControl{0, 5}, PlayTarget{}}, {NoteControl{0, 5}, RecordTarget{}}},
         {{"control_change channel=0 control=5 value=127", press(StopTarget{})},
          {"note_on channel=0 note=5 velocity=127", press(RecordTarget{})}}},
        {"another channel never",
         {{CcControl{3, 36}, PlayTarget{}}, {NoteControl{3, 36}, VolumeTarget{"t-2"}}},
         {{"control_change channel=2 control=36 value=127", {}},
          {"note_on channel=4 note=36 velocity=127", {}},
          {"control_change channel=3 control=36 value=127", press(PlayTarget{})}}},
    };
    // The messages of all cases go to Python in one run, in the order in which the loops below
    // walk through them again.
    std::vector<std::string> all;
    for (const Case& c : cases)
        for (const Row& row : c.rows) all.push_back(row.message);
    const std::vector<Msg> bytes = mido_bytes(*python, all);
    // Has to stop the test: the loop below indexes `bytes` once per row, and a missing line would
    // shift later messages onto the wrong rows or run past the end.
    ASSERT_EQ(bytes.size(), all.size()) << "mido wrote no bytes for some message";
    // Runs on across the cases, unlike the last-value tables, which start empty for each case.
    std::size_t next = 0;
    for (const Case& c : cases) {
        ControllerMap map;
        map.bindings = c.bindings;
        const IndexedControllerMap indexed(map);
        LastValues last;
        LastValues indexed_last;
        for (const Row& row : c.rows) {
            const Msg& m = bytes[next++];
            EXPECT_EQ(match_controller_message(map, m.status, m.data1, m.data2, last), row.expected)
                << c.name << ": " << row.message;
            EXPECT_EQ(match_controller_message(indexed, m.status, m.data1, m.data2, indexed_last), row.expected)
                << c.name << ": " << row.message << ", indexed";
        }
    }
}

}  // namespace ortle::desktop::controller_match_test
