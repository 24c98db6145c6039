// The point writers of every lane kind: clamping, the order of their checks, one point per
// position (exact spaces, times within 1e-6 s), moves with `from`, the order a list is kept in,
// missing owners; the range writer's window, rounding and refusals, and its agreement with one
// upsert per point on random lanes; and lane values read back along ramps and steps against
// numpy.interp.
#include "ortle/project/automation/lane_writes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/project/automation/range_writes.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::project {
namespace {

// An effect check that stands in for the catalogue: "drive" 0..10 on any effect, else refused.
base::Result<float> drive_only(const EffectSpec&, std::string_view param, float value) {
    // The name is tested before the value, and the spec is never looked at, so an unknown name is
    // refused whatever its value. For "drive", 12 comes back as 10.
    if (param != "drive") return base::fail(base::fill(R"(Drive has no "{}" setting.)", param));
    return std::clamp(value, 0.0f, 10.0f);
}
// The writers get this check in each test. It knows only "drive" and would refuse "volume" or
// "gain", so the limits that the tests see on mixer lanes come from the writers themselves.
const EffectValueCheck kCheck = drive_only;

// Effects made here differ only in their id. That is enough for the tests, since the writers look
// an effect up by id in its owner's chain.
EffectSpec effect(std::string id) {
    EffectSpec e;
    e.id = std::move(id);
    e.kind = "drive.od";
    return e;
}

// Holds both things the writers change: tab lanes and sends live in the set-ups, the other lanes
// in the arrangement. It is a plain value, so a copy taken before a write can be compared with the
// result.
struct World {
    std::vector<TrackSetup> setups;
    Arrangement a;
};

// Two set-ups (t-1 with fx-1), MIDI track m-1, audio track a-1 with fx-1, bus b-1 with fx-1,
// a master with fx-1, and a send of t-1 to b-1.
World world() {
    World w;
    // The second set-up stays without sends and effects. A later test needs a track that exists
    // but has no send to the bus.
    w.setups.resize(2);
    w.setups[0].id = "t-1";
    // The id "fx-1" is used again on the audio track, the bus and the master, so cases for a
    // missing effect must use another id, such as "fx-9" or "fx-2".
    w.setups[0].effects = {effect("fx-1")};
    w.setups[1].id = "t-2";
    // Only the bus is named; the send starts with an empty point list, so a test can read its
    // first written point at index 0.
    w.setups[0].routing.sends.push_back(BusSend{.bus = "b-1"});
    MidiTrack m;
    m.id = "m-1";
    w.a.midi_tracks = {m};
    AudioTrack t;
    t.id = "a-1";
    t.effects = {effect("fx-1")};
    w.a.audio_tracks = {t};
    Bus b;
    b.id = "b-1";
    b.effects = {effect("fx-1")};
    w.a.buses = {b};
    w.a.master.effects = {effect("fx-1")};
    return w;
}

using Op = std::function<base::Result<void>(World&)>;

// One row of a table test. The refusal is compared as a whole sentence, and `check` is called only
// when the write was done; a row that leaves it out tests just the success or the refusal.
struct Case {
    const char* name;
    Op op;
    std::string refusal;  // empty: done
    std::function<void(const World&)> check = {};
};

// Builds a new World for each case, so no case sees another's points and rows can be added or
// moved freely. An ASSERT that fails returns from this function, which means the rows after it are
// not run.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w = world();
        // The copy must be taken before the operation, since it is what a refused write is
        // measured against.
        const World before = w;
        const auto out = c.op(w);
        if (c.refusal.empty()) {
            ASSERT_TRUE(out) << out.error();
            if (c.check) c.check(w);
        } else {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error(), c.refusal);
            // Both halves are compared whole, not just the lane that was addressed, so a writer
            // that stores something first and refuses afterwards fails here.
            EXPECT_EQ(w.a, before.a) << "a refusal changes nothing";
            EXPECT_EQ(w.setups, before.setups);
        }
    }
}

// Writes one tab point to the first set-up in two steps: tab_lane_point checks and clamps, then
// upsert_space_point puts the point in the list. With the default limit of 16, spaces 0 to 15 are
// accepted. An empty `from` is a plain write; a set one makes it a move.
base::Result<void> tab(World& w, std::uint32_t space, std::string effect, std::string param, float value,
                       std::uint32_t limit = 16, std::optional<std::uint32_t> from = {}) {
    auto p = tab_lane_point(w.setups[0], limit, space, effect, param, value, false, kCheck);
    // Returning here, before the upsert, is what keeps a refused point out of the list.
    if (!p) return base::fail(p.error());
    upsert_space_point(w.setups[0].automation, *p, from);
    return {};
}

// Serves as the value that is not a number in the sense of the writers. Paired with a second
// mistake in one call, it shows which check runs first.
const float inf = std::numeric_limits<float>::infinity();
const double nan_d = std::nan("");

// Many refusal rows break two rules at once, and the sentence that comes back tells which check
// ran first. Space 99 with an infinite value must answer about the value. The order differs by
// lane: a bus checks position, bus, value; a MIDI track checks track, value, space; an audio mixer
// lane checks param, value, position, track. Swapping two checks in a writer changes the sentence
// and fails a row.
TEST(LaneWrites, ValuesAreClampedAndChecksComeInOrder) {
    run({
        {"tab volume 200 is 127", [](World& w) { return tab(w, 0, "mix", "volume", 200); }, "",
         [](const World& w) { EXPECT_EQ(w.setups[0].automation.at(0).value, 127.0f); }},
        {"tab pan -3 is 0", [](World& w) { return tab(w, 0, "mix", "pan", -3); }, "",
         [](const World& w) { EXPECT_EQ(w.setups[0].automation.at(0).value, 0.0f); }},
        {"tab effect value through the check", [](World& w) { return tab(w, 3, "fx-1", "drive", 12); }, "",
         [](const World& w) { EXPECT_EQ(w.setups[0].automation.at(0).value, 10.0f); }},
        {"tab: the value before the space", [](World& w) { return tab(w, 99, "mix", "volume", inf); },
         "Automation values must be numbers."},
        {"tab: another mixer param", [](World& w) { return tab(w, 0, "mix", "mute", 1); },
         R"(The mixer has no "mute" to automate (volume or pan).)"},
        {"tab: an effect not in the chain", [](World& w) { return tab(w, 0, "fx-9", "drive", 1); },
         "That effect isn't on this track."},
        {"tab: the effect's own refusal", [](World& w) { return tab(w, 0, "fx-1", "tone", 1); },
         R"(Drive has no "tone" setting.)"},
        {"tab: the last space", [](World& w) { return tab(w, 15, "mix", "volume", 1); }, ""},
        {"tab: the space count", [](World& w) { return tab(w, 16, "mix", "volume", 1); },
         "That position is past the end of the track."},
        {"bus gain -90 is -60",
         [](World& w) { return write_bus_automation(w.a, "b-1", 1, "mix", "gain", -90, false, {}, kCheck); }, "",
         [](const World& w) { EXPECT_EQ(w.a.buses[0].automation.at(0).value, -60.0f); }},
        {"bus: the position before the bus",
         [](World& w) { return write_bus_automation(w.a, "b-9", -0.001, "mix", "gain", inf, false, {}, kCheck); },
         "That position is before the start of the song."},
        {"bus: the bus before the value",
         [](World& w) { return write_bus_automation(w.a, "b-9", 0, "mix", "gain", inf, false, {}, kCheck); },
         "No bus b-9."},
        {"bus: another mixer param",
         [](World& w) { return write_bus_automation(w.a, "b-1", 0, "mix", "volume", 1, false, {}, kCheck); },
         R"(A bus has no "volume" to automate (gain or pan).)"},
        {"bus: an effect not on it",
         [](World& w) { return write_bus_automation(w.a, "b-1", 0, "fx-2", "drive", 1, false, {}, kCheck); },
         "That effect isn't on a bus."},
        {"master pan",
         [](World& w) { return write_master_automation(w.a, 0, "mix", "pan", 0, false, {}, kCheck); },
         R"(The master has no "pan" to automate (gain).)"},
        {"master: an effect not on it",
         [](World& w) { return write_master_automation(w.a, 0, "fx-3", "drive", 0, false, {}, kCheck); },
         "That effect isn't on the master."},
        {"master: NaN time", [](World& w) { return write_master_automation(w.a, nan_d, "mix", "gain", 0, false, {}, kCheck); },
         "That position is before the start of the song."},
        {"send level 20 is 12",
         [](World& w) { return write_send_automation(w.setups, w.a, "t-1", "b-1", 0, 20, true, {}); }, "",
         [](const World& w) {
             // The send writer takes no param name, so the test also looks at the one it stores.
             // The level of 20 is cut to 12.
             const auto& p = w.setups[0].routing.sends[0].automation.at(0);
             EXPECT_EQ(p.value, 12.0f);
             EXPECT_EQ(p.param, "level");
         }},
        {"send: the value before the track",
         [](World& w) { return write_send_automation(w.setups, w.a, "x", "b-1", 0, inf, true, {}); },
         "Automation values must be numbers."},
        {"send: no track", [](World& w) { return write_send_automation(w.setups, w.a, "x", "b-1", 0, 1, true, {}); },
         "No track x."},
        {"send: none to the bus, and none made",
         [](World& w) { return write_send_automation(w.setups, w.a, "a-1", "b-1", 0, 1, true, {}); },
         "a-1 has no send to b-1."},
        {"midi: the track first",
         [](World& w) { return write_midi_automation(w.a, "m-9", 99, "mix", "pan", inf, false, {}, 64, kCheck); },
         "No MIDI track m-9."},
        {"midi: the value before the space",
         [](World& w) { return write_midi_automation(w.a, "m-1", 64, "mix", "pan", inf, false, {}, 64, kCheck); },
         "Automation values must be numbers."},
        {"midi: space 63 of 64",
         [](World& w) { return write_midi_automation(w.a, "m-1", 63, "mix", "pan", 1, false, {}, 64, kCheck); }, ""},
        {"midi: space 64 of 64",
         [](World& w) { return write_midi_automation(w.a, "m-1", 64, "mix", "pan", 1, false, {}, 64, kCheck); },
         "That position is past the end of the song."},
        {"midi: a count of 0 takes space 0",
         [](World& w) { return write_midi_automation(w.a, "m-1", 0, "mix", "pan", 1, false, {}, 0, kCheck); }, ""},
        {"audio: the param first",
         [](World& w) { return insert_audio_automation_point(w.a, "a-9", "volume", -1, inf, false, {}); },
         R"(An audio track has no "volume" to automate (gain or pan).)"},
        {"audio: the value before the position",
         [](World& w) { return insert_audio_automation_point(w.a, "a-9", "gain", -1, inf, false, {}); },
         "Automation values must be numbers."},
        {"audio: the position before the track",
         [](World& w) { return insert_audio_automation_point(w.a, "a-9", "gain", -1, 0, false, {}); },
         "That position is before the start of the song."},
        {"audio: gain 20 is 12, pan -3 is -1",
         [](World& w) -> base::Result<void> {
             // Both points go to 1 s but to different lanes, so neither replaces the other. If the
             // first write is refused, its error is returned and the pan is not tried.
             if (auto ok = insert_audio_automation_point(w.a, "a-1", "gain", 1, 20, false, {}); !ok) return ok;
             return insert_audio_automation_point(w.a, "a-1", "pan", 1, -3, false, {});
         },
         "",
         [](const World& w) {
             // Equal positions keep the order of writing: gain at index 0, pan at index 1. Gain 20
             // is cut to 12 and pan -3 to -1.
             EXPECT_EQ(w.a.audio_tracks[0].automation.at(0).value, 12.0f);
             EXPECT_EQ(w.a.audio_tracks[0].automation.at(1).value, -1.0f);
         }},
        {"audio effect: the position before the value",
         [](World& w) { return write_audio_automation(w.a, "a-9", -0.5, "fx-1", "drive", inf, false, {}, kCheck); },
         "That position is before the start of the song."},
        {"audio effect: \"mix\" is an effect id",
         [](World& w) { return write_audio_automation(w.a, "a-1", 0, "mix", "gain", 0, false, {}, kCheck); },
         "That effect isn't on this track."},
    });
}

// The steps build on one another in a single World, so a write added or moved here changes the
// sizes and indexes expected further down.
TEST(LaneWrites, OnePointPerPositionAndMoves) {
    World w = world();
    // A reference, not a copy: each size and index read below is that of the list after the latest
    // write.
    auto& bus = w.a.buses[0].automation;
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 2.0, "mix", "gain", -1, false, {}, kCheck));
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 2.0, "mix", "pan", 0.5, false, {}, kCheck));
    // The new time is 5e-7 s from 2.0, within the 1e-6 tolerance, so it counts as the same
    // position. Only the gain is replaced, because effect and param are part of what makes two
    // points the same.
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 2.0000005, "mix", "gain", -2, false, {}, kCheck));
    ASSERT_EQ(bus.size(), 2u) << "2.0000005 s replaces the gain at 2.0 s; the pan stays";
    EXPECT_EQ(bus[0].param, "pan");
    EXPECT_EQ(bus[1].value, -2.0f) << "the new point comes after the others at its position";
    // This time lies about 9.5e-6 s after the gain at 2.0000005, beyond the tolerance, so a point
    // is added and none is replaced.
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 2.00001, "mix", "gain", -3, false, {}, kCheck));
    EXPECT_EQ(bus.size(), 3u) << "2.00001 s is another position";
    // `from` names the old time, 2.00001, and the write goes to 5.0. The list then holds the pan
    // at 2.0 and the gains at 2.0000005 and 5.0.
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 5.0, "mix", "gain", -4, true, 2.00001, kCheck));
    ASSERT_EQ(bus.size(), 3u) << "a move takes the old point away";
    EXPECT_EQ(bus.back().at, 5.0);
    // Written last but earliest in time, so it has to be put in at the front; appending would
    // break the order.
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 1.0, "mix", "gain", -5, false, {}, kCheck));
    EXPECT_EQ(bus.front().at, 1.0) << "the list stays in time order";

    // Tab lane: volume 64 over 100 at space 8 leaves one point; a pan point at 8 stays; a move
    // from 4 to 12 also replaces what was at 12.
    ASSERT_TRUE(tab(w, 8, "mix", "volume", 100));
    ASSERT_TRUE(tab(w, 8, "mix", "pan", 10));
    ASSERT_TRUE(tab(w, 8, "mix", "volume", 64));
    ASSERT_TRUE(tab(w, 4, "mix", "volume", 1));
    ASSERT_TRUE(tab(w, 12, "mix", "volume", 2));
    // The 16 is the limit and the 4 is `from`. The point at 4 is taken away and the one at 12 is
    // replaced by value 3, so two volume points become one.
    ASSERT_TRUE(tab(w, 12, "mix", "volume", 3, 16, 4));
    std::vector<std::pair<std::uint32_t, float>> volume;
    // Pan shares the list with volume, so the volume points are picked out before they are
    // compared.
    for (const auto& p : w.setups[0].automation)
        if (p.param == "volume") volume.emplace_back(p.space, p.value);
    EXPECT_EQ(volume, (std::vector<std::pair<std::uint32_t, float>>{{8, 64}, {12, 3}}));
    // Two volume points and the pan at space 8, which the volume writes at that same space left
    // alone.
    EXPECT_EQ(w.setups[0].automation.size(), 3u);

    // A send point written with `from` at another point's time removes that one too.
    ASSERT_TRUE(write_send_automation(w.setups, w.a, "t-1", "b-1", 1, 0, false, {}));
    ASSERT_TRUE(write_send_automation(w.setups, w.a, "t-1", "b-1", 2, 0, false, {}));
    // The move starts at 1.0 and ends at 3.0, so the point at 1.0 goes and the one at 2.0, which
    // is neither start nor target, stays.
    ASSERT_TRUE(write_send_automation(w.setups, w.a, "t-1", "b-1", 3, -1, false, 1.0));
    const auto& send = w.setups[0].routing.sends[0].automation;
    ASSERT_EQ(send.size(), 2u);
    EXPECT_EQ(send[0].at, 2.0);
    EXPECT_EQ(send[1].at, 3.0);

    // Removals: nothing to remove is no refusal; only the owner is looked up.
    const auto before = w.a;
    // No gain point lies at 9 s. The call still succeeds, and the comparison after it shows that
    // the arrangement is unchanged.
    EXPECT_TRUE(remove_bus_automation(w.a, "b-1", 9, "mix", "gain"));
    EXPECT_EQ(w.a, before);
    EXPECT_EQ(remove_bus_automation(w.a, "b-9", 9, "mix", "gain").error(), "No bus b-9.");
    ASSERT_TRUE(insert_audio_automation_point(w.a, "a-1", "gain", 1, 0, false, {}));
    ASSERT_TRUE(insert_audio_automation_point(w.a, "a-1", "pan", 1, 0, false, {}));
    ASSERT_TRUE(write_audio_automation(w.a, "a-1", 1, "fx-1", "drive", 3, false, {}, kCheck));
    // Without an effect id the mixer lane is meant. The gain at 1 s goes, while the pan and the
    // drive at the same time stay.
    ASSERT_TRUE(remove_audio_automation(w.a, "a-1", 1, "gain", std::nullopt));
    ASSERT_EQ(w.a.audio_tracks[0].automation.size(), 1u);
    EXPECT_EQ(w.a.audio_tracks[0].automation[0].param, "pan");
    // With an effect id the removal works on fx_automation, a list apart from the mixer points, so
    // the pan is not touched.
    ASSERT_TRUE(remove_audio_automation(w.a, "a-1", 1, "drive", std::string("fx-1")));
    EXPECT_TRUE(w.a.audio_tracks[0].fx_automation.empty());
    // The track t-2 exists, so the refusal is about the missing send and not about the track.
    EXPECT_EQ(remove_send_automation(w.setups, w.a, "t-2", "b-1", 2).error(), "t-2 has no send to b-1.");
}

// Positions are doubles for every lane kind, even those that count in spaces; the range writer
// does the rounding for tab lanes.
RangeEdit edit(LaneRef lane, double from, double to, std::vector<WrittenPoint> points) {
    return RangeEdit{std::move(lane), from, to, std::move(points)};
}

// `counts` holds the number of spaces of each track and its length says how many tracks the song
// has: with {16}, track index 1 is refused as "No track 2.", counted from 1. `song` is the number
// of spaces for MIDI lanes.
base::Result<void> ranges(World& w, std::vector<RangeEdit> edits, std::vector<std::uint32_t> counts = {16, 16},
                          std::uint32_t song = 64) {
    return write_automation_ranges(w.setups, w.a, counts, song, edits, kCheck);
}

// Keeps the points in stored order and does not sort them, so comparing the result also tests the
// order of the list.
std::vector<double> times_of(const std::vector<BusAutomationPoint>& points, std::string_view param) {
    std::vector<double> out;
    for (const auto& p : points)
        if (p.param == param) out.push_back(p.at);
    return out;
}

// The operations capture the two lane references by reference. That works because run calls them
// before this test returns.
TEST(RangeWrites, WindowsRoundingAndRefusals) {
    const TrackLaneRef volume{0, "mix", "volume"};
    const BusLaneRef gain{"b-1", "mix", "gain"};
    run({
        {"a bus window includes both ends within 1e-6",
         [&](World& w) {
             // The points are pushed straight into the list, past the writers. For the window 2 to
             // 3, the times 1.9999995 and 3.0000005 are 5e-7 outside and still cleared, while
             // 3.00001 is 1e-5 outside and stays.
             for (double at : {1.9999995, 2.0, 2.5, 3.0000005, 3.00001})
                 w.a.buses[0].automation.push_back({at, "mix", "gain", 0, false});
             w.a.buses[0].automation.push_back({2.5, "mix", "pan", 0, false});
             // An edit without points only clears its window.
             return ranges(w, {edit(gain, 2.0, 3.0, {})});
         },
         "",
         [](const World& w) {
             EXPECT_EQ(times_of(w.a.buses[0].automation, "gain"), std::vector<double>{3.00001});
             EXPECT_EQ(times_of(w.a.buses[0].automation, "pan"), std::vector<double>{2.5});
         }},
        {"tab positions round halves away from zero; -0 is 0",
         [&](World& w) {
             // 3.5 goes to space 4 and 2.5 to 3; rounding halves to even would send 2.5 to 2. Both
             // 0.4 and -0.0 land on 0, where the later point with value 4 replaces value 3.
             return ranges(w, {edit(volume, 0, 15, {{3.5, 1, false}, {2.5, 2, false}, {0.4, 3, false}, {-0.0, 4, true}})});
         },
         "",
         [](const World& w) {
             std::vector<std::pair<std::uint32_t, float>> got;
             for (const auto& p : w.setups[0].automation) got.emplace_back(p.space, p.value);
             EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, float>>{{0, 4}, {3, 2}, {4, 1}}));
         }},
        {"two positions of one space keep the later value",
         [&](World& w) { return ranges(w, {edit(volume, 0, 15, {{3.6, 1, false}, {4.4, 2, false}})}); }, "",
         [](const World& w) {
             // 3.6 and 4.4 both round to space 4. Points are taken in the order given, so the
             // second value replaces the first.
             ASSERT_EQ(w.setups[0].automation.size(), 1u);
             EXPECT_EQ(w.setups[0].automation[0].value, 2.0f);
         }},
        {"tab: -0.2", [&](World& w) { return ranges(w, {edit(volume, 0, 4, {{-0.2, 1, false}})}); },
         "That position is before the start of the song."},
        {"tab: the value before the position", [&](World& w) { return ranges(w, {edit(volume, 0, 4, {{-1, inf, false}})}); },
         "Automation values must be numbers."},
        {"tab: at the track's count", [&](World& w) { return ranges(w, {edit(volume, 0, 4, {{16, 1, false}})}); },
         "That position is past the end of the track."},
        {"tab: past the song's tracks",
         [&](World& w) { return ranges(w, {edit(TrackLaneRef{1, "mix", "pan"}, 0, 4, {})}, {16}); }, "No track 2."},
        {"midi: the position before the value",
         [&](World& w) { return ranges(w, {edit(MidiLaneRef{"m-1", "mix", "pan"}, 0, 4, {{-1, inf, false}})}); },
         "That position is before the start of the song."},
        {"backwards", [&](World& w) { return ranges(w, {edit(gain, 8, 4, {})}); }, "An automation range must run forwards."},
        {"not finite", [&](World& w) { return ranges(w, {edit(gain, 0, nan_d, {})}); },
         "An automation range must run forwards."},
        {"a point outside the window replaces only its own position",
         [&](World& w) {
             for (double at : {1.0, 5.0, 9.0}) w.a.buses[0].automation.push_back({at, "mix", "gain", 0, false});
             // The window clears only the point at 1.0. The new time is 1e-7 from 5.0 and so takes
             // that point's place, though it lies outside the window; 9.0 is neither cleared nor
             // replaced.
             return ranges(w, {edit(gain, 0.5, 1.5, {{5.0000001, -7, true}})});
         },
         "",
         [](const World& w) {
             EXPECT_EQ(times_of(w.a.buses[0].automation, "gain"), (std::vector<double>{5.0000001, 9.0}));
         }},
        {"an audio mixer edit keeps the pan points; \"mix\" names the mixer",
         [&](World& w) {
             w.a.audio_tracks[0].automation = {{1, "gain", 0, false}, {1, "pan", 0, false}};
             // In a range edit the effect name "mix" leads to the audio track's mixer points,
             // whereas write_audio_automation takes the same word for an effect id and refuses it.
             return ranges(w, {edit(AudioLaneRef{"a-1", std::string("mix"), "gain"}, 0, 2, {{1.5, 3, false}})});
         },
         "",
         [](const World& w) {
             const auto& pts = w.a.audio_tracks[0].automation;
             ASSERT_EQ(pts.size(), 2u);
             EXPECT_EQ(pts[0].param, "pan");
             EXPECT_EQ(pts[1].at, 1.5);
         }},
        {"overlapping edits act in order",
         [&](World& w) {
             // The first edit writes 1 and 3; the second clears 2 to 4, which removes the 3, and
             // adds 2.5. In the other order the result would be 1 and 3.
             return ranges(w, {edit(gain, 0, 4, {{1, 1, false}, {3, 3, false}}), edit(gain, 2, 4, {{2.5, 2, false}})});
         },
         "", [](const World& w) { EXPECT_EQ(times_of(w.a.buses[0].automation, "gain"), (std::vector<double>{1, 2.5})); }},
    });
}

// The range writer puts its points in place at once; the result must be that of one upsert per
// point after the clear, on lanes with other lanes interleaved and positions that collide.
TEST(RangeWrites, AgreesWithOneUpsertPerPoint) {
    // The fixed seed repeats the same rounds on each run. The standard leaves the distributions'
    // exact numbers to the library, so another library may draw other rounds; nothing below
    // depends on particular draws.
    std::mt19937 rng(69);
    std::uniform_int_distribution<int> tick(0, 40);
    std::uniform_int_distribution<int> jitter(-3, 3);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Times lie on a grid of 0.25 s from 0 to 10, shifted by up to 1.2e-6 s. Two points of one
        // tick can thus be 4e-7 apart, the same position, or 2.4e-6 apart, two positions. std::abs
        // keeps a negative shift at tick 0 from giving a time before the song.
        auto at = [&] { return std::abs(tick(rng) * 0.25 + jitter(rng) * 4e-7); };
        World w = world();
        for (int i = 0; i < 30; ++i)
            w.a.buses[0].automation.push_back({at(), (i % 3) ? "mix" : "fx-1", (i % 3) ? "gain" : "drive",
                                               static_cast<float>(i), i % 2 == 0});
        // The points were pushed at random times, so the list is first brought into the order that
        // the writers keep.
        sort_by_position(w.a.buses[0].automation);
        RangeEdit e = edit(BusLaneRef{"b-1", "mix", "gain"}, at(), 0, {});
        // The end is built from the start plus 0 to 4 s, so the range never runs backwards, which
        // would be refused. A window of length 0 can occur.
        e.to = e.from + tick(rng) * 0.1;
        // The times are drawn from the whole grid, so points fall inside and outside the window
        // and on top of one another. The values count down from 0, so a wrong survivor shows in
        // the comparison.
        for (int i = 0; i < 25; ++i) e.points.push_back({at(), static_cast<float>(-i), i % 3 == 0});

        World expected = w;
        auto& list = expected.a.buses[0].automation;
        // The reference result: first clear the window, then upsert in the order given. Clearing
        // last would remove new points that lie inside the window.
        clear_timed_points_in_range(list, "mix", "gain", e.from, e.to);
        for (const WrittenPoint& p : e.points) upsert_automation_point(list, {p.at, "mix", "gain", p.value, p.ramp}, {});
        ASSERT_TRUE(ranges(w, {e}));
        // Compares the whole list, so the order, the ramp flags and the untouched "drive" points
        // must agree as well.
        EXPECT_EQ(w.a.buses[0].automation, list);

        // The same on a tab lane, where positions round to spaces.
        World tw = world();
        for (int i = 0; i < 20; ++i)
            tw.setups[0].automation.push_back({static_cast<std::uint32_t>(tick(rng) % 16), "mix",
                                               i % 2 ? "volume" : "pan", static_cast<float>(i), false});
        sort_by_position(tw.setups[0].automation);
        // The window starts at space 3 and ends between 3 and 10.
        RangeEdit te = edit(TrackLaneRef{0, "mix", "volume"}, 3, 3 + tick(rng) % 8, {});
        // Quarter steps from 0 to 10 hit exact halves, so the rounding rule is tested too, and all
        // of them stay below the track's 16 spaces.
        for (int i = 0; i < 12; ++i) te.points.push_back({(tick(rng) % 60) * 0.25, static_cast<float>(i), i % 2 == 0});
        World texpected = tw;
        auto& tl = texpected.setups[0].automation;
        clear_space_points_in_range(tl, "mix", "volume", te.from, te.to);
        // The upsert takes whole spaces, so each position goes through written_space first; this
        // ties the range writer to the same rounding.
        for (const WrittenPoint& p : te.points)
            upsert_space_point(tl, {written_space(p.at), "mix", "volume", p.value, p.ramp}, {});
        ASSERT_TRUE(ranges(tw, {te}));
        EXPECT_EQ(tw.setups[0].automation, tl);
    }
}

// A lane written through the bus writer (out of order, with ramps and steps, beside another
// lane) read back with lane_value_at between its points, against numpy.interp over the same
// points, with each step drawn as a jump just before its point.
TEST(LaneWrites, ValuesAlongRampsAndStepsMatchNumpy) {
    // Without an interpreter that has numpy the test is skipped, not failed.
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is not installed";
    World w = world();
    // The flag belongs to the way into a point. In time order, 0 at 1.0 ramps to -12 at 2.5, which
    // gives -6 at 1.75; -12 then holds until the step to -30 at 3.0.
    const std::vector<std::tuple<double, float, bool>> written{
        {4.0, -20, true}, {1.0, 0, false}, {2.5, -12, true}, {6.0, 6, false}, {3.0, -30, false}, {8.0, -60, true}};
    for (const auto& [at, value, ramp] : written)
        ASSERT_TRUE(write_bus_automation(w.a, "b-1", at, "mix", "gain", value, ramp, {}, kCheck));
    // Lies between the gains at 4.0 and 6.0, so a reader that mixed up the lanes would give wrong
    // values there.
    ASSERT_TRUE(write_bus_automation(w.a, "b-1", 5.0, "mix", "pan", 1, true, {}, kCheck));
    base::testing::TempFolder dir{"lane-values"};
    {
        // The inner block closes both files at its end, so their contents are written out before
        // the script reads them.
        std::ofstream points(dir.path / "points.txt");
        for (const auto& p : w.a.buses[0].automation)
            if (p.param == "gain") points << p.at << ' ' << p.value << ' ' << (p.ramp ? 1 : 0) << '\n';
        std::ofstream samples(dir.path / "samples.txt");
        // The samples fall midway between tenths, away from the points themselves, where the jump
        // is drawn 1e-9 early. They begin after the first point and run past the last, at 8.0,
        // whose value must hold.
        for (double x = 1.05; x < 9.5; x += 0.1) {
            const auto v = lane_value_at(w.a.buses[0].automation, "mix", "gain", x);
            ASSERT_TRUE(v.has_value());
            // Streams write six significant digits by default, so a value such as -58.3512 can be
            // off by 5e-5; the script's tolerance of 1e-4 allows for that.
            samples << x << ' ' << *v << '\n';
        }
    }
    // The unnamed stream is closed at the end of this statement, before the script is run. For
    // each step the script repeats the previous value 1e-9 before the point, which keeps the
    // positions rising as np.interp needs. An exception in Python also ends with a nonzero code.
    std::ofstream(dir.path / "check.py") << R"(
import numpy as np, os, sys
os.chdir(sys.argv[1])
pts = np.loadtxt("points.txt", ndmin=2)
xs, vs = [], []
for i, (at, v, ramp) in enumerate(pts):
    if i > 0 and ramp == 0:
        xs.append(at - 1e-9); vs.append(vs[-1])
    xs.append(at); vs.append(v)
s = np.loadtxt("samples.txt", ndmin=2)
want = np.interp(s[:, 0], xs, vs)
sys.exit(0 if np.allclose(s[:, 1], want, atol=1e-4) else 1)
)";
    // The folder is passed as the script's argument, and the script changes into it to find the
    // two text files.
    EXPECT_EQ(base::testing::run_program(*python, {dir.path / "check.py", dir.path}), 0);
}

}  // namespace
}  // namespace ortle::project
