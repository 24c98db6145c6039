/*
 * Covers the stored form of buses, sends, routing, the master bus and track groups, along with the
 * lookups that work on them. Reading is tried along two routes, straight from text and from a
 * parsed value, which accept the same records but word some errors differently. Several records
 * gain members only when there is something to store, so the tests pin both the short and the full
 * form. The last tests find the group that holds a track and turn a hardware output name into a
 * pair number.
 */
#include "ortle/project/mixing/buses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "project_json_checks.hpp"

namespace ortle::project {
namespace {

// Each direct member of the bus is set away from its default, so a member dropped in writing or
// reading makes the round trip come back unequal. A member added to Bus should be set here too.
Bus full_bus() {
    Bus b;
    b.id = "b-1";
    b.name = "Verb";
    b.color = "blue";
    b.kind = BusKind::Return;
    b.mix = AudioMix{-3.5f, 0.25f, false, true};
    b.effects = {EffectSpec{"fx-4", "reverb.convolution", {{"mix", 0.3f}}, false, {}, {}, std::string("room.wav"), {}}};
    b.routing = Routing{std::string("hw:1"), {BusSend{"b-2", 3.5f, true, false, {}}}};
    b.automation = {{0.5, "mix", "gain", -6.0f, false}};
    return b;
}

TEST(BusesJson, EmptyObjectsAndWrittenForms) {
    auto bus = json::read_text<Bus>("{}");
    ASSERT_TRUE(bus);
    EXPECT_EQ(*bus, Bus{});
    // The bus's automation list is left out when empty, while an unset colour or output is still
    // written as null and empty effects and sends as [].
    EXPECT_EQ(json::write_compact(*bus),
              R"({"id":"","name":"","color":null,"kind":"group","mix":{"gainDb":0.0,"pan":0.0,"mute":false,)"
              R"("solo":false},"effects":[],"routing":{"output":null,"sends":[]}})");
    EXPECT_EQ(json::write_compact(Routing{}), R"({"output":null,"sends":[]})");
    EXPECT_EQ(json::write_compact(MasterBus{}), R"({"effects":[]})");
    // The fifth member of a send is its list of points, which is likewise not written when empty.
    EXPECT_EQ(json::write_compact(BusSend{"b-1", 0, false, true, {}}), R"({"bus":"b-1","levelDb":0.0,"preFader":false,"mute":true})");
    EXPECT_EQ(json::write_compact(TrackGroup{}),
              R"({"id":"","name":"","color":null,"members":[],"linkVolume":false,"linkMute":false,"linkSolo":false,"gainDb":0.0})");
    const std::string with_points = json::write_compact(full_bus());
    // Just the tail is compared, which pins the place of "automation" as the last member without
    // fixing how the effect before it is written.
    EXPECT_TRUE(with_points.ends_with(
        R"("routing":{"output":"hw:1","sends":[{"bus":"b-2","levelDb":3.5,"preFader":true,"mute":false}]},)"
        R"("automation":[{"at":0.5,"effect":"mix","param":"gain","value":-6.0,"ramp":false}]})"))
        << with_points;

    testing::expect_round_trips(full_bus());
    testing::expect_round_trips(MasterBus{{EffectSpec{"fx-1", "eq.parametric", {}, true, {}, {}, {}, {}}},
                                          {{1.0, "mix", "gain", 3.0f, true}}});
    testing::expect_round_trips(TrackGroup{"g-1", "Drums", std::string("#123"), {"t-1", "a-2"}, true, false, true, -2.5f});
    // These points sit on the send itself, apart from those of the bus that holds it, and have to
    // survive the trip as well.
    testing::expect_round_trips(BusSend{"b-3", -60.0f, false, true, {{0.0, "level", -12.0f, false}}});
}

TEST(BusesJson, PartialRecordsAndArrays) {
    // "sends" is absent here and becomes an empty list. An explicit null for the list is refused,
    // as MalformedMembers shows.
    auto only_output = json::read_text<Routing>(R"({"output": "b-1"})");
    ASSERT_TRUE(only_output);
    EXPECT_EQ(only_output->output, "b-1");
    EXPECT_TRUE(only_output->sends.empty());
    auto null_output = json::read_text<Routing>(R"({"output": null, "sends": [{"bus": "b-2"}]})");
    ASSERT_TRUE(null_output);
    // A null output reads the same as an absent one: no output is set.
    EXPECT_FALSE(null_output->output);
    EXPECT_EQ(json::write_compact(*null_output),
              R"({"output":null,"sends":[{"bus":"b-2","levelDb":0.0,"preFader":false,"mute":false}]})");

    // The array stops after three of the members, so mute and the points keep their defaults.
    auto send = json::read_text<BusSend>(R"(["b-4", 3.5, true])");
    ASSERT_TRUE(send);
    EXPECT_EQ(*send, (BusSend{"b-4", 3.5f, true, false, {}}));
    // The unknown "extra" is skipped whole, with its nested object and array, and the link flags
    // that are not given read as false.
    auto group = json::read_text<TrackGroup>(R"({"id": "g-2", "members": ["t-1"], "gainDb": -4, "extra": {"x": [1]}})");
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->link_volume || group->link_mute || group->link_solo);
    EXPECT_EQ(group->gain_db, -4.0f);
}

TEST(BusesJson, BusKindForms) {
    // The kind is read through a whole Bus, so these checks also cover it as a member and not just
    // as a value on its own.
    auto kind_of = [](std::string_view text) { return json::read_text<Bus>(text); };
    // A kind may be a plain string or an object whose single key is the name and whose value is
    // null. It is written back as the plain string whichever form was read.
    EXPECT_EQ(kind_of(R"({"kind": {"return": null}})")->kind, BusKind::Return);
    EXPECT_EQ(json::write_compact(kind_of(R"({"kind": {"return": null}})")->kind), R"("return")");
    EXPECT_EQ(kind_of(R"({"kind": "cue"})")->kind, BusKind::Cue);
    auto from_value = json::read_value<BusKind>(json::Value(json::Object{{"cue", json::Value()}}));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, BusKind::Cue);

    // The names are case-sensitive, so "Return" is refused. With two keys the text route stops
    // once the first pair is read: column 24 is the last letter of its null, just before the
    // comma.
    testing::expect_text_errors<Bus>({
        {R"({"kind": "Return"})", "unknown variant `Return`, expected one of `group`, `return`, `cue` at line 1 column 17"},
        {R"({"kind": {"return": 1}})", "invalid type: integer `1`, expected unit at line 1 column 21"},
        {R"({"kind": {"return": null, "cue": null}})", "expected value at line 1 column 24"},
        {R"({"kind": 1})", "expected value at line 1 column 10"},
        {R"({"kind": null})", "expected value at line 1 column 10"},
    });
    // The value route has the whole map at hand, so none or two keys can be reported as a wrong
    // number of keys. The text route says "expected value" for such input, so the two lists of
    // messages cannot be merged.
    testing::expect_value_errors<BusKind>({
        {R"("aux")", "unknown variant `aux`, expected one of `group`, `return`, `cue`"},
        {R"({"cue": null, "group": null})", "invalid value: map, expected map with a single key"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"group": 1})", "invalid type: integer `1`, expected unit"},
        {R"(1)", "invalid type: integer `1`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(["cue"])", "invalid type: sequence, expected string or map"},
    });
}

TEST(BusesJson, MalformedMembers) {
    // A wrong number, string or boolean is reported at its last character, but a map where a list
    // belongs is reported one column before its brace: in {"effects": {}} the brace is column 13
    // and the error says 12. Columns of nested values still count from the start of the whole
    // text. In the "mix" case the empty array is a valid mix full of defaults, so the error falls
    // on the stray second bracket at column 11.
    testing::expect_text_errors<Bus>({
        {R"({"mix": {"gainDb": "0"}})", "invalid type: string \"0\", expected f32 at line 1 column 22"},
        {R"({"mix": {"mute": 0}})", "invalid type: integer `0`, expected a boolean at line 1 column 18"},
        {R"({"color": 3})", "invalid type: integer `3`, expected a string at line 1 column 11"},
        {R"({"effects": {}})", "invalid type: map, expected a sequence at line 1 column 12"},
        {R"({"routing": {"sends": null}})", "invalid type: null, expected a sequence at line 1 column 26"},
        {R"({"routing": {"sends": [{"preFader": "yes"}]}})", "invalid type: string \"yes\", expected a boolean at line 1 column 41"},
        {R"({"automation": [{"at": 0, "ramp": null}]})", "invalid type: null, expected a boolean at line 1 column 38"},
        {R"({"routing": "b-1"})", "invalid type: string \"b-1\", expected struct Routing at line 1 column 17"},
        {R"({"mix": []], "id": ""})", "expected `,` or `}` at line 1 column 11"},
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20"},
    });
    // A group has eight members, so the ninth element, at column 49, is the first that does not
    // belong.
    testing::expect_text_errors<TrackGroup>({
        {R"({"members": ["t-1", 2]})", "invalid type: integer `2`, expected a string at line 1 column 21"},
        {R"({"linkSolo": "true"})", "invalid type: string \"true\", expected a boolean at line 1 column 19"},
        {R"(["g-1", "", null, [], false, false, false, 0.0, 1])", "trailing characters at line 1 column 49"},
    });
    // The first message does not say which member or point it came from; the value route gives no
    // path. The master has two members, effects and automation, so a third element is one too
    // many.
    testing::expect_value_errors<MasterBus>({
        {R"({"effects": [], "automation": [{"value": []}]})", "invalid type: sequence, expected f32"},
        {R"([[], [], 3])", "invalid length 3, expected fewer elements in array"},
        {R"("master")", "invalid type: string \"master\", expected struct MasterBus"},
    });
}

TEST(BusesJson, SilentSendLevelWrittenAsNullReopens) {
    // silent_db is the level of a send turned fully down. JSON cannot hold it as a number, so it
    // is written as null and has to be turned back into the same level on reading.
    Routing r{std::nullopt, {BusSend{"b-1", silent_db, false, false, {}}}};
    const std::string pretty = json::write_pretty(r);
    EXPECT_NE(pretty.find("\"levelDb\": null"), std::string::npos);
    auto back = json::read_text<Routing>(pretty);
    ASSERT_TRUE(back) << back.error();
    // Had null been read as NaN here, this comparison and the one of the whole routing below would
    // fail, because NaN equals nothing.
    EXPECT_EQ(back->sends.at(0).level_db, silent_db);
    EXPECT_EQ(*back, r);
    // Going through a parsed value must keep the silence too, so both routes are tried on the same
    // routing.
    auto from_value = json::read_value<Routing>(json::to_value(r));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, r);
    // Every gain in dB reads null as silence, every other float as NaN.
    auto mix = json::read_text<AudioMix>(R"({"gainDb": null, "pan": null})");
    ASSERT_TRUE(mix);
    EXPECT_EQ(mix->gain_db, silent_db);
    // Pan is not in dB, so the same null that means silence for the gain beside it becomes NaN.
    EXPECT_TRUE(std::isnan(mix->pan));
    EXPECT_EQ(json::read_text<TrackGroup>(R"({"gainDb": null})")->gain_db, silent_db);
}

TEST(GroupPatchJson, AbsentAndNullLeaveAlone) {
    auto empty = json::read_value<GroupPatch>(json::Value(json::Object{}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, GroupPatch{});
    // The array form with seven nulls equals the empty object: null stands for "leave this alone",
    // the same as a member that is absent.
    auto nulls = json::read_text<GroupPatch>("[null, null, null, null, null, null, null]");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, GroupPatch{});
    auto some = json::read_text<GroupPatch>(R"({"color": "", "members": ["t-1", "t-1"], "gainDb": 20, "linkMute": null})");
    ASSERT_TRUE(some);
    // An empty colour is a value that was given, not an absent one, so the patch keeps it apart
    // from "no change".
    EXPECT_EQ(some->color, "");
    // The patch holds the list as it was sent, duplicates included.
    EXPECT_EQ(some->members, (std::vector<std::string>{"t-1", "t-1"}));
    EXPECT_EQ(some->gain_db, 20.0f);  // update_track_group clamps it; the patch carries it
    EXPECT_FALSE(some->link_mute);
    // Unlike the stored records, a patch in array form must have exactly seven elements. A short
    // array is refused here, where a BusSend would fill in defaults.
    testing::expect_value_errors<GroupPatch>({
        {"[null]", "invalid length 1, expected struct GroupPatch with 7 elements"},
        {"[null, null, null, null, null, null, null, null]", "invalid length 8, expected fewer elements in array"},
        {R"({"members": "t-1"})", "invalid type: string \"t-1\", expected a sequence"},
        {"true", "invalid type: boolean `true`, expected struct GroupPatch"},
    });
}

TEST(TrackGroups, FirstGroupHoldingTheIdExactly) {
    // "a-1" is in both the second and the third group, so list order decides: its gain is -3, not
    // 6 and not the sum. The first group has no members, and its 5 dB must never be returned.
    const std::vector<TrackGroup> groups = {
        TrackGroup{"g-1", "Empty", {}, {}, false, false, false, 5.0f},
        TrackGroup{"g-2", "Guitars", {}, {"t-1", "a-1"}, true, true, true, -3.0f},
        TrackGroup{"g-3", "Again", {}, {"a-1", "m-1"}, false, false, false, 6.0f},
    };
    EXPECT_EQ(group_gain_of(groups, "a-1"), -3.0f);
    // The result points into the caller's list, so it holds only as long as that list is neither
    // changed nor destroyed.
    EXPECT_EQ(group_of(groups, "a-1"), &groups[1]);
    EXPECT_EQ(group_gain_of(groups, "m-1"), 6.0f);
    // An id in no group gets 0 dB, which leaves its level as it is. Ids are compared with case and
    // spaces counted, so "A-1" is in no group.
    EXPECT_EQ(group_gain_of(groups, "A-1"), 0.0f);
    EXPECT_EQ(group_of(groups, "A-1"), nullptr);
    EXPECT_EQ(group_of(groups, "t-1 "), nullptr);
    EXPECT_EQ(group_gain_of(groups, "t-9"), 0.0f);
    EXPECT_EQ(group_of({}, "t-1"), nullptr);
}

TEST(HardwareOutputs, PairsBelowEight) {
    // After "hw:" come an optional single plus and then digits up to the end of the text; leading
    // zeros do not change the number, and pairs run from 0 to 7.
    EXPECT_EQ(hardware_output_pair("hw:3"), 3);
    EXPECT_EQ(hardware_output_pair("hw:+3"), 3);
    EXPECT_EQ(hardware_output_pair("hw:003"), 3);
    EXPECT_EQ(hardware_output_pair("hw:0"), 0);
    EXPECT_EQ(hardware_output_pair("hw:7"), 7);
    // The limit is on the value and not on the count of digits, so a long run of zeros is still
    // accepted.
    EXPECT_EQ(hardware_output_pair("hw:00000000000000000000000000007"), 7);
    // The last entry does not fit in 64 bits and must be refused, not wrapped round to a small
    // number that looks like a valid pair.
    for (const auto* s : {"hw:8", "hw:-1", "hw:", "hw:+", "HW:3", "hw:3a", "hw: 3", "hw:++3", "b-1", "hw:99999999999999999999"})
        EXPECT_FALSE(hardware_output_pair(s)) << s;
}

}  // namespace
}  // namespace ortle::project
