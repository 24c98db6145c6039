// Matching controller messages against bindings: kinds, channels, the first binding only, the
// rising edge of presses, the levels of continuous targets and the last-value table.

#include <gtest/gtest.h>

#include <vector>

#include "controllers/controller_match.hpp"

namespace ortle::desktop {
namespace {

// The three raw bytes of a message as the matcher takes them. The high half of status is the kind
// and the low half the channel from 0, so 0xB3 is a control change on channel 3.
struct Msg {
    std::uint8_t status, data1, data2;
};

// An expected value of nullopt means the message gives no action. The steps of a case run against
// one last-value table, so a result can depend on the messages before it.
struct Step {
    Msg message;
    std::optional<ControllerAction> expected;
};

struct Case {
    const char* name;
    std::vector<Binding> bindings;
    std::vector<Step> steps;
};

// A press is an action without a value and a level is one with it, so comparing whole actions also
// checks which of the two came out.
ControllerAction press(Target t) { return {std::move(t), std::nullopt}; }
ControllerAction level(Target t, float v) { return {std::move(t), v}; }

TEST(ControllerMatch, MessagesGiveLevelsAndPressesByTheirBindings) {
    // A press needs the value to go from below 64 to 64 or more: after 0, 64 fires, a second 64
    // does not, and after another 0, 127 fires again. In the note case 0x89 re-arms although its
    // velocity is 100, while 30 stays under the threshold. In the last case the data byte 200
    // loses its top bit and becomes 72, so it meets the binding of 72 and not the one written as
    // 200.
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
        // Matching writes to the table it is given, so each way of matching needs its own. With a
        // shared one the first call would record 64 and the second would see no rise from 0.
        LastValues indexed_last;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Msg& m = c.steps[i].message;
            EXPECT_EQ(match_controller_message(map, m.status, m.data1, m.data2, last), c.steps[i].expected)
                << c.name << ", message " << i;
            EXPECT_EQ(match_controller_message(indexed, m.status, m.data1, m.data2, indexed_last), c.steps[i].expected)
                << c.name << ", message " << i << ", indexed";
        }
        EXPECT_EQ(indexed_last.size(), last.size()) << c.name;
    }
}

TEST(ControllerMatch, TheIndexFollowsEveryChangeOfTheMap) {
    IndexedControllerMap map;
    LastValues last;
    // The table lives through the whole test, so a 127 left from an earlier press would hide the
    // next rise. The 0 sent first re-arms the control; for status 0x90 it is a note on with
    // velocity 0, which counts as a release.
    const auto press_of = [&](std::uint8_t status, std::uint8_t number) {
        (void)match_controller_message(map, status, number, 0, last);  // released first
        return match_controller_message(map, status, number, 127, last);
    };
    EXPECT_EQ(press_of(0xB0, 1), std::nullopt) << "an empty map";

    map.bind(CcControl{0, 1}, PlayTarget{});
    EXPECT_EQ(press_of(0xB0, 1), press(PlayTarget{})) << "a binding made";

    // Since the first binding of a control acts, getting Stop shows that the Play binding no
    // longer comes before it.
    map.bind(CcControl{0, 1}, StopTarget{});
    EXPECT_EQ(press_of(0xB0, 1), press(StopTarget{})) << "the control moved to another target";

    map.bind(NoteControl{0, 1}, StopTarget{});
    EXPECT_EQ(press_of(0xB0, 1), std::nullopt) << "the target moved to another control";
    EXPECT_EQ(press_of(0x90, 1), press(StopTarget{}));

    map.bind(std::nullopt, StopTarget{});
    EXPECT_EQ(press_of(0x90, 1), std::nullopt) << "the binding removed";

    ControllerMap other;
    other.bindings = {{CcControl{2, 9}, RecordTarget{}}, {CcControl{2, 9}, PlayTarget{}}};
    map.replace(other);
    EXPECT_EQ(press_of(0xB2, 9), press(RecordTarget{})) << "a whole map put in its place";
    map.set_port("nano");
    EXPECT_EQ(map.current().port, std::optional<std::string>("nano"));
    EXPECT_EQ(press_of(0xB2, 9), press(RecordTarget{})) << "the port changed, the bindings kept";
}

TEST(ControllerMatch, EqualTargetsShareAGroup) {
    ControllerMap map;
    map.bindings = {{CcControl{0, 1}, VolumeTarget{"a-1"}},        {CcControl{0, 2}, VolumeTarget{"a-2"}},
                    {CcControl{0, 3}, VolumeTarget{"a-1"}},        {CcControl{0, 4}, EffectParamTarget{"t", "e", "p"}},
                    {CcControl{0, 5}, EffectParamTarget{"t", "e", "q"}}, {CcControl{0, 6}, EffectParamTarget{"t", "e", "p"}},
                    {CcControl{0, 7}, RigBlockTarget{1}},          {CcControl{0, 8}, RigBlockTarget{2}},
                    {CcControl{0, 9}, PanTarget{"a-1"}}};
    const IndexedControllerMap indexed(map);
    // A group bears the position of the first binding with its target, so numbers can be skipped:
    // binding 2 repeats the target of 0 and gets 0, binding 5 repeats 3 and gets 3. Effect targets
    // that differ in the last string alone stay apart, as do pan and volume of "a-1".
    const std::vector<std::uint32_t> groups = {0, 1, 0, 3, 4, 3, 6, 7, 8};
    for (std::uint32_t i = 0; i < groups.size(); ++i) EXPECT_EQ(indexed.index().group_of(i), groups[i]) << i;
}

TEST(ControllerMatch, OnlyMatchedControlsEnterTheTable) {
    ControllerMap map;
    map.bindings = {{CcControl{0, 1}, PlayTarget{}}};
    LastValues last;
    (void)match_controller_message(map, 0xB0, 2, 127, last);  // no binding
    (void)match_controller_message(map, 0xE0, 1, 127, last);  // not a control message
    EXPECT_TRUE(last.empty());
    (void)match_controller_message(map, 0xB0, 1, 90, last);
    // The one entry comes from the message that had a binding, and it holds the raw value 90, not
    // a level scaled to 1.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ((last.find(ControlKey{false, 0, 1})), std::optional<std::uint8_t>(90));
}

}  // namespace
}  // namespace ortle::desktop
