/*
 * Checks how a single MusicXML note or harmony element becomes score values: MIDI key, tab
 * position, technique letter, dead flag, lyric, velocity and chord text. Each test sets small XML
 * fragments into such an element, runs them through the tokenizer and hands the parsed element to
 * the reader under test. Most tests are tables of fragment and expected value. They share no
 * state, so rows can be added or reordered freely.
 */
#include "ortle/core/musicxml/note_content.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

// EXPECT records a malformed fragment without stopping the test, so an empty element is returned
// to give the caller something valid to work on. error() is read just in the failing branch.
XmlElement parse_xml(const std::string& text) {
    auto root = tokenize_xml(text);
    EXPECT_TRUE(root) << (root ? "" : root.error());
    return root ? *root : XmlElement{};
}

// The text starts inside the open note tag, so inner must bring the closing bracket itself. That
// lets a caller put attributes in front of it, as the velocity rows do with dynamics.
MusicXmlNoteReading read_note(const std::string& inner, const UnpitchedKeys& keys = {}) {
    return read_note_content(parse_xml("<note" + inner + "</note>"), keys);
}

// Adds the closing bracket, so callers pass children alone. A refused note comes back as nullopt,
// which keeps it apart from the valid key 0.
std::optional<std::int16_t> pitch_of(const std::string& inner) {
    const auto reading = read_note(">" + inner);
    if (!reading.content) return std::nullopt;
    return reading.content->pitch;
}

// The key is 12 * (octave + 1) + step + alter, held within 0 to 127: C with alter 1 in octave 4
// gives 60 + 1 = 61, and B with alter 1 in octave 9 gives 132, held at 127. A missing or
// unreadable octave counts as 4, but nan counts as 0 and gives 12. An octave loses its fraction
// (4.9 acts as 4), while a half alter rounds away from zero, to 61 or 59.
TEST(MusicXmlNoteContent, PitchFromStepAlterAndOctave) {
    struct Case { const char* pitch; std::optional<std::int16_t> key; };
    const Case cases[] = {
        {"<step>C</step><alter>1</alter><octave>4</octave>", 61},
        {"<step>C</step>", 60},
        {"<step> A </step><octave>4</octave>", 69},
        {"<step>c</step><octave>4</octave>", std::nullopt},
        {"<step>H</step><octave>4</octave>", std::nullopt},
        {"<step>CC</step><octave>4</octave>", std::nullopt},
        {"<octave>4</octave>", std::nullopt},
        {"<step>C</step><alter>0.5</alter><octave>4</octave>", 61},
        {"<step>C</step><alter>-0.5</alter><octave>4</octave>", 59},
        {"<step>C</step><octave>4.9</octave>", 60},
        {"<step>C</step><octave>-1.5</octave>", 0},
        {"<step>B</step><alter>1</alter><octave>9</octave>", 127},
        {"<step>C</step><octave>-3</octave>", 0},
        {"<step>C</step><alter>1e300</alter><octave>1e300</octave>", 127},
        {"<step>C</step><alter>nan</alter><octave>nan</octave>", 12},
        {"<step>E</step><octave>two</octave>", 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pitch_of(std::string("<pitch>") + c.pitch + "</pitch>"), c.key) << c.pitch;
        EXPECT_FALSE(read_note(std::string("><pitch>") + c.pitch + "</pitch>").unpitched);
    }
}

TEST(MusicXmlNoteContent, UnpitchedNotesTakeTheInstrumentKeyOrTheDisplayPosition) {
    const UnpitchedKeys keys = {{"P1-I36", 35}, {"P1-I39", 38}};
    // Both sources are present and differ: the instrument maps to 38, while the displayed E4 would
    // be 64. Getting 38 shows that the key map is asked first.
    auto mapped = read_note("><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
                       "<instrument id=\"P1-I39\"/>",
                       keys);
    ASSERT_TRUE(mapped.content);
    EXPECT_EQ(mapped.content->pitch, 38);
    EXPECT_TRUE(mapped.unpitched);

    // An instrument id that the map lacks falls back to the display position: E in octave 4 is 12
    // * 5 + 4 = 64.
    auto displayed = read_note("><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched>"
                          "<instrument id=\"other\"/>",
                          keys);
    ASSERT_TRUE(displayed.content);
    EXPECT_EQ(displayed.content->pitch, 64);
    EXPECT_EQ(read_note("><unpitched><display-step>C</display-step></unpitched>").content->pitch, 60);

    auto neither = read_note("><unpitched/>", keys);
    EXPECT_FALSE(neither.content);
    EXPECT_TRUE(neither.unpitched);  // its part still becomes a percussion part

    auto nothing = read_note("><duration>1</duration>");
    EXPECT_FALSE(nothing.content);
    EXPECT_FALSE(nothing.unpitched);
}

// Both values must be whole numbers, in either order. A leading plus is accepted; a minus, a
// decimal point or text is not. 4294967296 is 2^32, one more than 32 unsigned bits hold, so it is
// refused instead of wrapping to 0. The note itself survives a refused position.
TEST(MusicXmlNoteContent, TabPositionNeedsBothNumbers) {
    struct Case { const char* technical; bool has; std::uint32_t string, fret; };
    const Case cases[] = {
        {"<string>1</string><fret>0</fret>", true, 1, 0},
        {"<fret>+12</fret><string>6</string>", true, 6, 12},
        {"<string>1</string><fret>-1</fret>", false, 0, 0},
        {"<string>1</string><fret>x</fret>", false, 0, 0},
        {"<string>1</string>", false, 0, 0},
        {"<string>1.0</string><fret>3</fret>", false, 0, 0},
        {"<string>4294967296</string><fret>3</fret>", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto reading = read_note(std::string("><pitch><step>E</step></pitch><notations><technical>") + c.technical +
                                  "</technical></notations>");
        ASSERT_TRUE(reading.content);
        EXPECT_EQ(reading.content->has_position, c.has) << c.technical;
        if (c.has) {
            EXPECT_EQ(reading.content->string, c.string);
            EXPECT_EQ(reading.content->fret, c.fret);
        }
    }
    // Only the first notations is looked at.
    const auto second = read_note("><pitch><step>E</step></pitch><notations><tied type=\"stop\"/></notations>"
                             "<notations><technical><string>1</string><fret>0</fret></technical></notations>");
    EXPECT_FALSE(second.content->has_position);
}

// The order of the rules matters: a prefixed other-technical text beats hammer-on, and tap beats
// the parenthesised notehead. The letter belongs to the note that is reached, so hammer-on,
// pull-off and slide give nothing at type start; a hammer-on without a type counts as reached. A
// bend that holds a release gives r in place of b. The value 0 means no technique.
TEST(MusicXmlNoteContent, TechniqueLetterByTheFirstRuleThatMatches) {
    struct Case { const char* notations; const char* notehead; char letter; };
    const Case cases[] = {
        {"<technical><other-technical>ortle:/</other-technical></technical>", "", '/'},
        {"<technical><other-technical>ortle:v</other-technical><hammer-on/></technical>", "", 'v'},
        {"<technical><other-technical>fingering</other-technical><other-technical>ortle:x</other-technical></technical>", "", 'x'},
        // A bare prefix stops the search among other-technical texts; later rules still apply.
        {"<technical><other-technical>ortle:</other-technical><other-technical>ortle:v</other-technical><tap/></technical>", "", 't'},
        {"<technical><other-technical>ortle: h</other-technical></technical>", "", 0},
        {"<technical><hammer-on type=\"start\">H</hammer-on></technical>", "", 0},
        {"<technical><hammer-on type=\"stop\">H</hammer-on></technical>", "", 'h'},
        {"<technical><hammer-on>H</hammer-on></technical>", "", 'h'},
        {"<technical><pull-off type=\"start\"/></technical>", "", 0},
        {"<technical><pull-off type=\"stop\"/></technical>", "", 'p'},
        {"<technical><bend><bend-alter>2</bend-alter></bend></technical>", "", 'b'},
        {"<technical><bend><bend-alter>-2</bend-alter><release/></bend></technical>", "", 'r'},
        {"<technical><tap/></technical>", "", 't'},
        {"<technical><harmonic><natural/></harmonic></technical>", "", '<'},
        {"<technical/><slide type=\"stop\"/>", "", '/'},
        {"<glissando type=\"stop\"/>", "", '/'},
        {"<slide type=\"start\"/>", "", 0},
        {"<ornaments><wavy-line type=\"start\"/></ornaments>", "", '~'},
        {"<ornaments><vibrato/></ornaments>", "", '~'},
        {"<ornaments><trill-mark/></ornaments>", "", 0},
        {"<technical/>", "<notehead parentheses=\"yes\">normal</notehead>", '('},
        {"<technical><tap/></technical>", "<notehead parentheses=\"yes\">normal</notehead>", 't'},
    };
    for (const auto& c : cases) {
        const auto reading = read_note(std::string("><pitch><step>E</step></pitch>") + c.notehead + "<notations>" +
                                  c.notations + "</notations>");
        ASSERT_TRUE(reading.content);
        EXPECT_EQ(reading.content->technique, static_cast<std::uint8_t>(c.letter)) << c.notations;
    }
    // Without notations a parenthesised notehead gives no letter.
    EXPECT_EQ(read_note("><pitch><step>E</step></pitch><notehead parentheses=\"yes\">normal</notehead>").content->technique, 0);
}

TEST(MusicXmlNoteContent, DeadNoteLyricAndVelocity) {
    const auto dead = read_note("><pitch><step>E</step></pitch><notehead>x</notehead>");
    EXPECT_TRUE(dead.content->dead);
    EXPECT_FALSE(read_note("><pitch><step>E</step></pitch><notehead>cross</notehead>").content->dead);

    // A syllable that begins or continues a word gets a hyphen. Lyric number 1 is preferred
    // wherever it stands. Without numbers the first lyric is taken, and if it has no text the
    // later ones are not tried.
    struct LyricCase { const char* lyrics; std::optional<std::string> text; };
    const LyricCase lyrics[] = {
        {"<lyric><syllabic>middle</syllabic><text>lo</text></lyric>", "lo-"},
        {"<lyric number=\"1\"><syllabic>begin</syllabic><text>Hel</text></lyric>", "Hel-"},
        {"<lyric><syllabic>end</syllabic><text>lo</text></lyric>", "lo"},
        {"<lyric number=\"2\"><text>two</text></lyric><lyric number=\"1\"><text>one</text></lyric>", "one"},
        {"<lyric/><lyric><text>late</text></lyric>", std::nullopt},
        {"<lyric><text></text></lyric>", std::nullopt},
        {"<lyric><syllabic>single</syllabic></lyric>", std::nullopt},
    };
    for (const auto& c : lyrics)
        EXPECT_EQ(read_note(std::string("><pitch><step>E</step></pitch>") + c.lyrics).content->lyric, c.text) << c.lyrics;

    struct VelocityCase { const char* dynamics; std::optional<int> velocity; };
    // Dynamics are a percentage of velocity 90, held within 1 to 127: 200 gives 180 and so 127,
    // and 0 gives 1. Values that are not finite give no velocity instead of a held one.
    const VelocityCase velocities[] = {{"100", 90}, {"200", 127}, {"0", 1}, {"abc", std::nullopt},
                                       {"100.00", 90}, {"inf", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& c : velocities) {
        const auto reading = read_note(std::string(" dynamics=\"") + c.dynamics + "\"><pitch><step>E</step></pitch>");
        EXPECT_EQ(reading.content->has_velocity, c.velocity.has_value()) << c.dynamics;
        if (c.velocity) { EXPECT_EQ(reading.content->velocity, *c.velocity) << c.dynamics; }
    }
}

// Names are spelled from the pitch class, not from letter plus alter: B raised by 1 is 11 + 1 =
// 12, which wraps to 0 and prints as C. A text attribute on kind replaces the suffix of the kind
// word. An unknown kind such as pedal leaves the root bare and an unreadable bass is dropped, but
// without a readable root there is no chord.
TEST(MusicXmlNoteContent, ChordSymbols) {
    struct Case { const char* harmony; std::optional<std::string> text; };
    const Case cases[] = {
        {"<root><root-step>F</root-step><root-alter>1</root-alter></root><kind>minor-seventh</kind>"
         "<bass><bass-step>C</bass-step></bass>", "F#m7/C"},
        {"<root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>dominant</kind>", "Bb7"},
        {"<root><root-step>C</root-step></root><kind text=\"maj\">major</kind>", "Cmaj"},
        {"<root><root-step>C</root-step></root><kind text=\"\">minor</kind>", "C"},
        {"<root><root-step>D</root-step></root><kind>major-minor</kind>", "Dm(maj7)"},
        {"<root><root-step>D</root-step></root><kind>pedal</kind>", "D"},
        {"<root><root-step>A</root-step></root>", "A"},
        {"<root><root-step>B</root-step><root-alter>1</root-alter></root><kind>major</kind>", "C"},
        {"<root><root-step>E</root-step></root><kind>minor</kind><bass><bass-step>h</bass-step></bass>", "Em"},
        {"<root><root-step>x</root-step></root><kind>minor</kind>", std::nullopt},
        {"<kind>minor</kind>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_harmony(parse_xml(std::string("<harmony>") + c.harmony + "</harmony>")), c.text) << c.harmony;

    // nullopt stands for a kind without a text attribute, so these rows test the lookup by kind
    // word alone.
    const char* kinds[][2] = {{"major", ""}, {"minor", "m"}, {"power", "5"}, {"dominant", "7"},
                              {"major-seventh", "maj7"}, {"minor-seventh", "m7"}, {"suspended-second", "sus2"},
                              {"suspended-fourth", "sus4"}, {"diminished", "dim"}, {"augmented", "aug"},
                              {"half-diminished", "m7b5"}, {"diminished-seventh", "dim7"}, {"major-sixth", "6"},
                              {"minor-sixth", "m6"}, {"dominant-ninth", "9"}, {"major-ninth", "maj9"},
                              {"minor-ninth", "m9"}, {"major-minor", "m(maj7)"}, {"other", ""}, {"", ""}};
    for (const auto& k : kinds) EXPECT_EQ(harmony_kind_suffix(k[0], std::nullopt), k[1]) << k[0];
}

}  // namespace
}  // namespace ortle::core
