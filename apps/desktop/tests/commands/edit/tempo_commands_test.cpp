// The commands of the song's time through the dispatcher: the tempo map and its changes, bar
// signatures, polymeter and polyrhythm passages with the arrangement they move, the beat lane
// and the drummer; each change one undo step, a refusal changing nothing and emitting nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/tempo_commands.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/midi/drummer.hpp"
#include "ortle/project/upkeep/upkeep.hpp"
#include "song_builder.hpp"

namespace tempo_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using core::testing::SongBuilder;

namespace {

// Replies are compared as raw JSON text, so the quotation marks belong to the expected value.
const std::string kNoSong = R"("No song is open.")";

// What a refused or applied command leaves: undo steps, change id, joinable mark, events sent.
struct Seen {
    // Equality covers the four fields together, so one comparison shows that a call left no trace
    // in the document or the emitter.
    std::size_t undo;
    std::uint64_t change;
    bool joinable;
    // Running total of "document-changed" events recorded by the fixture's emitter, so an applied
    // change is checked as a difference from an earlier count.
    std::size_t events;
    bool operator==(const Seen&) const = default;
};

// Takes the three document values inside one access to the open document, then fills in the event
// count from the emitter, which is why the count starts as 0 in the lambda. Needs an open
// document, so the test without a song looks at the emitter directly instead.
Seen seen(DocumentFixture& f) {
    auto c = f.with([](OpenDocument& d) { return Seen{d.undo_stack.size(), d.change, d.joinable, 0}; });
    c.events = f.emitter.named("document-changed").size();
    return c;
}

// Uses EXPECT rather than ASSERT because the fatal form returns without a value and can't be used
// in a function that returns a string. A failed call therefore still hands back its JSON, and the
// caller's comparison fails as well.
std::string tempo_map(DocumentCommands& c) {
    const Outcome out = c.call("song_tempo_map");
    EXPECT_TRUE(out.ok) << out.json;
    return out.json;
}

// Turns a plain message into the JSON string form in which refusals arrive, escaping included.
std::string quoted(const std::string& text) { return json::write_compact(text); }

// The expected text must match the reply byte for byte, so key order and the absence of spaces
// matter here and in the two entry builders below.
std::string map_of(const std::string& tempos, const std::string& signatures) {
    return R"({"tempos":[)" + tempos + R"(],"signatures":[)" + signatures + "]}";
}

// The beat is passed as text so that its decimal form is exact. Beats count from 1 within the bar,
// four spaces to a quarter: space 30 in the bar starting at 16 is 14 spaces in, and 14 / 4 + 1
// gives "4.5".
std::string tempo(int space, int bar, const char* beat, int bpm) {
    return R"({"space":)" + std::to_string(space) + R"(,"bar":)" + std::to_string(bar) + R"(,"beat":)" + beat +
           R"(,"bpm":)" + std::to_string(bpm) + "}";
}

// Takes the bar before the space, the reverse of the tempo builder above. Both are plain ints, so
// swapped arguments compile and only show up as a wrong map.
std::string sig(int bar, int space, int n, int d) {
    return R"({"bar":)" + std::to_string(bar) + R"(,"space":)" + std::to_string(space) + R"(,"numerator":)" +
           std::to_string(n) + R"(,"denominator":)" + std::to_string(d) + "}";
}

// Only bars where the signature changes are listed: bars 2 and 3 repeat 4/4 and have no entry. Bar
// 4 starts at 3 × 16 = 48 and its 3/4 takes 12 spaces, so bar 5 starts at 60 and the song ends at
// 76.
const std::string kSmallSignatures = sig(1, 0, 4, 4) + "," + sig(4, 48, 3, 4) + "," + sig(5, 60, 4, 4);

// Builds a clip without notes, for tests that only care where it lies. Start and length are in
// spaces, unlike audio clips, which are placed in seconds.
project::MidiClip clip(std::string id, double start, double length) {
    project::MidiClip c;
    c.id = std::move(id);
    c.start = start;
    c.length = length;
    return c;
}

}  // namespace

// Without a document the missing song must win over whatever the arguments hold, so the empty
// meters and parts lists get the same reply as complete arguments. The list of drummer styles is
// the exception: it is answered with no song open.
TEST(TempoCommands, EveryCommandNeedsASong) {
    DocumentFixture f;
    DocumentCommands c(f);
    const std::pair<const char*, const char*> calls[] = {
        {"song_tempo_map", "{}"},
        {"set_tempo_at", R"({"space":0,"bpm":120})"},
        {"move_tempo", R"({"from":0,"to":4})"},
        {"remove_tempo_at", R"({"space":0})"},
        {"set_bar_signature", R"({"bar":1,"numerator":3,"denominator":4})"},
        {"insert_polymeter", R"({"at":0,"cycles":1,"meters":[]})"},
        {"insert_polyrhythm", R"({"at":0,"bars":1,"barSpaces":16,"parts":[]})"},
        {"insert_beat_lane", "{}"},
        {"drummer_fill_section", R"({"clip":"mc-1","from":0,"to":16,"style":"rock","intensity":1,"fill":false})"},
    };
    // Comparing the whole outcome checks the failure flag and the message together; the streamed
    // name tells which table row failed.
    for (const auto& [name, args] : calls) EXPECT_EQ(c.call(name, args), (Outcome{false, kNoSong})) << name;
    EXPECT_EQ(c.call("drummer_styles"),
              (Outcome{true, R"([["rock","Rock"],["halftime","Half-time"],["shuffle","Shuffle"],["funk","Funk"],)"
                             R"(["ballad","Ballad"],["punk","Punk"],["metal","Metal"],["blues","12/8 blues"]])"}));
    EXPECT_TRUE(f.emitter.named("document-changed").empty());
}

// Each change is one step; undo takes the map back step by step and redo forward again; a
// refusal changes nothing and emits nothing.
TEST(TempoCommands, ChangesReadBackAndUndo) {
    DocumentFixture f;
    DocumentCommands c(f);
    f.open(small_song(), small_project());
    // One row of the script. An empty reply means the call must succeed and lead to the given map;
    // a filled reply is the expected refusal, and the map is then left empty and not read.
    struct Step {
        const char* name;
        std::string args;
        std::string reply;  // empty: the view
        std::string map;
    };
    const std::string start = map_of(tempo(0, 1, "1.0", 120), kSmallSignatures);
    // The rows build on one another, so their order matters. Space 76 is the first one past the
    // end, and 501 is one above the limit. Moving the tempo at 0 leaves 100 in place and adds 100
    // at 30, because here that entry is the song's own starting tempo and not a track's change;
    // removing at 0 is refused for the same reason. The null allowLoss is accepted as an argument,
    // since the call gets as far as the tuplet refusal.
    const Step steps[] = {
        {"set_tempo_at", R"({"space":20,"bpm":90})", "", map_of(tempo(0, 1, "1.0", 120) + "," + tempo(20, 2, "2.0", 90), kSmallSignatures)},
        {"set_tempo_at", R"({"space":0,"bpm":100})", "", map_of(tempo(0, 1, "1.0", 100) + "," + tempo(20, 2, "2.0", 90), kSmallSignatures)},
        {"set_tempo_at", R"({"space":76,"bpm":100})", R"("That's past the end of the song.")", ""},
        {"set_tempo_at", R"({"space":3,"bpm":501})", R"("Tempos run from 30 to 500 BPM.")", ""},
        {"move_tempo", R"({"from":20,"to":50})", "", map_of(tempo(0, 1, "1.0", 100) + "," + tempo(50, 4, "1.5", 90), kSmallSignatures)},
        {"move_tempo", R"({"from":0,"to":30})", "",
         map_of(tempo(0, 1, "1.0", 100) + "," + tempo(30, 2, "4.5", 100) + "," + tempo(50, 4, "1.5", 90), kSmallSignatures)},
        {"move_tempo", R"({"from":21,"to":30})", R"("There's no tempo change there to move.")", ""},
        {"remove_tempo_at", R"({"space":0})", R"("There's no tempo change there.")", ""},
        {"set_bar_signature", R"({"bar":5,"numerator":3,"denominator":4,"allowLoss":null})",
         R"("A track has tuplets before this bar's end; change its bars with bar lines instead.")", ""},
        {"remove_tempo_at", R"({"space":50})", "", map_of(tempo(0, 1, "1.0", 100) + "," + tempo(30, 2, "4.5", 100), kSmallSignatures)},
    };
    // Holds the starting map and then one map for each applied row, so the index equals the number
    // of steps done. Five of the ten rows apply, which gives six maps.
    std::vector<std::string> maps{start};
    EXPECT_EQ(tempo_map(c), start);
    for (const Step& s : steps) {
        // Taken afresh for each row, so the checks below measure this call alone and not the sum
        // of earlier ones.
        const Seen before = seen(f);
        const Outcome out = c.call(s.name, s.args);
        if (!s.reply.empty()) {
            EXPECT_EQ(out, (Outcome{false, s.reply})) << s.name << " " << s.args;
            EXPECT_EQ(seen(f), before) << s.name << " " << s.args;
            // A refused row adds no map; otherwise the undo walk below would expect a step that
            // was never recorded.
            continue;
        }
        // Fatal, because the later rows assume this change was made and would fail for misleading
        // reasons.
        ASSERT_TRUE(out.ok) << s.name << ": " << out.json;
        EXPECT_EQ(tempo_map(c), s.map) << s.name << " " << s.args;
        const Seen after = seen(f);
        EXPECT_EQ(after.undo, before.undo + 1) << s.name;
        EXPECT_EQ(after.events, before.events + 1) << s.name;
        maps.push_back(s.map);
    }
    // The condition tests the unsigned index before lowering it, so the body runs for 4 down to 0
    // and the index never wraps inside the loop. The last map needs no undo, as it is the current
    // one.
    for (std::size_t i = maps.size() - 1; i-- > 0;) {
        ASSERT_TRUE(c.call("undo").ok);
        EXPECT_EQ(tempo_map(c), maps[i]) << "undo to " << i;
    }
    // Starts at 1 because the undo loop has just ended at map 0. No change may be made between the
    // two loops, since a new edit would normally end the chance to redo.
    for (std::size_t i = 1; i < maps.size(); ++i) {
        ASSERT_TRUE(c.call("redo").ok);
        EXPECT_EQ(tempo_map(c), maps[i]) << "redo to " << i;
    }
}

// Tempo changes live on tracks while the map shows one tempo for each position, so the test looks
// at how overlapping changes are merged, moved, replaced and removed.
TEST(TempoCommands, TwoTracksAtOnePosition) {
    DocumentFixture f;
    DocumentCommands c(f);
    // Both tracks change the tempo at 8, to 80 and to 70, and only the second track changes it at
    // 0.
    f.open(SongBuilder().bars(2, 16).guitar().guitar().effect(0, 8, core::EffectKind::Tempo, 80)
               .effect(1, 8, core::EffectKind::Tempo, 70).effect(1, 0, core::EffectKind::Tempo, 140).build());
    const std::string sigs = sig(1, 0, 4, 4);
    // The map shows 70 at space 8: where two tracks disagree, the later track's value is the one
    // reported.
    EXPECT_EQ(tempo_map(c), map_of(tempo(0, 1, "1.0", 140) + "," + tempo(8, 1, "3.0", 70), sigs));
    // The starting point is a track's change at 0: it moves.
    ASSERT_TRUE(c.call("move_tempo", R"({"from":0,"to":4})").ok);
    // With the track's change gone from 0, the song's own tempo of 120 shows through there. In the
    // test above the starting tempo stayed put when moved, because no track change lay over it.
    EXPECT_EQ(tempo_map(c), map_of(tempo(0, 1, "1.0", 120) + "," + tempo(4, 1, "2.0", 140) + "," + tempo(8, 1, "3.0", 70), sigs));
    ASSERT_TRUE(c.call("set_tempo_at", R"({"space":8,"bpm":200})").ok);
    EXPECT_EQ(tempo_map(c), map_of(tempo(0, 1, "1.0", 120) + "," + tempo(4, 1, "2.0", 140) + "," + tempo(8, 1, "3.0", 200), sigs));
    // Counts the changes stored on the tracks, because the map would hide a second one left at the
    // same space. Three existed at the start; setting the tempo at 8 must replace both of those
    // there with one.
    const auto tempo_changes = f.with([](OpenDocument& d) {
        std::size_t n = 0;
        for (const auto& t : d.song().tracks)
            for (const auto& e : core::track_effect_changes_at(t)) n += e.kind == 3;
        return n;
    });
    EXPECT_EQ(tempo_changes, 2u);  // at 4 and 8, both on the first track
    ASSERT_TRUE(c.call("remove_tempo_at", R"({"space":4})").ok);
    EXPECT_EQ(tempo_map(c), map_of(tempo(0, 1, "1.0", 120) + "," + tempo(8, 1, "3.0", 200), sigs));
}

TEST(TempoCommands, BarSignatures) {
    DocumentFixture f;
    DocumentCommands c(f);
    // The fret at space 29 lies on the second track in bar 2, which covers 16 to 31. Shortening
    // that bar to 3/4 keeps 16 to 27 and cuts 28 to 31, so the note is in the part that would go.
    f.open(SongBuilder().bars(3, 16).guitar().guitar().fret(1, 29, 2, 4).build());
    const Seen before = seen(f);
    EXPECT_EQ(c.call("set_bar_signature", R"({"bar":2,"numerator":3,"denominator":4})"),
              (Outcome{false, R"("Bar 2's last 4 sixteenth(s) hold notes; they'd be removed.")"}));
    // Bars are numbered from 1 in arguments and messages alike, so 0 is refused rather than taken
    // as the first bar.
    EXPECT_EQ(c.call("set_bar_signature", R"({"bar":0,"numerator":3,"denominator":4})"), (Outcome{false, R"("No such bar.")"}));
    // Only the refusal itself is checked here, not its wording.
    EXPECT_EQ(c.call("set_bar_signature", R"({"bar":1,"numerator":3,"denominator":256})").ok, false);
    EXPECT_EQ(seen(f), before);
    ASSERT_TRUE(c.call("set_bar_signature", R"({"bar":2,"numerator":3,"denominator":4,"allowLoss":true})").ok);
    // Bar 3 now starts at 16 + 12 = 28. It gains an entry of its own because its unchanged 4/4 now
    // differs from the bar before it.
    EXPECT_EQ(tempo_map(c), map_of(tempo(0, 1, "1.0", 120), sig(1, 0, 4, 4) + "," + sig(2, 16, 3, 4) + "," + sig(3, 28, 4, 4)));
    // The same length again: no edits, no step.
    const Seen same = seen(f);
    ASSERT_TRUE(c.call("set_bar_signature", R"({"bar":2,"numerator":6,"denominator":8})").ok);
    EXPECT_EQ(seen(f), same);
    // Growing the last bar to 5/4 makes it 5 × 4 = 20 spaces, so the song ends at 28 + 20 = 48.
    ASSERT_TRUE(c.call("set_bar_signature", R"({"bar":3,"numerator":5,"denominator":4})").ok);
    f.with([](OpenDocument& d) {
        EXPECT_EQ(core::song_space_count(d.song()), 48u);
        // The song's length and each track's own count must stay equal; a bar change has to resize
        // the tracks without notes too.
        for (const auto& t : d.song().tracks) EXPECT_EQ(t.space_count, 48u);
    });
    EXPECT_EQ(seen(f).undo, same.undo + 1);
}

// A polymeter passage: the song's bars, the section, the record with the set-ups' ids, the
// arrangement moved, all one step; undo restores set-ups that had no ids exactly.
TEST(PassageCommands, Polymeter) {
    DocumentFixture f;
    DocumentCommands c(f);
    project::Project p;
    // The sections lie before, before and exactly at the insertion point of 32. The first two must
    // stay, and the one at 32 gives way to the passage's own section.
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Old", 32, {}, {}}};
    p.arrangement.midi_tracks = {{.id = "m-1", .name = "Keys"}};
    // One clip ends before space 32 and one starts after it, so a single insertion shows both the
    // clip that stays and the clip that moves.
    p.arrangement.midi_tracks[0].clips = {clip("mc-1", 8, 4), clip("mc-2", 40, 4)};
    // An earlier passage from 32 to 40 without meters, there to show that existing records move
    // along with the bars.
    p.arrangement.polymeters = {{32, 40, {}}};
    f.open(small_song(), p);
    // Set-ups as a project file may hold them: the third track has none, the first two no ids.
    const std::vector<project::TrackSetup> bare(2);
    // Set after opening, because opening itself gives each track a set-up and would hide the case.
    f.with([&](OpenDocument& d) { d.project.tracks = bare; });
    const std::string refuse = R"("Give every track a time signature.")";
    // The meters must name each track once and in track order: leaving out the third and swapping
    // the first two get the same reply. The fourth row is refused for length: meters of 16, 7 and
    // 5 sixteenths first meet after 16 × 7 × 5 = 560, or 35 bars of 16.
    const std::pair<std::string, std::string> refusals[] = {
        {R"({"at":32,"cycles":1,"meters":[{"track":0,"beats":4,"unit":4},{"track":1,"beats":4,"unit":4}]})", refuse},
        {R"({"at":32,"cycles":1,"meters":[{"track":1,"beats":4,"unit":4},{"track":0,"beats":4,"unit":4},{"track":2,"beats":3,"unit":4}]})",
         refuse},
        {R"({"at":30,"cycles":1,"meters":[{"track":0,"beats":4,"unit":4},{"track":1,"beats":4,"unit":4},{"track":2,"beats":3,"unit":4}]})",
         R"("New bars go in at a bar line.")"},
        {R"({"at":32,"cycles":4,"meters":[{"track":0,"beats":4,"unit":4},{"track":1,"beats":7,"unit":16},{"track":2,"beats":5,"unit":16}]})",
         R"("Those meters only line up after 560 16ths (35 bars of the first): choose meters that meet sooner.")"},
        {R"({"at":32,"cycles":1,"meters":[{"track":0,"beats":6,"unit":32},{"track":1,"beats":4,"unit":4},{"track":2,"beats":3,"unit":4}]})",
         R"("Track 1: 6/32 isn't a time signature Tunvale can write (beats over 1, 2, 4, 8 or 16).")"},
    };
    const Seen before = seen(f);
    for (const auto& [args, reply] : refusals) EXPECT_EQ(c.call("insert_polymeter", args), (Outcome{false, reply})) << args;
    EXPECT_EQ(seen(f), before);
    // Still two set-ups for three tracks: a refusal must not fill in the missing one, even though
    // applying the command needs it.
    f.with([](OpenDocument& d) { EXPECT_EQ(d.project.tracks.size(), 2u); });

    // The pair holds copies of the song and project, so the insertion below can't alter what undo
    // is compared with.
    const auto old = f.with([](OpenDocument& d) { return std::make_pair(d.song(), d.project); });
    ASSERT_TRUE(c.call("insert_polymeter",
                       R"({"at":32,"cycles":1,"meters":[{"track":0,"beats":4,"unit":4},{"track":1,"beats":4,"unit":4},{"track":2,"beats":3,"unit":4}]})")
                    .ok);
    EXPECT_EQ(seen(f).undo, before.undo + 1);
    f.with([](OpenDocument& d) {
        std::vector<std::uint32_t> lines;
        for (const auto& l : core::bar_line_map(d.song())) lines.push_back(l.space);
        // One cycle of 4/4 against 3/4 lasts 48 spaces, where 16 and 12 first meet, written as
        // three bars of 16 at 32, 48 and 64. The old bar at 32 moves to 80 and those after it by
        // the same 48. The last value is the song's end: 76 + 48 = 124.
        EXPECT_EQ(lines, (std::vector<std::uint32_t>{0, 16, 32, 48, 64, 80, 96, 108, 124}));
        const auto ids = project::track_setup_ids(d.project);
        ASSERT_EQ(ids.size(), 3u);
        const auto& a = d.project.arrangement;
        std::vector<std::pair<std::string, std::uint32_t>> sections;
        for (const auto& s : a.sections) sections.emplace_back(s.name, s.space);
        // The name gives 4/4 once although two neighbouring tracks use it, and the section that
        // stood at 32 is gone.
        EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::uint32_t>>{
                                {"Intro", 0}, {"Verse", 16}, {"Polymeter 4/4 \u00b7 3/4", 32}}));
        ASSERT_EQ(a.polymeters.size(), 2u);
        // Meters are tied to tracks by set-up id and not by track number, which is why the command
        // has to give ids to set-ups that lack them.
        EXPECT_EQ(a.polymeters[0], (project::Polymeter{32, 80, {{ids[0], 4, 4}, {ids[1], 4, 4}, {ids[2], 3, 4}}}));
        EXPECT_EQ(a.polymeters[1], (project::Polymeter{80, 88, {}}));
        EXPECT_EQ(ids, (std::vector<std::string>{"t-1", "t-2", "t-3"}));
        // The step holds the set-ups as they were: nothing changed before the snapshot.
        EXPECT_EQ(d.undo_stack.back().snap_setups, (std::vector<project::TrackSetup>(2)));
        EXPECT_EQ(a.midi_tracks[0].clips[0].start, 8);
        // The clip at 40 moves by the passage's 48 spaces to 88, while the one at 8 stays.
        EXPECT_EQ(a.midi_tracks[0].clips[1].start, 88);
    });
    ASSERT_TRUE(c.call("undo").ok);
    project::Project resized = old.second;  // undo gives every track a set-up again, as opening does
    project::resize_track_setups(resized, 3);
    f.with([&](OpenDocument& d) {
        EXPECT_EQ(d.song(), old.first);
        // The padded copy is needed because the document has three set-ups after undo where the
        // saved project had two; song and arrangement must match the saved ones unchanged.
        EXPECT_EQ(d.project.tracks, resized.tracks);
        EXPECT_EQ(d.project.arrangement, old.second.arrangement);
    });
}

// Only neighbouring repeats are merged in the name: 4/4, 3/4, 4/4 keeps its three parts, while
// three times 5/8 becomes one.
TEST(PassageCommands, PolymeterNames) {
    DocumentFixture f;
    DocumentCommands c(f);
    const std::pair<std::string, std::string> cases[] = {
        {R"([{"track":0,"beats":4,"unit":4},{"track":1,"beats":3,"unit":4},{"track":2,"beats":4,"unit":4}])",
         "Polymeter 4/4 \u00b7 3/4 \u00b7 4/4"},
        {R"([{"track":0,"beats":5,"unit":8},{"track":1,"beats":5,"unit":8},{"track":2,"beats":5,"unit":8}])", "Polymeter 5/8"},
    };
    for (const auto& [meters, name] : cases) {
        // Opened anew for each case so that the section found is the one just inserted. Space 60
        // is a valid place because the small song's last bar starts there.
        f.open(small_song(), small_project());
        ASSERT_TRUE(c.call("insert_polymeter", R"({"at":60,"cycles":2,"meters":)" + meters + "}").ok) << meters;
        // The init-capture gives the lambda an ordinary reference to the name, as compilers differ
        // in how they handle capturing a structured binding directly.
        f.with([&, &name = name](OpenDocument& d) {
            ASSERT_EQ(d.project.arrangement.sections.size(), 1u);
            EXPECT_EQ(d.project.arrangement.sections[0].name, name);
            EXPECT_EQ(d.project.arrangement.sections[0].space, 60u);
        });
    }
}

// A polyrhythm passage writes its notes and region; MIDI clips move by its spaces and audio
// clips by its seconds at the song's tempo there.
TEST(PassageCommands, Polyrhythm) {
    DocumentFixture f;
    DocumentCommands c(f);
    project::Project p = small_project();
    p.arrangement.midi_tracks = {{.id = "m-1", .name = "Keys"}};
    p.arrangement.midi_tracks[0].clips = {clip("mc-1", 60, 8)};
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.clips.push_back(project::AudioClip{});
    audio.clips[0].id = "clip-1";
    audio.clips[0].start = 31.0;  // seconds: past the insertion point at 16 × 0.125 s = 2 s
    p.arrangement.audio_tracks = {audio};
    core::Song song = small_song();
    // Fixes the tempo the audio figures rest on: at 120 BPM a quarter lasts 0.5 s and a sixteenth
    // 0.125 s.
    song.tempo = 120;
    f.open(song, p);
    const Seen before = seen(f);
    // Tracks and strings count from 0 in the arguments but tracks from 1 in the messages, so track
    // 1 is reported as "Track 2" and string 6 is the first one past a six-string track. In the
    // first row 3 bars of 12 spaces make 36 spaces, or 9 beats, which groups of 8 can't fill.
    const std::pair<std::string, std::string> refusals[] = {
        {R"({"at":16,"bars":3,"barSpaces":12,"parts":[{"track":1,"pulses":3,"beats":8,"string":0}]})",
         R"("Track 2: 3 bars aren't a whole number of 8-beat groups (9 beats).")"},
        {R"({"at":16,"bars":2,"barSpaces":16,"parts":[{"track":1,"pulses":3,"beats":2,"string":0},{"track":1,"pulses":2,"beats":1,"string":1}]})",
         R"("Track 2 is chosen twice.")"},
        {R"({"at":4,"bars":2,"barSpaces":16,"parts":[{"track":1,"pulses":3,"beats":2,"string":0}]})", R"("New bars go in at a bar line.")"},
        {R"({"at":16,"bars":2,"barSpaces":16,"parts":[{"track":1,"pulses":3,"beats":2,"string":6}]})", R"("Track 2 has 6 strings.")"},
    };
    for (const auto& [args, reply] : refusals) EXPECT_EQ(c.call("insert_polyrhythm", args), (Outcome{false, reply})) << args;
    EXPECT_EQ(seen(f), before);

    // Inserts 2 × 16 = 32 spaces, or 8 beats. The first part plays 3 pulses in each 2 beats, so 4
    // groups and 12 notes; the second plays 2 in each beat, so a note on every other space.
    ASSERT_TRUE(c.call("insert_polyrhythm", R"({"at":16,"bars":2,"barSpaces":16,"parts":[)"
                                            R"({"track":1,"pulses":3,"beats":2,"string":0,"fret":3},)"
                                            R"({"track":2,"pulses":2,"beats":1,"string":1,"fret":null}]})")
                    .ok);
    EXPECT_EQ(seen(f).undo, before.undo + 1);
    f.with([](OpenDocument& d) {
        const core::SongTrack& t1 = d.song().tracks[1];
        const core::SongTrack& t2 = d.song().tracks[2];
        // The 12 pulses fill consecutive cells from 16 to 27; the region checked next stretches
        // them over the passage.
        for (std::uint32_t s = 16; s < 28; ++s) EXPECT_EQ(core::testing::cell_at(t1, s, 0), core::NoteValue(core::NoteValue::Fret{3})) << s;
        // Three cells last as long as 8 sixteenths, so the 12 cells cover the 32 spaces of the
        // passage.
        EXPECT_EQ(core::time_region_at(t1, 16), (core::TimeRegionPair{3, 8}));
        // A null fret writes a muted note. The odd spaces between pulses must be empty.
        for (std::uint32_t s = 16; s < 48; ++s)
            EXPECT_EQ(core::testing::cell_at(t2, s, 1), s % 2 == 0 ? core::NoteValue(core::NoteValue::Muted{}) : core::NoteValue()) << s;
        EXPECT_EQ(d.project.arrangement.midi_tracks[0].clips[0].start, 92);
        // The audio clip moves by 32 × 0.125 s = 4 s, from 31 to 35, while the MIDI clip above
        // moves by the 32 spaces themselves.
        EXPECT_DOUBLE_EQ(d.project.arrangement.audio_tracks[0].clips[0].start, 35.0);
    });
}

// Covers the refusals, the ids and notes of the generated lane, and how a free name is chosen when
// other tracks already use similar ones.
TEST(BeatLane, NamesNotesAndUndo) {
    DocumentFixture f;
    DocumentCommands c(f);
    f.open(SongBuilder().build());
    // Set by hand so that its clearing can be seen below; left false, the check would pass without
    // showing anything.
    f.with([](OpenDocument& d) { d.joinable = true; });
    const Seen empty = seen(f);
    EXPECT_EQ(c.call("insert_beat_lane"), (Outcome{false, R"("The song has no bars yet.")"}));
    // A refusal here still ends the joinable state, while undo steps, change id and events stay as
    // they were.
    EXPECT_EQ(seen(f), (Seen{empty.undo, empty.change, false, empty.events}));

    // A song file may declare bars of any length: a lane over them would grow without bound.
    f.open(SongBuilder().bars(2, 2100000).build());
    EXPECT_EQ(c.call("insert_beat_lane"), (Outcome{false, quoted(std::string(project::kBeatLaneTooLong))}));
    f.with([](OpenDocument& d) { EXPECT_TRUE(d.project.arrangement.midi_tracks.empty()); });

    f.open(SongBuilder().bars(1, 16).bars(1, 12).bars(1, 16).guitar().build());
    const Seen before = seen(f);
    const Outcome first = c.call("insert_beat_lane");
    ASSERT_TRUE(first.ok) << first.json;
    // The view the document now answers, then the new track's and clip's ids.
    const Outcome view = c.call("current_document");
    ASSERT_TRUE(view.ok) << view.json;
    // The view has to be fetched before the next insertion, since the reply embeds the document as
    // it stood right after the first one.
    EXPECT_EQ(first.json, R"({"update":)" + view.json + R"(,"track":"m-1","clip":"mc-1"})");
    ASSERT_TRUE(c.call("insert_beat_lane").ok);
    ASSERT_TRUE(c.call("insert_beat_lane").ok);
    EXPECT_EQ(seen(f).undo, before.undo + 3);
    EXPECT_EQ(seen(f).events, before.events + 3);
    f.with([](OpenDocument& d) {
        const auto& tracks = d.project.arrangement.midi_tracks;
        ASSERT_EQ(tracks.size(), 3u);
        EXPECT_EQ(tracks[0].name, "Beat");
        EXPECT_EQ(tracks[1].name, "Beat 2");
        EXPECT_EQ(tracks[2].name, "Beat 3");
        EXPECT_TRUE(tracks[0].drums);
        ASSERT_EQ(tracks[0].clips.size(), 1u);
        const project::MidiClip& lane = tracks[0].clips[0];
        EXPECT_EQ(lane.start, 0);
        EXPECT_EQ(lane.length, 44);
        // Each beat of four spaces gets three notes: 12 for a 4/4 bar and 9 for the 3/4 bar. The
        // note at index 12 is therefore the first of bar 2, at space 16.
        EXPECT_EQ(lane.notes.size(), 12u + 9u + 12u);
        EXPECT_EQ(lane.notes[12].at, 16);
        EXPECT_EQ(tracks[2].clips[0].id, "mc-3");
    });
    ASSERT_TRUE(c.call("undo").ok);
    f.with([](OpenDocument& d) { EXPECT_EQ(d.project.arrangement.midi_tracks.size(), 2u); });

    // Names: only an exact "Beat" starts the count, of every name beginning with Beat.
    const std::pair<std::vector<std::string>, std::string> names[] = {
        {{"Beat 2", "Beats"}, "Beat"},
        {{"Beat", "Beatbox"}, "Beat 3"},
        {{"beat", "Drums"}, "Beat"},
    };
    // With "Beat" and "Beatbox" two names begin with Beat, so the new one is number 3. "Beat 2"
    // and "Beats" leave plain "Beat" free, and the lower-case "beat" doesn't count as taken.
    for (const auto& [existing, name] : names) {
        project::Project p;
        for (std::size_t i = 0; i < existing.size(); ++i)
            p.arrangement.midi_tracks.push_back({.id = "m-" + std::to_string(i + 1), .name = existing[i]});
        f.open(SongBuilder().bars(1, 16).guitar().build(), p);
        ASSERT_TRUE(c.call("insert_beat_lane").ok);
        f.with([&name = name](OpenDocument& d) { EXPECT_EQ(d.project.arrangement.midi_tracks.back().name, name); });
    }
}

TEST(Drummer, WritesThroughTheCommitAndRefusesInOrder) {
    DocumentFixture f;
    DocumentCommands c(f);
    project::Project p = small_project();
    p.arrangement.midi_tracks = {{.id = "m-1", .name = "Drums", .drums = true}};
    // The clip covers spaces 0 to 32, the first two bars, which sets the bounds for the section
    // checks below.
    p.arrangement.midi_tracks[0].clips = {clip("mc-4", 0, 32)};
    f.open(small_song(), p);
    f.with([](OpenDocument& d) { d.joinable = true; });
    const Seen before = seen(f);
    // Only the inner part of the object, without braces, style or follow, so that each call can
    // add its own. Despite its name it doesn't choose a style.
    const std::string rock = R"("clip":"mc-4","from":0,"to":16,"intensity":1,"fill":false)";
    const std::pair<std::string, std::string> refusals[] = {
        {"{" + rock + R"(,"style":"rock","follow":3})", R"("No track 4.")"},
        {"{" + rock + R"(,"style":"rock","follow":2})", R"("The kick follows a guitar or bass track, not drums.")"},
        {"{" + rock + R"(,"style":"Rock","follow":0})", R"("There is no drummer style \"Rock\".")"},
        {R"({"clip":"mc-9","from":0,"to":16,"intensity":1,"fill":false,"style":"rock"})", R"("That clip is gone.")"},
        {R"({"clip":"mc-4","from":40,"to":50,"intensity":1,"fill":false,"style":"rock"})", R"("That section isn't inside this clip.")"},
        {R"({"clip":"mc-4","from":8,"to":8,"intensity":1,"fill":false,"style":"rock"})", R"("That section isn't inside this clip.")"},
    };
    // The style must match in case, a section must lie inside the clip, and one with equal ends is
    // refused as empty.
    for (const auto& [args, reply] : refusals) EXPECT_EQ(c.call("drummer_fill_section", args), (Outcome{false, reply})) << args;
    // The fields are compared one by one because the joinable mark is expected to differ from
    // before.
    const Seen after = seen(f);
    EXPECT_EQ(after.undo, before.undo);
    EXPECT_EQ(after.change, before.change);
    EXPECT_EQ(after.events, before.events);
    EXPECT_FALSE(after.joinable);  // the refusals after the follow checks cleared it

    ASSERT_TRUE(c.call("drummer_fill_section", "{" + rock + R"(,"style":"rock","follow":null})").ok);
    const auto written = f.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks[0].clips[0].notes; });
    EXPECT_EQ(written.size(), 13u);
    EXPECT_EQ(seen(f).undo, before.undo + 1);
    // The same call again records nothing.
    const Seen once = seen(f);
    // Leaving follow out must act like the null above: the notes come out the same, so neither a
    // step nor an event is recorded.
    ASSERT_TRUE(c.call("drummer_fill_section", "{" + rock + R"(,"style":"rock"})").ok);
    EXPECT_EQ(seen(f), once);
    // Following the second guitar (notes at 20 and 40) takes bar 2's kicks.
    ASSERT_TRUE(c.call("drummer_fill_section", R"({"clip":"mc-4","from":0,"to":32,"intensity":0,"fill":false,"style":"rock","follow":1})").ok);
    f.with([](OpenDocument& d) {
        // The guitar has no note in bar 1, so the style's kicks at 0 and 8 remain there. Its note
        // at 40 lies beyond the clip's end at 32 and can't add one.
        std::vector<double> kicks;
        for (const auto& n : d.project.arrangement.midi_tracks[0].clips[0].notes)
            if (n.key == 36) kicks.push_back(n.at);
        // Bar 2's one candidate (20) falls on the backbeat snare: no kick there, none from the style.
        EXPECT_EQ(kicks, (std::vector<double>{0, 8}));
        for (const auto& n : d.project.arrangement.midi_tracks[0].clips[0].notes) {
            EXPECT_GE(n.at, 0);
            EXPECT_LT(n.at, 32);
        }
    });
    ASSERT_TRUE(c.call("undo").ok);
    // One undo must bring back the notes of the first fill exactly, including the part of the clip
    // that the wider second fill wrote over.
    f.with([&](OpenDocument& d) { EXPECT_EQ(d.project.arrangement.midi_tracks[0].clips[0].notes, written); });
}

}  // namespace tempo_commands_test
