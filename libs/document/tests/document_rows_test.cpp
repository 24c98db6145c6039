// Track rows: cue listings, shared set-up entries, engine sources and file-safe names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ortle/document/cues.hpp"
#include "ortle/document/rows.hpp"
#include "ortle/json/write/writer.hpp"

using namespace ortle;
using namespace ortle::document;

namespace {

// Gives a send its bus, level and mute in one call, so that a routing list below reads as a row; a
// field not set here keeps its default.
project::BusSend send(std::string bus, float level, bool mute = false) {
    project::BusSend s;
    s.bus = std::move(bus);
    s.level_db = level;
    s.mute = mute;
    return s;
}

}  // namespace

TEST(CueSourceRows, TabAudioMidiInOrder) {
    project::Project p;
    p.tracks.resize(3);
    p.tracks[0].id = "t-1";
    // Two sends go to b-1, and the expected row carries -6 and the mute of the earlier one, not
    // -1. The send to b-2 stands first in the list, so a lookup that took the first send without
    // comparing the bus would show -3.
    p.tracks[0].routing.sends = {send("b-2", -3), send("b-1", -6, true), send("b-1", -1)};  // the first to b-1
    p.tracks[1].id = "t-2";
    // The sampler is the only source set here, and the t-2 row is the only tab row expected not to
    // follow the fader.
    p.tracks[1].source = project::Sampler{"Piano"};
    p.tracks[2].id = "t-3";
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.name = "Vox";
    audio.routing.sends = {send("b-1", 2)};
    p.arrangement.audio_tracks = {audio};
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.name = "Keys";
    p.arrangement.midi_tracks = {midi};

    // Names are matched to tab tracks by position. Two names for three tracks leave the third
    // without one, so its row falls back to "Track 3", counted from 1.
    const std::vector<std::string> names = {"Lead", "Rhythm"};
    const std::vector<CueSourceRow> rows = cue_source_rows(p, "b-1", names);
    // A row without a send holds minus infinity as its level. Infinity equals itself, so whole
    // rows can be compared with ==, which a NaN marker would not allow.
    const float none = -std::numeric_limits<float>::infinity();
    const std::vector<CueSourceRow> expected = {
        {"t-1", "Lead", CueSourceKind::Tab, true, -6, true, true},
        {"t-2", "Rhythm", CueSourceKind::Tab, false, none, false, false},
        {"t-3", "Track 3", CueSourceKind::Tab, false, none, false, true},
        {"a-1", "Vox", CueSourceKind::Audio, true, 2, false, false},  // never follows the fader
        {"m-1", "Keys", CueSourceKind::Midi, false, none, false, true},
    };
    EXPECT_EQ(rows, expected);
    // JSON has no number for infinity, so the level of a track outside the cue is written as null.
    EXPECT_EQ(json::write_compact(rows[1]),
              R"({"id":"t-2","name":"Rhythm","kind":"tab","inCue":false,"levelDb":null,"mute":false,"followsFader":false})");
}

TEST(SetupSnapshotEntries, IdsByPositionAndNullPastTheList) {
    std::vector<project::TrackSetup> setups(2);
    setups[0].id = "t-7";
    setups[0].capo = 2;
    setups[1].id = "t-9";
    // The bounds are a first position and an end that is left out: 1 and 4 give positions 1, 2 and
    // 3, so three entries for a list of two set-ups.
    const std::vector<json::Value> entries = setup_snapshot_entries(setups, 1, 4);
    ASSERT_EQ(entries.size(), 3u);
    // The entry's id comes from the position (1 gives t-2), while the set-up inside keeps its own
    // id, t-9. The inner text is built with the same writer, so a field added to the set-up does
    // not break this line.
    EXPECT_EQ(json::write_compact(entries[0]), "{\"id\":\"t-2\",\"setup\":" + json::write_compact(json::to_value(setups[1])) + "}");
    EXPECT_EQ(json::write_compact(entries[1]), R"({"id":"t-3","setup":null})");
    EXPECT_EQ(json::write_compact(entries[2]), R"({"id":"t-4","setup":null})");
    EXPECT_EQ(entries[0].get("setup")->get("id")->as_string()->c_str(), std::string("t-9"));
    // An empty range and a reversed one both give an empty list, even where the bounds lie past
    // the two set-ups.
    EXPECT_TRUE(setup_snapshot_entries(setups, 3, 3).empty());
    EXPECT_TRUE(setup_snapshot_entries(setups, 4, 1).empty());
}

TEST(ResolveEngineSource, SamplesAndKitPadsInTheMediaFolder) {
    const std::filesystem::path folder = "/songs/Blues Audio";
    struct Case {
        std::string stored;
        std::string resolved;  // empty: refused
    };
    // What counts is where the path leads, not whether it holds dots. "drums/../kick.wav" goes one
    // level down and back to the folder, so it is joined as written, dots kept.
    // "a/../../../etc/passwd" goes to depth 1, 0, -1 and -2, so it is refused, as are an absolute
    // and an empty path.
    const Case cases[] = {
        {"kick.wav", "/songs/Blues Audio/kick.wav"},
        {"drums/kick.wav", "/songs/Blues Audio/drums/kick.wav"},
        {"drums/../kick.wav", "/songs/Blues Audio/drums/../kick.wav"},
        {"/samples/kick.wav", ""},  // a path of another folder
        {"../secret.wav", ""},      // climbs out
        {"a/../../../etc/passwd", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        // The track argument counts from 0 and the warning from 1, so 2 is reported as "Track 3".
        const project::SoundSource out =
            resolve_engine_source(folder, 2, project::Sample{c.stored, {{"gain", 0.5f}}}, warnings);
        // A refused sample becomes the built-in source with exactly one warning. There is then no
        // Sample to look at, so the loop skips the checks below.
        if (c.resolved.empty()) {
            EXPECT_EQ(out, project::SoundSource(project::BuiltIn{})) << c.stored;
            EXPECT_EQ(warnings, std::vector<std::string>{"Track 3: sample instrument: \"" + c.stored +
                                                         "\" isn't a file of this song's audio folder."});
            continue;
        }
        // The assertion ends the test if the source is of another kind, which keeps the pointer
        // uses below from reading through null.
        const auto* sample = std::get_if<project::Sample>(&out);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->file, c.resolved) << c.stored;
        EXPECT_EQ(sample->settings, (project::SettingsMap{{"gain", 0.5f}}));
        EXPECT_TRUE(warnings.empty()) << c.stored;
    }

    // A kit is resolved pad by pad: one good pad and two refused ones show that a bad file costs
    // its own pad, not the whole kit.
    project::Kit kit;
    kit.pads.resize(3);
    kit.pads[0].file = "snare.wav";
    kit.pads[0].key = 38;
    kit.pads[1].file = "../../x.wav";
    kit.pads[1].key = 40;
    kit.pads[2].file = "/abs/hat.wav";
    kit.pads[2].key = 42;
    std::vector<std::string> warnings;
    const project::SoundSource out = resolve_engine_source(folder, 0, kit, warnings);
    const auto& pads = std::get<project::Kit>(out).pads;
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0].file, "/songs/Blues Audio/snare.wav");
    EXPECT_EQ(pads[0].key, 38);
    // Pad warnings name the pad by its key (40, 42) and not by its place in the list, and come in
    // pad order.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Track 1: drum kit pad 40: \"../../x.wav\" isn't a file of this song's audio folder.",
                            "Track 1: drum kit pad 42: \"/abs/hat.wav\" isn't a file of this song's audio folder."}));

    // Plugin and built-in sources come back equal to what went in, since the audio folder plays no
    // part in them.
    const project::SoundSource plugin = project::Plugin{project::PluginRef{"vst3", "x", "c", "n", "v", "k"}, "t-1"};
    EXPECT_EQ(resolve_engine_source(folder, 0, plugin, warnings), plugin);
    EXPECT_EQ(resolve_engine_source(folder, 0, project::BuiltIn{}, warnings), project::SoundSource(project::BuiltIn{}));
}

TEST(FileSafeName, OneUnderscorePerCharacter) {
    struct Case {
        std::string in;
        std::string out;
    };
    // In the accented case é, the space and the bracket are three neighbours that are each
    // replaced, hence three underscores in a row. Bytes are grouped as UTF-8 first, so the four
    // bytes of the emoji give one underscore, while 0xFF cannot begin a sequence and is replaced
    // alone. Dots are kept, so ".." comes back as it is.
    const Case cases[] = {
        {"", ""},
        {"t-1.fx_2", "t-1.fx_2"},
        {"fx 1", "fx_1"},
        {"Ünïcödé (1)", "_n_c_d___1_"},  // every accented letter is one character
        {"a/b\\c:d", "a_b_c_d"},
        {"\xF0\x9F\x8E\xB8", "_"},       // one emoji, one character
        {"x\xFFy", "x_y"},               // a stray byte counts as one character
        {"..", ".."},
    };
    for (const Case& c : cases) EXPECT_EQ(file_safe_name(c.in), c.out) << c.in;
}

TEST(CueMixes, CueBusesInOrderWithTheirPairsAndSources) {
    project::Project p;
    p.tracks.push_back(project::TrackSetup{.id = "t-1", .name = "Lead"});
    // A name of nothing but white space counts as no name, so this track is listed as "Track 2"
    // below.
    p.tracks.push_back(project::TrackSetup{.id = "t-2", .name = "  \t"});
    // Only c1 gets a send. The other mixes must still list this track, with in_cue false.
    p.tracks[0].routing.sends.push_back(project::BusSend{.bus = "c1", .level_db = -6.0f, .mute = true});
    struct BusCase {
        const char* id;
        project::BusKind kind;
        std::optional<std::string> output;
    };
    // Group and return buses are left out and the cue buses keep their order. A pair is read from
    // the number after "hw:": a sign and a leading zero are accepted, so "hw:+07" gives 7, but
    // "hw:9" gives no pair. An output that names another bus, as c3 does with g, gives none
    // either.
    const BusCase buses[] = {
        {"g", project::BusKind::Group, std::nullopt}, {"c1", project::BusKind::Cue, "hw:3"},
        {"r", project::BusKind::Return, std::nullopt}, {"c2", project::BusKind::Cue, "hw:9"},
        {"c3", project::BusKind::Cue, "g"},            {"c4", project::BusKind::Cue, "hw:+07"},
    };
    for (const BusCase& b : buses) {
        project::Bus bus;
        bus.id = b.id;
        bus.name = std::string("Bus ") + b.id;
        bus.kind = b.kind;
        bus.routing.output = b.output;
        p.arrangement.buses.push_back(bus);
    }
    const auto mixes = cue_mixes(p);
    ASSERT_EQ(mixes.size(), 4u);
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> want{
        {"c1", 3}, {"c2", std::nullopt}, {"c3", std::nullopt}, {"c4", 7}};
    // Each mix lists both tracks whether or not they send to it, so the source names are the same
    // in all four.
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(mixes[i].id, want[i].first);
        EXPECT_EQ(mixes[i].name, "Bus " + want[i].first);
        EXPECT_EQ(mixes[i].pair, want[i].second) << want[i].first;
        ASSERT_EQ(mixes[i].sources.size(), 2u);
        EXPECT_EQ(mixes[i].sources[0].name, "Lead");
        EXPECT_EQ(mixes[i].sources[1].name, "Track 2");
    }
    EXPECT_TRUE(mixes[0].sources[0].in_cue);
    EXPECT_TRUE(mixes[0].sources[0].mute);
    EXPECT_FALSE(mixes[1].sources[0].in_cue);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    // Just the start is compared, up to the first source's id.
    EXPECT_EQ(json::write_compact(mixes[1]).rfind(R"({"id":"c2","name":"Bus c2","pair":null,"sources":[{"id":"t-1",)", 0), 0u)
        << json::write_compact(mixes[1]);
    EXPECT_TRUE(cue_mixes(project::Project{}).empty());
}
