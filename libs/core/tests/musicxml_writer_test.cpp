/*
 * Checks the MusicXML text made from a Song, and that the text can be read back. The tests build a
 * song with SongBuilder, sometimes adjust its fields directly, pass it to the writer and look for
 * exact lines, fragments, counts and warnings; the last two feed the text to the reader and the
 * importer and compare the result with the song. No state is shared between tests. The numbers
 * rest on a space being 240 ticks: a quarter is 4 spaces or 960 ticks, and a 16-space bar is 3840.
 * String index 0 is the lowest string, while MusicXML counts from the highest, so index 0 of a
 * six-string guitar is written as string 6.
 */
#include "ortle/core/musicxml/writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "ortle/core/import/score_files.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/musicxml/reader.hpp"
#include "ortle/core/song/general_midi.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::core {
namespace {

using testing::SongBuilder;

// Supplies empty defaults so that a test names just the extras it needs. Names, capos, lyrics and
// chords are lists with one entry per track, in track order; sections belong to the whole song and
// are placed by space. The lists may be shorter than the track list, as several tests rely on.
MusicXmlExport write(const Song& song, const std::vector<std::string>& names = {},
                     const std::vector<std::uint8_t>& capos = {}, const std::vector<ExportSection>& sections = {},
                     const std::vector<std::vector<LyricWord>>& lyrics = {},
                     const std::vector<std::vector<LyricWord>>& chords = {}) {
    return write_musicxml(song, names, capos, sections, lyrics, chords);
}

// Matches a whole line, indentation included, because the newlines on both sides are part of the
// search. The first line of a text has no newline before it and so can't be found this way; the
// head of the score is checked with starts_with instead.
bool has_line(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

// Counts matches that don't overlap, since the search resumes after the end of the last one. The
// part must not be empty: an empty match would never move the position forward and the loop
// wouldn't end.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A one-track song of `bars` 16-space bars whose first guitar track is returned for filling.
SongBuilder guitar(std::uint32_t bars = 1) {
    SongBuilder b;
    b.bars(bars, 16).guitar();
    return b;
}

// Pins the fixed frame of a score around one note. No names are passed, so the part name falls
// back to the track number and instrument. Title and artist hold characters that XML reserves,
// which must come out as entities.
TEST(MusicXmlWriter, HeadPartListAndTheExampleNote) {
    auto b = guitar();
    // String index 5 at fret 0 is the high open E, written as E4 on string 1. The stop at space 4
    // makes it 4 * 240 = 960 ticks, a quarter.
    b.fret(0, 0, 5, 0).letter(0, 0, 5, 'h').cell(0, 4, 0, NoteValue::Stop{});
    Song song = b.build();
    song.title = "Tom & Jerry";
    song.artist = "<Band>";
    song.transcribed_by = "Me";
    const auto out = write(song);
    const std::string& x = out.text;
    EXPECT_TRUE(x.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                              "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
                              "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
                              "<score-partwise version=\"4.0\">\n"
                              "  <work><work-title>Tom &amp; Jerry</work-title></work>\n"
                              "  <identification>\n"
                              "    <creator type=\"composer\">&lt;Band&gt;</creator>\n"
                              "    <creator type=\"arranger\">Me</creator>\n"
                              "    <encoding><software>Tunvale</software></encoding>\n"
                              "  </identification>\n"
                              "  <part-list>\n"
                              "    <score-part id=\"P1\">\n"
                              "      <part-name>Track 1 - Electric Guitar (clean)</part-name>\n"))
        << x;
    // The letter 'h' is written twice: as the standard hammer-on element for other programs, and
    // as ortle:h, which keeps the exact letter.
    EXPECT_TRUE(has_line(x, "      <note><pitch><step>E</step><octave>4</octave></pitch><duration>960</duration><voice>1"
                            "</voice><type>quarter</type><notations><technical><string>1</string><fret>0</fret>"
                            "<hammer-on type=\"stop\">H</hammer-on><other-technical>ortle:h</other-technical>"
                            "</technical></notations></note>"))
        << x;
    // The stop ends the note; the rest of the bar is a dotted half rest.
    EXPECT_TRUE(has_line(x, "      <note><rest/><duration>2880</duration><voice>1</voice><type>half</type><dot/></note>"));
    EXPECT_TRUE(has_line(x, "          <staff-tuning line=\"1\"><tuning-step>E</tuning-step><tuning-octave>2"
                            "</tuning-octave></staff-tuning>"));
    EXPECT_TRUE(has_line(x, "          <staff-lines>6</staff-lines>"));
    EXPECT_TRUE(x.ends_with("    </measure>\n  </part>\n</score-partwise>\n"));
    EXPECT_TRUE(out.warnings.empty());
}

// A bar's length in sixteenths decides its meter. The form with quarters or eighths is chosen
// where the length allows it, and 64 is the most beats written.
TEST(MusicXmlWriter, TimeSignaturesFromBarLengths) {
    SongBuilder b;
    // The two guitars give two parts, which doubles the counts below. The two bars of 70 spaces
    // show that a meter is written just where it changes, while the warning about it comes for
    // either bar.
    b.bars(1, 16).bars(1, 12).bars(1, 6).bars(1, 7).bars(1, 70).bars(1, 70).guitar().guitar();
    const auto out = write(b.build());
    const auto& x = out.text;
    // 16 spaces become 4/4, 12 become 3/4, 6 become 3/8, and 7, being odd, stay 7/16. 70 is over
    // the limit and becomes 64/16.
    for (const char* t : {"<beats>4</beats><beat-type>4</beat-type>", "<beats>3</beats><beat-type>4</beat-type>",
                          "<beats>3</beats><beat-type>8</beat-type>", "<beats>7</beats><beat-type>16</beat-type>",
                          "<beats>64</beats><beat-type>16</beat-type>"})
        EXPECT_EQ(count_of(x, t), 2u) << t;  // once per part: the sixth bar repeats the fifth's meter
    // Warnings are per bar of the song, not per part: two parts still give one line for bar 5 and
    // one for bar 6.
    EXPECT_EQ(out.warnings, (std::vector<std::string>{"Bar 5 is 70 sixteenths long; it's written as 64/16.",
                                                      "Bar 6 is 70 sixteenths long; it's written as 64/16."}));
    // Empty bars are one rest each, split into values: 16 spaces a whole rest, 70 spaces two
    // dotted whole rests, a whole rest and a dotted quarter.
    EXPECT_EQ(count_of(x, "<note><rest/><duration>3840</duration><voice>1</voice><type>whole</type></note>"), 6u);
    // 70 spaces are 16800 ticks: 5760 + 5760 + 3840 + 1440. So the rests keep the bar's true
    // length although its meter says 64/16. Dotted wholes come to 2 in each of 2 bars in 2 parts,
    // which is 8; plain wholes come from bars 1, 5 and 6 in 2 parts, which is 6.
    EXPECT_EQ(count_of(x, "<note><rest/><duration>5760</duration><voice>1</voice><type>whole</type><dot/></note>"), 8u);
}

// Bars as long as a song may be are written a rest value at a time and handed on in pieces of
// about kMusicXmlPiece bytes: the text is that of the whole score, and no piece (which is what
// the writer holds of it) grows with a bar's length.
TEST(MusicXmlWriter, LongBarsAreHandedOnInPiecesThatStayBounded) {
    SongBuilder b;
    // Bar 2 starts at space 209715, so the second note opens it. Bar 4 starts at 3 * 209715 =
    // 629145, so the note at 838000 enters after 208855 spaces of rest, near the end of the second
    // track.
    b.bars(4, 209715).guitar().guitar().fret(0, 3, 0, 5).fret(0, 209715, 1, 7).fret(1, 838000, 2, 2);
    const Song song = b.build();
    std::string streamed;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    // The view is copied into the string during the call, so nothing here depends on the piece
    // outliving it. Returning true asks the writer to go on.
    const MusicXmlSink sink = [&](std::string_view piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        streamed.append(piece);
        return true;
    };
    const std::vector<std::string> warnings = write_musicxml_to(sink, song, {}, {}, {}, {}, {});
    const MusicXmlExport whole = write(song);
    // Streaming and the one-string call must agree byte for byte, wherever the pieces happen to be
    // cut.
    EXPECT_EQ(streamed, whole.text);
    EXPECT_EQ(warnings, whole.warnings);
    // A dotted whole a value: a bar of 209,715 spaces is 8,738 of them and a little. Six of the
    // eight bars are rests (nearly) all through; the notes of the other two last to their ends.
    const std::size_t dotted_wholes =
        count_of(whole.text, "<note><rest/><duration>5760</duration><voice>1</voice><type>whole</type><dot/></note>");
    // A dotted whole covers 24 spaces. Five bars are rests throughout and hold 209715 / 24 = 8738
    // each; the bar with the late note holds 208855 / 24 = 8702. Together that is 52392, between
    // the bounds 6 * 8730 = 52380 and 6 * 8738 = 52428.
    EXPECT_GT(dotted_wholes, 6 * 8730u);
    EXPECT_LE(dotted_wholes, 6 * 8738u);
    // Requires the average piece to stay below about two marks, so the text can't pass by arriving
    // in a few huge pieces.
    EXPECT_GT(pieces, whole.text.size() / (2 * kMusicXmlPiece));
    // One piece passes the mark by one element at the most.
    EXPECT_LE(largest, kMusicXmlPiece + 4096);

    // A sink that refuses stops the writing: nothing more is handed to it.
    std::size_t calls = 0;
    const MusicXmlSink refusing = [&](std::string_view) {
        ++calls;
        return false;
    };
    // A refused write returns no warnings, the same as a complete write that had none. The caller
    // has to know from its own sink that the text was cut short.
    EXPECT_TRUE(write_musicxml_to(refusing, song, {}, {}, {}, {}, {}).empty());
    EXPECT_EQ(calls, 1u);
}

// Covers the three ways a length is spelled: one dotted value, several values joined by ties when
// no single one fits, and a value scaled by a tuplet ratio.
TEST(MusicXmlWriter, DurationsTiesAndTuplets) {
    auto b = guitar(3);
    b.fret(0, 0, 0, 3).cell(0, 6, 0, NoteValue::Stop{});     // 1440 ticks: a dotted quarter
    b.fret(0, 16, 1, 2).cell(0, 21, 1, NoteValue::Stop{});   // 1200 ticks: a quarter tied to a 16th
    // Three spaces in the time of two, 160 ticks each.
    b.time_pairs(0, 32, 35, 2, 3).fret(0, 32, 2, 0).fret(0, 33, 2, 1).fret(0, 34, 2, 2).cell(0, 35, 2, NoteValue::Stop{});
    const auto x = write(b.build()).text;
    EXPECT_TRUE(has_line(x, "      <note><pitch><step>G</step><octave>2</octave></pitch><duration>1440</duration><voice>1"
                            "</voice><type>quarter</type><dot/><notations><technical><string>6</string><fret>3</fret>"
                            "</technical></notations></note>"))
        << x;
    // 1200 ticks match no plain or dotted value, so the note is split into 960 + 240. Both halves
    // carry the pitch and tab position, with the tie given once for sound (tie) and once for
    // notation (tied).
    EXPECT_TRUE(has_line(x, "      <note><pitch><step>B</step><octave>2</octave></pitch><duration>960</duration>"
                            "<tie type=\"start\"/><voice>1</voice><type>quarter</type><notations><tied type=\"start\"/>"
                            "<technical><string>5</string><fret>2</fret></technical></notations></note>"));
    EXPECT_TRUE(has_line(x, "      <note><pitch><step>B</step><octave>2</octave></pitch><duration>240</duration>"
                            "<tie type=\"stop\"/><voice>1</voice><type>16th</type><notations><tied type=\"stop\"/>"
                            "<technical><string>5</string><fret>2</fret></technical></notations></note>"));
    EXPECT_TRUE(has_line(x, "      <note><pitch><step>D</step><alter>1</alter><octave>3</octave></pitch><duration>160"
                            "</duration><voice>1</voice><type>16th</type><time-modification><actual-notes>3"
                            "</actual-notes><normal-notes>2</normal-notes></time-modification><notations><technical>"
                            "<string>4</string><fret>1</fret></technical></notations></note>"))
        << x;
}

// Checks how letters, velocity and muting change a note. There are no stops here: a note ends
// where the next column begins, even if that column is on another string.
TEST(MusicXmlWriter, TechniquesVelocitiesMutedNotesAndChords) {
    auto b = guitar();
    b.fret(0, 0, 0, 0).letter(0, 0, 0, 'v').fret(0, 0, 1, 2).letter(0, 0, 1, '(').velocity(0, 0, 1, 90);
    b.cell(0, 4, 2, NoteValue::Muted{}).fret(0, 8, 3, 5).letter(0, 8, 3, '<').fret(0, 12, 4, 7).letter(0, 12, 4, '~');
    const auto x = write(b.build()).text;
    // 'v' is written with nothing but the ortle: element, so a reader that ignores that element
    // loses the technique.
    EXPECT_TRUE(x.find("<technical><string>6</string><fret>0</fret><other-technical>ortle:v</other-technical>"
                       "</technical>") != std::string::npos)
        << x;
    // MusicXML gives dynamics as a percentage of velocity 90, so 90 becomes 100.00. The chord
    // element marks this note as starting together with the one before it, the lower string at
    // space 0.
    EXPECT_TRUE(x.find("      <note dynamics=\"100.00\"><chord/><pitch><step>B</step><octave>2</octave></pitch>") !=
                std::string::npos);
    EXPECT_TRUE(x.find("<notehead parentheses=\"yes\">normal</notehead>") != std::string::npos);
    // A muted cell has no fret of its own: it's written at fret 0 with the pitch of the open
    // string, here D3, and the x notehead is what tells it from a real open note. It lasts from
    // space 4 to the next column at 8, 960 ticks.
    EXPECT_TRUE(x.find("<pitch><step>D</step><octave>3</octave></pitch><duration>960</duration><voice>1</voice>"
                       "<type>quarter</type><notehead>x</notehead><notations><technical><string>4</string><fret>0"
                       "</fret></technical>") != std::string::npos);
    EXPECT_TRUE(x.find("<harmonic><natural/></harmonic><other-technical>ortle:&lt;</other-technical>") !=
                std::string::npos);
    // The wavy line starts and stops on the same note, so it never runs on into a later one.
    EXPECT_TRUE(x.find("<notations><ornaments><wavy-line type=\"start\"/><wavy-line type=\"stop\"/></ornaments>"
                       "<technical><string>2</string><fret>7</fret><other-technical>ortle:~</other-technical>") !=
                std::string::npos);
}

// Shows where song-wide and per-track extras land, and which are dropped: a lyric needs a note at
// its space, and a section needs to start on a bar line.
TEST(MusicXmlWriter, LyricsSectionsTemposAndRepeats) {
    auto b = guitar(2);
    b.fret(0, 0, 0, 0).fret(0, 4, 0, 1).fret(0, 20, 0, 2).tempo(90).effect(0, 20, EffectKind::Tempo, 140);
    b.bar_marks(0, kBarOpenRepeat).bar_marks(1, kBarCloseRepeat, 2);
    // Space 8 has no note, so "nowhere" is left out. Space 3 is inside the first bar, so "Off bar"
    // is left out too, while 16 is the start of bar 2 and "Chorus" stays.
    const auto out = write(b.build(), {"Lead"}, {3}, {{"Verse", 0}, {"Off bar", 3}, {"Chorus", 16}},
                           {{{0, "Hel-"}, {4, "lo"}, {8, "nowhere"}}});
    const auto& x = out.text;
    EXPECT_TRUE(has_line(x, "      <part-name>Lead</part-name>"));
    EXPECT_TRUE(has_line(x, "          <capo>3</capo>"));
    // The trailing hyphen of "Hel-" isn't written as text; it turns the syllable into a "begin". A
    // word without one is "single", even when it completes the word before it.
    EXPECT_TRUE(x.find("<lyric number=\"1\"><syllabic>begin</syllabic><text>Hel</text></lyric></note>") != std::string::npos);
    EXPECT_TRUE(x.find("<lyric number=\"1\"><syllabic>single</syllabic><text>lo</text></lyric></note>") != std::string::npos);
    EXPECT_EQ(x.find("nowhere"), std::string::npos);
    EXPECT_TRUE(has_line(x, "      <direction placement=\"above\"><direction-type><rehearsal>Verse</rehearsal>"
                            "</direction-type></direction>"));
    EXPECT_TRUE(x.find("Chorus") != std::string::npos);
    EXPECT_EQ(x.find("Off bar"), std::string::npos);
    EXPECT_TRUE(has_line(x, "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter"
                            "</beat-unit><per-minute>90</per-minute></metronome></direction-type><sound tempo=\"90\"/>"
                            "</direction>"));
    EXPECT_TRUE(x.find("<sound tempo=\"140\"/>") != std::string::npos);
    EXPECT_TRUE(has_line(x, "      <barline location=\"left\"><bar-style>heavy-light</bar-style><repeat "
                            "direction=\"forward\"/></barline>"));
    // The mark holds how often the bar is repeated, while MusicXML counts how often it's played,
    // hence 2 becomes times="3".
    EXPECT_TRUE(has_line(x, "      <barline location=\"right\"><bar-style>light-heavy</bar-style><repeat "
                            "direction=\"backward\" times=\"3\"/></barline>"));
}

// A drum part must declare an instrument for a key before a note can refer to its id. The open
// pitches of the six strings are declared even when unplayed, along with the fretted keys in use.
TEST(MusicXmlWriter, DrumPartsDeclareEveryKeyTheyUse) {
    SongBuilder b;
    b.bars(1, 16).track(InstrumentKind::Drums{});
    Song song = b.build();
    SongTrack& drums = song.tracks[0];
    // The tuning holds offsets from the standard open pitches, not pitches: -5 takes the lowest
    // string from 40 to 35.
    drums.tuning = {-5, 0, 0, 0, 0, 0, 0, 0};  // open pitches 35, 45, 50, 55, 59, 64
    drums.notes[0] = kCellFret + 1;                                 // 36
    // Cells are addressed as space * kSpaceBytes + string, so this is string 0 at space 4. Fret 3
    // over the open 35 gives key 38.
    drums.notes[4 * kSpaceBytes] = kCellFret + 3;                   // 38
    drums.notes[8 * kSpaceBytes + 1] = kCellMuted;                  // the open 45
    const auto x = write(song).text;
    for (int key : {35, 36, 38, 45, 50, 55, 59, 64}) {
        EXPECT_TRUE(has_line(x, "      <score-instrument id=\"P1-I" + std::to_string(key) + "\"><instrument-name>" +
                                    std::string(*gm_drum_name(key)) + "</instrument-name></score-instrument>"))
            << key;
        // MusicXML counts unpitched MIDI keys from 1, so key 36 is written as 37. The ids keep the
        // plain key number.
        EXPECT_TRUE(has_line(x, "      <midi-instrument id=\"P1-I" + std::to_string(key) +
                                    "\"><midi-channel>10</midi-channel><midi-unpitched>" + std::to_string(key + 1) +
                                    "</midi-unpitched></midi-instrument>"));
    }
    // Six open pitches plus 36 and 38 make 8. The muted 45 is an open pitch already declared, and
    // no key may be declared twice.
    EXPECT_EQ(count_of(x, "<score-instrument"), 8u);
    EXPECT_TRUE(x.find("<unpitched><display-step>C</display-step><display-octave>2</display-octave></unpitched>"
                       "<duration>960</duration><instrument id=\"P1-I36\"/>") != std::string::npos)
        << x;
    // The muted hit at space 8 is the last in the bar, so it fills the remaining 8 spaces as a
    // half note.
    EXPECT_TRUE(x.find("<instrument id=\"P1-I45\"/><voice>1</voice><type>half</type><notehead>x</notehead>") !=
                std::string::npos);
    EXPECT_TRUE(has_line(x, "        <clef><sign>percussion</sign></clef>"));
}

TEST(MusicXmlWriter, ChannelsAndTextLineWarning) {
    SongBuilder b;
    b.bars(1, 16);
    for (int i = 0; i < 11; ++i) b.guitar();
    // The warning counts spaces per track, not characters. Track 0 has spaces 1, 2 and 3, where
    // space 3 has text on both lines but counts once, and the blank at 5 doesn't count. Track 10
    // adds spaces 0 and 15, which makes 5.
    b.text(0, 1, TextLine::Top, 'a').text(0, 2, TextLine::Top, 'b').text(0, 3, TextLine::Bottom, 'c');
    b.text(0, 3, TextLine::Top, 'd').text(0, 5, TextLine::Top, ' ');
    b.text(10, 0, TextLine::Bottom, 'x').text(10, 15, TextLine::Top, 'y');
    Song song = b.build();
    // Channels in the song count from 0 and those in the text from 1, so 4 is written as 5. 20 is
    // out of range and is held to the last channel, 16.
    song.tracks[2].midi_channel = 4;
    song.tracks[3].midi_channel = 20;
    const auto out = write(song);
    const auto& x = out.text;
    // Reads the number that follows the part's midi-channel tag; atoi stops at the next '<'. A
    // part without the tag gives -1, which matches no expected channel.
    auto channel_of = [&](int part) {
        const std::string head = "<midi-instrument id=\"P" + std::to_string(part) + "-I1\"><midi-channel>";
        const auto at = x.find(head);
        return at == std::string::npos ? -1 : std::atoi(x.c_str() + at + head.size());
    };
    EXPECT_EQ(channel_of(1), 1);
    EXPECT_EQ(channel_of(3), 5);
    EXPECT_EQ(channel_of(4), 16);
    EXPECT_EQ(channel_of(9), 9);
    // Tracks without a channel of their own take one from their position, not from what other
    // tracks have claimed. Position 9 would be channel 10, kept for drums, so it and the next move
    // up by one.
    EXPECT_EQ(channel_of(10), 11);  // index 9 skips the drum channel
    EXPECT_EQ(channel_of(11), 12);
    // Programs are also written counting from 1: the clean electric guitar is 27 in the song's
    // numbering and 28 here.
    EXPECT_TRUE(x.find("<midi-program>28</midi-program>") != std::string::npos);
    EXPECT_EQ(out.warnings, (std::vector<std::string>{"5 space(s) of text-line characters aren't written to MusicXML."}));
}

TEST(MusicXmlWriter, ChordSymbolsOnNoteColumns) {
    auto b = guitar();
    b.fret(0, 0, 0, 1).fret(0, 4, 0, 1).fret(0, 8, 0, 1).cell(0, 10, 0, NoteValue::Stop{});
    // Six symbols, two survivors: "G" shares space 0 with an earlier symbol, "N.C." doesn't parse,
    // space 10 holds just a stop and space 12 is empty.
    const auto x = write(b.build(), {}, {}, {}, {},
                         {{{0, "Bbm7"}, {0, "G"}, {4, "C/E"}, {8, "N.C."}, {10, "D"}, {12, "E"}}})
                       .text;
    // The root is written with a sharp, so Bb appears as A raised by one, and the quality is kept
    // as typed in the text attribute.
    EXPECT_TRUE(has_line(x, "      <harmony><root><root-step>A</root-step><root-alter>1</root-alter></root><kind "
                            "text=\"m7\">minor-seventh</kind></harmony>"))
        << x;
    EXPECT_TRUE(has_line(x, "      <harmony><root><root-step>C</root-step></root><kind text=\"\">major</kind><bass>"
                            "<bass-step>E</bass-step></bass></harmony>"));
    // Only the first symbol of a space, only on columns with notes, only symbols that parse.
    EXPECT_EQ(count_of(x, "<harmony>"), 2u);
}

// xmllint, when installed, must find the written text well-formed.
TEST(MusicXmlWriter, OutputIsWellFormedXml) {
    const auto xmllint = base::testing::find_program("xmllint");
    if (!xmllint) GTEST_SKIP() << "xmllint is not installed";
    auto b = guitar(2);
    b.guitar().fret(0, 0, 0, 3).letter(0, 0, 0, '<').letter(0, 0, 1, '&').fret(0, 0, 1, 1).fret(1, 3, 2, 4);
    // XML 1.0 forbids the character 0x01 even as an escape, so the writer can't pass this letter
    // through as it is.
    b.letter(1, 3, 2, '\x01').time_pairs(0, 16, 19, 2, 3).fret(0, 17, 4, 0).velocity(0, 17, 4, 77);
    b.bar_marks(1, kBarCloseRepeat | kBarOpenRepeat, 1).track(InstrumentKind::Drums{}).fret(2, 5, 0, 0);
    Song song = b.build();
    song.title = "\"Quotes\" & <angles> 'n' Ünïcödé";
    const auto out = write(song, {"A & B", "", "Kit <1>"}, {0, 2}, {{"Intro & more", 0}},
                           {{{0, "a<b-"}, {17, "&"}}});
    const base::testing::TempFolder dir("musicxml_writer");
    const auto path = dir.path / "song.xml";
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before xmllint opens it. The --nonet option keeps xmllint from fetching the DTD
    // that the document type names.
    std::ofstream(path) << out.text;
    EXPECT_EQ(base::testing::run_program(*xmllint, {"--noout", "--nonet", path}), 0) << out.text;
}

// What the writer writes, the reader reads back: notes, tab positions, techniques, velocities,
// lyrics, tunings, capos, repeats, tempos and sections.
TEST(MusicXmlWriter, ReaderTakesBackWhatTheWriterWrote) {
    SongBuilder b;
    b.bars(2, 16).guitar().bass(5);
    const char letters[] = {'h', 'p', '/', '\\', 'b', 'r', 'v', '~', 't', 's', 'x', '(', '<', '{', 'w', '^'};
    // One note every two spaces, moving through the six strings, with the fret equal to the index,
    // so a note that is swapped or shifted shows up in the checks below.
    for (std::uint32_t i = 0; i < 16; ++i) b.fret(0, 2 * i, static_cast<std::uint8_t>(i % 6), static_cast<std::uint8_t>(i)).letter(0, 2 * i, static_cast<std::uint8_t>(i % 6), letters[i]);
    b.fret(1, 0, 0, 3).fret(1, 0, 4, 0).velocity(1, 0, 4, 63).cell(1, 8, 1, NoteValue::Muted{}).fret(1, 12, 2, 5);
    b.cell(1, 14, 2, NoteValue::Stop{}).fret(1, 20, 3, 2).cell(1, 22, 3, NoteValue::Stop{});
    b.bar_marks(0, kBarOpenRepeat).bar_marks(1, kBarCloseRepeat, 1).tempo(100).effect(0, 16, EffectKind::Tempo, 150);
    const Song song = b.build();

    // The empty first lyric list stands for the lead track and keeps the words on the bass.
    const auto out = write(song, {"Lead", "Low"}, {0, 2}, {{"A", 0}, {"B", 16}}, {{}, {{0, "la-"}, {12, "lo"}}},
                           {{{2, "F#m7/C#"}, {4, "Gsus4"}}, {{12, "Ebmaj7"}}});
    const auto read = read_musicxml_score(out.text);
    ASSERT_TRUE(read) << read.error();
    const ImportedScore& score = read->score;
    EXPECT_TRUE(read->warnings.empty());
    // Bar starts in ticks, followed by the end of the last bar: two bars give three entries.
    EXPECT_EQ(score.bar_ticks, (std::vector<double>{0, 3840, 7680}));
    ASSERT_EQ(score.tracks.size(), 2u);

    const ScoreTrack& lead = score.tracks[0];
    EXPECT_EQ(lead.name, "Lead");
    EXPECT_TRUE(lead.has_program);
    EXPECT_EQ(lead.program, song.tracks[0].program);
    EXPECT_EQ(lead.tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    ASSERT_EQ(lead.notes.size(), 16u);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const ScoreNote& n = lead.notes[i];
        EXPECT_EQ(n.tick, 480.0 * i) << i;
        EXPECT_EQ(n.technique, static_cast<std::uint8_t>(letters[i])) << i;
        EXPECT_TRUE(n.has_position);
        EXPECT_EQ(n.string, 6u - i % 6) << i;
        EXPECT_EQ(n.fret, static_cast<std::int32_t>(i));
        // Standard tuning rises by 5 semitones a string, except for the step of 4 from G to B,
        // hence the 1 taken off from index 4 up. For i = 4 that is 40 + 20 - 1 + 4 = 63, fret 4 on
        // the open B of 59.
        EXPECT_EQ(n.pitch, 40 + 5 * (i % 6) - (i % 6 >= 4 ? 1 : 0) + static_cast<int>(i)) << i;
    }

    const ScoreTrack& low = score.tracks[1];
    EXPECT_EQ(low.name, "Low");
    EXPECT_EQ(low.capo, 2);
    ASSERT_TRUE(low.tuning);
    EXPECT_EQ(low.tuning->size(), 5u);
    // The five are four fretted cells and one muted one. The stops set lengths and don't come back
    // as notes. Within a chord the lower string comes first.
    ASSERT_EQ(low.notes.size(), 5u);
    const auto& open = *low.tuning;
    EXPECT_EQ(low.notes[0].pitch, open[0] + 3);
    EXPECT_EQ(low.notes[0].string, 5u);
    EXPECT_EQ(low.notes[0].lyric, "la-");
    EXPECT_FALSE(low.notes[0].has_velocity);
    EXPECT_EQ(low.notes[1].pitch, open[4]);
    EXPECT_TRUE(low.notes[1].has_velocity);
    // 63 is written as 70 percent of 90 and must return to exactly 63. The note without a velocity
    // in the song reports none, rather than a default.
    EXPECT_EQ(low.notes[1].velocity, 63);
    EXPECT_TRUE(low.notes[2].dead);
    EXPECT_EQ(low.notes[2].tick, 8 * 240.0);
    EXPECT_EQ(low.notes[3].lyric, "lo");
    EXPECT_EQ(low.notes[4].tick, 20 * 240.0);
    EXPECT_EQ(low.notes[4].fret, 2);

    // The repeat count goes out one higher and comes back as 1.
    EXPECT_EQ(score.bar_marks, (std::vector<ScoreBarMark>{{0, false, 0, true, false}, {1, true, 1, false, false}}));
    EXPECT_EQ(score.tempos, (std::vector<ScoreTempo>{{0, 100}, {3840, 150}}));
    EXPECT_EQ(score.sections, (std::vector<ScoreSection>{{"A", 0}, {"B", 3840}}));
    // Chords return with their bar-independent tick and track: space 2 is 480 and space 12 is
    // 2880. "Ebmaj7" must come back with its flat.
    EXPECT_EQ(score.chords, (std::vector<ScoreChord>{{0, 480, "F#m7/C#"}, {0, 960, "Gsus4"}, {1, 2880, "Ebmaj7"}}));
}

// A song written and imported again keeps its bars, notes, muted cells and technique letters.
TEST(MusicXmlWriter, ImportedAgainTheSongKeepsItsCellsAndLetters) {
    SongBuilder b;
    b.bars(2, 16).guitar();
    const std::string letters = "hp/\\^brv~tsx(<{w";
    // Technique notes sit on even spaces and the extra cells on odd ones, so no cell overwrites
    // another. Frets start at 1 here, and the open note at space 5 covers fret 0.
    for (std::uint32_t i = 0; i < letters.size(); ++i) {
        const auto string = static_cast<std::uint8_t>(i % 6);
        b.fret(0, 2 * i, string, static_cast<std::uint8_t>(i + 1)).letter(0, 2 * i, string, letters[i]);
    }
    b.cell(0, 1, 2, NoteValue::Muted{}).fret(0, 5, 0, 0).fret(0, 5, 5, 12);
    const Song song = b.build();

    const std::string text = write(song).text;
    // The importer returns the bytes of a song file rather than a Song, so the result is parsed
    // once more before it can be compared.
    const auto imported = musicxml_file_to_song(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(imported) << imported.error();
    const auto back = read_kve_song(imported->song_bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->song.tracks.size(), 1u);
    const SongTrack& track = back->song.tracks[0];
    // Guards the loop below, which looks up 32 spaces in the imported track.
    ASSERT_GE(track.space_count, 32u);
    // Compares every cell of both bars, empty ones included, so an extra note or letter fails as
    // surely as a lost one.
    for (std::uint32_t space = 0; space < 32; ++space) {
        for (std::uint8_t s = 0; s < 6; ++s) {
            EXPECT_EQ(testing::cell_at(track, space, s), testing::cell_at(song.tracks[0], space, s))
                << "space " << space << " string " << int(s);
            EXPECT_EQ(testing::space_record(track, space)[kTechniqueOffset + s],
                      testing::space_record(song.tracks[0], space)[kTechniqueOffset + s])
                << "space " << space << " string " << int(s);
        }
    }
}

}  // namespace
}  // namespace ortle::core
