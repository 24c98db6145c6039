// The set-up and annotation commands through the dispatcher: lyrics and chord symbols (the
// word-list replacement and the set-up change path), chord naming from the written shapes,
// transposition by notes and by capo, sections and lessons (the arrangement commit), opening a
// lesson through the real launcher, and file_tempo's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/edit/setup_commands.hpp"
#include "dispatch/call.hpp"
#include "dispatch/task_pool.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "fake_opener.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/status.hpp"
#include "program/program.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace setup_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using core::testing::SongBuilder;
namespace fs = std::filesystem;

namespace {

// Outcome holds the answer as JSON text, so the quotation marks are part of the expected value.
const char* const kNoSong = R"("No song is open.")";

void c_shape(SongBuilder& b, std::size_t track, std::uint32_t space) {  // x32010
    // The arguments after the space are string index and fret. String 0 is the lowest and gets no
    // note, which is the x of x32010, leaving five notes.
    b.fret(track, space, 1, 3).fret(track, space, 2, 2).fret(track, space, 3, 0).fret(track, space, 4, 1).fret(track, space, 5, 0);
}
void g_shape(SongBuilder& b, std::size_t track, std::uint32_t space) {  // 320003
    b.fret(track, space, 0, 3).fret(track, space, 1, 2).fret(track, space, 2, 0).fret(track, space, 3, 0).fret(track, space, 4, 0).fret(track, space, 5, 3);
}

// Four 4/4 bars (64 spaces), two guitars and drums. Track 0: C at 0, a muted cell at 2, a stop
// at 3, one note at 4, C at 8, an octave at 12, G at 16, C at 24. Track 1 holds no notes.
// The drums hold a C shape at 0.
core::Song song() {
    SongBuilder b;
    b.bars(4, 16).guitar().guitar().track(core::InstrumentKind::Drums{});
    c_shape(b, 0, 0);
    // Both spaces have a cell but no sounding note. The lyric placing relies on this: it must step
    // from space 0 straight to 4.
    b.cell(0, 2, 0, core::NoteValue::Muted{}).cell(0, 3, 1, core::NoteValue::Stop{});
    b.fret(0, 4, 0, 3);
    c_shape(b, 0, 8);
    // Two notes of the same name, G, on strings 0 and 3. They are no chord, so chord naming must
    // pass over space 12.
    b.fret(0, 12, 0, 3).fret(0, 12, 3, 0);
    g_shape(b, 0, 16);
    c_shape(b, 0, 24);
    c_shape(b, 2, 0);
    return b.build();
}

project::Project project_with(std::uint8_t capo = 0) {
    project::Project p;
    // The ids run from t-1 to t-3, one set-up for each of the three tracks of song(), in the same
    // order. Commands address the tracks by index from 0.
    for (int i = 1; i <= 3; ++i) p.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(i)});
    // The capo goes on the first track alone, so a test can tell a track with a capo from one
    // without.
    p.tracks[0].capo = capo;
    return p;
}

std::vector<project::LyricWord> lyrics(DocumentFixture& f, std::size_t track) {
    return f.with([&](OpenDocument& d) { return d.project.tracks.at(track).lyrics; });
}
// Chord symbols are stored in the same word type as lyrics, so shown() serves both.
std::vector<project::LyricWord> chords(DocumentFixture& f, std::size_t track) {
    return f.with([&](OpenDocument& d) { return d.project.tracks.at(track).chords; });
}

// "space:text" of each word, joined by " ".
std::string shown(const std::vector<project::LyricWord>& words) {
    std::string out;
    // The blank is put before each word but the first; an empty list gives "".
    for (const auto& w : words) out += (out.empty() ? "" : " ") + std::to_string(w.space) + ":" + w.text;
    return out;
}

// Sets the mark directly, so a test can tell a command that clears it from one that leaves it
// without making an edit first.
void set_joinable(DocumentFixture& f) {
    f.with([](OpenDocument& d) { d.joinable = true; });
}

}  // namespace

TEST(SetLyrics, WordListReplacement) {
    std::string wide;
    // Each ü takes two bytes in UTF-8, so the text is 82 bytes long. The limit counts letters: 40
    // of them are the 80 bytes expected below, where a limit in bytes would keep 20 letters.
    for (int i = 0; i < 41; ++i) wide += "ü";
    struct Case {
        const char* name;
        std::string words;
        bool ok;
        std::string result;  // the lyrics afterwards, or the refusal
    };
    // In the first case the word without a space falls to 0, b loses its wide blank and is then
    // replaced by c at the same space 9. The song has 64 spaces, so 63 is the last valid one. The
    // position is checked before blank text is dropped, which is why a blank word at 99 is refused
    // rather than skipped.
    const Case cases[] = {
        {"trimmed, ordered, later wins", R"([{"space":9,"text":" b\u3000"},[1,"a"],{"space":9,"text":"c"},{"text":"z"}])", true,
         "0:z 1:a 9:c"},
        {"white space only is skipped", R"([{"space":3,"text":" \t "},{"space":4,"text":"x"}])", true, "4:x"},
        {"41 two-byte letters keep 40", R"([{"space":0,"text":")" + wide + R"("}])", true, "0:" + wide.substr(0, 80)},
        {"past the end", R"([{"space":1,"text":"ok"},{"space":64,"text":"  late "}])", false,
         R"("\"late\" is past the end of the track.")"},
        {"past the end before empty", R"([{"space":99,"text":"   "}])", false, R"("\"\" is past the end of the track.")"},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with());
        // The old word shows that the list is replaced and not merged: it must be gone after
        // success and still there after a refusal. It also makes each accepted list differ from
        // the stored one, so a step is due.
        ASSERT_TRUE(cmd.call("set_lyrics", R"({"track":0,"words":[[5,"old"]]})").ok);
        // Comes after the preparing call, since set_lyrics clears the mark itself.
        set_joinable(f);
        const Counts before = counts(f);
        const std::size_t events = changed_events(f);
        const Outcome out = cmd.call("set_lyrics", R"({"track":0,"words":)" + c.words + "}");
        EXPECT_EQ(out.ok, c.ok) << c.name << ": " << out.json;
        const Counts after = counts(f);
        if (c.ok) {
            EXPECT_EQ(shown(lyrics(f, 0)), c.result) << c.name;
            EXPECT_EQ(after.undo, before.undo + 1) << c.name;
            EXPECT_NE(after.change, before.change) << c.name;
            EXPECT_FALSE(after.joinable) << c.name;
            EXPECT_EQ(changed_events(f), events + 1) << c.name;
        } else {
            EXPECT_EQ(out.json, c.result) << c.name;
            // In the case with "ok" at 1 and "late" at 64 the first word is valid, yet it is not
            // stored either: one bad word refuses the whole list.
            EXPECT_EQ(shown(lyrics(f, 0)), "5:old") << c.name;
            EXPECT_EQ(after.undo, before.undo) << c.name;
            EXPECT_EQ(after.stamp, before.stamp) << c.name;
            EXPECT_TRUE(after.joinable) << c.name << ": a refusal leaves the mark";
            EXPECT_EQ(changed_events(f), events) << c.name;
        }
    }
}

TEST(SetLyrics, NoChangeNoStepButTheMarkIsClearedAndUndoRestores) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    EXPECT_EQ(cmd.call("set_lyrics", R"({"track":0,"words":[]})"), (Outcome{false, kNoSong}));
    f.open(song(), project_with());
    // Tracks are indexed from 0 but named from 1 in messages, so index 3, the first one past the
    // three tracks, is reported as track 4.
    EXPECT_EQ(cmd.call("set_lyrics", R"({"track":3,"words":[]})"), (Outcome{false, R"("No track 4.")"}));
    EXPECT_TRUE(cmd.call("set_lyrics", R"({"track":0,"words":[]})").ok) << "nothing to remove";
    EXPECT_EQ(counts(f).undo, 0u);

    ASSERT_TRUE(cmd.call("set_lyrics", R"({"track":0,"words":[[0,"la"],[4,"di"]]})").ok);
    // A note edit sets the joinable mark that set_lyrics had cleared. The assertion after it makes
    // sure that the later check for a cleared mark can fail.
    ASSERT_TRUE(cmd.call("edit", R"({"edits":[{"op":"setNote","track":1,"space":0,"string":0,"value":{"fret":1}}]})").ok);
    ASSERT_TRUE(counts(f).joinable);
    const Counts before = counts(f);
    const std::size_t events = changed_events(f);
    const std::size_t pushes = song_pushes(f);
    // The stored words in another order and with extra blanks. Trimming and sorting come before
    // the comparison, so this counts as no change.
    const Outcome same = cmd.call("set_lyrics", R"({"track":0,"words":[[4," di "],[0,"la"]]})");
    EXPECT_TRUE(same.ok);
    EXPECT_NE(same.json.find(R"("song")"), std::string::npos) << "the view";
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(counts(f).change, before.change);
    EXPECT_EQ(changed_events(f), events);
    EXPECT_EQ(song_pushes(f), pushes + 1) << "the view is pushed even without a change";
    EXPECT_FALSE(counts(f).joinable);
    // So a merging edit now starts a step of its own.
    ASSERT_TRUE(cmd.call("edit", R"({"edits":[{"op":"setNote","track":1,"space":1,"string":0,"value":{"fret":1}}],"merge":true})").ok);
    // With merge set, the edit would have joined the earlier one if the mark had survived. One
    // more step proves that lyrics sent in between break the chain, even when they change nothing.
    EXPECT_EQ(counts(f).undo, before.undo + 1);

    // Undo takes the edit back, then the lyrics: the set-ups come back as they were.
    ASSERT_TRUE(cmd.call("set_lyrics", R"({"track":0,"words":[]})").ok);
    EXPECT_EQ(shown(lyrics(f, 0)), "");
    // Clearing both words was one step, so a single undo brings both back.
    ASSERT_TRUE(cmd.call("undo").ok);
    EXPECT_EQ(shown(lyrics(f, 0)), "0:la 4:di");
}

TEST(SetLyricsText, SyllablesOnNoteSpaces) {
    struct Case {
        const char* name;
        std::uint32_t from;
        std::string text;
        std::uint64_t placed;
        std::string result;
    };
    // Track 0 has notes at 0, 4, 8, 12, 16 and 24. The syllables take these in turn from the given
    // space, and words already there from that space on are removed. "hel- lo" splits into "hel-",
    // an empty piece and "lo": the empty one uses up space 4 and counts as placed, so 3 is
    // reported for two visible words. From 20 just space 24 is left, so b, c and d are dropped.
    // From 70, past the end, nothing is removed.
    const Case cases[] = {
        {"muted and stopped cells are no note spaces", 0, "hel-lo world", 3, "0:hel- 4:lo 8:world"},
        {"an empty piece takes a note space", 0, "hel- lo", 3, "0:hel- 8:lo"},
        {"more syllables than notes", 20, "a b c d", 1, "0:first 24:a"},
        {"fewer: later words go", 5, "x", 1, "0:first 8:x"},
        {"empty text removes from there", 1, "", 0, "0:first"},
        {"from past the end", 70, "a b", 0, "0:first 30:keep"},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with());
        // "first" lies before the start in most cases and has to survive there; "keep" at 30 has
        // no note under it and goes whenever the start is inside the song.
        ASSERT_TRUE(cmd.call("set_lyrics", R"({"track":0,"words":[[0,"first"],[30,"keep"]]})").ok);
        // The text is put into the JSON without escaping, so a case must not contain quotation
        // marks or backslashes.
        const Outcome out =
            cmd.call("set_lyrics_text", R"({"track":0,"from":)" + std::to_string(c.from) + R"(,"text":")" + c.text + "\"}");
        ASSERT_TRUE(out.ok) << c.name << ": " << out.json;
        // The closing brace is part of the search, so that 1 cannot match the beginning of a
        // longer number.
        EXPECT_NE(out.json.find(R"(,"placed":)" + std::to_string(c.placed) + "}"), std::string::npos) << c.name << out.json.substr(out.json.size() - 30);
        // rfind with position 0 tests the start of the text: the update has to come first in the
        // answer.
        EXPECT_EQ(out.json.rfind(R"({"update":{"song":)", 0), 0u) << c.name;
        EXPECT_EQ(shown(lyrics(f, 0)), c.result) << c.name;
    }
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(song(), project_with());
    EXPECT_EQ(cmd.call("set_lyrics_text", R"({"track":9,"from":0,"text":"a"})"), (Outcome{false, R"("No track 10.")"}));
}

TEST(ChordNameAt, WrittenShapesOnly) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    EXPECT_EQ(cmd.call("chord_name_at", R"({"track":0,"space":0})"), (Outcome{false, kNoSong}));
    // With capo 2 the C shape sounds as D. The answer "C" below shows that the name comes from the
    // frets as written.
    f.open(song(), project_with(2));  // the capo is not added
    struct Case {
        int track, space;
        const char* answer;
    };
    // Where no chord can be named the answer is null and not a refusal: a single note at 4, an
    // octave at 12, an empty space at 1, a space past the end, a track that does not exist. Track
    // 2 holds a full C shape, so its null comes from being drums.
    const Case cases[] = {
        {0, 0, R"("C")"}, {0, 16, R"("G")"}, {0, 4, "null"},  {0, 12, "null"}, {0, 1, "null"},
        {0, 64, "null"},  {0, 9999, "null"}, {5, 0, "null"}, {2, 0, "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmd.call("chord_name_at", base::fill(R"({{"track":{},"space":{}}})", c.track, c.space)), (Outcome{true, c.answer}))
            << c.track << "/" << c.space;

    // A track on MIDI channel 10 counts as drums.
    f.with([](OpenDocument& d) {
        // The field counts from 0, so 9 is channel 10. The song is written directly here and not
        // through a command, so the test calls renew_track for the same track itself.
        d.session.song.tracks[0].midi_channel = 9;
        renew_track(d, 0);
    });
    // The same position answered "C" above and its notes are unchanged, so the channel alone makes
    // the difference.
    EXPECT_EQ(cmd.call("chord_name_at", R"({"track":0,"space":0})"), (Outcome{true, "null"}));
}

TEST(NameChords, ThePreviousNameRule) {
    struct Case {
        const char* name;
        std::string given;     // chords set first
        std::string args;      // from / to
        std::uint64_t added;
        std::string result;
        std::size_t steps;     // undo steps made by name_chords
    };
    // The shapes are C at 0, C at 8, G at 16 and C at 24. A name is written just where it differs
    // from the one in force, so the C at 8 is left out and three remain. Starting at 8 with C
    // stored at 0, the stored chord counts as in force and two are added. The end is exclusive:
    // from 4 to 16 names C at 8 but not G at 16.
    const Case cases[] = {
        {"the whole track", "[]", "", 3, "0:C 16:G 24:C", 1},
        {"the chord in force before the start", R"([[0,"C"]])", R"(,"from":8)", 2, "0:C 16:G 24:C", 1},
        {"a chord that comes back after single notes", R"([[0,"G"]])", R"(,"from":4,"to":16)", 1, "0:G 8:C", 1},
        {"a range without chords clears it", R"([[0,"C"],[5,"Em"],[30,"F"]])", R"(,"from":1,"to":8)", 0, "0:C 30:F", 1},
        {"nothing to clear, nothing named", R"([[0,"C"]])", R"(,"from":1,"to":8)", 0, "0:C", 0},
        {"from at the end", R"([[0,"C"],[63,"F"]])", R"(,"from":64)", 0, "0:C 63:F", 0},
        {"to past the end", "[]", R"(,"from":20,"to":4000,"unused":1)", 1, "24:C", 1},
        {"null bounds", "[]", R"(,"from":null,"to":null)", 3, "0:C 16:G 24:C", 1},
        {"names already there", R"([[0,"C"],[16,"G"],[24,"C"]])", "", 3, "0:C 16:G 24:C", 0},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with());
        ASSERT_TRUE(cmd.call("set_chords", R"({"track":0,"chords":)" + c.given + "}").ok) << c.name;
        // Read after the given chords are stored, so that steps counts name_chords alone.
        const Counts before = counts(f);
        const Outcome out = cmd.call("name_chords", R"({"track":0)" + c.args + "}");
        ASSERT_TRUE(out.ok) << c.name << ": " << out.json;
        // added counts the names found, even if they were there before: the last case reports 3
        // although nothing changes and no step is made.
        EXPECT_NE(out.json.find(R"(,"added":)" + std::to_string(c.added) + "}"), std::string::npos) << c.name;
        EXPECT_EQ(shown(chords(f, 0)), c.result) << c.name;
        // Clearing counts as a change too: from 1 to 8 no chord is found, but Em at 5 is removed,
        // which makes one step with 0 added.
        EXPECT_EQ(counts(f).undo, before.undo + c.steps) << c.name;
    }
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(song(), project_with());
    EXPECT_EQ(cmd.call("name_chords", R"({"track":2})"), (Outcome{false, R"("Drum tracks have no chords to name.")"}));
    EXPECT_EQ(cmd.call("name_chords", R"({"track":3})"), (Outcome{false, R"("No track 4.")"}));
    // Symbols by hand go on a drum track, cut to 20 characters.
    ASSERT_TRUE(cmd.call("set_chords", R"({"track":2,"chords":[[0,"Cmaj7add9sus2omit5xyz"]]})").ok);
    // The symbol sent has 21 characters, so just the final z is lost.
    EXPECT_EQ(shown(chords(f, 2)), "0:Cmaj7add9sus2omit5xy");
}

TEST(TransposeSong, RangeAndTrackList) {
    struct Case {
        std::string args;
        const char* refusal;  // empty: accepted
    };
    // Both ends of the range are accepted. Drum tracks and unknown indexes in the list are passed
    // over, and the call is refused when nothing else is left: [2,7] fails, while [7,2,0] still
    // has track 0. An empty list is refused, but null stands for no choice and is accepted.
    const Case cases[] = {
        {R"("semitones":24)", ""},
        {R"("semitones":-24)", ""},
        {R"("semitones":25)", "Transpose by up to two octaves (-24 to 24 semitones)."},
        {R"("semitones":-25)", "Transpose by up to two octaves (-24 to 24 semitones)."},
        {R"("tracks":[2,7],"semitones":1)", "Choose a guitar or bass track to transpose."},
        {R"("tracks":[],"semitones":1)", "Choose a guitar or bass track to transpose."},
        {R"("tracks":[7,2,0],"semitones":1)", ""},
        {R"("tracks":null,"semitones":1,"useCapo":null)", ""},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with());
        const Outcome out = cmd.call("transpose_song", "{" + c.args + "}");
        // An empty refusal text doubles as the expectation that the call succeeds.
        EXPECT_EQ(out.ok, std::string(c.refusal).empty()) << c.args << ": " << out.json;
        if (!out.ok) {
            EXPECT_EQ(out.json, "\"" + std::string(c.refusal) + "\"") << c.args;
        }
        // Checked after refusals as well. The drums hold a C shape at 0, so a shift would show in
        // the comparison with a newly built song.
        f.with([&](OpenDocument& d) { EXPECT_EQ(d.song().tracks[2], song().tracks[2]) << "drums untouched: " << c.args; });
    }
}

TEST(TransposeSong, ByCapo) {
    struct Case {
        std::string args;
        std::vector<int> capos;  // afterwards, tracks 0 and 1
        const char* refusal;
    };
    // Track 0 starts with capo 3 and track 1 with 0, and the results have to stay within 0 to 24.
    // Down 3 gives 0 and is accepted, down 5 gives -2 and is refused. Up 21 gives 24 and 21, up 22
    // gives 25. Down 1 on both would be fine for track 0 (2) but not for track 1 (-1), so neither
    // is moved.
    const Case cases[] = {
        {R"("tracks":[0],"semitones":-5)", {3, 0}, "Track 1's capo would be at -2: transpose by frets instead."},
        {R"("tracks":[0],"semitones":-3)", {0, 0}, ""},
        {R"("tracks":[0,1],"semitones":-1)", {3, 0}, "Track 2's capo would be at -1: transpose by frets instead."},
        {R"("semitones":21)", {24, 21}, ""},
        {R"("semitones":22)", {3, 0}, "Track 1's capo would be at 25: transpose by frets instead."},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with(3));
        // A# is chosen because transposing by notes would respell it, even by 0 semitones. Finding
        // it as typed afterwards proves that the symbols were not processed at all.
        ASSERT_TRUE(cmd.call("set_chords", R"({"track":0,"chords":[[0,"A#"]]})").ok);
        const Counts before = counts(f);
        const Outcome out = cmd.call("transpose_song", "{" + c.args + R"(,"useCapo":true})");
        EXPECT_EQ(out.ok, std::string(c.refusal).empty()) << c.args << ": " << out.json;
        if (!out.ok) {
            EXPECT_EQ(out.json, "\"" + std::string(c.refusal) + "\"");
        } else {
            // A capo change moves no notes, so the counts are 0 although the call succeeded.
            EXPECT_NE(out.json.find(R"("moved":0,"refingered":0,"dropped":0})"), std::string::npos);
        }
        f.with([&](OpenDocument& d) {
            EXPECT_EQ(d.project.tracks[0].capo, c.capos[0]) << c.args;
            EXPECT_EQ(d.project.tracks[1].capo, c.capos[1]) << c.args;
            EXPECT_EQ(d.song(), song()) << "frets stay";
        });
        EXPECT_EQ(shown(chords(f, 0)), "0:A#") << "symbols stay";
        // Moving the capos of two tracks is still one undo step.
        EXPECT_EQ(counts(f).undo, before.undo + (out.ok ? 1 : 0)) << c.args;
    }
}

TEST(TransposeSong, ByNotesWithTheChordSymbolsInOneStep) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    f.open(song(), project_with());
    // Three kinds of symbol: a plain one, one with a bass note, where both parts must move, and
    // "N.C.", which names no chord and has to stay as it is.
    ASSERT_TRUE(cmd.call("set_chords", R"({"track":0,"chords":[[0,"C"],[16,"G/B"],[24,"N.C."]]})").ok);
    ASSERT_TRUE(cmd.call("set_chords", R"({"track":1,"chords":[[0,"A#m"]]})").ok);
    const Counts before = counts(f);
    const auto project_revision = [&] { return f.with([](OpenDocument& d) { return d.project_revision; }); };
    const std::uint64_t revision_before = project_revision();
    // Track 0 is listed twice but must be moved once: applied twice, its notes would go up 4
    // semitones and be counted double.
    const Outcome out = cmd.call("transpose_song", R"({"tracks":[0,0,1],"semitones":2})");
    ASSERT_TRUE(out.ok) << out.json;
    // The chord symbols live in the set-ups: their readers learn that they changed.
    EXPECT_NE(project_revision(), revision_before);
    // 5 + 1 + 5 + 2 + 6 + 5 notes on track 0, each moved once.
    EXPECT_NE(out.json.find(R"("moved":24,"refingered":0,"dropped":0})"), std::string::npos) << out.json.substr(out.json.size() - 60);
    // Up 2 semitones turns C into D and G/B into A/C#; on the other track A#m becomes Cm.
    EXPECT_EQ(shown(chords(f, 0)), "0:D 16:A/C# 24:N.C.");
    EXPECT_EQ(shown(chords(f, 1)), "0:Cm");
    // The notes and the symbols of both tracks share one step, so one undo takes the whole
    // transposition back.
    EXPECT_EQ(counts(f).undo, before.undo + 1);
    EXPECT_FALSE(counts(f).joinable);
    f.with([](OpenDocument& d) {
        // The note at space 4 is fret 3 on the low E string: MIDI pitch 43 before, 45 after moving
        // up 2.
        EXPECT_EQ(core::space_note_pitches(d.song().tracks[0], 4, 0, 6), (std::vector<std::int16_t>{45}));
    });
    ASSERT_TRUE(cmd.call("undo").ok);
    EXPECT_EQ(shown(chords(f, 0)), "0:C 16:G/B 24:N.C.");
    f.with([](OpenDocument& d) { EXPECT_EQ(d.song(), song()); });
}

TEST(TransposeSong, NoNoteMovedGoesThroughTheSetUpPath) {
    struct Case {
        const char* name;
        std::string args;
        const char* given;
        const char* result;
        std::size_t steps;
    };
    // Symbols are processed even when no note moves. With 0 semitones A# becomes Bb, which is a
    // change and a step, while a stored Bb stays equal and makes none. Track 1 has no notes, yet
    // its C goes up 5 to F.
    const Case cases[] = {
        {"0 semitones respells", R"("tracks":[0],"semitones":0)", R"([[0,"A#"]])", "0:Bb", 1},
        {"0 semitones, spelled already", R"("tracks":[0],"semitones":0)", R"([[0,"Bb"]])", "0:Bb", 0},
        {"a track without notes", R"("tracks":[1],"semitones":5)", R"([[3,"C"]])", "3:F", 1},
    };
    for (const Case& c : cases) {
        DocumentFixture f;
        DocumentCommands cmd(f);
        f.open(song(), project_with());
        // The track to prepare and to read back is taken from the case's own argument text: "[1]"
        // means track 1, anything else track 0.
        const std::size_t track = c.args.find("[1]") != std::string::npos ? 1 : 0;
        ASSERT_TRUE(cmd.call("set_chords", base::fill(R"({{"track":{},"chords":{}}})", track, c.given)).ok);
        const Counts before = counts(f);
        const std::size_t events = changed_events(f);
        const Outcome out = cmd.call("transpose_song", "{" + c.args + "}");
        ASSERT_TRUE(out.ok) << c.name << ": " << out.json;
        EXPECT_EQ(shown(chords(f, track)), c.result) << c.name;
        EXPECT_EQ(counts(f).undo, before.undo + c.steps) << c.name;
        // A step and a changed event go together on this path, so one expected number serves for
        // both.
        EXPECT_EQ(changed_events(f), events + c.steps) << c.name;
        f.with([](OpenDocument& d) { EXPECT_EQ(d.song(), song()); });
    }
}

TEST(Sections, SetAndList) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    EXPECT_EQ(cmd.call("song_sections"), (Outcome{false, kNoSong}));
    EXPECT_EQ(cmd.call("set_sections", R"({"sections":[]})"), (Outcome{false, kNoSong}));
    project::Project p = project_with();
    // Stored out of order on purpose, with one section starting at 64, just past the last space.
    // The listing has to sort them and leave that one out.
    p.arrangement.sections = {
        project::Section{"Chorus", 16, "#f00", {project::SectionRig{"a-1", "Dirty", {}}}},
        project::Section{"Gone", 64, std::nullopt, {}},
        project::Section{"Intro", 0, std::nullopt, {project::SectionRig{"a-1", "Clean", {}}}},
    };
    f.open(song(), p);
    // A section runs up to the start of the next one, and the last to the end of the song: Intro
    // covers 0 to 16, which is bar 1, and Chorus 16 to 64, which is bars 2 to 4.
    EXPECT_EQ(cmd.call("song_sections"),
              (Outcome{true, R"([{"name":"Intro","color":null,"from":0,"to":16,"firstBar":1,"lastBar":1,"rigs":[{"track":"a-1","name":"Clean"}]},)"
                             R"({"name":"Chorus","color":"#f00","from":16,"to":64,"firstBar":2,"lastBar":4,"rigs":[{"track":"a-1","name":"Dirty"}]}])"}));

    struct Refused {
        const char* sections;
        const char* sentence;
    };
    // Starts are compared after they are moved back to the beginning of their bar. With 16 spaces
    // to a bar, 3 and 5 both become 0, and 40 and 33 both become 32, the start of bar 3. The name
    // in the message is already trimmed.
    const Refused refused[] = {
        {R"([["A",0],[" Late ",64]])", R"("\"Late\" starts after the end of the song.")"},
        {R"([["A",3],["B",5]])", R"("Two sections start at bar 1.")"},
        {R"([["A",40],{"name":"B","space":33,"color":"x"}])", R"("Two sections start at bar 3.")"},
    };
    for (const Refused& r : refused) {
        const Counts before = counts(f);
        EXPECT_EQ(cmd.call("set_sections", std::string(R"({"sections":)") + r.sections + "}"), (Outcome{false, r.sentence}));
        EXPECT_EQ(counts(f).stamp, before.stamp);
    }

    // Snapped to bar starts, named by given position, "" as no colour, sorted; Chorus moves to
    // bar 4 and keeps its rigs by name (no section starts at bar 2 now), the new section at bar 1
    // takes Intro's by start.
    std::string long_name(61, 'n');
    // Space 50 becomes 48, 5 becomes 0 and 40 becomes 32. The blank name is second in the list
    // sent, so it turns into "Section 2" although it ends up first in the song. The long name
    // loses its blanks and then its 61st letter.
    const Outcome set = cmd.call("set_sections", R"({"sections":[{"name":"Chorus","space":50,"color":""},["  ",5,"#0f0"],[" )" +
                                                      long_name + R"( ",40,null]]})");
    ASSERT_TRUE(set.ok) << set.json;
    const std::string sections_now = cmd.call("song_sections").json;
    // The section at 32 matches no earlier one by name or by start, so it gets no rigs, and the
    // listing leaves the rigs key out for it.
    EXPECT_EQ(sections_now,
              R"([{"name":"Section 2","color":"#0f0","from":0,"to":32,"firstBar":1,"lastBar":2,"rigs":[{"track":"a-1","name":"Clean"}]},)"
              R"({"name":")" + long_name.substr(0, 60) + R"(","color":null,"from":32,"to":48,"firstBar":3,"lastBar":3},)"
              R"({"name":"Chorus","color":null,"from":48,"to":64,"firstBar":4,"lastBar":4,"rigs":[{"track":"a-1","name":"Dirty"}]}])");

    // Sent back as stored: no step, no event, the mark cleared.
    set_joinable(f);
    const Counts before = counts(f);
    const std::size_t events = changed_events(f);
    // The rigs are not sent along. They are carried over before the comparison; if they were
    // dropped, this would count as a change and make a step.
    ASSERT_TRUE(cmd.call("set_sections", R"({"sections":[["Section 2",0,"#0f0"],[")" + long_name.substr(0, 60) +
                                             R"(",32],["Chorus",48]]})").ok);
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(counts(f).change, before.change);
    EXPECT_EQ(changed_events(f), events);
    EXPECT_FALSE(counts(f).joinable);

    // An empty list removes them all with their rigs; undo brings them back.
    ASSERT_TRUE(cmd.call("set_sections", R"({"sections":[]})").ok);
    EXPECT_EQ(cmd.call("song_sections"), (Outcome{true, "[]"}));
    ASSERT_TRUE(cmd.call("undo").ok);
    // Compared with the listing kept from before, so names, colours, spans and rigs all have to
    // return.
    EXPECT_EQ(cmd.call("song_sections").json, sections_now);
}

TEST(Lessons, SetAndFind) {
    DocumentFixture f;
    DocumentCommands cmd(f);
    EXPECT_EQ(cmd.call("lesson_at_space", R"({"space":0})"), (Outcome{false, kNoSong}));
    f.open(song(), project_with());
    EXPECT_EQ(cmd.call("lesson_at_space", R"({"space":0})"), (Outcome{true, "null"}));
    // Links are reduced to the video id, and the t=5 in the link is ignored. Chapter starts move
    // back to the bar start: 37 and 40 both become 32, and the later one, 65.9, wins. The chapter
    // without a space falls to 0 and its -5 is raised to 0. The second lesson uses the array form
    // with a bare id, and its blank title becomes "Lesson".
    const char* lessons =
        R"({"lessons":[{"url":"https://youtu.be/dQw4w9WgXcQ?t=5","title":" Riff ","chapters":[{"space":37,"at":12.5},[40,65.9],{"at":-5}]},)"
        R"(["dQw4w9WgXc_","   "]]})";
    ASSERT_TRUE(cmd.call("set_lessons", lessons).ok);
    f.with([](OpenDocument& d) {
        EXPECT_EQ(d.project.arrangement.lessons,
                  (std::vector<project::Lesson>{{"dQw4w9WgXcQ", "Riff", {{0, 0.0}, {32, 65.9}}}, {"dQw4w9WgXc_", "Lesson", {}}}));
    });
    // Space 40 belongs to the chapter starting at 32. The answer keeps the exact time, 65.9, but
    // the link takes whole seconds, cut down to 65.
    EXPECT_EQ(cmd.call("lesson_at_space", R"({"space":40})"),
              (Outcome{true, R"({"title":"Riff","videoId":"dQw4w9WgXcQ","at":65.9,"url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=65s"})"}));

    // The same lessons again: no step. A bad link or a chapter past the end: nothing changes.
    const Counts before = counts(f);
    // The unpolished text is sent again, so it has to be brought into its stored form before the
    // comparison, or it would look like a change.
    ASSERT_TRUE(cmd.call("set_lessons", lessons).ok);
    EXPECT_EQ(counts(f).undo, before.undo);
    EXPECT_EQ(cmd.call("set_lessons", R"({"lessons":[[" https://example.com/x ","a"]]})"),
              (Outcome{false, R"("\"https://example.com/x\" isn't a YouTube video link.")"}));
    EXPECT_EQ(cmd.call("set_lessons", R"({"lessons":[["dQw4w9WgXcQ","a",[[64,0]]]]})"),
              (Outcome{false, R"("A lesson chapter starts after the end of the song.")"}));
    EXPECT_EQ(counts(f).stamp, before.stamp);
    // One undo leads straight from two lessons to none, because neither the repeated call nor the
    // refusals left a step.
    ASSERT_TRUE(cmd.call("undo").ok);
    f.with([](OpenDocument& d) { EXPECT_TRUE(d.project.arrangement.lessons.empty()); });
}

TEST(OpenLesson, BuildsTheLinkItselfAndStartsTheLauncher) {
    base::testing::TempFolder temp("open-lesson");
    const fs::path record = temp.path / "argv.txt";
    struct Case {
        std::string args;
        bool launches;
        std::string answer;  // the reply, or the one argument the launcher got
    };
    // The link is always rebuilt from the id and at; a time inside a given link, such as t=99, is
    // not used. 65.9 becomes t=65s, while 0.5, a negative time and a missing one give no t at all.
    // An id may begin with a dash. A link to another host is refused even if it contains a valid
    // id, and so is an id with extra text after it.
    const Case cases[] = {
        {R"({"videoId":"dQw4w9WgXcQ","at":65.9})", true, "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=65s\n"},
        {R"({"videoId":" https://youtu.be/dQw4w9WgXcQ?t=99 ","at":0.5})", true, "https://www.youtube.com/watch?v=dQw4w9WgXcQ\n"},
        {R"({"videoId":"dQw4w9WgXcQ","at":-3})", true, "https://www.youtube.com/watch?v=dQw4w9WgXcQ\n"},
        {R"({"videoId":"dQw4w9WgXcQ"})", true, "https://www.youtube.com/watch?v=dQw4w9WgXcQ\n"},
        {R"({"videoId":"-dQw4w9WgXc"})", true, "https://www.youtube.com/watch?v=-dQw4w9WgXc\n"},
        {R"({"videoId":"https://evil.example/watch?v=dQw4w9WgXcQ","at":1})", false, R"("That isn't a YouTube video id.")"},
        {R"({"videoId":"dQw4w9WgXcQ; rm -rf ~"})", false, R"("That isn't a YouTube video id.")"},
    };
    for (const Case& c : cases) {
        // The file from the previous case has to go first: otherwise its content could be read as
        // this case's answer, and the check that nothing was launched would fail.
        fs::remove(record);
        // PATH holds nothing but what fake_opener returns, so a launcher installed on the machine
        // is not found through it.
        const auto env = Environment::of({{"PATH", fake_opener(temp.path / "bin", record).string()}});
        // The emitter and the pool are handed to Program and declared before it, so they are
        // destroyed after it.
        RecordingEmitter events;
        TaskPool pool(1, 1, "test");
        Program program(events, pool, AppPlatform{{}, env, nullptr});
        const Outcome out = call_and_wait(program.dispatcher(), "open_lesson", *json::parse_text(c.args));
        pool.shut_down();
        if (c.launches) {
            EXPECT_EQ(out, (Outcome{true, "null"})) << c.args;
            // The launcher is a process of its own and the reply does not prove that it has
            // written its file yet, so the test waits for the file instead of reading it at once.
            EXPECT_EQ(wait_for_file(record), c.answer) << c.args;
        } else {
            EXPECT_EQ(out, (Outcome{false, c.answer})) << c.args;
            EXPECT_FALSE(fs::exists(record)) << c.args;
        }
    }

    // Without a launcher on PATH.
    const auto env = Environment::of({{"PATH", temp.path.string() + "/nothing"}});
    RecordingEmitter events;
    TaskPool pool(1, 1, "test");
    Program program(events, pool, AppPlatform{{}, env, nullptr});
    // The expected text contains a closing parenthesis followed by a quotation mark, which would
    // end a plain raw string early; the x delimiter prevents that.
    EXPECT_EQ(call_and_wait(program.dispatcher(), "open_lesson", *json::parse_text(R"({"videoId":"dQw4w9WgXcQ"})")),
              (Outcome{false, R"x("Could not open the browser: No such file or directory (os error 2)")x"}));
    pool.shut_down();
}

TEST(FileTempo, RefusalsThroughTheDispatcher) {
    // No song is opened: the refusals below are about the path and not about a missing song.
    DocumentFixture f;
    DocumentCommands cmd(f);
    base::testing::TempFolder temp("file-tempo");
    // The folder exists but the file does not, so the reading itself fails and the message must
    // name the full path.
    const std::string missing = (temp.path / "none.wav").string();
    EXPECT_EQ(cmd.call("file_tempo", R"({"path":")" + missing + "\"}"),
              (Outcome{false, "\"Could not read " + missing + ": No such file or directory (os error 2)\""}));
    // Without a path the arguments are already refused; the wording is left open here.
    EXPECT_FALSE(cmd.call("file_tempo", R"({})").ok);
}

}  // namespace setup_commands_test
