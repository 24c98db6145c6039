/*
 * Takes practice exercises from JSON text to a finished song and checks what comes out at both
 * ends. load_exercises parses the list, exercise_bar_count works out a length, and
 * exercise_to_song turns one exercise into song file bytes. song_of reads those bytes back, so the
 * song checks cover writing and reading together, while cell and technique look into the note
 * bytes of the track. Refusals are compared by their text, which makes the wording part of what is
 * held fixed here. The last test sends the built-in list down the same path.
 */
#include "ortle/project/training/exercises.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::project {
namespace {

// Gives load_exercises raw bytes instead of a string_view, which is how the byte-order mark cases
// below are fed in.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The song an exercise becomes, read back from its file bytes.
core::Song song_of(const Exercise& exercise) {
    // gtest's ASSERT macros work only in functions returning void, so failures here are recorded
    // with EXPECT and a default Song goes back. The error is streamed only when the check fails,
    // so error() is not called on a good result.
    auto bytes = exercise_to_song(exercise);
    EXPECT_TRUE(bytes) << bytes.error();
    if (!bytes) return {};
    auto read = core::read_kve_song(*bytes);
    EXPECT_TRUE(read);
    if (!read) return {};
    EXPECT_TRUE(read->facts.header_crc_ok && read->facts.data_crc_ok && read->facts.length_ok);
    return read->song;
}

// std::get throws if the song keeps its bars in another form than a BarList, which gtest reports
// as a failure of the running test.
std::size_t bar_count(const core::Song& song) { return std::get<core::BarList>(song.bars).bars.size(); }

// The note bytes lie in rows of kSpaceBytes, one row per space, with the string as the index
// within the row. at() throws for a space past the end of the track, but a string number that is
// too large silently reads another byte of the rows.
std::uint8_t cell(const core::SongTrack& track, std::uint64_t space, std::uint64_t string) {
    return track.notes.at(space * core::kSpaceBytes + string);
}
std::uint8_t technique(const core::SongTrack& track, std::uint64_t space, std::uint64_t string) {
    return track.notes.at(space * core::kSpaceBytes + core::kTechniqueOffset + string);
}

Exercise exercise_with(std::vector<ExerciseNote> notes) {
    Exercise e;
    e.title = "T";
    e.notes = std::move(notes);
    return e;
}

// The fret is optional in ExerciseNote. Setting it here matters because exercise_to_song refuses
// an unmuted note without one.
ExerciseNote fretted(std::uint64_t space, std::uint64_t string, std::uint8_t fret) {
    ExerciseNote n;
    n.space = space;
    n.string = string;
    n.fret = fret;
    return n;
}

TEST(LoadExercises, ListsSingleExercisesAndIds) {
    auto one = load_exercises(std::string_view(R"({"title":"Solo","notes":[]})"));
    ASSERT_TRUE(one) << one.error();
    ASSERT_EQ(one->size(), 1u);
    // A missing id is filled from the one-based position in the list, so a lone exercise gets
    // number 1.
    EXPECT_EQ((*one)[0].id, "exercise-1");
    EXPECT_EQ((*one)[0].tempo, 100);
    EXPECT_FALSE((*one)[0].instrument);
    EXPECT_FALSE((*one)[0].bars);

    auto list = load_exercises(std::string_view(
        R"([{"id":"a","title":"A","notes":[]},{"title":"B","notes":[]},{"id":"   ","title":"C","notes":[]},)"
        R"({"id":" x ","title":"D","notes":[]},{"id":"\u2003","title":"E","notes":[]}])"));
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> ids;
    for (const Exercise& e : *list) ids.push_back(e.id);
    // The number is the position, not a count of the missing ids: the second entry is exercise-2
    // although it is the first without an id. An id of nothing but white space counts as missing,
    // the Unicode space U+2003 included, while " x " keeps its spaces.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "exercise-2", "exercise-3", " x ", "exercise-5"}));

    // A leading byte-order mark is dropped; one elsewhere is not.
    const std::string text = R"([{"title":"A","notes":[{"space":3,"string":1,"fret":2,"technique":"bend"}]}])";
    auto with_bom = load_exercises(bytes_of("\xEF\xBB\xBF" + text));
    auto without = load_exercises(bytes_of(text));
    ASSERT_TRUE(with_bom && without);
    EXPECT_EQ(*with_bom, *without);
    EXPECT_EQ(load_exercises(bytes_of(" \xEF\xBB\xBF" + text)).error(),
              "bad exercise JSON: expected value at line 1 column 2");

    // Array forms: 7, 5 and 2 elements, trailing defaults may be left off.
    auto arrays = load_exercises(std::string_view(R"([["", "A", 90, "bass5", 2, [[4, 1, 3], [5, 0, null, true]], [[0, 300]]]])"));
    ASSERT_TRUE(arrays) << arrays.error();
    // The seven elements stand for id, title, tempo, instrument, bars, notes and volume, in that
    // order. A note is space, string, fret, muted and technique, so the null in the second note
    // leaves its fret unset.
    const Exercise& a = (*arrays)[0];
    EXPECT_EQ(a.id, "exercise-1");
    EXPECT_EQ(a.instrument, "bass5");
    EXPECT_EQ(a.bars, 2u);
    ASSERT_EQ(a.notes.size(), 2u);
    EXPECT_EQ(a.notes[0].fret, 3);
    EXPECT_TRUE(a.notes[1].muted);
    // Loading keeps 300 as written. Volume is limited only when the song is built, where 200
    // becomes 127 in the BuildsTheTrack test.
    EXPECT_EQ(a.volume[0].value, 300);
}

TEST(LoadExercises, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The column is that of the last character read when the error is noticed. The number 70000
    // ends at column 37, a missing field shows up at the closing brace, and a sixth element of a
    // note is reported at that element.
    const Case cases[] = {
        {"[1]", "bad exercise JSON: invalid type: integer `1`, expected a string at line 1 column 2"},
        {R"({"title":"A"})", "bad exercise JSON: missing field `notes` at line 1 column 13"},
        {R"({"notes":[]})", "bad exercise JSON: missing field `title` at line 1 column 12"},
        {R"({"title":"A","notes":[],"tempo":70000})",
         "bad exercise JSON: invalid value: integer `70000`, expected u16 at line 1 column 37"},
        {R"({"title":"A","notes":[{"space":-1,"string":0}]})",
         "bad exercise JSON: invalid value: integer `-1`, expected usize at line 1 column 33"},
        {R"({"title":"A","notes":[{"space":1}]})", "bad exercise JSON: missing field `string` at line 1 column 33"},
        {R"({"title":"A","notes":[],"volume":[[1]]})",
         "bad exercise JSON: invalid length 1, expected struct VolumeChange with 2 elements at line 1 column 37"},
        // The count names the first field that needs an element (notes, position 5).
        {R"(["", "A"])", "bad exercise JSON: invalid length 5, expected struct Exercise with 7 elements at line 1 column 9"},
        {R"({"title":"A","notes":[[0, 1, 2, false, null, 9]]})",
         "bad exercise JSON: trailing characters at line 1 column 46"},
        {"", "bad exercise JSON: EOF while parsing a value at line 1 column 0"},
        {"null", "bad exercise JSON: invalid type: null, expected struct Exercise at line 1 column 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = load_exercises(std::string_view(c.text));
        // The error is read next, so a text that loads by mistake has to end the test here. A
        // wrong message only marks a failure and lets the remaining cases run.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ExerciseBarCount, GivenOrComputed) {
    Exercise e = exercise_with({});
    EXPECT_EQ(exercise_bar_count(e), 1u);
    // A bar has 16 spaces and the count is the last used space divided by 16, rounded down, plus
    // one: 40 / 16 gives 2, so 3 bars. Space 47 is the last one of bar 3 and 48 opens bar 4.
    e.notes = {fretted(40, 0, 1)};
    EXPECT_EQ(exercise_bar_count(e), 3u);
    e.notes = {fretted(47, 0, 1)};
    EXPECT_EQ(exercise_bar_count(e), 3u);
    e.notes = {fretted(48, 0, 1)};
    EXPECT_EQ(exercise_bar_count(e), 4u);
    e.notes.clear();
    // Volume changes lengthen the exercise just as notes do: 64 / 16 + 1 = 5, with no notes at
    // all.
    e.volume = {{64, 10}};
    EXPECT_EQ(exercise_bar_count(e), 5u);
    // The bar of the largest space number does not fit 32 bits. The count stops at the largest
    // value instead of wrapping round to a small one that would pass the length limit.
    e.notes = {fretted(~std::uint64_t{0}, 0, 1)};
    EXPECT_EQ(exercise_bar_count(e), 0xFFFFFFFFu);
    // A given count is returned as it is, even 0, whatever the notes and volume changes need.
    // Raising 0 to one bar is left to exercise_to_song.
    e.bars = 0;
    EXPECT_EQ(exercise_bar_count(e), 0u);
}

TEST(ExerciseToSong, BuildsTheTrack) {
    Exercise e = exercise_with({fretted(0, 2, 5), fretted(2, 2, 7), fretted(20, 5, 3)});
    e.notes[1].technique = "hammer";
    e.notes[2].technique = "x";
    ExerciseNote muted;
    muted.space = 4;
    muted.string = 1;
    muted.fret = 9;
    // Muted wins over the fret: the cell must hold kCellMuted although fret 9 is set as well.
    muted.muted = true;
    e.notes.push_back(muted);
    e.volume = {{0, 200}, {16, 40}};
    e.title = "Legato \"one\"";

    const core::Song song = song_of(e);
    ASSERT_EQ(song.tracks.size(), 1u);
    const core::SongTrack& t = song.tracks[0];
    EXPECT_EQ(song.title, "Legato \"one\"");
    EXPECT_EQ(song.tempo, 100);
    EXPECT_EQ(bar_count(song), 2u);
    EXPECT_EQ(t.strings, 6);
    // A fret is stored as kCellFret plus its number, so an open string is kCellFret itself.
    EXPECT_EQ(cell(t, 0, 2), core::kCellFret + 5);
    EXPECT_EQ(cell(t, 2, 2), core::kCellFret + 7);
    EXPECT_EQ(technique(t, 2, 2), 'h');
    EXPECT_EQ(technique(t, 20, 5), 'x');
    EXPECT_EQ(cell(t, 4, 1), core::kCellMuted);
    ASSERT_EQ(t.effect_changes.size(), 2u);
    EXPECT_EQ(t.effect_changes[0].kind, static_cast<std::uint16_t>(core::EffectKind::Volume));
    EXPECT_EQ(t.effect_changes[0].value, 127);
    EXPECT_EQ(t.effect_changes[1].distance, 16);
    EXPECT_EQ(t.effect_changes[1].value, 40);

    // bars 0 gives one bar; a given count wins over the notes.
    Exercise short_one = exercise_with({fretted(3, 0, 0)});
    short_one.bars = 0;
    EXPECT_EQ(bar_count(song_of(short_one)), 1u);
    short_one.bars = 6;
    EXPECT_EQ(bar_count(song_of(short_one)), 6u);
}

TEST(ExerciseToSong, Instruments) {
    struct Case {
        const char* name;
        bool bass;
        std::uint8_t strings;
    };
    const Case cases[] = {{"guitar6", false, 6}, {"guitar7", false, 7}, {"guitar8", false, 8},
                          {"bass4", true, 4},    {"bass5", true, 5},    {"bass6", true, 6}};
    const core::Song plain = song_of(exercise_with({fretted(0, 0, 1)}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exercise e = exercise_with({fretted(0, 0, 1)});
        e.instrument = c.name;
        const core::Song song = song_of(e);
        // Stops before tracks[0] is touched if song_of had to hand back an empty song.
        ASSERT_EQ(song.tracks.size(), 1u);
        EXPECT_EQ(song.tracks[0].strings, c.strings);
        EXPECT_EQ(cell(song.tracks[0], 0, 0), core::kCellFret + 1);
        // The string_view compares the characters, where a plain == would compare pointers. The
        // else belongs to this if, because EXPECT_EQ expands to a statement that already has its
        // own else. The tuning check is what tells bass6 from the default track, as both have six
        // strings.
        if (std::string_view(c.name) == "guitar6") EXPECT_EQ(song, plain);  // no track edit at all
        else EXPECT_NE(song.tracks[0].tuning, plain.tracks[0].tuning);
    }
}

TEST(ExerciseToSong, Refusals) {
    struct Case {
        Exercise exercise;
        std::string error;
    };
    std::vector<Case> cases;
    {
        Exercise e = exercise_with({});
        // Instrument names are matched with their case: guitar6 is known, Guitar6 is not.
        e.instrument = "Guitar6";
        cases.push_back({e, "unknown instrument Guitar6"});
    }
    {
        Exercise e = exercise_with({fretted(0, 0, 1)});
        e.notes[0].technique = "hammer-on";
        cases.push_back({e, "unknown technique hammer-on"});
    }
    {
        Exercise e = exercise_with({fretted(0, 0, 1)});
        e.notes[0].fret.reset();
        e.notes[0].space = 12;
        cases.push_back({e, "note at space 12 has no fret"});
    }
    {
        Exercise e = exercise_with({});
        e.tempo = 5;
        cases.push_back({e, "SetTempo { bpm: 5 }: Tempo must be 30–500 BPM."});
    }
    {
        // Strings count from 0, so 6 is one past the last string of the default track.
        Exercise e = exercise_with({fretted(0, 6, 1)});
        cases.push_back({e, "SetNote { track: 0, space: 0, string: 6, value: Fret(1) }: "});
    }
    {
        Exercise e = exercise_with({fretted(0, 0, 1)});
        // The limit comes from max_exercise_bars(), but the expected text spells out 52428 and
        // 52429, so a changed limit needs both texts in this test changed too.
        e.bars = max_exercise_bars() + 1;
        cases.push_back({e, "exercise of 52429 bars is longer than a song can hold (52428 bars at most)"});
    }
    {
        Exercise e = exercise_with({fretted(~std::uint64_t{0} - 5, 0, 1)});
        cases.push_back({e, "exercise of 4294967295 bars is longer than a song can hold (52428 bars at most)"});
    }
    {
        Exercise e = exercise_with({fretted(1u << 30, 0, 1)});
        // The given count gets the exercise past the length check, so the refusal comes from
        // placing the note. Without it, space 1073741824 would need 67108865 bars and fail for its
        // length first.
        e.bars = 1;
        cases.push_back({e, "SetNote { track: 0, space: 1073741824, string: 0, value: Fret(1) }: "});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto r = exercise_to_song(c.exercise);
        ASSERT_FALSE(r);
        // Edit refusals: the debug text, then the song's own sentence.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
            // An expected text ending in ": " is only the beginning of the error, so this makes
            // sure that a sentence follows it.
            EXPECT_GT(r.error().size(), c.error.size());
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
}

TEST(BuiltinExercises, EachBecomesASong) {
    auto list = load_exercises(builtin_exercises_json());
    ASSERT_TRUE(list) << list.error();
    struct Expect {
        const char* id;
        std::uint16_t tempo;
        std::uint32_t bars;
        std::size_t notes;
    };
    const Expect expect[] = {{"open-strings", 70, 8, 12},  {"frets-every-string", 80, 12, 36},
                             {"legato", 72, 4, 11},        {"slides", 72, 4, 8},
                             {"bends-vibrato", 66, 4, 8},  {"mutes-and-harmonics", 76, 4, 10}};
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(list->size(), std::size(expect));
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Exercise& e = (*list)[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(e.id, expect[i].id);
        EXPECT_EQ(e.tempo, expect[i].tempo);
        EXPECT_EQ(exercise_bar_count(e), expect[i].bars);
        EXPECT_EQ(e.notes.size(), expect[i].notes);
        EXPECT_FALSE(e.instrument);
        const core::Song song = song_of(e);
        EXPECT_EQ(song.title, e.title);
        EXPECT_EQ(song.tempo, e.tempo);
        EXPECT_EQ(bar_count(song), expect[i].bars);
        ASSERT_EQ(song.tracks.size(), 1u);
        for (const ExerciseNote& n : e.notes) {
            // Reading *n.fret needs a value to be there. It is, because exercise_to_song refuses
            // an unmuted note without a fret and the track check above stops the test after such a
            // refusal.
            const std::uint8_t want = n.muted ? core::kCellMuted : static_cast<std::uint8_t>(core::kCellFret + *n.fret);
            EXPECT_EQ(cell(song.tracks[0], n.space, n.string), want) << n.space << "/" << n.string;
        }
    }
    // Spot checks of the list's content.
    const Exercise& slides = (*list)[3];
    EXPECT_EQ(slides.notes[3].technique, "slide_down");
    // The temporary song lives until the end of the whole expression, so the reference to its
    // track stays valid while technique reads the byte.
    EXPECT_EQ(technique(song_of(slides).tracks[0], 12, 3), '\\');
    const Exercise& open = (*list)[0];
    ASSERT_EQ(open.volume.size(), 2u);
    EXPECT_EQ(open.volume[1].space, 64u);
    EXPECT_EQ(open.volume[1].value, 115);
    const Exercise& frets = (*list)[1];
    // The last of the 36 notes is at space 180, and 180 / 16 + 1 gives the 12 bars expected in the
    // table.
    EXPECT_EQ(frets.notes[35].space, 32u * 5 + 20);
    EXPECT_EQ(frets.notes[35].fret, 12);
    EXPECT_EQ((*list)[5].notes[6].technique, "harmonic");
}

}  // namespace
}  // namespace ortle::project
