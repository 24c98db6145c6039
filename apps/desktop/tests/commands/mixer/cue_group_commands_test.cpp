// The cue-mix and track-group commands and set_track_mix through the dispatcher on a real Audio
// state (scripted engine, recording emitter): tables of cases that check the reply, the project,
// the history and the event; the cue listing as written; the refusal's level texts against
// numpy; and the practice-mixer entries set_track_mix leaves and sends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/player/live_midi.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "programs.hpp"

namespace cue_group_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

// The first send to the bus wins when there are several, and null means there is none. The pointer
// leads into `r`, so it lasts only as long as that routing stays unchanged.
const project::BusSend* send_to(const project::Routing& r, const std::string& bus) {
    for (const auto& s : r.sends)
        if (s.bus == bus) return &s;
    return nullptr;
}

// The order is tab, audio, then MIDI tracks. With the project used here that gives t-1, t-2, t-3,
// a-1 and m-1, so index 3 is the audio track and 4 the MIDI track. The pointers are good only
// while `p` lives and its track lists keep their size.
std::vector<const project::Routing*> track_routings(const project::Project& p) {
    std::vector<const project::Routing*> out;
    for (const auto& s : p.tracks) out.push_back(&s.routing);
    for (const auto& t : p.arrangement.audio_tracks) out.push_back(&t.routing);
    for (const auto& t : p.arrangement.midi_tracks) out.push_back(&t.routing);
    return out;
}

// Every track's level in the cue mix, in source order (NaN: no send).
std::vector<float> cue_levels(const project::Project& p, const std::string& cue) {
    std::vector<float> out;
    for (const project::Routing* r : track_routings(p)) {
        const project::BusSend* s = send_to(*r, cue);
        // NaN equals nothing, not even itself, so a list with a missing send can't pass a
        // comparison with expected levels.
        out.push_back(s ? s->level_db : NAN);
    }
    return out;
}

// Used as the setup of many cases: it adds cue mix b-3 on output pair 1 without giving any track a
// send to it, so a level command has to make the send first.
void with_cue(project::Project& p) {
    p.arrangement.buses.push_back(test_bus("b-3", "Phones", project::BusKind::Cue));
    p.arrangement.buses.back().routing.output = "hw:1";
}

// New groups are appended, so after an add this is the new one. The list must not be empty.
const project::TrackGroup& last_group(const project::Project& p) { return p.arrangement.groups.back(); }

}  // namespace

TEST(CueCommands, AddSetAndMoreMe) {
    using L = std::vector<float>;
    // Each row holds a name, a setup for the project, the command with its arguments, the expected
    // outcome, the refusal's sentence and a check of the project afterwards. Empty braces leave
    // out the setup or the check.
    run_mixer_cases({
        {"pair 0", {}, "add_cue", R"({"name":"A","pair":0})", Did::Refused,
         "Choose an output pair other than 1–2 (that's the main mix).", {}},
        {"pair 8", {}, "add_cue", R"({"name":"A","pair":8})", Did::Refused,
         "Choose an output pair other than 1–2 (that's the main mix).", {}},
        {"pair 1, with sends from every track and no lane",
         [](project::Project& p) {
             // One lane is set up so that an extra lane for the new cue mix would change the
             // count.
             p.arrangement.lanes = {project::TabLane{"t-1"}};
             // An older send to another bus must survive the command and stay in front of the new
             // one.
             p.tracks[1].routing.sends = {test_send("b-2", -5)};
         },
         "add_cue", R"({"name":" Drums ","pair":1})", Did::Changed, "",
         [](const project::Project& p) {
             const project::Bus& cue = p.arrangement.buses.back();
             // The project already has b-1 and b-2, so the new bus takes the next number.
             EXPECT_EQ(cue.id, "b-3");
             EXPECT_EQ(cue.name, "Drums");
             EXPECT_EQ(cue.kind, project::BusKind::Cue);
             EXPECT_EQ(cue.routing.output, "hw:1");
             EXPECT_EQ(p.arrangement.lanes.size(), 1u) << "a cue mix has no lane";
             for (const project::Routing* r : track_routings(p)) {
                 // The check comes before `back()`, which is undefined on an empty list. The send
                 // just made is the last one in each routing.
                 ASSERT_EQ(r->sends.size() > 0, true);
                 const project::BusSend& s = r->sends.back();
                 EXPECT_EQ(s.bus, "b-3");
                 EXPECT_EQ(s.level_db, 0.0f);
                 EXPECT_TRUE(s.pre_fader);
                 EXPECT_FALSE(s.mute);
             }
             EXPECT_EQ(p.tracks[1].routing.sends.front().bus, "b-2");
         }},
        {"blank name after two cue mixes",
         [](project::Project& p) {
             // The name counts cue mixes only: two are here, so a blank name becomes "Cue 3",
             // although the project holds other buses as well.
             p.arrangement.buses.push_back(test_bus("b-3", "A", project::BusKind::Cue));
             p.arrangement.buses.push_back(test_bus("b-4", "B", project::BusKind::Cue));
         },
         "add_cue", R"({"name":"  ","pair":7})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(p.arrangement.buses.back().name, "Cue 3");
             // Pair 7 is the highest one accepted, as pair 8 is refused above, and the pair's
             // number goes straight into the output's name.
             EXPECT_EQ(p.arrangement.buses.back().routing.output, "hw:7");
         }},
        {"level 12", with_cue, "set_cue_level", R"({"cue":"b-3","source":"a-1","levelDb":12})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(cue_levels(p, "b-3")[3], 12.0f); }},
        {"level -100 and no lower bound", with_cue, "set_cue_level", R"({"cue":"b-3","source":"m-1","levelDb":-100})",
         Did::Changed, "", [](const project::Project& p) { EXPECT_EQ(cue_levels(p, "b-3")[4], -100.0f); }},
        {"level 12.5", with_cue, "set_cue_level", R"({"cue":"b-3","source":"t-1","levelDb":12.5})", Did::Refused,
         "Cue levels go up to +12 dB (not 12.5).", {}},
        {"the level before the lookups", {}, "set_cue_level", R"({"cue":"x","source":"y","levelDb":1e39})",
         Did::Refused, "Cue levels go up to +12 dB (not inf).", {}},
        {"only mute keeps the level",
         [](project::Project& p) {
             with_cue(p);
             // The starting level differs from the 0 dB of a fresh send, so a send that was
             // rebuilt instead of changed would be noticed.
             p.tracks[0].routing.sends = {test_send("b-3", -7)};
         },
         "set_cue_level", R"({"cue":"b-3","source":"t-1","mute":true})", Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_EQ(p.tracks[0].routing.sends[0].level_db, -7.0f);
             EXPECT_TRUE(p.tracks[0].routing.sends[0].mute);
         }},
        {"a missing send is made", with_cue, "set_cue_level", R"({"cue":"b-3","source":"t-2","mute":true,"levelDb":null})",
         Did::Changed, "",
         [](const project::Project& p) {
             // Track t-2 had no send to this cue mix. A null level counts as not given, so the new
             // send starts at 0 dB and takes only the mute from the call.
             const project::BusSend* s = send_to(p.tracks[1].routing, "b-3");
             ASSERT_TRUE(s);
             EXPECT_EQ(s->level_db, 0.0f);
             EXPECT_TRUE(s->pre_fader);
             EXPECT_TRUE(s->mute);
         }},
        {"the same level again",
         [](project::Project& p) {
             with_cue(p);
             // The call asks for the level the send already has, so the command succeeds but
             // counts as no change.
             p.tracks[0].routing.sends = {test_send("b-3", -7)};
         },
         "set_cue_level", R"({"cue":"b-3","source":"t-1","levelDb":-7})", Did::Unchanged, "", {}},
        {"a group bus is no cue mix", {}, "set_cue_level", R"({"cue":"b-1","source":"t-1"})", Did::Refused,
         "No cue mix b-1.", {}},
        {"the cue mix before the source", {}, "set_cue_level", R"({"cue":"x","source":"y"})", Did::Refused,
         "No cue mix x.", {}},
        {"no such source", with_cue, "set_cue_level", R"({"cue":"b-3","source":"b-1"})", Did::Refused,
         "No track b-1.", {}},
        {"more me by 10", with_cue, "cue_more_me", R"({"cue":"b-3","source":"t-2","amountDb":10})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(cue_levels(p, "b-3"), (L{-10, 0, -10, -10, -10})); }},
        {"more me by 55", with_cue, "cue_more_me", R"({"cue":"b-3","source":"a-1","amountDb":55})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(cue_levels(p, "b-3"), (L{-40, -40, -40, 0, -40})); }},
        {"more me by -5",
         [](project::Project& p) {
             with_cue(p);
             // This older level must not survive: "more me" writes every track's level anew and
             // doesn't add to what was there.
             p.tracks[0].routing.sends = {test_send("b-3", -7)};
         },
         "cue_more_me", R"({"cue":"b-3","source":"m-1","amountDb":-5})", Did::Changed, "",
         [](const project::Project& p) {
             // The others go down by the amount, held between 0 and 40 dB, and the source goes to
             // 0 dB. An amount of 10 gives them -10, 55 gives -40, and -5 counts as 0.
             EXPECT_EQ(cue_levels(p, "b-3"), (L{0, 0, 0, 0, 0}));
             // -0.0 equals 0.0 in the comparison above, so the sign needs a check of its own.
             EXPECT_FALSE(std::signbit(cue_levels(p, "b-3")[0])) << "0 dB, not −0";
         }},
        {"more me: the source before the cue mix", {}, "cue_more_me", R"({"cue":"x","source":"y","amountDb":1})",
         Did::Refused, "No track y.", {}},
        {"more me: no cue mix", {}, "cue_more_me", R"({"cue":"b-2","source":"t-1","amountDb":1})", Did::Refused,
         "No cue mix b-2.", {}},
    });
}

TEST(CueCommands, ListedAsWritten) {
    MixerRig rig;
    project::Project p = mixer_project();
    with_cue(p);
    p.arrangement.buses.push_back(test_bus("b-4", "Singer", project::BusKind::Cue));
    // The output is a bus and not a hardware pair, so this cue mix is listed with a null pair.
    p.arrangement.buses.back().routing.output = "b-1";
    // The spaces around the name stay in the listing: names are trimmed when a command sets them,
    // not when they are read.
    p.tracks[0].name = " Lead ";
    // Two sends go to the same cue mix, and the listing shows the first, -3 dB.
    p.tracks[0].routing.sends = {test_send("b-3", -3), test_send("b-3", -9)};
    // A send at the silent level is still in the cue, but its level is written as null. The null
    // of a track without a send looks the same, so `inCue` tells the two apart.
    p.arrangement.audio_tracks[0].routing.sends = {test_send("b-3", project::silent_db)};
    p.arrangement.audio_tracks[0].routing.sends[0].mute = true;
    rig.open(small_song(), p);
    const Outcome out = rig.call("get_cues");
    ASSERT_TRUE(out.ok) << out.json;
    // Tracks t-2 and t-3 have no send to either cue mix, so the same text serves both. It ends in
    // a comma because more sources follow.
    const std::string others = R"({"id":"t-2","name":"Track 2","kind":"tab","inCue":false,"levelDb":null,"mute":false,"followsFader":true},)"
                               R"({"id":"t-3","name":"Track 3","kind":"tab","inCue":false,"levelDb":null,"mute":false,"followsFader":true},)";
    // Comparing the whole text also fixes the order of the keys and sources and the way numbers
    // are written, such as -3.0.
    EXPECT_EQ(out.json,
              R"([{"id":"b-3","name":"Phones","pair":1,"sources":[)"
              R"({"id":"t-1","name":" Lead ","kind":"tab","inCue":true,"levelDb":-3.0,"mute":false,"followsFader":true},)" +
                  others +
                  R"({"id":"a-1","name":"Take","kind":"audio","inCue":true,"levelDb":null,"mute":true,"followsFader":false},)"
                  R"({"id":"m-1","name":"Keys","kind":"midi","inCue":false,"levelDb":null,"mute":false,"followsFader":true}]},)"
                  R"({"id":"b-4","name":"Singer","pair":null,"sources":[)"
                  R"({"id":"t-1","name":" Lead ","kind":"tab","inCue":false,"levelDb":null,"mute":false,"followsFader":true},)" +
                  others +
                  R"({"id":"a-1","name":"Take","kind":"audio","inCue":false,"levelDb":null,"mute":false,"followsFader":false},)"
                  R"({"id":"m-1","name":"Keys","kind":"midi","inCue":false,"levelDb":null,"mute":false,"followsFader":true}]}])");
}

// The level in the refusal is written as numpy writes the float32 positionally.
TEST(CueCommands, RefusedLevelsAreWrittenAsNumpyWritesThem) {
    const auto python = base::testing::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "no python3 with numpy";
    // All of these lie above +12 dB, so each must be refused. They cover a value just over the
    // limit, one close to the largest float32, and 1e39, which overflows to infinity.
    const std::vector<std::string> levels = {"12.5", "13", "12.000002", "100.1", "1e20", "3.4e38", "1e39", "12345.678"};
    base::testing::TempFolder temp("cue-texts");
    const auto script = temp.path / "texts.py";
    {
        // The block closes the stream, so the script is fully written before Python starts.
        std::ofstream out(script);
        // Turning 1e39 into a float32 overflows, and numpy would warn about it.
        out << "import numpy as np\nimport warnings\nwarnings.simplefilter('ignore')\n";
        // Each level is pasted as the same digits here and in the JSON below, so both sides start
        // from the same number. The trim drops trailing zeros and a bare point: 13 is written as
        // "13", not "13.".
        for (const std::string& l : levels) out << "print(np.format_float_positional(np.float32(" << l << "), trim='-'))\n";
    }
    const auto written = base::testing::program_output(*python, {script});
    ASSERT_TRUE(written);
    std::istringstream lines(*written);
    MixerRig rig;
    // There is no cue mix b-3 in this project. The refusal still speaks of the level, because that
    // is checked before the cue mix is looked up.
    rig.open(small_song(), mixer_project());
    for (const std::string& l : levels) {
        std::string text;
        // The script prints one line for each level in the same order, so a script that stopped
        // early fails here.
        ASSERT_TRUE(std::getline(lines, text));
        const Outcome out = rig.call("set_cue_level", R"({"cue":"b-3","source":"t-1","levelDb":)" + l + "}");
        // The error is a JSON string, hence the escaped quotes around the sentence.
        EXPECT_EQ(out, (Outcome{false, "\"Cue levels go up to +12 dB (not " + text + ").\""})) << l;
    }
}

// These cases hold the rules for groups: a track is in one group at most, names and ids are
// numbered separately, and unknown members are refused before an unknown group is.
TEST(GroupCommands, AddUpdateRemove) {
    using V = std::vector<std::string>;
    run_mixer_cases({
        {"blank name after two groups", [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {}), test_group("g-7", {})}; },
         "add_track_group", R"({"name":" \u3000","members":["t-1","a-1"]})", Did::Changed, "",
         [](const project::Project& p) {
             // The wide space U+3000 counts as blank too, so the group is named by the count: two
             // exist, this is the third.
             EXPECT_EQ(last_group(p).name, "Group 3");
             // The id follows the highest number in use and not the count, so g-7 leads to g-8 and
             // an id from the gap isn't used.
             EXPECT_EQ(last_group(p).id, "g-8");
             EXPECT_EQ(last_group(p).members, (V{"t-1", "a-1"}));
             // A new group links volume, mute and solo unless told otherwise, and starts with no
             // gain.
             EXPECT_TRUE(last_group(p).link_volume && last_group(p).link_mute && last_group(p).link_solo);
             EXPECT_EQ(last_group(p).gain_db, 0.0f);
         }},
        {"only an unnumbered id", [](project::Project& p) { p.arrangement.groups = {test_group("x", {})}; },
         "add_track_group", R"({"name":" Rhythm ","members":[]})", Did::Changed, "",
         [](const project::Project& p) {
             // An id without a number doesn't count, so numbering starts at 1.
             EXPECT_EQ(last_group(p).id, "g-1");
             EXPECT_EQ(last_group(p).name, "Rhythm");
             // A group may be made without members.
             EXPECT_TRUE(last_group(p).members.empty());
         }},
        {"repeats and members of other groups",
         [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"t-2", "m-1"}), test_group("g-2", {"a-1", "t-3"})}; },
         "add_track_group", R"({"name":"N","members":["m-1","m-1","t-2","a-1"]})", Did::Changed, "",
         [](const project::Project& p) {
             // The new group takes m-1 and t-2 out of g-1 and a-1 out of g-2. That leaves g-1
             // empty, and it must not vanish.
             ASSERT_EQ(p.arrangement.groups.size(), 3u);
             EXPECT_TRUE(p.arrangement.groups[0].members.empty()) << "an emptied group stays";
             EXPECT_EQ(p.arrangement.groups[1].members, (V{"t-3"}));
             // The repeated m-1 is kept once, and the order is that of the request.
             EXPECT_EQ(last_group(p).members, (V{"m-1", "t-2", "a-1"}));
         }},
        {"an unknown member", {}, "add_track_group", R"({"name":"N","members":["t-1","b-1"]})", Did::Refused,
         "No track b-1.", {}},
        {"colour cleared, gain kept in range",
         [](project::Project& p) {
             p.arrangement.groups = {test_group("g-1", {"t-1"})};
             // A colour is set first, so that clearing it makes a difference.
             p.arrangement.groups[0].color = "#123";
         },
         "update_track_group", R"({"id":"g-1","patch":{"color":"","gainDb":20,"linkMute":false,"name":"  "}})",
         Did::Changed, "",
         [](const project::Project& p) {
             EXPECT_FALSE(p.arrangement.groups[0].color);
             // The gain is held between -60 and +12 dB and not refused: 20 becomes 12 here, and
             // -100 becomes -60 in the next case.
             EXPECT_EQ(p.arrangement.groups[0].gain_db, 12.0f);
             EXPECT_FALSE(p.arrangement.groups[0].link_mute);
             // A blank name leaves the old one in place, while the other fields of the same patch
             // still take effect.
             EXPECT_EQ(p.arrangement.groups[0].name, "G");
         }},
        {"gain -100, array form", [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"t-1"})}; },
         "update_track_group", R"({"id":"g-1","patch":[null,null,null,null,null,null,-100]})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.groups[0].gain_db, -60.0f); }},
        {"null colour and blank name change nothing",
         [](project::Project& p) {
             p.arrangement.groups = {test_group("g-1", {"t-1"})};
             // A null colour means "not given" and keeps this one, unlike the empty text that
             // clears it.
             p.arrangement.groups[0].color = "#123";
         },
         "update_track_group", R"({"id":"g-1","patch":{"color":null,"name":"   "}})", Did::Unchanged, "", {}},
        {"members moved by an update",
         [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"t-1", "t-2"}), test_group("g-2", {})}; },
         "update_track_group", R"({"id":"g-2","patch":{"members":["t-2"]}})", Did::Changed, "",
         [](const project::Project& p) {
             // Naming t-2 as a member of g-2 takes it out of g-1 in the same step.
             EXPECT_EQ(p.arrangement.groups[0].members, (V{"t-1"}));
             EXPECT_EQ(p.arrangement.groups[1].members, (V{"t-2"}));
         }},
        {"unknown group", {}, "update_track_group", R"({"id":"g-4","patch":{"members":["t-1"]}})", Did::Refused,
         "No group g-4.", {}},
        {"the member before the group", {}, "update_track_group", R"({"id":"g-4","patch":{"members":["zz"]}})",
         Did::Refused, "No track zz.", {}},
        {"remove", [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"t-1"}), test_group("g-2", {})}; },
         "remove_track_group", R"({"id":"g-1"})", Did::Changed, "",
         [](const project::Project& p) {
             // The size is checked first, so the index below can't run past the end.
             ASSERT_EQ(p.arrangement.groups.size(), 1u);
             EXPECT_EQ(p.arrangement.groups[0].id, "g-2");
         }},
        {"remove unknown", {}, "remove_track_group", R"({"id":"g-1"})", Did::Refused, "No group g-1.", {}},
    });
}

TEST(GroupCommands, TrackMixInTheProject) {
    run_mixer_cases({
        {"volume linked: audio by dB, MIDI by the level rule",
         [](project::Project& p) {
             // The member "gone" matches no track. It is passed over and doesn't make the command
             // fail.
             p.arrangement.groups = {test_group("g-1", {"t-1", "a-1", "m-1", "gone"})};
             p.arrangement.audio_tracks[0].mix.gain_db = -58;
         },
         "set_track_mix", R"({"track":"t-1","change":{"gainChangeDb":-6}})", Did::Changed, "",
         [](const project::Project& p) {
             // -58 - 6 would be -64, so the level stops at the lower bound of -60 dB.
             EXPECT_EQ(p.arrangement.audio_tracks[0].mix.gain_db, -60.0f);
             // The MIDI track has no volume set, so it counts as 100. The result fits 100 ×
             // 10^(-6/40) = 70.8, rounded to 71; in the same way +3 dB gives 118.9 and so 119
             // further down.
             EXPECT_EQ(p.arrangement.midi_tracks[0].mix.volume, std::optional<std::uint8_t>(71));
         }},
        {"mute not linked reaches only the track",
         [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"a-1", "m-1"}, true, false, true)}; },
         "set_track_mix", R"({"track":"a-1","change":{"mute":true,"solo":true}})", Did::Changed, "",
         [](const project::Project& p) {
             // The three flags of the group are volume, mute and solo. Mute isn't linked and stays
             // on the named track, while solo in the same call reaches m-1.
             EXPECT_TRUE(p.arrangement.audio_tracks[0].mix.mute);
             EXPECT_FALSE(p.arrangement.midi_tracks[0].mix.mute);
             EXPECT_TRUE(p.arrangement.midi_tracks[0].mix.solo);
         }},
        {"a change of mute only reaches no member linked by volume only",
         [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"m-1", "a-1"}, true, false, false)}; },
         "set_track_mix", R"({"track":"m-1","change":{"mute":true}})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_FALSE(p.arrangement.audio_tracks[0].mix.mute); }},
        {"0 dB brings an audio level back into range",
         [](project::Project& p) { p.arrangement.audio_tracks[0].mix.gain_db = 20; }, "set_track_mix",
         R"({"track":"a-1","change":[null,null,0]})", Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.audio_tracks[0].mix.gain_db, 12.0f); }},
        {"an unset MIDI volume counts as 100", {}, "set_track_mix", R"({"track":"m-1","change":{"gainChangeDb":3}})",
         Did::Changed, "",
         [](const project::Project& p) { EXPECT_EQ(p.arrangement.midi_tracks[0].mix.volume, std::optional<std::uint8_t>(119)); }},
        {"an unknown track, even in a group", [](project::Project& p) { p.arrangement.groups = {test_group("g-1", {"x", "a-1"})}; },
         "set_track_mix", R"({"track":"x","change":{"mute":true}})", Did::Refused, "No track x.", {}},
    });
}

TEST(GroupCommands, TrackMixEntriesReachThePracticeMixerAndTheEngine) {
    MixerRig rig;
    project::Project p = mixer_project();
    // Solo isn't linked in this group. The members are listed with t-3 first, and the entries
    // below come in that order and not by track number.
    p.arrangement.groups = {test_group("g-1", {"t-3", "t-1", "m-1"}, true, true, false)};
    // This track is in no group, yet it gets an entry as well. Its volume is out of the MIDI range
    // to show the cap.
    p.arrangement.midi_tracks.push_back(test_midi_track("m-2"));
    p.arrangement.midi_tracks.back().mix.volume = 200;
    p.arrangement.midi_tracks.back().mix.solo = true;
    rig.open(small_song(), p);
    // Track t-3 has no entry in the mixer yet, so its volume must start from the song's own.
    const std::uint8_t song_volume = small_song().tracks[2].volume;
    // Only t-1 has an entry beforehand. Its pan and solo must survive the linked change, while its
    // mute and volume follow the group.
    rig.audio.core.lock()->track_mixes = {MixEntry{0, false, true, 64, std::uint8_t(30)}};
    // What the engine received while starting is taken and dropped next, so only the commands of
    // the call remain to be compared.
    audio::testing::FakeEngine& engine = rig.run_engine();
    (void)engine.take_commands();

    const Outcome out = rig.call("set_track_mix", R"({"track":"t-3","change":{"gainChangeDb":-6,"solo":true,"mute":true}})");
    ASSERT_TRUE(out.ok) << out.json;
    // The fields are track, mute, solo, volume and pan. MIDI tracks are numbered after the three
    // tab tracks, so m-1 is 3 and m-2 is 4; the audio track takes no number. The solo of the call
    // shows on t-3 only: t-1 had its own before, and m-1 stays without.
    const std::vector<MixEntry> expected = {
        {2, true, true, audio::velocity_scale(song_volume, -6), std::nullopt},  // from the song's track
        {0, true, true, 45, std::uint8_t(30)},                                  // pan and solo kept, 64 → 45
        {3, true, false, 71, std::nullopt},                                     // m-1 rebuilt from the project
        {4, false, true, 127, std::nullopt},                                    // m-2, capped
    };
    std::vector<MixEntry> held = rig.audio.core.lock()->track_mixes;
    EXPECT_EQ(held, expected);
    std::vector<MixEntry> sent;
    for (audio::EngineCommand& c : engine.take_commands())
        if (auto* m = std::get_if<audio::cmd::SetTrackMix>(&c.payload))
            sent.push_back(MixEntry{m->track, m->mute, m->solo, m->volume, m->pan});
    // Each entry goes to the engine as it is set; the push that follows sends the mixer again.
    ASSERT_GE(sent.size(), expected.size());
    // Only the first four are compared, in order. The size check above makes that range valid.
    EXPECT_EQ(std::vector<MixEntry>(sent.begin(), sent.begin() + 4), expected);
}

TEST(GroupCommands, ATabOnlyTrackMixMarksTheDocumentWithoutAnUndoStep) {
    MixerRig rig;
    project::Project p = mixer_project();
    // Both members are tab tracks, whose mix is held in the practice mixer and not in the project.
    p.arrangement.groups = {test_group("g-1", {"t-2", "t-3"})};
    rig.open(small_song(), p);
    const project::Project before = rig.project();
    ASSERT_TRUE(rig.call("set_track_mix", R"({"track":"t-2","change":{"solo":true}})").ok);
    // The project must be equal as a whole, which is why there is nothing for undo to take back.
    EXPECT_EQ(rig.project(), before);
    EXPECT_EQ(rig.undo_steps(), 0u);
    EXPECT_EQ(rig.changed_events(), 1u) << "the document became dirty";
    {
        // The block lets go of the document lock as soon as the flag is read.
        auto guard = rig.docs().lock();
        EXPECT_TRUE((*guard)->touched);
    }
    const std::vector<MixEntry> held = rig.audio.core.lock()->track_mixes;
    const std::uint8_t volume = small_song().tracks[1].volume;
    // The solo reaches t-3 through the group, and both tab tracks keep the song's volumes. The
    // MIDI track isn't in the group but is listed too, with its unset volume as 100.
    EXPECT_EQ(held, (std::vector<MixEntry>{{1, false, true, volume, std::nullopt},
                                           {2, false, true, small_song().tracks[2].volume, std::nullopt},
                                           {3, false, false, 100, std::nullopt}}));
}

}  // namespace cue_group_commands_test
