/*
 * Checks the way from a MusicXML file to a score: XML text goes straight into read_musicxml_score,
 * while raw bytes go into musicxml_file_text and read_musicxml_file, where encodings and zip
 * packing are undone first. One test goes on through read_musicxml to a finished song. The earlier
 * tests build their scores from small string helpers, so expected ticks can be worked out by hand
 * at 960 to the quarter note. The fixture class at the end reads whole files from a directory.
 * Refusals are mostly compared as full sentences, so a reworded message has to be changed here
 * too.
 */
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/import/score_files.hpp"
#include "ortle/core/kve/song_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "score_checks.hpp"
#include "zip_builder.hpp"

namespace ortle::core {
namespace {

using base::testing::read_file_bytes;
using testing::ticks_of;

// A partwise score around the given part list and parts.
std::string partwise(const std::string& part_list, const std::string& parts) {
    return "<?xml version=\"1.0\"?>\n<score-partwise version=\"4.0\"><part-list>" + part_list + "</part-list>" +
           parts + "</score-partwise>";
}

// One part "P1" (listed as "Gtr") whose measures are given.
std::string one_part(const std::string& measures) {
    return partwise("<score-part id=\"P1\"><part-name>Gtr</part-name></score-part>",
                    "<part id=\"P1\">" + measures + "</part>");
}

// extra lands ahead of the pitch and carries markers such as grace, cue, chord or tie.
// std::to_string writes six decimals, so a duration of 1 arrives as 1.000000 and the reader has to
// take decimals. Where a measure sets no divisions, a duration of 1 is a quarter note, 960 ticks.
std::string pitched(const char* step, int octave, double duration, const std::string& extra = "") {
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration></note>";
}

// A refused score is recorded as a failure with its message, and the test goes on with an empty
// score.
MusicXmlScore read_ok(const std::string& text) {
    auto result = read_musicxml_score(text);
    EXPECT_TRUE(result) << (result ? "" : result.error());
    return result ? *result : MusicXmlScore{};
}

// Rests and grace notes do not count as notes, so a score holding nothing else is refused like one
// without measures. The byte in the XML message is the zero-based offset of the offending tag: two
// opening tags of three bytes each put the wrong closing tag at 6.
TEST(MusicXmlReader, RefusesWhatIsNoPartwiseScore) {
    struct Case { std::string text; std::string error; };
    const Case cases[] = {
        {"<score-timewise/>",
         "This MusicXML file is in the timewise layout; save it as partwise (the usual kind) and try again."},
        {"<opus><title>x</title></opus>", "This isn't a MusicXML score (it starts with <opus>)."},
        {"<a><b></a>", "Not valid XML (</a> closes <b> near byte 6)."},
        {"", "Not valid XML (no root element)."},
        {partwise("<score-part id=\"P1\"/>", ""), "This MusicXML file has no parts."},
        {one_part("<measure><note><rest/><duration>4</duration></note></measure>"), "This MusicXML file has no notes."},
        {one_part("<measure>" + pitched("C", 4, 1, "<grace/>") + "</measure>"), "This MusicXML file has no notes."},
    };
    for (const auto& c : cases) {
        const auto result = read_musicxml_score(c.text);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.error);
    }
}

// The work title wins over the movement title as soon as its element exists, even an empty one;
// the movement title steps in just when that element is missing, and is trimmed. For the artist
// the creator of type composer is preferred, then the first creator of whatever type. A second
// identification element is not looked at.
TEST(MusicXmlReader, TitleAndArtist) {
    struct Case { std::string head; std::string title, artist; };
    const Case cases[] = {
        {"<work><work-title>Work</work-title></work><movement-title>Move</movement-title>", "Work", ""},
        {"<work><work-title/></work><movement-title>Move</movement-title>", "", ""},
        {"<work/><movement-title> Move </movement-title>", "Move", ""},
        {"<identification><creator type=\"lyricist\">Words</creator><creator type=\"composer\">Music</creator>"
         "</identification>", "", "Music"},
        {"<identification><creator type=\"lyricist\">Words</creator><creator>Anyone</creator></identification>",
         "", "Words"},
        {"<identification/><identification><creator>Late</creator></identification>", "", ""},
    };
    for (const auto& c : cases) {
        const std::string text = "<score-partwise>" + c.head +
                                 "<part><measure>" + pitched("C", 4, 1) + "</measure></part></score-partwise>";
        const auto read = read_ok(text);
        EXPECT_EQ(read.score.title, c.title) << c.head;
        EXPECT_EQ(read.score.artist, c.artist) << c.head;
    }
}

// Covers how part list entries are matched to parts by id. P3 is listed twice and the later entry
// counts. The last entry has no id and serves the part that has none either, while part P9 is not
// listed at all and still has to give a track.
TEST(MusicXmlReader, PartListSettings) {
    const std::string list =
        "<score-part id=\"P1\"><part-name>Lead</part-name>"
        "<midi-instrument id=\"a\"><midi-program>30</midi-program></midi-instrument>"
        "<midi-instrument id=\"b\"><midi-program>1</midi-program></midi-instrument></score-part>"
        "<score-part id=\"P2\"><part-name>Kit</part-name>"
        "<midi-instrument id=\"P2-I1\"><midi-channel>10</midi-channel><midi-unpitched>37</midi-unpitched></midi-instrument>"
        "<midi-instrument id=\"P2-I2\"><midi-channel>1</midi-channel><midi-unpitched>39</midi-unpitched></midi-instrument>"
        "</score-part>"
        "<score-part id=\"P3\"><part-name>Old</part-name></score-part>"
        "<score-part id=\"P3\"><part-name>New</part-name><midi-instrument><midi-program>200</midi-program></midi-instrument></score-part>"
        "<score-part><part-name>Nameless</part-name><midi-instrument><midi-program>-4</midi-program></midi-instrument></score-part>";
    const std::string drum_notes =
        "<note><unpitched><display-step>C</display-step></unpitched><instrument id=\"P2-I1\"/><duration>1</duration></note>"
        "<note><unpitched><display-step>C</display-step></unpitched><instrument id=\"P2-I2\"/><duration>1</duration></note>";
    const std::string parts = "<part id=\"P1\"><measure>" + pitched("E", 2, 1) + "</measure></part>" +
                              "<part id=\"P2\"><measure>" + drum_notes + "</measure></part>" +
                              "<part id=\"P3\"><measure/></part><part><measure/></part><part id=\"P9\"><measure/></part>";
    const auto read = read_ok(partwise(list, parts));
    const auto& tracks = read.score.tracks;
    // Tracks come from the part elements, one each, not from the part list.
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(tracks[0].name, "Lead");
    EXPECT_TRUE(tracks[0].has_program);
    EXPECT_EQ(tracks[0].program, 0);  // the later midi-instrument wins
    EXPECT_FALSE(tracks[0].drums);
    EXPECT_EQ(tracks[1].name, "Kit");
    EXPECT_TRUE(tracks[1].drums);
    EXPECT_FALSE(tracks[1].has_program);
    ASSERT_EQ(tracks[1].notes.size(), 2u);
    // midi-unpitched counts from 1 and keys from 0, so 37 becomes 36 and 39 becomes 38. Without
    // that mapping both notes would sit at their displayed C, key 60.
    EXPECT_EQ(tracks[1].notes[0].pitch, 36);
    EXPECT_EQ(tracks[1].notes[1].pitch, 38);
    EXPECT_EQ(tracks[2].name, "New");
    // Programs also count from 1 in the file and are held within 0 to 127 after the shift: 200
    // gives 199 and so 127, and the -4 of the nameless entry gives 0.
    EXPECT_EQ(tracks[2].program, 127);
    EXPECT_EQ(tracks[3].name, "Nameless");  // no id matches the entry without one
    EXPECT_TRUE(tracks[3].has_program);
    EXPECT_EQ(tracks[3].program, 0);
    EXPECT_EQ(tracks[4].name, "");
    EXPECT_FALSE(tracks[4].has_program);
}

TEST(MusicXmlReader, TimeLineTicks) {
    // Divisions 480: a note of 240 at the start lands at 0, the next at 480.
    auto read = read_ok(one_part("<measure><attributes><divisions>480</divisions></attributes>" + pitched("C", 4, 240) +
                                 pitched("D", 4, 240) + "</measure>"));
    // With 480 divisions to the quarter, a duration of 240 is half a quarter, which is 480 of the
    // 960 ticks.
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 480}));
    EXPECT_TRUE(read.warnings.empty());

    // Triplet eighths at divisions 3: the second lands at 320 and is off the grid.
    read = read_ok(one_part("<measure><attributes><divisions>3</divisions></attributes>" + pitched("C", 4, 1) +
                            pitched("D", 4, 1) + pitched("E", 4, 1) + "</measure>"));
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 320, 640}));
    // A 16th is 240 ticks, so 320 and 640 are both off the grid while 0 is on it. The score still
    // holds the exact ticks: at this stage the notes are counted for the warning, not moved.
    EXPECT_EQ(read.warnings, (std::vector<std::string>{
        "2 note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th."}));

    // Chords keep the onset of the note before; backup never goes below 0; forward moves on;
    // rests and tie continuations take time without giving notes; grace and cue notes take none.
    read = read_ok(one_part(
        "<measure>" + pitched("C", 4, 1) + pitched("E", 4, 1, "<chord/>") + "<backup><duration>9</duration></backup>" +
        pitched("G", 4, 1, "<grace/>") + pitched("G", 4, 1, "<cue/>") + "<note><rest/><duration>1</duration></note>" +
        pitched("A", 4, 1, "<tie type=\"start\"/><tie type=\"stop\"/>") + "<forward><duration>1</duration></forward>" +
        pitched("B", 4, 1) + "</measure>"));
    // C starts at 0 and moves the time to 960, and E shares its onset. The backup of nine quarters
    // stops at 0. The rest leads to 960, the tied A to 1920 without an onset, and the forward to
    // 2880, where B lands. A is both start and stop of a tie, and the stop decides. Grace notes
    // are reported, cue notes are dropped silently.
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 0, 2880}));
    EXPECT_EQ(read.warnings, (std::vector<std::string>{"1 grace note(s) left out."}));
}

// A bar lasts beats * 4 / beat-type quarters, so 3/8 gives 1.5 * 960 = 1440 ticks. Content that is
// longer stretches the bar, and shorter content shrinks it only when the measure is implicit. A
// meter that can't be used leaves the one before in force, which is 4/4 at the start.
TEST(MusicXmlReader, BarLengths) {
    // bars holds the start of each bar plus the end of the last one, so a score of one bar has two
    // entries.
    struct Case { std::string measures; std::vector<double> bars; };
    const Case cases[] = {
        // A pickup bar with implicit="yes" takes its content's length; without it, the meter's.
        {"<measure implicit=\"yes\">" + pitched("C", 4, 1) + "</measure><measure>" + pitched("C", 4, 1) + "</measure>",
         {0, 960, 4800}},
        {"<measure>" + pitched("C", 4, 1) + "</measure>", {0, 3840}},
        // Five quarters in 4/4 make a longer bar.
        {"<measure>" + pitched("C", 4, 5) + "</measure>", {0, 4800}},
        {"<measure><attributes><time><beats>3</beats><beat-type>8</beat-type></time></attributes>" +
             pitched("C", 4, 1) + "</measure>",
         {0, 1440}},
        // A meter that is no positive number is passed over.
        {"<measure><attributes><time><beats>3</beats><beat-type>0</beat-type></time></attributes>" +
             pitched("C", 4, 1) + "</measure><measure><attributes><time><beats>3+2</beats><beat-type>8</beat-type>"
             "</time></attributes></measure>",
         {0, 3840, 7680}},
        {"<measure><attributes><time><beats>-2</beats><beat-type>4</beat-type></time></attributes>" +
             pitched("C", 4, 1) + "</measure>",
         {0, 3840}},
        // Huge bars and durations are held at the longest song.
        {"<measure><attributes><time><beats>1e300</beats><beat-type>1</beat-type></time></attributes>" +
             pitched("C", 4, 1) + "</measure><measure>" + pitched("C", 4, 1e30) + "</measure>",
         {0, kMusicXmlMaxTick, kMusicXmlMaxTick}},
        {"", {0}},
    };
    for (const auto& c : cases) {
        // The row without measures needs a score of its own. Its first part is empty and gives the
        // bar list, hence the lone 0, while the second part supplies the note without which the
        // score would be refused.
        const std::string text = c.measures.empty()
                                     ? partwise("", "<part>" + std::string("</part><part><measure>") +
                                                        pitched("C", 4, 1) + "</measure></part>")
                                     : one_part(c.measures);
        EXPECT_EQ(read_ok(text).score.bar_ticks, c.bars) << c.measures;
    }
}

// The second part is at odds with the first: its opening bar is implicit and holds one quarter, so
// by its own count bar 2 would start at 960. It starts at 3840 instead, because the bars of the
// first part rule wherever they exist.
TEST(MusicXmlReader, LaterPartsFollowTheFirstPartsBars) {
    const std::string parts =
        "<part id=\"A\"><measure>" + pitched("C", 4, 4) + "</measure><measure>" + pitched("C", 4, 4) +
        "</measure><measure>" + pitched("C", 4, 4) + "</measure></part>"
        "<part id=\"B\"><measure implicit=\"yes\">" + pitched("D", 4, 1) + "</measure><measure>" + pitched("D", 4, 1) +
        "</measure><measure>" + pitched("D", 4, 1) + "</measure><measure>" + pitched("D", 4, 1) +
        "</measure><measure>" + pitched("D", 4, 1) + "</measure></part>";
    const auto read = read_ok(partwise("", parts));
    // Four entries for three bars: the two extra measures of the second part do not lengthen the
    // shared bar list.
    EXPECT_EQ(read.score.bar_ticks, (std::vector<double>{0, 3840, 7680, 11520}));
    // Bar 3 of the second part starts where the first part's bar 3 starts; past the first
    // part's end it goes on with its own bar lengths.
    EXPECT_EQ(ticks_of(read.score.tracks[1]), (std::vector<double>{0, 3840, 7680, 11520, 15360}));
}

// Tunings come out lowest string first, whatever the order in the file: D2 is 12 * 3 + 2 = 38 and
// stands in front. An entry whose line is no number, or that lacks an octave, is left out without
// spoiling the others. The capo is held within 0 to 24, so 99 gives 24 and -3 gives 0.
TEST(MusicXmlReader, AttributesOfAPart) {
    const std::string tuning =
        "<staff-details><capo>2.7</capo>"
        "<staff-tuning line=\"6\"><tuning-step>E</tuning-step><tuning-octave>4</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"5\"><tuning-step>B</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"4\"><tuning-step>G</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"3\"><tuning-step>D</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"2\"><tuning-step>A</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"1\"><tuning-step>D</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"x\"><tuning-step>C</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"7\"><tuning-step>C</tuning-step></staff-tuning>"
        "</staff-details>";
    auto read = read_ok(one_part("<measure><attributes>" + tuning + "</attributes>" + pitched("E", 2, 1) +
                                 "</measure><measure><attributes><staff-details><capo>99</capo></staff-details>"
                                 "</attributes></measure>"));
    const auto& track = read.score.tracks[0];
    EXPECT_EQ(track.tuning, (std::vector<std::int16_t>{38, 45, 50, 55, 59, 64}));
    EXPECT_EQ(track.capo, 24);  // the later staff-details without tuning keeps the tuning

    read = read_ok(one_part(
        "<measure><attributes><staff-details><capo>-3</capo><staff-tuning line=\"1\"><tuning-step>F</tuning-step>"
        "<tuning-alter>1</tuning-alter><tuning-octave>1</tuning-octave></staff-tuning>"
        "<staff-tuning line=\"1\"><tuning-step>B</tuning-step><tuning-alter>-1</tuning-alter><tuning-octave>0"
        "</tuning-octave></staff-tuning></staff-details><clef><sign>percussion</sign></clef></attributes>" +
        pitched("E", 2, 1) + "</measure>"));
    EXPECT_EQ(read.score.tracks[0].tuning, (std::vector<std::int16_t>{22, 30}));
    EXPECT_EQ(read.score.tracks[0].capo, 0);
    // The percussion clef alone makes this a drum part; its one note has an ordinary pitch.
    EXPECT_TRUE(read.score.tracks[0].drums);
}

// Tempos, sections and bar marks are taken from the first part alone, while chords are taken from
// both parts with the index of their part. The second part therefore carries a tempo, a rehearsal
// mark and a repeat that must all stay out of the score, and a chord that must get in.
TEST(MusicXmlReader, TemposSectionsChordsOfTheRightParts) {
    const std::string first =
        "<part id=\"A\"><measure><attributes><divisions>2</divisions></attributes>"
        "<direction><direction-type><rehearsal>Intro</rehearsal></direction-type><sound tempo=\"90\"/></direction>" +
        pitched("C", 4, 2) +
        "<direction><direction-type><words>x</words><rehearsal>Late</rehearsal></direction-type></direction>"
        "<sound tempo=\"132.5\"/><sound tempo=\"fast\"/>"
        "<harmony><root><root-step>G</root-step></root><kind>major</kind></harmony>" +
        pitched("C", 4, 2) + "</measure></part>";
    const std::string second =
        "<part id=\"B\"><measure><sound tempo=\"40\"/><direction><direction-type><rehearsal>No</rehearsal>"
        "</direction-type></direction><harmony><root><root-step>A</root-step></root><kind>minor</kind></harmony>" +
        pitched("C", 4, 1) + "<barline><repeat direction=\"backward\"/></barline></measure></part>";
    const auto read = read_ok(partwise("", first + second));
    // With two divisions to the quarter, the first note ends at 960, where the second tempo
    // stands. A sound counts both inside a direction and directly in the measure, and a tempo that
    // is no number is skipped.
    EXPECT_EQ(read.score.tempos, (std::vector<ScoreTempo>{{0, 90}, {960, 132.5}}));
    // The second value is a bar index, not a tick: Late stands at 960 but still in bar 0. It is
    // also found behind another child of the same direction-type.
    EXPECT_EQ(read.score.sections, (std::vector<ScoreSection>{{"Intro", 0}, {"Late", 0}}));
    EXPECT_EQ(read.score.chords, (std::vector<ScoreChord>{{0, 960, "G"}, {1, 0, "Am"}}));
    EXPECT_TRUE(read.score.bar_marks.empty());
}

// The values of a mark are the bar index, whether a repeat ends there, how often the passage is
// played again, whether a repeat starts there, and whether the line is double. times counts all
// passes, so 4 gives 3 more. The count is held within 1 to 255, so a missing, zero or negative
// times gives 1. A repeat on a light-light line suppresses the double mark, and two bar lines in
// one measure stay two marks.
TEST(MusicXmlReader, BarLines) {
    struct Case { std::string barline; std::vector<ScoreBarMark> marks; };
    const Case cases[] = {
        {"<barline location=\"left\"><repeat direction=\"forward\"/></barline>", {{1, false, 0, true, false}}},
        {"<barline><repeat direction=\"backward\" times=\"4\"/></barline>", {{1, true, 3, false, false}}},
        {"<barline><repeat direction=\"backward\"/></barline>", {{1, true, 1, false, false}}},
        {"<barline><repeat direction=\"backward\" times=\"0\"/></barline>", {{1, true, 1, false, false}}},
        {"<barline><repeat direction=\"backward\" times=\"999\"/></barline>", {{1, true, 255, false, false}}},
        {"<barline><repeat direction=\"backward\" times=\"-3\"/></barline>", {{1, true, 1, false, false}}},
        {"<barline><bar-style>light-light</bar-style><repeat direction=\"backward\" times=\"3\"/></barline>",
         {{1, true, 2, false, false}}},
        {"<barline><bar-style>light-light</bar-style></barline>", {{1, false, 0, false, true}}},
        {"<barline><bar-style>light-heavy</bar-style></barline>", {}},
        {"<barline location=\"left\"><repeat direction=\"forward\"/></barline>"
         "<barline><repeat direction=\"backward\"/></barline>",
         {{1, false, 0, true, false}, {1, true, 1, false, false}}},
    };
    for (const auto& c : cases) {
        // The bar line goes into the second measure, which is why the marks carry index 1.
        const auto read = read_ok(one_part("<measure>" + pitched("C", 4, 4) + "</measure><measure>" + c.barline +
                                           "</measure>"));
        EXPECT_EQ(read.score.bar_marks, c.marks) << c.barline;
    }
}

TEST(MusicXmlReader, SeventeenPartsKeepSixteenAfterTheNoteCheck) {
    // Builds seventeen listed parts of one measure each, of which just the part numbered
    // with_notes has a note and a chord. Choosing 17 or 16 puts them on either side of the cut.
    const auto build = [](int with_notes) {
        std::string list, parts;
        for (int i = 1; i <= 17; ++i) {
            const std::string id = "P" + std::to_string(i);
            list += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>";
            parts += "<part id=\"" + id + "\"><measure>" +
                     (i == with_notes ? pitched("C", 4, 1) + "<harmony><root><root-step>C</root-step></root></harmony>"
                                      : "") +
                     "</measure></part>";
        }
        return partwise(list, parts);
    };
    // Notes only in the cut seventeenth part still count: the score is read, without them.
    const auto cut = read_ok(build(17));
    ASSERT_EQ(cut.score.tracks.size(), 16u);
    EXPECT_TRUE(std::all_of(cut.score.tracks.begin(), cut.score.tracks.end(),
                            [](const ScoreTrack& t) { return t.notes.empty(); }));
    EXPECT_EQ(cut.warnings, (std::vector<std::string>{"17 parts; only the first 16 were brought in."}));
    // Chords keep the index they were read with.
    EXPECT_EQ(cut.score.chords, (std::vector<ScoreChord>{{16, 960, "C"}}));
    // The whole import then gives a song of the sixteen kept parts, none with notes, and the
    // chord of the cut part is dropped.
    const auto imported = read_musicxml(build(17));
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->track_names.size(), 16u);
    EXPECT_TRUE(imported->chords.empty());
    // Reading the bytes back shows that a song without a single note is still written in a form
    // that the song reader accepts.
    const auto song = read_kve_song(imported->song_bytes);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->song.tracks.size(), 16u);

    // Part 16 has index 15, the last one kept, so its note and chord stay in while the warning
    // about the cut is the same.
    const auto read = read_ok(build(16));
    ASSERT_EQ(read.score.tracks.size(), 16u);
    EXPECT_EQ(read.score.tracks[15].name, "P16");
    EXPECT_EQ(read.score.tracks[15].notes.size(), 1u);
    EXPECT_EQ(read.warnings, (std::vector<std::string>{"17 parts; only the first 16 were brought in."}));
    EXPECT_EQ(read.score.chords, (std::vector<ScoreChord>{{15, 960, "C"}}));
}

// Compares one whole note, so that a field lost between the note reader and the score shows up
// here. The velocity is 50 percent of 90, which is 45, and G in octave 3 is 48 + 7 = 55. A field
// added to ScoreNote may need a value in this list as well.
TEST(MusicXmlReader, NoteFieldsReachTheScore) {
    const auto read = read_ok(one_part(
        "<measure><note dynamics=\"50\"><pitch><step>G</step><octave>3</octave></pitch><duration>1</duration>"
        "<notehead>x</notehead><notations><technical><string>3</string><fret>0</fret>"
        "<hammer-on type=\"stop\"/></technical></notations><lyric><syllabic>begin</syllabic><text>la</text></lyric>"
        "</note></measure>"));
    ASSERT_EQ(read.score.tracks[0].notes.size(), 1u);
    const ScoreNote expected{.lyric = "la-", .tick = 0, .has_position = true, .string = 3, .fret = 0,
                             .has_velocity = true, .velocity = 45, .pitch = 55, .dead = true, .technique = 'h'};
    EXPECT_EQ(read.score.tracks[0].notes[0], expected);
}

// Each part has one off-grid note, D at 320 ticks, and one grace note. Both counts are 17, not 16,
// so the part that is cut is still counted. The messages keep the order parts, grid, grace notes
// whatever the order in the file.
TEST(MusicXmlReader, WarningsComeInTheirOrder) {
    std::string parts;
    for (int i = 0; i < 17; ++i)
        parts += "<part><measure><attributes><divisions>3</divisions></attributes>" + pitched("C", 4, 1) +
                 pitched("C", 4, 1, "<grace/>") + pitched("D", 4, 1) + "</measure></part>";
    const auto read = read_ok(partwise("", parts));
    EXPECT_EQ(read.warnings,
              (std::vector<std::string>{
                  "17 parts; only the first 16 were brought in.",
                  "17 note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.",
                  "17 grace note(s) left out."}));
}

// UTF-16 bytes of UTF-8 text (ASCII and two-byte characters only), after the mark of that order.
std::string utf16_of(std::string_view utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        // Joins the five low bits of the lead byte with the six of the next: C3 A9 gives 3 * 64 +
        // 41 = 233, hex E9. The ++i consumes the second byte, so the text must not end in the
        // middle of a pair. Longer sequences would be decoded wrongly.
        if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// The byte order mark picks the decoder, and what is handed on is UTF-8 without a mark. Bytes that
// can't be decoded are refused with one and the same sentence, whichever encoding they failed in.
TEST(MusicXmlFile, PlainTextMarksAndEncodings) {
    const std::string score = one_part("<measure>" + pitched("C", 4, 1) + "</measure>");
    const std::string titled = "<score-partwise><work><work-title>Caf\xC3\xA9</work-title></work><part><measure>" +
                               pitched("C", 4, 1) + "</measure></part></score-partwise>";
    struct Case {
        std::string bytes;
        std::string want;  // the text handed on, or the refusal
        bool ok;
    };
    // A string made from a bare literal ends at its first zero byte, so the odd UTF-16 row is the
    // mark plus a single byte. The surrogate row passes its length of 6 to keep its zero bytes; it
    // holds D800 followed by an ordinary character instead of a second surrogate.
    const Case cases[] = {
        {score, score, true},
        {"\xEF\xBB\xBF" + score, score, true},                    // the UTF-8 mark goes
        {utf16_of(titled, false), titled, true},                  // UTF-16 in either order, mark dropped
        {utf16_of(titled, true), titled, true},
        {"\xEF\xBB", "This MusicXML file isn't UTF-8 text.", false},  // a partial mark is no mark
        {"<a>Caf\xE9</a>", "This MusicXML file isn't UTF-8 text.", false},
        {"\xFF\xFE<\0a", "This MusicXML file isn't UTF-8 text.", false},           // odd UTF-16
        {std::string("\xFF\xFE\x00\xD8<\0", 6), "This MusicXML file isn't UTF-8 text.", false},  // lone surrogate
        {"P", "P", true},  // one byte: plain text, not an archive
    };
    for (const Case& c : cases) {
        const auto text = musicxml_file_text(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        ASSERT_EQ(text.has_value(), c.ok) << c.want;
        EXPECT_EQ(c.ok ? *text : text.error(), c.want);
    }
    // Runs the same bytes through the complete reader, to show that the decoded accent reaches the
    // title as UTF-8.
    const std::string be = utf16_of(titled, true);
    const auto read = read_musicxml_file(std::vector<std::uint8_t>(be.begin(), be.end()));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->score.title, "Caf\xC3\xA9");
}

// The two scores differ in their part name, Gtr or Other, so the name that comes out tells which
// entry of the archive was read. That is why want holds a part name in the rows that succeed.
TEST(MusicXmlFile, CompressedScoreThroughTheContainerOrTheFirstScoreEntry) {
    const std::string named = one_part("<measure>" + pitched("C", 4, 1) + "</measure>");
    const std::string other = partwise("<score-part id=\"P1\"><part-name>Other</part-name></score-part>",
                                       "<part id=\"P1\"><measure>" + pitched("C", 4, 1) + "</measure></part>");
    auto container_for = [](std::string_view path) {
        return "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"" + std::string(path) +
               "\"/></rootfiles></container>";
    };
    struct Case {
        std::vector<testing::ZipEntry> entries;
        std::string want;  // the part's name, or the refusal
        bool ok;
    };
    // The fallback scan is for containers that give no path: missing, not well formed, not UTF-8,
    // or with the rootfile outside its rootfiles element. Once a path is given it is final,
    // whatever its ending, and an entry that is missing or can't be decoded ends in an error that
    // names it. The scan compares the last four characters, so an entry called .xml counts and one
    // called xml does not.
    const Case cases[] = {
        // The container decides; a UTF-8 mark inside the archive is handed on with the text.
        {{{"META-INF/container.xml", container_for("scores/song.musicxml")}, {"a.xml", other},
          {"scores/song.musicxml", "\xEF\xBB\xBF" + named}},
         "Gtr", true},
        // No container, a broken one, or one without rootfile: the first score entry outside
        // META-INF in directory order, the ending matched in its exact case.
        {{{"META-INF/extra.xml", named}, {"readme.txt", "x"}, {"Score.XML", named}, {"b.musicxml", other}, {"c.xml", named}},
         "Other", true},
        {{{"META-INF/container.xml", "<container>"}, {"b.xml", other}}, "Other", true},
        {{{"META-INF/container.xml", "<container><rootfiles/></container>"}, {"b.xml", other}}, "Other", true},
        {{{"META-INF/container.xml", "<container><rootfile full-path=\"a.xml\"/></container>"}, {"b.xml", other}},
         "Other", true},
        {{{"META-INF/container.xml", "<container>\xFF</container>"}, {"b.xml", other}}, "Other", true},
        {{{".xml", named}, {"b.xml", other}}, "Gtr", true},  // four bytes are enough
        // UTF-16 score entries are decoded.
        {{{"s.xml", utf16_of(other, false)}}, "Other", true},
        // A container naming a missing entry does not fall back to a scan.
        {{{"META-INF/container.xml", container_for("gone.xml")}, {"b.xml", other}},
         "Could not read gone.xml in the .mxl file.", false},
        {{{"META-INF/container.xml", container_for("x.txt")}, {"x.txt", "\xFF"}},
         "Could not read x.txt in the .mxl file.", false},
        {{{"s.xml", std::string("\xFE\xFF\xD8\x00", 4)}}, "Could not read s.xml in the .mxl file.", false},
        {{{"META-INF/a.xml", named}, {"notes.txt", "x"}, {"Score.XML", named}}, "This .mxl file has no score in it.", false},
        {{{"xml", named}}, "This .mxl file has no score in it.", false},
        // The entry's own faults are the XML reader's sentences.
        {{{"s.xml", "<score-partwise>"}}, "Not valid XML (<score-partwise> is never closed).", false},
    };
    for (const Case& c : cases) {
        const auto read = read_musicxml_file(testing::build_zip(c.entries));
        // error() and the track name are each read just in the state that has them, as both sit
        // behind a test of the result.
        ASSERT_EQ(read.has_value(), c.ok) << c.want << ": " << (read ? read->score.tracks.at(0).name : read.error());
        EXPECT_EQ(c.ok ? read->score.tracks.at(0).name : read.error(), c.want);
    }
    // Unlike a plain file, an entry of an archive keeps its UTF-8 mark. The first row above shows
    // that the score reader copes with such text.
    const auto marked = musicxml_file_text(testing::build_zip({{"s.xml", "\xEF\xBB\xBF<a/>"}}));
    ASSERT_TRUE(marked);
    EXPECT_EQ(*marked, "\xEF\xBB\xBF<a/>");

    // Starts with the signature of a zip entry, which is enough to be taken for an archive. The
    // refusal therefore speaks of the .mxl file and not of broken XML or encoding.
    const std::string junk = "PK\x03\x04 and then nothing";
    const auto damaged = read_musicxml_file(std::vector<std::uint8_t>(junk.begin(), junk.end()));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error(), "Could not open the .mxl file: This file isn't a zip archive, or the archive is damaged.");
}

// ---- Files written by other programs ----

std::filesystem::path fixture(const char* name) {
    return base::testing::fixture("musicxml") / name;
}

// The leading colons pick GoogleTest's namespace, since plain testing in this namespace is used
// for the project's own helpers such as build_zip.
class MusicXmlFixtures : public ::testing::Test {
protected:
    void SetUp() override {
        // Stands in SetUp so that the check for the fixture directory runs ahead of each test of
        // this class without being repeated there.
        SKIP_WITHOUT_FIXTURE(base::testing::fixture("musicxml"));
    }
    static base::Result<MusicXmlScore> read(const char* name) {
        return read_musicxml_file(read_file_bytes(fixture(name)));
    }
    // Inside the tests of this class, read_ok means this member and hides the free function of the
    // same name. Its argument is therefore a file name, not XML text.
    static MusicXmlScore read_ok(const char* name) {
        auto result = read(name);
        EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error());
        return result ? *result : MusicXmlScore{};
    }
};

// The first list holds partwise files that parse but have no sounding note; the second is refused
// for its layout, whether or not it has notes.
TEST_F(MusicXmlFixtures, ScoresWithoutNotesOrInTheTimewiseLayoutAreRefused) {
    for (const char* name : {"barlines.xml", "measure-numbering-none.xml", "midi-bank.xml", "partwise-anacrusis.xml",
                             "partwise-basic.xml", "partwise-measure-numbering-measure.xml",
                             "partwise-measure-numbering-none.xml", "partwise-measure-numbering-system.xml",
                             "full-bar-rest.musicxml"}) {
        const auto result = read(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), "This MusicXML file has no notes.") << name;
    }
    for (const char* name : {"timewise-anacrusis.xml", "timewise-basic.xml", "timewise-measure-numbering-measure.xml",
                             "timewise-measure-numbering-none.xml", "timewise-measure-numbering-system.xml"}) {
        const auto result = read(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(),
                  "This MusicXML file is in the timewise layout; save it as partwise (the usual kind) and try again.");
    }
}

// Strings are numbered from the highest, while the tuning starts with the lowest, so string n
// belongs to index 6 - n here. The first note checks out as string 4, open key 50, plus fret 5,
// which is 55; the note on string 6 is 40 + 4 = 44.
TEST_F(MusicXmlFixtures, TabStaffWithBends) {
    const auto read = read_ok("bends.xml");
    ASSERT_EQ(read.score.tracks.size(), 1u);
    const auto& track = read.score.tracks[0];
    EXPECT_EQ(track.name, "Guitar");
    EXPECT_EQ(track.tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    ASSERT_EQ(track.notes.size(), 11u);
    EXPECT_EQ(ticks_of(track), (std::vector<double>{0, 960, 1920, 2880, 3360, 3840, 3840, 3840, 4800, 6720, 7200}));
    const ScoreNote& first = track.notes[0];
    EXPECT_EQ(first.pitch, 55);
    EXPECT_TRUE(first.has_position);
    EXPECT_EQ(first.string, 4u);
    EXPECT_EQ(first.fret, 5);
    EXPECT_EQ(first.technique, 'b');
    EXPECT_EQ(track.notes[5].pitch, 44);         // G#2 on string 6, fret 4
    EXPECT_EQ(track.notes[7].technique, 0);      // the open G in the chord carries no bend
    EXPECT_EQ(track.notes[9].technique, 'r');    // a bend with a release
    EXPECT_EQ(read.score.bar_ticks, (std::vector<double>{0, 3840, 7680}));
    EXPECT_TRUE(read.warnings.empty());
}

// Text outside ASCII has to come through unchanged in the title, the artist and the part name. The
// first note agrees with its tab position: string 5 is open at 45, and fret 3 makes 48.
TEST_F(MusicXmlFixtures, ChordDiagramsTempoAndUnicodeNames) {
    const auto read = read_ok("chord-diagram.musicxml");
    EXPECT_EQ(read.score.title, "雅俗共赏");
    EXPECT_EQ(read.score.artist, "许嵩");  // no composer: the first creator
    ASSERT_EQ(read.score.tracks.size(), 1u);
    const auto& track = read.score.tracks[0];
    EXPECT_EQ(track.name, "伴奏");
    EXPECT_TRUE(track.has_program);
    EXPECT_EQ(track.program, 25);
    EXPECT_EQ(track.tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    ASSERT_GE(track.notes.size(), 5u);
    EXPECT_EQ(track.notes[0].pitch, 48);
    EXPECT_EQ(track.notes[0].string, 5u);
    EXPECT_EQ(track.notes[0].fret, 3);
    EXPECT_EQ(track.notes[4].pitch, 41);
    EXPECT_EQ(track.notes[4].tick, 1920);
    EXPECT_EQ(read.score.chords, (std::vector<ScoreChord>{{0, 0, "C"}, {0, 1920, "Fm"}, {0, 3840, "G"}}));
    EXPECT_EQ(read.score.tempos, (std::vector<ScoreTempo>{{0, 65}}));
}

// The continuation of a tie takes its time without a note of its own, so the onsets lie 1440 ticks
// apart and three notes remain.
TEST_F(MusicXmlFixtures, TiedContinuationsAreNoOnsets) {
    const auto read = read_ok("tie-destination.musicxml");
    const auto& track = read.score.tracks.at(0);
    EXPECT_EQ(track.name, "Acoustic Guitar");
    EXPECT_FALSE(track.has_program);
    ASSERT_EQ(track.notes.size(), 3u);
    EXPECT_EQ(ticks_of(track), (std::vector<double>{0, 1440, 2880}));
    EXPECT_EQ(track.notes[0].pitch, 73);
    EXPECT_EQ(track.notes[0].fret, 9);
    EXPECT_EQ(track.notes[2].pitch, 67);
    EXPECT_EQ(track.notes[2].string, 1u);
    EXPECT_EQ(read.score.chords, (std::vector<ScoreChord>{{0, 0, "F#m"}}));
}

TEST_F(MusicXmlFixtures, PlainStaves) {
    auto read = read_ok("buzzroll.xml");
    ASSERT_EQ(read.score.tracks.size(), 1u);
    EXPECT_EQ(read.score.tracks[0].name, "Track 1");
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 960, 1920, 2880}));
    EXPECT_EQ(read.score.tracks[0].notes[3].pitch, 60);
    EXPECT_EQ(read.score.tracks[0].notes[3].technique, 0);
    // tuning is optional, so a staff that states none is told apart from one with a list.
    EXPECT_FALSE(read.score.tracks[0].tuning);

    read = read_ok("first-bar-tempo.musicxml");
    EXPECT_TRUE(read.score.tempos.empty());  // metronome marks alone set no tempo
    EXPECT_EQ(ticks_of(read.score.tracks.at(0)), (std::vector<double>{0, 960, 1920, 2880, 3840, 4800, 5760, 6720}));
    EXPECT_EQ(read.score.bar_ticks, (std::vector<double>{0, 3840, 7680}));
    EXPECT_TRUE(read.score.bar_marks.empty());

    // The damaged direction costs the file its section but not its note: reading goes on past it.
    read = read_ok("2102-corrupt-direction.xml");
    EXPECT_EQ(read.score.tracks.at(0).notes.size(), 1u);
    EXPECT_TRUE(read.score.sections.empty());

    read = read_ok("track-volume-balance.musicxml");
    ASSERT_EQ(read.score.tracks.size(), 5u);
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 0}));
    EXPECT_EQ(read.score.tracks[0].notes[1].pitch, 53);
    EXPECT_EQ(ticks_of(read.score.tracks[2]), (std::vector<double>{1920}));
    EXPECT_EQ(ticks_of(read.score.tracks[4]), (std::vector<double>{3840}));
    EXPECT_EQ(read.score.bar_ticks, (std::vector<double>{0, 3840, 7680}));

    read = read_ok("partwise-staff-change.xml");
    ASSERT_EQ(read.score.tracks.size(), 2u);
    EXPECT_EQ(read.score.tracks[0].notes.at(0).pitch, 44);
    EXPECT_EQ(read.score.tracks[0].notes.at(0).tick, 240);
    EXPECT_EQ(read.score.tracks[0].notes.at(1).pitch, 48);
}

// Notes stay in the order of the file and are not sorted by tick, so a backup shows as a step back
// from 2880 to 1500. Code that needs rising ticks has to sort them itself. The second bar repeats
// the first 3840 ticks later, as 1500 and 5340 show.
TEST_F(MusicXmlFixtures, BackupsForwardsAndChordsOfComplexMeasures) {
    const auto read = read_ok("partwise-complex-measures.xml");
    ASSERT_EQ(read.score.tracks.size(), 2u);
    EXPECT_EQ(ticks_of(read.score.tracks[0]),
              (std::vector<double>{0, 0, 960, 2640, 2880, 1500, 3840, 3840, 4800, 6480, 6720, 5340}));
    EXPECT_EQ(read.score.tracks[0].notes[1].pitch, 62);
    EXPECT_EQ(ticks_of(read.score.tracks[1]), (std::vector<double>{1920, 960, 1428, 5760, 4800, 5268}));
    EXPECT_EQ(read.score.bar_ticks, (std::vector<double>{0, 3840, 7680}));
    ASSERT_FALSE(read.warnings.empty());
    // Just the end of the message is compared, which leaves the number of moved notes open. Onsets
    // such as 1500 and 1428 are no multiples of 240 and cause the warning.
    EXPECT_TRUE(read.warnings[0].ends_with("weren't on the 16th-note grid (triplets or swing?) and were moved to "
                                           "the nearest 16th."));
}

TEST_F(MusicXmlFixtures, CompressedScoreFoundThroughItsContainer) {
    const auto read = read_ok("compressed.mxl");
    EXPECT_EQ(read.score.title, "Title");
    EXPECT_EQ(read.score.artist, "Composer");
    ASSERT_EQ(read.score.tracks.size(), 1u);
    EXPECT_EQ(read.score.tracks[0].name, "Piano");
    EXPECT_EQ(read.score.tracks[0].program, 0);
    EXPECT_EQ(ticks_of(read.score.tracks[0]), (std::vector<double>{0, 960, 1920, 2880}));
    EXPECT_EQ(read.score.tracks[0].notes[0].pitch, 69);
}

// Runs over whatever lies in the directory, so a new file is covered without being listed. The
// promise is weak but general: either a score with tracks and bars, or a refusal.
TEST_F(MusicXmlFixtures, EveryFileGivesAScoreOrASentence) {
    for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
        const auto result = read_musicxml_file(read_file_bytes(entry.path()));
        if (result) {
            EXPECT_FALSE(result->score.tracks.empty()) << entry.path();
            EXPECT_FALSE(result->score.bar_ticks.empty()) << entry.path();
            EXPECT_TRUE(std::is_sorted(result->score.bar_ticks.begin(), result->score.bar_ticks.end()));
        } else {
            // Refusals for broken XML start with Not valid, and those for unreadable archives with
            // Could not, so a damaged file placed in the directory would fail here.
            EXPECT_TRUE(result.error().starts_with("This ")) << entry.path() << ": " << result.error();
        }
    }
}

}  // namespace
}  // namespace ortle::core
