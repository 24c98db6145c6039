/*
 * Checks read_gpif, which turns the XML text of a GPIF score into a GuitarProScore, along with the
 * small helpers for ids and properties and the refusals of read_gpx. A test starts from a Doc, a
 * valid score of one track, one bar and one note, replaces just the lists it is about, and
 * compares the notes, marks or error that come back. In these documents the data is linked by ids:
 * a master bar names bars, a bar names voices, a voice names beats, and a beat names notes and a
 * rhythm. Times are in ticks, 960 to a quarter note, so a 4/4 bar is 3840. The last tests hold the
 * reader to its limits on size and memory, since shared ids let a short text name a huge score.
 */
#include "ortle/core/gp/gpif.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/core/gp/gpx.hpp"
#include "ortle/core/xml/tokenizer.hpp"
#include "score_checks.hpp"

namespace ortle::core {
namespace {

using testing::ticks_of;

// Pitches run from the lowest string up, so string position 0 is pitch 40 and position 5 is pitch
// 64. The pitches expected below are one of these plus the fret.
constexpr std::string_view kGuitar =
    R"(<Track><Name>Lead</Name><Properties><Property name="Tuning"><Pitches>40 45 50 55 59 64</Pitches></Property></Properties></Track>)";

// The flat lists of a GPIF document, written out as the reader expects them.
struct Doc {
    // The defaults form a complete chain from master bar to note, with note 0 on string position 0
    // at fret 3. A test that replaces one list has to keep the ids the others still refer to, or
    // the chain breaks and the note is never reached.
    std::string score;
    std::string master_track;
    std::string tracks{kGuitar};
    std::string master_bars = "<MasterBar><Time>4/4</Time><Bars>0</Bars></MasterBar>";
    // A bar lists its voices in slots, and -1 marks an empty one.
    std::string bars = R"(<Bar id="0"><Voices>0 -1 -1 -1</Voices></Bar>)";
    std::string voices = R"(<Voice id="0"><Beats>0</Beats></Voice>)";
    std::string beats = R"(<Beat id="0"><Rhythm ref="0"/><Notes>0</Notes></Beat>)";
    std::string notes = fretted_note(0, 0, 3);
    std::string rhythms = R"(<Rhythm id="0"><NoteValue>Quarter</NoteValue></Rhythm>)";

    // Puts the lists into the document as they stand, without escaping or checks, so a test can
    // place malformed or unusual markup in any of them.
    std::string text() const {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GPIF><Score>" + score + "</Score><MasterTrack>" +
               master_track + "</MasterTrack><Tracks>" + tracks + "</Tracks><MasterBars>" + master_bars +
               "</MasterBars><Bars>" + bars + "</Bars><Voices>" + voices + "</Voices><Beats>" + beats +
               "</Beats><Notes>" + notes + "</Notes><Rhythms>" + rhythms + "</Rhythms></GPIF>";
    }

    // A note on a string position and fret, with further children and properties.
    static std::string fretted_note(int id, int string, int fret, std::string_view children = "",
                                    std::string_view properties = "") {
        // The extra children go before Properties and the extra properties after String and Fret.
        // Since the first property of a given name is the one read, a further String or Fret
        // passed in here would not replace these two.
        return "<Note id=\"" + std::to_string(id) + "\">" + std::string(children) +
               "<Properties><Property name=\"String\"><String>" + std::to_string(string) +
               "</String></Property><Property name=\"Fret\"><Fret>" + std::to_string(fret) + "</Fret></Property>" +
               std::string(properties) + "</Properties></Note>";
    }
};

// Reads a document that is meant to be accepted. The ASSERT macros need a function returning void,
// so a refusal is recorded with EXPECT and an empty score is returned. The test then goes on
// running, which is why callers assert the track and note counts before they index.
GuitarProScore read(const Doc& doc) {
    auto result = read_gpif(doc.text());
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    // Moves the score out of the result instead of copying it; the result is not used again.
    return result ? *std::move(result) : GuitarProScore{};
}

// The notes of the only track of a document whose one beat holds one note.
ScoreNote only_note(const Doc& doc) {
    const GuitarProScore read_score = read(doc);
    // The sizes are checked before indexing, so a score of another shape gives a failure message
    // and a default note, not a read past the end of a vector.
    if (read_score.score.tracks.size() != 1 || read_score.score.tracks[0].notes.size() != 1) {
        ADD_FAILURE() << "expected one track with one note";
        return {};
    }
    return read_score.score.tracks[0].notes[0];
}

// Covers three refusals in turn: text that doesn't parse, well-formed XML with another root name,
// and a GPIF root without master bars.
TEST(GpifDocument, RefusesTextThatIsNotXmlOrNotAGpifScore) {
    const std::string broken = "<GPIF><Score></GPIF>";
    // The expected message is taken from the tokenizer itself, so the test requires read_gpif to
    // pass it on unchanged but doesn't fix its wording.
    const auto tokenizer = tokenize_xml(broken);
    ASSERT_FALSE(tokenizer.has_value());
    const auto result = read_gpif(broken);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), tokenizer.error());

    // The root name has to match exactly: other letter case is refused, and so is a longer name
    // that begins with GPIF.
    for (const std::string_view root : {"gpif", "GPIFX", "Gpif"}) {
        std::string text = Doc{}.text();
        text.replace(text.find("<GPIF>"), 6, "<" + std::string(root) + ">");
        // The closing tag is renamed too. With the opening tag alone changed the XML would be
        // malformed, and the refusal would come from the tokenizer, not from the check of the root
        // name.
        text.replace(text.rfind("</GPIF>"), 7, "</" + std::string(root) + ">");
        const auto refused = read_gpif(text);
        ASSERT_FALSE(refused.has_value()) << root;
        EXPECT_EQ(refused.error(), "This isn't a Guitar Pro score (no GPIF inside).");
    }

    Doc no_master_bars;
    no_master_bars.master_bars.clear();
    const auto empty = read_gpif(no_master_bars.text());
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "This Guitar Pro file has no notes.");
}

TEST(GpifDocument, ReadsTitleArtistAndAWholeSmallScore) {
    Doc doc;
    // CDATA text is taken literally and then trimmed, so the spaces around Song go, while the
    // entity in the artist is decoded to a plain ampersand.
    doc.score = "<Title><![CDATA[ Song ]]></Title><Artist>Band &amp; Co</Artist>";
    const GuitarProScore got = read(doc);
    EXPECT_EQ(got.score.title, "Song");
    EXPECT_EQ(got.score.artist, "Band & Co");
    ASSERT_EQ(got.score.tracks.size(), 1u);
    const ScoreTrack& track = got.score.tracks[0];
    EXPECT_EQ(track.name, "Lead");
    EXPECT_EQ(track.tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    // The list holds the start of each bar and then the end of the last one, so a single bar gives
    // two entries.
    EXPECT_EQ(got.score.bar_ticks, (std::vector<double>{0, 3840}));
    ASSERT_EQ(track.notes.size(), 1u);
    // String position 0 is the first (lowest) pitch of the tuning: string number 6.
    EXPECT_EQ(track.notes[0].string, 6u);
    EXPECT_EQ(track.notes[0].fret, 3);
    EXPECT_EQ(track.notes[0].pitch, 43);
    EXPECT_TRUE(track.notes[0].has_position);
    EXPECT_FALSE(track.notes[0].has_velocity);
    EXPECT_TRUE(got.warnings.empty());
}

// A bar lasts numerator * 3840 / denominator ticks: 7/8 is 7 * 480 = 3360. The odd rows fix the
// fallbacks. An unreadable denominator counts as 4 (3/x is 2880) and a zero one as 1 (3/0 is 3 *
// 3840 = 11520). A negative, infinite or NaN numerator gives the length of 4/4, so no bar gets a
// length that is negative or not finite.
TEST(GpifDocument, BarLengthsFromTimeSignatures) {
    const struct {
        std::string_view time;
        double ticks;
    } cases[] = {{"3/4", 2880}, {"6/8", 2880}, {"7/8", 3360}, {" 5 / 4 ", 4800}, {"4", 3840},
                 {"x/y", 3840}, {"3/0", 11520}, {"3/x", 2880}, {"-3/4", 3840}, {"inf/4", 3840}, {"nan/4", 3840}};
    for (const auto& c : cases) {
        Doc doc;
        doc.master_bars = "<MasterBar><Time>" + std::string(c.time) +
                          "</Time><Bars>0</Bars></MasterBar><MasterBar><Bars>0</Bars></MasterBar>";
        const GuitarProScore got = read(doc);
        // The second master bar has no Time and is 3840 long whatever the first one was: a missing
        // signature means 4/4 and is not carried over from the bar before.
        EXPECT_EQ(got.score.bar_ticks, (std::vector<double>{0, c.ticks, c.ticks + 3840})) << c.time;
        // The same bar read twice: the second copy starts at the second bar.
        ASSERT_EQ(got.score.tracks.size(), 1u);
        EXPECT_EQ(ticks_of(got.score.tracks[0]), (std::vector<double>{0, c.ticks})) << c.time;
    }
}

// In the expected marks the third value is how many extra times the passage is played, so count 3
// gives 2. It stays between 1 and 255 for a closing repeat: a count that is missing, unreadable, 0
// or 1 still gives 1, and 1000 gives 255. The attributes must read exactly "true", so "True" sets
// no end sign. A DoubleBar on its own gives a mark, but beside a Repeat with both signs false it
// gives none.
TEST(GpifDocument, RepeatSignsAndDoubleBars) {
    const struct {
        std::string_view children;
        std::vector<ScoreBarMark> marks;
    } cases[] = {
        {R"(<Repeat start="true" end="true" count="3"/>)", {{0, true, 2, true, false}}},
        {R"(<Repeat start="false" end="true"/>)", {{0, true, 1, false, false}}},
        {R"(<Repeat start="false" end="true" count="0"/>)", {{0, true, 1, false, false}}},
        {R"(<Repeat start="false" end="true" count="1"/>)", {{0, true, 1, false, false}}},
        {R"(<Repeat start="false" end="true" count="1000"/>)", {{0, true, 255, false, false}}},
        {R"(<Repeat start="false" end="true" count="x"/>)", {{0, true, 1, false, false}}},
        {R"(<Repeat start="true" end="True"/>)", {{0, false, 0, true, false}}},
        {R"(<Repeat start="false" end="false"/><DoubleBar/>)", {}},
        {R"(<DoubleBar/>)", {{0, false, 0, false, true}}},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.master_bars = "<MasterBar><Time>4/4</Time>" + std::string(c.children) + "<Bars>0</Bars></MasterBar>";
        EXPECT_EQ(read(doc).score.bar_marks, c.marks) << c.children;
    }
}

// Text names the section if there is any, then Letter, and a section with both empty is dropped.
// The bars without a Time are 3840 long each and the last is 3/4, so the final entry is 11520 +
// 2880 = 14400.
TEST(GpifDocument, SectionsByMasterBar) {
    Doc doc;
    doc.master_bars =
        "<MasterBar><Section><Letter>A</Letter><Text>Intro</Text></Section><Bars>0</Bars></MasterBar>"
        "<MasterBar><Section><Letter>B</Letter><Text></Text></Section></MasterBar>"
        "<MasterBar><Section><Letter/><Text/></Section></MasterBar><MasterBar><Time>3/4</Time></MasterBar>";
    const GuitarProScore got = read(doc);
    EXPECT_EQ(got.score.sections, (std::vector<ScoreSection>{{"Intro", 0}, {"B", 3840}}));
    EXPECT_EQ(got.score.bar_ticks, (std::vector<double>{0, 3840, 7680, 11520, 14400}));
}

// The ids in Bars are matched to tracks by their place in the list. Unreadable entries are removed
// before the places are counted, so the two tracks get bars 0 and 2.
TEST(GpifDocument, BarIdsNameOneBarPerTrack) {
    Doc doc;
    doc.tracks = std::string(kGuitar) + std::string(kGuitar);
    // "x" leaves no gap: bar 2 goes to the second track; the third id has no track.
    doc.master_bars = "<MasterBar><Bars>0 x 2 0</Bars></MasterBar>";
    doc.bars = R"(<Bar id="0"><Voices>0</Voices></Bar><Bar id="2"><Voices>1</Voices></Bar>)";
    doc.voices = R"(<Voice id="0"><Beats>0</Beats></Voice><Voice id="1"><Beats>1</Beats></Voice>)";
    doc.beats = R"(<Beat id="0"><Notes>0</Notes></Beat><Beat id="1"><Notes>1</Notes></Beat>)";
    doc.notes = Doc::fretted_note(0, 0, 1) + Doc::fretted_note(1, 5, 2);
    const GuitarProScore got = read(doc);
    ASSERT_EQ(got.score.tracks.size(), 2u);
    ASSERT_EQ(got.score.tracks[0].notes.size(), 1u);
    ASSERT_EQ(got.score.tracks[1].notes.size(), 1u);
    // Note 0 is the lowest string at fret 1, 40 + 1. Note 1 on the other track is string position
    // 5 at fret 2, 64 + 2, and position 5 of six strings is string number 1.
    EXPECT_EQ(got.score.tracks[0].notes[0].pitch, 41);
    EXPECT_EQ(got.score.tracks[1].notes[0].pitch, 66);
    EXPECT_EQ(got.score.tracks[1].notes[0].string, 1u);
}

// The second bar 0 leads to voice 1, beat 1 and note 1, whose later copy has fret 9. The third bar
// has no id and must be ignored: if it were filed under 0 it would be the latest, and lead to note
// 0 at fret 1.
TEST(GpifDocument, TheLaterOfTwoItemsWithOneIdIsRead) {
    Doc doc;
    doc.bars = R"(<Bar id="0"><Voices>0</Voices></Bar><Bar id="0"><Voices>1</Voices></Bar><Bar><Voices>0</Voices></Bar>)";
    doc.voices = R"(<Voice id="0"><Beats>0</Beats></Voice><Voice id="1"><Beats>1</Beats></Voice>)";
    doc.beats = R"(<Beat id="0"><Notes>0</Notes></Beat><Beat id="1"><Notes>1</Notes></Beat>)";
    doc.notes = Doc::fretted_note(0, 0, 1) + Doc::fretted_note(1, 0, 7) + Doc::fretted_note(1, 0, 9);
    EXPECT_EQ(only_note(doc).fret, 9);
}

// A value is a number and a code for the beat unit, and the result is in quarter notes per minute.
// Codes 1 to 5 multiply by 0.5, 1, 1.5, 2 and 3, so "90 3" is 135, and an unknown or missing code
// multiplies by 1. An empty or unreadable number gives 120. Position is a fraction of the bar,
// limited to 0 to 1, with NaN as 0: bar 1 at 0.5 is 3840 + 1920 = 5760. An unreadable bar counts
// as bar 0, and a bar past the last one drops the change.
TEST(GpifDocument, TempoAutomations) {
    const struct {
        std::string_view bar, position, value;
        std::vector<ScoreTempo> tempos;
    } cases[] = {
        {"0", "0", "60 4", {{0, 120}}},
        {"0", "0", "90 3", {{0, 135}}},
        {"0", "0", "120 9", {{0, 120}}},
        {"0", "0", "100 1", {{0, 50}}},
        {"0", "0", "100 5", {{0, 300}}},
        {"0", "0", "", {{0, 120}}},
        {"0", "0", "fast 2", {{0, 120}}},
        {"1", "0.5", "100 2", {{5760, 100}}},
        {"1", "2", "100", {{7680, 100}}},
        {"1", "-1", "100", {{3840, 100}}},
        {"1", "nan", "100", {{3840, 100}}},
        {"x", "0.25", "100", {{960, 100}}},
        {"2", "0", "100", {}},
    };
    for (const auto& c : cases) {
        Doc doc;
        // Two bars, so indexes 0 and 1 exist and index 2 in the table is just past the end.
        doc.master_bars = "<MasterBar><Bars>0</Bars></MasterBar><MasterBar/>";
        // The Volume automation that follows has a value that would pass for a tempo. Its type
        // alone has to keep it out of the results.
        doc.master_track = "<Automations><Automation><Type>Tempo</Type><Bar>" + std::string(c.bar) +
                           "</Bar><Position>" + std::string(c.position) + "</Position><Value>" +
                           std::string(c.value) +
                           "</Value></Automation><Automation><Type>Volume</Type><Bar>0</Bar><Value>60 2</Value>"
                           "</Automation></Automations>";
        EXPECT_EQ(read(doc).score.tempos, c.tempos) << c.bar << " " << c.position << " " << c.value;
    }
}

// The staff's tuning wins over the track's, and an unreadable pitch is left out without losing the
// rest. A drum track gets no tuning and no capo, even where its staff has both. The program comes
// from Sounds first and from GeneralMidi if that number is out of range, as 300 is; with neither
// usable, has_program is false and program is 0. A capo of 30 is limited to 24, while 256 reads as
// 0.
TEST(GpifDocument, TrackKindTuningProgramAndCapo) {
    constexpr std::string_view staff_tuning =
        R"(<Staves><Staff><Properties><Property name="Tuning"><Pitches>38 45 50 55 59 64</Pitches></Property>)"
        R"(<Property name="CapoFret"><Fret>5</Fret></Property></Properties></Staff></Staves>)";
    constexpr std::string_view track_tuning =
        R"(<Properties><Property name="Tuning"><Pitches>28 33 x 38 43</Pitches></Property></Properties>)";
    const struct {
        std::string inner;
        bool drums;
        std::vector<std::int16_t> tuning;
        bool has_program;
        int program;
        int capo;
    } cases[] = {
        {std::string(staff_tuning), false, {38, 45, 50, 55, 59, 64}, false, 0, 5},
        {std::string(track_tuning), false, {28, 33, 38, 43}, false, 0, 0},
        {std::string(staff_tuning) + std::string(track_tuning), false, {38, 45, 50, 55, 59, 64},
         false, 0, 5},
        {"<InstrumentSet><Type>drumKit</Type></InstrumentSet>" + std::string(staff_tuning), true, {}, false, 0, 0},
        {"<InstrumentSet><Type>Percussion</Type></InstrumentSet>", true, {}, false, 0, 0},
        {"<GeneralMidi><Program>25</Program></GeneralMidi>", false, {}, true, 25, 0},
        {"<Sounds><Sound><MIDI><Program>300</Program></MIDI></Sound></Sounds><GeneralMidi><Program>25</Program></GeneralMidi>",
         false, {}, true, 25, 0},
        {"<Sounds><Sound><MIDI><Program>+30</Program></MIDI></Sound></Sounds><GeneralMidi><Program>25</Program></GeneralMidi>",
         false, {}, true, 30, 0},
        {"<GeneralMidi><Program>-1</Program></GeneralMidi>", false, {}, false, 0, 0},
        {R"(<Staves><Staff><Properties><Property name="CapoFret"><Fret>30</Fret></Property></Properties></Staff></Staves>)",
         false, {}, false, 0, 24},
        {R"(<Staves><Staff><Properties><Property name="CapoFret"><Fret>256</Fret></Property></Properties></Staff></Staves>)",
         false, {}, false, 0, 0},
        // The capo is read from the staff only.
        {R"(<Properties><Property name="CapoFret"><Fret>3</Fret></Property></Properties>)", false, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        Doc doc;
        // The first track carries the note so that the file is accepted; the second is the one checked.
        doc.tracks = std::string(kGuitar) + "<Track>" + c.inner + "</Track>";
        const GuitarProScore got = read(doc);
        ASSERT_EQ(got.score.tracks.size(), 2u) << c.inner;
        const ScoreTrack& track = got.score.tracks[1];
        EXPECT_EQ(track.drums, c.drums) << c.inner;
        // An empty list in the table stands for a track without a tuning, hence the value_or.
        EXPECT_EQ(track.tuning.value_or(std::vector<std::int16_t>{}), c.tuning) << c.inner;
        EXPECT_EQ(track.has_program, c.has_program) << c.inner;
        EXPECT_EQ(track.program, c.program) << c.inner;
        EXPECT_EQ(track.capo, c.capo) << c.inner;
    }
}


// Each voice keeps its own position, counted from the start of the bar. In voice 1, beat 0 is an
// eighth (480) and so is the rest in beat 3, which puts beat 1 at 960. Voice 2 starts again at 0.
// The second master bar names the same bar and gives the same ticks plus 3840.
TEST(GpifBar, VoicesAndBeatsAdvanceFromTheBarStart) {
    Doc doc;
    doc.master_bars = "<MasterBar><Bars>0</Bars></MasterBar><MasterBar><Bars>0</Bars></MasterBar>";
    // Voice 1 and 2 both start at the bar's start; -1 and the unknown voice 7 are passed over.
    doc.bars = R"(<Bar id="0"><Voices>1 -1 2 7</Voices></Bar>)";
    // Beat 9 does not exist and moves nothing; beat 3 is a rest and still moves the position;
    // beat 4 is a grace beat that neither moves the position nor adds its two notes.
    doc.voices = R"(<Voice id="1"><Beats>0 9 3 4 1</Beats></Voice><Voice id="2"><Beats>2</Beats></Voice>)";
    doc.beats = R"(<Beat id="0"><Rhythm ref="1"/><Notes>0</Notes></Beat>)"
                R"(<Beat id="1"><Rhythm ref="0"/><Notes>1</Notes></Beat>)"
                R"(<Beat id="2"><Rhythm ref="0"/><Notes>2</Notes></Beat>)"
                R"(<Beat id="3"><Rhythm ref="1"/></Beat>)"
                R"(<Beat id="4"><GraceNotes>BeforeBeat</GraceNotes><Rhythm ref="1"/><Notes>5 6</Notes></Beat>)";
    doc.notes = Doc::fretted_note(0, 0, 0) + Doc::fretted_note(1, 1, 0) + Doc::fretted_note(2, 2, 0) +
                Doc::fretted_note(5, 3, 0) + Doc::fretted_note(6, 4, 0);
    doc.rhythms = R"(<Rhythm id="0"><NoteValue>Quarter</NoteValue></Rhythm><Rhythm id="1"><NoteValue>Eighth</NoteValue></Rhythm>)";
    const GuitarProScore got = read(doc);
    ASSERT_EQ(got.score.tracks.size(), 1u);
    EXPECT_EQ(ticks_of(got.score.tracks[0]), (std::vector<double>{0, 0, 960, 3840, 3840, 4800}));
    // Two master bars each read the grace beat's two notes.
    EXPECT_EQ(got.warnings, (std::vector<std::string>{"4 grace note(s) left out."}));
}

// The checked note is on the second beat, so its tick is the length of the first. Dots add a half,
// then a quarter, and so on: a quarter with two dots is 960 * 1.75 = 1680, and a huge dot count
// ends at the limit of twice the value, 1920. A tuplet multiplies by den / num, so an eighth in
// 3:2 is 480 * 2 / 3 = 320. A tuplet with num 0 or without den is ignored, and an unknown note
// value counts as a quarter.
TEST(GpifBar, BeatDurationsFromRhythms) {
    const struct {
        std::string_view rhythm;
        double ticks;
    } cases[] = {
        {"<NoteValue>Whole</NoteValue>", 3840},
        {"<NoteValue>Half</NoteValue>", 1920},
        {"<NoteValue>Quarter</NoteValue>", 960},
        {"<NoteValue>Eighth</NoteValue>", 480},
        {"<NoteValue>16th</NoteValue>", 240},
        {"<NoteValue>32nd</NoteValue>", 120},
        {"<NoteValue>64th</NoteValue>", 60},
        {"<NoteValue>128th</NoteValue>", 30},
        {"<NoteValue>eighth</NoteValue>", 960},
        {"", 960},
        {R"(<NoteValue>Eighth</NoteValue><AugmentationDot count="1"/>)", 720},
        {R"(<NoteValue>Quarter</NoteValue><AugmentationDot count="2"/>)", 1680},
        {R"(<NoteValue>Quarter</NoteValue><AugmentationDot count="4000000000"/>)", 1920},
        {R"(<NoteValue>Eighth</NoteValue><PrimaryTuplet num="3" den="2"/>)", 320},
        {R"(<NoteValue>Quarter</NoteValue><PrimaryTuplet num="5" den="4"/>)", 768},
        {R"(<NoteValue>Eighth</NoteValue><AugmentationDot count="1"/><PrimaryTuplet num="0" den="2"/>)", 720},
        {R"(<NoteValue>Eighth</NoteValue><PrimaryTuplet num="3"/>)", 480},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.voices = R"(<Voice id="0"><Beats>0 1</Beats></Voice>)";
        doc.beats = R"(<Beat id="0"><Rhythm ref="0"/></Beat><Beat id="1"><Notes>0</Notes></Beat>)";
        doc.rhythms = "<Rhythm id=\"0\">" + std::string(c.rhythm) + "</Rhythm>";
        EXPECT_DOUBLE_EQ(only_note(doc).tick, c.ticks) << c.rhythm;
    }
    // A beat whose rhythm reference is unknown, unreadable or missing lasts a quarter. Rhythm 0 is
    // a half note, so a bad reference taken as id 0 would show up as 1920.
    for (const std::string_view beat : {R"(<Rhythm ref="5"/>)", R"(<Rhythm ref="x"/>)", R"(<Rhythm/>)", ""}) {
        Doc doc;
        doc.voices = R"(<Voice id="0"><Beats>0 1</Beats></Voice>)";
        doc.beats = "<Beat id=\"0\">" + std::string(beat) + R"(</Beat><Beat id="1"><Notes>0</Notes></Beat>)";
        doc.rhythms = R"(<Rhythm id="0"><NoteValue>Half</NoteValue></Rhythm>)";
        EXPECT_EQ(only_note(doc).tick, 960) << beat;
    }
}

// The dynamics are 16 apart, from 15 for PPP to 127 for FFF, which puts MF at 79. MF without an
// accent is left unmarked, with has_velocity false. Accent is a set of flags in which 4 and 8
// count, while 1 and 2 do not. An accent adds 20 once, even when both are set as in 12, and the
// result stops at 127. An unknown or missing dynamic is treated like MF, so an accent on it gives
// 79 + 20 = 99.
TEST(GpifBar, VelocityFromDynamicsAndAccents) {
    const struct {
        std::string_view dynamic;  // the beat's Dynamic element, if any
        std::string_view accent;   // the note's Accent element, if any
        bool has_velocity;
        int velocity;
    } cases[] = {
        {"<Dynamic>PPP</Dynamic>", "", true, 15},
        {"<Dynamic>PP</Dynamic>", "", true, 31},
        {"<Dynamic>P</Dynamic>", "", true, 47},
        {"<Dynamic>MP</Dynamic>", "", true, 63},
        {"<Dynamic>MF</Dynamic>", "", false, 0},
        {"<Dynamic>MF</Dynamic>", "<Accent>8</Accent>", true, 99},
        {"<Dynamic>F</Dynamic>", "", true, 95},
        {"<Dynamic>FF</Dynamic>", "", true, 111},
        {"<Dynamic>FFF</Dynamic>", "<Accent>4</Accent>", true, 127},
        {"", "<Accent>4</Accent>", true, 99},
        {"", "<Accent>1</Accent>", false, 0},
        {"", "<Accent>2</Accent>", false, 0},
        {"", "<Accent>x</Accent>", false, 0},
        {"", "", false, 0},
        {"<Dynamic>ppp</Dynamic>", "", false, 0},
        {"<Dynamic>ppp</Dynamic>", "<Accent>12</Accent>", true, 99},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.beats = R"(<Beat id="0"><Rhythm ref="0"/>)" + std::string(c.dynamic) + "<Notes>0</Notes></Beat>";
        doc.notes = Doc::fretted_note(0, 0, 3, c.accent);
        const ScoreNote note = only_note(doc);
        EXPECT_EQ(note.has_velocity, c.has_velocity) << c.dynamic << c.accent;
        // Without has_velocity the table's 0 is just a filler, so the value is not compared.
        if (c.has_velocity) {
            EXPECT_EQ(note.velocity, c.velocity) << c.dynamic << c.accent;
        }
    }
}

// A note has one technique letter, so the rows with several techniques fix which one wins: a bend
// over a tap, and vibrato, from the beat or the note, over the anti-accent. A property can also be
// present but switched off. Tapped with Flags 0 gives way to the harmonic, and Muted needs an
// Enable child or Flags other than 0, with empty Flags counting as on. Bended and Harmonic need no
// child at all.
TEST(GpifBar, TechniqueLettersAndFlags) {
    // A bend that ends higher than it starts gives 'b', and one that ends lower gives 'r'. Rows
    // without a destination value are decided by the origin: 100.9 gives 'r', while 1.5 or no
    // origin gives 'b'.
    constexpr std::string_view bend_up =
        R"(<Property name="Bended"><Enable/></Property><Property name="BendOriginValue"><Float>0</Float></Property>)"
        R"(<Property name="BendDestinationValue"><Float>100</Float></Property>)";
    const struct {
        std::string beat_children;
        std::string note_children;
        std::string properties;
        // A letter of 0 means that the note has no technique.
        char letter;
        bool dead;
    } cases[] = {
        {"", "", std::string(bend_up), 'b', false},
        {"", "", R"(<Property name="Bended"><Enable/></Property><Property name="BendOriginValue"><Float>100</Float></Property>)"
                 R"(<Property name="BendDestinationValue"><Float>0</Float></Property>)", 'r', false},
        {"", "", R"(<Property name="Bended"/><Property name="BendOriginValue"><Float>100.9</Float></Property>)", 'r', false},
        {"", "", R"(<Property name="Bended"/><Property name="BendOriginValue"><Float>1.5</Float></Property>)", 'b', false},
        {"", "", R"(<Property name="Bended"/>)", 'b', false},
        {"", "", std::string(bend_up) + R"(<Property name="Tapped"><Enable/></Property>)", 'b', false},
        {"", "", R"(<Property name="Tapped"><Enable/></Property>)", 't', false},
        {"", "", R"(<Property name="Tapped"><Flags>0</Flags></Property><Property name="HarmonicType"><HType>Natural</HType></Property>)", '<', false},
        {"", "", R"(<Property name="Harmonic"/>)", '<', false},
        {"<Vibrato>Slight</Vibrato>", "<AntiAccent>Normal</AntiAccent>", "", '~', false},
        {"", "<Vibrato>Wide</Vibrato>", "", '~', false},
        {"", "<AntiAccent>Normal</AntiAccent>", "", '(', false},
        {"", "", R"(<Property name="Muted"><Enable/></Property>)", 0, true},
        {"", "", R"(<Property name="Muted"><Flags>0</Flags></Property>)", 0, false},
        {"", "", R"(<Property name="Muted"><Flags/></Property>)", 0, true},
        {"", "", R"(<Property name="Muted"/>)", 0, false},
        {"", "", R"(<Property name="Muted" name="x"><Enable/></Property>)", 0, true},
        {"", "", R"(<Property><Enable/></Property>)", 0, false},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.beats = R"(<Beat id="0"><Rhythm ref="0"/>)" + c.beat_children + "<Notes>0</Notes></Beat>";
        doc.notes = Doc::fretted_note(0, 0, 3, c.note_children, c.properties);
        const ScoreNote note = only_note(doc);
        EXPECT_EQ(note.technique, static_cast<std::uint8_t>(c.letter)) << c.beat_children << c.note_children << c.properties;
        EXPECT_EQ(note.dead, c.dead) << c.properties;
    }
}

// The source marks the note a slide or hammer-on starts from, but the score puts the letter on the
// note it arrives at. Slide is a set of flags in which 1 and 2 give '/', while 4 and 16 alone give
// nothing. HopoOrigin with Flags 0 is switched off.
TEST(GpifBar, SlideAndHammerFlagsBecomeLettersOnTheNextNote) {
    const struct {
        std::string_view properties;
        std::uint8_t letter;
    } cases[] = {
        {R"(<Property name="Slide"><Flags>2</Flags></Property>)", '/'},
        {R"(<Property name="Slide"><Flags>1</Flags></Property>)", '/'},
        {R"(<Property name="Slide"><Flags>4</Flags></Property>)", 0},
        {R"(<Property name="Slide"><Flags>16</Flags></Property>)", 0},
        {R"(<Property name="HopoOrigin"><Enable/></Property>)", 'h'},
        {R"(<Property name="HopoOrigin"><Flags>0</Flags></Property>)", 0},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.voices = R"(<Voice id="0"><Beats>0 1</Beats></Voice>)";
        doc.beats = R"(<Beat id="0"><Notes>0</Notes></Beat><Beat id="1"><Notes>1</Notes></Beat>)";
        // Both notes are on string position 1, so the second is the next note on the same string
        // and can take the letter.
        doc.notes = Doc::fretted_note(0, 1, 5, "", c.properties) + Doc::fretted_note(1, 1, 7);
        const GuitarProScore got = read(doc);
        ASSERT_EQ(got.score.tracks.size(), 1u);
        ASSERT_EQ(got.score.tracks[0].notes.size(), 2u);
        EXPECT_EQ(got.score.tracks[0].notes[1].technique, c.letter) << c.properties;
    }
}

// Follows seven notes through the reasons to leave one out: the end of a tie, no string, a string
// outside the tuning, no fret. A lyric belongs to the first note of its beat that is kept, so the
// word on beat 1, whose one note is tied, is lost. The first Line alone is used, and a blank one
// counts as no lyric.
TEST(GpifBar, StringsFretsTiesAndLyrics) {
    Doc doc;
    doc.voices = R"(<Voice id="0"><Beats>0 1 2</Beats></Voice>)";
    // Beat 0: the tied note 0 is skipped, note 1 has no string, note 2 a string past the tuning,
    // note 3 no fret; note 4 is the first appended and takes the lyric, note 5 has none.
    doc.beats = R"(<Beat id="0"><Lyrics><Line>la</Line><Line>other</Line></Lyrics><Notes>0 1 2 3 4 5</Notes></Beat>)"
                R"(<Beat id="1"><Lyrics><Line>lost</Line></Lyrics><Notes>0</Notes></Beat>)"
                R"(<Beat id="2"><Lyrics><Line> </Line></Lyrics><Notes>6</Notes></Beat>)";
    // A tie drops a note through its destination attribute. Note 4 is the origin of a tie and
    // stays, since it is the one that is struck.
    doc.notes = Doc::fretted_note(0, 0, 1, R"(<Tie origin="false" destination="true"/>)") +
                R"(<Note id="1"><Properties><Property name="Fret"><Fret>3</Fret></Property></Properties></Note>)" +
                Doc::fretted_note(2, 6, 3) +
                R"(<Note id="3"><Properties><Property name="String"><String>2</String></Property></Properties></Note>)" +
                Doc::fretted_note(4, 0, 3, R"(<Tie origin="true" destination="false"/>)") + Doc::fretted_note(5, 5, -2) +
                Doc::fretted_note(6, 3, 12);
    const GuitarProScore got = read(doc);
    ASSERT_EQ(got.score.tracks.size(), 1u);
    const auto& notes = got.score.tracks[0].notes;
    // Note 5 on string number 1 therefore precedes note 4 on string number 6, though the beat
    // names them the other way round.
    ASSERT_EQ(notes.size(), 3u);
    // Notes at one tick come in string order.
    EXPECT_EQ(notes[1].lyric, "la");
    EXPECT_EQ(notes[1].string, 6u);
    EXPECT_EQ(notes[1].pitch, 43);
    EXPECT_EQ(notes[0].lyric, std::nullopt);
    EXPECT_EQ(notes[0].string, 1u);
    EXPECT_EQ(notes[0].fret, 0);   // a negative fret is written as 0 ...
    EXPECT_EQ(notes[0].pitch, 62);  // ... but sounds as given
    // Beat 1 keeps no note but still lasts a quarter, so beat 2 starts at 2 * 960.
    EXPECT_EQ(notes[2].tick, 1920);
    EXPECT_EQ(notes[2].lyric, std::nullopt);
    EXPECT_EQ(notes[2].string, 3u);
    EXPECT_EQ(notes[2].pitch, 67);
}

// A drum note needs no string or fret. Its key is the Midi property if there is one, and otherwise
// its articulation's number, counted through all elements in one list: here 0 is 36, 1 is
// unreadable and 2 is 49. An unreadable number or an index past the end gives 38, and a note that
// names no articulation gives 36, the number at index 0.
TEST(GpifBar, DrumKeysFromMidiNumbersOrArticulations) {
    Doc doc;
    doc.tracks = std::string(kGuitar) +
                 "<Track><InstrumentSet><Type>drumKit</Type><Elements>"
                 "<Element><Articulations><Articulation><OutputMidiNumber>36</OutputMidiNumber></Articulation>"
                 "<Articulation><OutputMidiNumber>x</OutputMidiNumber></Articulation></Articulations></Element>"
                 "<Element><Articulations><Articulation><OutputMidiNumber>49</OutputMidiNumber></Articulation>"
                 "</Articulations></Element></Elements></InstrumentSet>"
                 R"(<Properties><Property name="DiagramCollection"><Items><Item id="0" name="E"/></Items></Property></Properties></Track>)";
    doc.master_bars = "<MasterBar><Bars>0 1</Bars></MasterBar>";
    doc.bars = R"(<Bar id="0"><Voices>0</Voices></Bar><Bar id="1"><Voices>1</Voices></Bar>)";
    doc.voices = R"(<Voice id="0"><Beats>0</Beats></Voice><Voice id="1"><Beats>1</Beats></Voice>)";
    doc.beats = R"(<Beat id="0"><Notes>0</Notes></Beat>)"
                R"(<Beat id="1"><Chord>0</Chord><Dynamic>FF</Dynamic><Lyrics><Line>hey</Line></Lyrics><Notes>1 2 3 4 5 6</Notes></Beat>)";
    doc.notes = Doc::fretted_note(0, 0, 0) +
                R"(<Note id="1"><InstrumentArticulation>2</InstrumentArticulation><Properties><Property name="Midi"><Number>42</Number></Property>)"
                R"(<Property name="Muted"><Enable/></Property><Property name="Slide"><Flags>2</Flags></Property></Properties></Note>)"
                R"(<Note id="2"><InstrumentArticulation>2</InstrumentArticulation></Note>)"
                R"(<Note id="3"><InstrumentArticulation>1</InstrumentArticulation><Vibrato>Slight</Vibrato></Note>)"
                R"(<Note id="4"><InstrumentArticulation>3</InstrumentArticulation></Note>)"
                R"(<Note id="5"/>)"
                R"(<Note id="6"><Properties><Property name="Midi"><Number>65578</Number></Property></Properties></Note>)";
    const GuitarProScore got = read(doc);
    ASSERT_EQ(got.score.tracks.size(), 2u);
    const ScoreTrack& drums = got.score.tracks[1];
    EXPECT_TRUE(drums.drums);
    EXPECT_EQ(drums.tuning, std::nullopt);
    std::vector<int> pitches;
    // Beat 1 has a lyric, and its notes include a muted one, a slide and a vibrato, so these
    // checks show that a drum track takes none of them. The dynamic does apply: FF is 111.
    for (const ScoreNote& note : drums.notes) {
        pitches.push_back(note.pitch);
        EXPECT_FALSE(note.dead);
        EXPECT_EQ(note.technique, 0);
        EXPECT_EQ(note.lyric, std::nullopt);
        EXPECT_FALSE(note.has_position);
        EXPECT_TRUE(note.has_velocity);
        EXPECT_EQ(note.velocity, 111);
    }
    // 65578 keeps its low 16 bits: 42.
    EXPECT_EQ(pitches, (std::vector<int>{42, 49, 38, 38, 36, 42}));
    // Chord symbols are kept for drum tracks as well. The values are the track index, the tick and
    // the name.
    EXPECT_EQ(got.score.chords, (std::vector<ScoreChord>{{1, 0, "E"}}));
}

// A beat's Chord is an id that is looked up in the diagram items. Of two items with one id the
// later wins, and an unknown id or a missing or blank name gives no symbol. A name is kept as
// written, with the spaces around it, unlike the title of the score.
TEST(GpifBar, ChordNamesFromTheDiagramCollection) {
    const struct {
        std::string track_properties;  // inside the track's own Properties
        std::string staff_properties;  // inside the first staff's Properties
        std::string chord;             // the beat's Chord text
        std::vector<std::string> names;
    } cases[] = {
        {R"(<Property name="DiagramCollection"><Items><Item id="3" name="Am7"/><Item id="3" name="C/G"/></Items></Property>)",
         "", "3", {"C/G"}},
        {R"(<Property name="DiagramCollection"><Items><Item id="3" name=" "/></Items></Property>)", "", "3", {}},
        {R"(<Property name="DiagramCollection"><Items><Item id="3"/><Item name="D"/></Items></Property>)", "", "3", {}},
        {R"(<Property name="DiagramCollection"><Items><Item id="3" name="Am7"/></Items></Property>)", "", "4", {}},
        {"", R"(<Property name="DiagramCollection"><Items><Item id="3" name=" G "/></Items></Property>)", "3", {" G "}},
        // A track property without Items wins over the staff's.
        {R"(<Property name="DiagramCollection"/>)",
         R"(<Property name="DiagramCollection"><Items><Item id="3" name="G"/></Items></Property>)", "3", {}},
    };
    for (const auto& c : cases) {
        Doc doc;
        doc.tracks = "<Track><Staves><Staff><Properties><Property name=\"Tuning\"><Pitches>40 45 50 55 59 64</Pitches>"
                     "</Property>" + c.staff_properties + "</Properties></Staff></Staves><Properties>" +
                     c.track_properties + "</Properties></Track>";
        // The empty beat 1 comes first and lasts a quarter, so a symbol has to land at tick 960.
        // This shows that it takes its beat's position and not the bar's start.
        doc.voices = R"(<Voice id="0"><Beats>1 0</Beats></Voice>)";
        doc.beats = "<Beat id=\"0\"><Chord>" + c.chord + "</Chord><Notes>0</Notes></Beat><Beat id=\"1\"/>";
        const GuitarProScore got = read(doc);
        std::vector<std::string> names;
        for (const ScoreChord& chord : got.score.chords) {
            EXPECT_EQ(chord.track, 0u);
            EXPECT_EQ(chord.tick, 960);
            names.push_back(chord.text);
        }
        EXPECT_EQ(names, c.names) << c.track_properties << c.staff_properties;
    }
}

// One note is named by three beats, and the middle one adds vibrato, which wins over the note's
// own anti-accent. The third letter has to be '(' again: what a beat adds must not be stored in
// the shared note.
TEST(GpifBar, ASharedNoteTakesEachBeatsVibrato) {
    Doc doc;
    doc.voices = R"(<Voice id="0"><Beats>0 1 0</Beats></Voice>)";
    doc.beats = R"(<Beat id="0"><Notes>0</Notes></Beat><Beat id="1"><Vibrato>Wide</Vibrato><Notes>0</Notes></Beat>)";
    doc.notes = Doc::fretted_note(0, 2, 0, "<AntiAccent>Normal</AntiAccent>");
    const GuitarProScore got = read(doc);
    ASSERT_EQ(got.score.tracks.size(), 1u);
    std::string letters;
    for (const ScoreNote& note : got.score.tracks[0].notes) letters += static_cast<char>(note.technique);
    EXPECT_EQ(letters, "(~(");
}

// Sharing ids makes the score grow as a product of the list lengths, so the size of the text says
// little about the cost of reading it. The refusal has to depend on what is followed and copied,
// not on what is kept at the end.
TEST(GpifBar, RefusesBarsThatRepeatMoreThanAnImportCanHold) {
    const std::string refusal =
        "This Guitar Pro score is too large to read: its bars repeat more voices, beats, notes, lyrics or chords "
        "than an import can hold.";
    std::string many_beats;
    for (int i = 0; i < 3000; ++i) many_beats += "0 ";
    std::string many_notes;
    for (int i = 0; i < 1500; ++i) many_notes += "0 ";

    // A few kilobytes that would name 4.5 million notes (each one continuing a tied note, so
    // that none is kept and only the ids followed count).
    Doc notes;
    notes.voices = "<Voice id=\"0\"><Beats>" + many_beats + "</Beats></Voice>";
    notes.beats = "<Beat id=\"0\"><Notes>" + many_notes + "</Notes></Beat>";
    notes.notes = Doc::fretted_note(0, 0, 3, "<Tie origin=\"false\" destination=\"true\"/>");
    auto result = read_gpif(notes.text());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), refusal);

    // One long lyric sung on thousands of beats.
    Doc lyric;
    // The word is 32,768 bytes long and would be copied 3,000 times, about 98 MB, although the
    // number of notes is small.
    lyric.voices = "<Voice id=\"0\"><Beats>" + many_beats + "</Beats></Voice>";
    lyric.beats = "<Beat id=\"0\"><Lyrics><Line>" + std::string(1 << 15, 'a') + "</Line></Lyrics><Notes>0</Notes></Beat>";
    result = read_gpif(lyric.text());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), refusal);

    // Within the limits the same sharing reads.
    Doc shared;
    shared.voices = "<Voice id=\"0\"><Beats>" + many_beats + "</Beats></Voice>";
    shared.beats = "<Beat id=\"0\"><Lyrics><Line>la</Line></Lyrics><Notes>0 0</Notes></Beat>";
    const GuitarProScore got = read(shared);
    ASSERT_EQ(got.score.tracks.size(), 1u);
    // A beat that names the same note twice yields two notes, so 3,000 beats give 6,000.
    EXPECT_EQ(got.score.tracks[0].notes.size(), 6000u);
    // All the beats are in one 4/4 bar, far more than it can hold. They are not cut off at its end
    // and go on a quarter apart.
    EXPECT_EQ(got.score.tracks[0].notes.back().tick, 2999 * 960);
}

namespace gpif_test {

// `count` copies of `item`, joined.
std::string times(std::string_view item, std::size_t count) {
    std::string text;
    // Reserves the full length first, since the longest text built here is 8 MB and would
    // otherwise be reallocated as it grows.
    text.reserve(item.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += item;
    return text;
}

}  // namespace gpif_test

// Each case passes one limit while staying under the others, so the expected message shows which
// one stopped the reading. The memory bound shows that it stopped early and didn't build the whole
// score before counting.
TEST(GpifDocument, RefusesAScorePastTheSongLimitsWithinSmallMemory) {
    const std::string many_beats = gpif_test::times("0 ", 1000);
    // A case starts from the default document and replaces the lists it needs. most_bytes is the
    // bound that the peak must stay below, written as mebibytes shifted by 20.
    struct Case { const char* what; Doc doc; std::string error; std::uint64_t most_bytes; };
    std::vector<Case> cases;
    {
        // A few kilobytes whose bars name 600,000 notes: the reading stops at the 500,001st.
        Case c{"notes", {}, "This song holds more than 500,000 notes, more than Tunvale opens.", 96u << 20};
        c.doc.master_bars = gpif_test::times("<MasterBar><Time>4/4</Time><Bars>0</Bars></MasterBar>", 100);
        c.doc.voices = "<Voice id=\"0\"><Beats>" + many_beats + "</Beats></Voice>";
        c.doc.beats = "<Beat id=\"0\"><Notes>" + gpif_test::times("0 ", 6) + "</Notes></Beat>";
        cases.push_back(std::move(c));
    }
    {
        // One bar of 1,000,000 whole notes, longer than a song.
        Case c{"bar length", {}, "This song holds more than 838,860 spaces, more than Tunvale opens.", 1u << 20};
        // The length is 1,000,000 * 3840 ticks from a few characters of text. With a bound of 1
        // MiB, nothing may be allocated in proportion to it.
        c.doc.master_bars = "<MasterBar><Time>1000000/1</Time><Bars>0</Bars></MasterBar>";
        cases.push_back(std::move(c));
    }
    {
        // Bars that together pass the longest song, each bar short.
        Case c{"song length", {}, "This song holds more than 838,860 spaces, more than Tunvale opens.", 8u << 20};
        // One 64/4 bar is 64 * 960 = 61,440 ticks, and 14,000 of them are 860,160,000. The bars
        // name no notes, so the length alone has to cause the refusal.
        c.doc.master_bars = gpif_test::times("<MasterBar><Time>64/4</Time></MasterBar>", 14000);
        cases.push_back(std::move(c));
    }
    {
        // A voice that names 4,000,000 beats in 8 MB: no more ids are read than may be followed.
        Case c{"a long id list", {}, "This Guitar Pro score is too large to read: its bars repeat more voices, beats, "
                                     "notes, lyrics or chords than an import can hold.", 48u << 20};
        // Kept whole as 64-bit ids in a vector that doubles as it grows, this list would need 32
        // MiB next to the old 16 MiB, which already reaches the bound of 48 MiB.
        c.doc.voices = "<Voice id=\"0\"><Beats>" + gpif_test::times("0 ", 4'000'000) + "</Beats></Voice>";
        c.doc.beats = R"(<Beat id="0"/>)";
        cases.push_back(std::move(c));
    }
    {
        // One beat with a chord symbol, named 100,001 times.
        Case c{"chord symbols", {}, "This song holds more than 100,000 chord symbols, more than Tunvale opens.",
               24u << 20};
        // The diagram goes into the track's own Properties, beside the tuning. The position is
        // found in a second copy with the same text, so it fits the string being changed.
        c.doc.tracks = std::string(kGuitar).insert(
            std::string(kGuitar).find("</Properties>"),
            R"(<Property name="DiagramCollection"><Items><Item id="1" name="G"/></Items></Property>)");
        c.doc.voices = "<Voice id=\"0\"><Beats>" + gpif_test::times("0 ", 100001) + "</Beats></Voice>";
        c.doc.beats = R"(<Beat id="0"><Chord>1</Chord><Notes>0</Notes></Beat>)";
        cases.push_back(std::move(c));
    }
    {
        // 400,000 distinct notes named once each: few ids followed, but more facts than the
        // reader keeps.
        Case c{"facts", {}, "This Guitar Pro score is too large to read: its bars repeat more voices, beats, notes, "
                            "lyrics or chords than an import can hold.", 160u << 20};
        // 400,000 is below the limit of 500,000 notes, so the refusal expected here is the general
        // one about size.
        std::string ids, notes;
        for (int i = 0; i < 400000; ++i) {
            ids += std::to_string(i) + ' ';
            notes += "<Note id=\"" + std::to_string(i) + "\"/>";
        }
        c.doc.beats = "<Beat id=\"0\"><Notes>" + ids + "</Notes></Beat>";
        c.doc.notes = notes;
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        // The text is built before the counter exists, so the document's own construction falls
        // outside the measurement.
        const std::string text = c.doc.text();
        base::testing::AllocationCounter counter;
        const auto result = read_gpif(text);
        // The peak is taken before the checks, so strings built for failure messages can't add to
        // it.
        const std::uint64_t peak = counter.peak_bytes();
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_LT(peak, c.most_bytes) << c.what << " took " << peak << " bytes";
    }
}

// Calls the helpers directly on a small tree, so that a fault in reading numbers or properties
// isn't hidden behind the rest of the reader.
TEST(GpifReading, IdListsAndProperties) {
    const auto root = tokenize_xml(
        R"(<Note><Ids> 0 x -1	+7 99999999999999999999 9223372036854775807 -9223372036854775808 3- </Ids>)"
        R"(<Properties><Property name="Fret"><Fret>12</Fret></Property><Property name="Fret"><Fret>5</Fret></Property>)"
        R"(<Property name="String"><String> +2 </String></Property><Property name="Bad"><Bad>1 2</Bad></Property></Properties>)"
        R"(<Properties><Property name="Late"><Late>1</Late></Property></Properties></Note>)");
    ASSERT_TRUE(root.has_value());
    // The list is split at spaces and tabs, and an entry has to be a whole number from end to end:
    // "3-" is dropped, not read as 3, and so is a number too large for 64 bits. Both extreme
    // values are accepted. The smallest is written through numeric_limits because its digits
    // without the sign don't fit a signed 64-bit literal.
    EXPECT_EQ(gpif_id_list(xml_child(*root, "Ids")),
              (std::vector<std::int64_t>{0, -1, 7, 9223372036854775807, std::numeric_limits<std::int64_t>::min()}));
    // A null element reads as an empty list, so the result of a lookup can be passed in without a
    // check.
    EXPECT_TRUE(gpif_id_list(nullptr).empty());
    // The first property of a name is used here, in contrast to items with one id, where the later
    // is read.
    EXPECT_EQ(gpif_property_int(*root, "Fret", "Fret"), 12);
    EXPECT_EQ(gpif_property_int(*root, "String", "String"), 2);
    // Text with two numbers is not a number, so there is no value, not the first of the two.
    EXPECT_EQ(gpif_property_int(*root, "Bad", "Bad"), std::nullopt);
    EXPECT_EQ(gpif_property_int(*root, "Fret", "Other"), std::nullopt);
    // The search covers just the first Properties element, so a property in the second one is not
    // found.
    EXPECT_EQ(gpif_property(*root, "Late"), nullptr);
}

TEST(GpifFiles, GpxRefusalsPassThroughUnchanged) {
    const std::vector<std::uint8_t> not_gpx{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
    // The expected error comes from unpack_gpx on the same bytes, so the test holds whatever the
    // wording is, as long as read_gpx neither changes it nor adds to it.
    const auto expected = unpack_gpx(not_gpx);
    ASSERT_FALSE(expected.has_value());
    const auto got = read_gpx(not_gpx);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), expected.error());
}

}  // namespace
}  // namespace ortle::core
