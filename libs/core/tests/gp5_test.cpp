/*
 * Checks the reader of version 5 files on byte strings built in the tests, first the cursor that
 * reads single fields, then whole files. A helper fills a file description with one bar and one
 * track, a test changes the fields it is about, and the builder turns the description into bytes
 * for the reader. Header counts, bar headers, tracks and bar data are set separately, so a test
 * must keep them in step by hand, or break them on purpose to reach an error. Results are judged
 * by exact score values, warnings and error texts, which often name a byte position.
 */
#include "ortle/core/gp/gp5.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/core/gp/gpx.hpp"
#include "ortle/core/gp/import.hpp"
#include "support/gp5_builder.hpp"

namespace ortle::core {
namespace {

using namespace ortle::core::testing;

const std::string kEndsEarly = "The file ends early (at byte {}): it may be damaged or a version this reader doesn't know.";

// The position is the byte where the failed read began, not the end of the data.
std::string ends_early(std::size_t at) {
    std::string s = kEndsEarly;
    s.replace(s.find("{}"), 2, std::to_string(at));
    return s;
}

// ---- cursor ----

TEST(Gp5Cursor, IntByteTextSizes) {
    struct Case {
        std::int32_t size;
        bool ok;
    };
    // The size counts the length byte as well as the text, so 1 is the smallest valid size and
    // means an empty text. 65536 is the largest.
    for (const Case c : {Case{0, false}, Case{-1, false}, Case{65537, false}, Case{1, true}, Case{65536, true}}) {
        // The leading 7 moves the field to byte 1, so a message that names byte 1 proves the
        // position is that of the field and not a constant 0.
        Gp5Bytes bytes = Gp5Bytes{7} + gp5_int(c.size) + Gp5Bytes{3};
        if (c.size > 1) bytes.resize(bytes.size() + static_cast<std::size_t>(c.size - 1), 'a');
        Gp5Cursor cursor(bytes);
        ASSERT_TRUE(cursor.read_byte());
        auto text = cursor.read_int_byte_text();
        if (c.ok) {
            ASSERT_TRUE(text) << text.error();
            // With size 1 the length byte still says 3 but no letters belong to the field, so the
            // text is cut to nothing; with 65536 the length of 3 wins over the 65535 letters.
            EXPECT_EQ(*text, c.size == 1 ? "" : "aaa");
            // The cursor moves by the stated size, not by the text's length.
            EXPECT_EQ(cursor.remaining(), 0u);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), "A text field at byte 1 has an impossible size (" + std::to_string(c.size) + ").");
        }
    }
}

TEST(Gp5Cursor, IntTextSizesAndEndsEarly) {
    const Gp5Bytes negative = gp5_int(-2);
    Gp5Cursor a(negative);
    // An impossible size is reported at the start of the size field, while a missing body is
    // reported after it, at byte 4.
    EXPECT_EQ(a.read_int_text().error(), "A text field at byte 0 has an impossible size (-2).");
    const Gp5Bytes huge = gp5_int(1048577);
    Gp5Cursor b(huge);
    EXPECT_EQ(b.read_int_text().error(), "A text field at byte 0 has an impossible size (1048577).");
    // A size within the limit whose body is missing: the error names the body's first byte.
    const Gp5Bytes cut = gp5_int(1048576) + Gp5Bytes{'x'};
    Gp5Cursor c(cut);
    EXPECT_EQ(c.read_int_text().error(), ends_early(4));
    const Gp5Bytes short_int = {1, 2, 3};
    Gp5Cursor d(short_int);
    EXPECT_EQ(d.read_int().error(), ends_early(0));
    // A failed read leaves the cursor where it was.
    EXPECT_EQ(d.position(), 0u);
}

TEST(Gp5Cursor, FixedTextTakesItsLengthButMovesPastTheWholeField) {
    const Gp5Bytes three = gp5_fixed_text("Lead guitar", 40, 3) + Gp5Bytes{9};
    Gp5Cursor a(three);
    EXPECT_EQ(*a.read_fixed_text(40), "Lea");
    // The field is one length byte and 40 text bytes: 1 + 40 = 41, even though only three letters
    // are used.
    EXPECT_EQ(a.position(), 41u);
    const Gp5Bytes long_length = gp5_fixed_text(std::string(40, 'z'), 40, 50);
    Gp5Cursor b(long_length);
    EXPECT_EQ(*b.read_fixed_text(40), std::string(40, 'z'));
    // The whole field must be there even when the length byte is small.
    const Gp5Bytes cut = Gp5Bytes{1, 'a', 'b'};
    Gp5Cursor c(cut);
    EXPECT_EQ(c.read_fixed_text(40).error(), ends_early(1));
}

TEST(Gp5Cursor, TextBytesAreLatin1AndTrailingZerosGo) {
    const Gp5Bytes bytes = Gp5Bytes{6, 'C', 0xE9, 0, 'x', 0, 0};
    Gp5Cursor cursor(bytes);
    // 0xE9 becomes the two UTF-8 bytes C3 A9. The zero before the x is data and stays; the
    // expected text adds it through std::string(1, '\0'), since a plain literal would end there.
    EXPECT_EQ(*cursor.read_fixed_text(6), std::string("C\xC3\xA9") + std::string(1, '\0') + "x");
}

TEST(Gp5Cursor, BendPointLimit) {
    // A bend is a type byte, a value, a point count and 9 bytes for each point; 64 points is the
    // limit. The 0xAB after the last point shows that all 64 * 9 bytes were passed over.
    const Gp5Bytes ok = Gp5Bytes{5} + gp5_int(100) + gp5_int(64) + Gp5Bytes(64 * 9, 0) + Gp5Bytes{0xAB};
    Gp5Cursor a(ok);
    auto bend = a.read_bend();
    ASSERT_TRUE(bend) << bend.error();
    EXPECT_EQ(bend->type, 5);
    EXPECT_EQ(bend->value, 100);
    EXPECT_EQ(*a.read_byte(), 0xAB);
    const Gp5Bytes too_many = Gp5Bytes{1} + gp5_int(0) + gp5_int(65) + Gp5Bytes(65 * 9, 0);
    Gp5Cursor b(too_many);
    // 1 + 4 + 4 = 9: the message names the byte after the count.
    EXPECT_EQ(b.read_bend().error(), "A bend at byte 9 has 65 points.");
    const Gp5Bytes negative = Gp5Bytes{1} + gp5_int(0) + gp5_int(-1);
    Gp5Cursor c(negative);
    EXPECT_EQ(c.read_bend().error(), "A bend at byte 9 has -1 points.");
}

// ---- whole files ----

Gp5FileSpec one_bar_file(const std::vector<Gp5Bytes>& beats, Gp5TrackSpec track = {}) {
    // The three lists must agree: one header for the bar, one track, and one block of bar data for
    // every track in every bar. A test that adds a bar or track must append its block too.
    Gp5FileSpec spec;
    spec.title = "Song";
    spec.artist = "Band";
    spec.programs.fill(25);
    spec.bar_headers = {gp5_plain_bar_header()};
    spec.tracks = {track};
    spec.bar_data = gp5_track_bar(beats);
    return spec;
}

// Duration 0 is a quarter note, 960 ticks. The mask says which strings sound, from 0x40 for string
// 1 down to 0x01 for string 7.
Gp5Bytes quarter_note(std::int8_t fret, std::uint8_t mask = 0x01) {
    return gp5_beat(0, mask, gp5_note({.fret = fret}));
}

base::Result<GuitarProScore> read(const Gp5FileSpec& spec) { return read_gp5(gp5_file(spec)); }

TEST(Gp5Reader, ReadsAMinimalFileOfEitherVersion) {
    for (const char* version : {"FICHIER GUITAR PRO v5.10", "FICHIER GUITAR PRO v5.00"}) {
        Gp5FileSpec spec = one_bar_file({quarter_note(3), quarter_note(5, 0x40)});
        spec.version = version;
        spec.tempo = 97;
        // Channels count from 1: channel 4 reads entry 3.
        spec.programs[3] = 33;
        spec.tracks[0].channel = 4;
        spec.tracks[0].capo = 2;
        auto result = read(spec);
        ASSERT_TRUE(result) << version << ": " << result.error();
        const ImportedScore& score = result->score;
        EXPECT_EQ(score.title, "Song");
        EXPECT_EQ(score.artist, "Band");
        EXPECT_EQ(score.bar_ticks, (std::vector<double>{0, 3840}));
        EXPECT_EQ(score.tempos, (std::vector<ScoreTempo>{{0, 97}}));
        ASSERT_EQ(score.tracks.size(), 1u);
        const ScoreTrack& track = score.tracks[0];
        EXPECT_EQ(track.name, "Guitar");
        EXPECT_EQ(track.tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
        EXPECT_TRUE(track.has_program);
        EXPECT_EQ(track.program, 33);
        EXPECT_EQ(track.capo, 2);
        // Mask bit 0x01 is string 7, past this 6-string track: dropped. Bit 0x40 is string 1.
        ASSERT_EQ(track.notes.size(), 1u);
        // The dropped note's beat still takes its 960 ticks, so the note that is left starts at
        // 960 and not at 0.
        EXPECT_EQ(track.notes[0].tick, 960);
        EXPECT_EQ(track.notes[0].string, 1u);
        EXPECT_EQ(track.notes[0].fret, 5);
        // Open string 1 is 64, plus fret 5 gives 69; the capo of 2 is reported on the track and
        // not added to the pitch.
        EXPECT_EQ(track.notes[0].pitch, 69);
        EXPECT_TRUE(track.notes[0].has_position);
        EXPECT_FALSE(track.notes[0].has_velocity);
        EXPECT_TRUE(result->warnings.empty());
    }
}

TEST(Gp5Reader, VersionTexts) {
    struct Case {
        std::string version;
        std::string error;
    };
    const std::string old = "Guitar Pro 3 and 4 files aren't read yet; save it as .gp5 or MusicXML from Guitar Pro "
                            "and import that.";
    // A version must match in full. The text ending in "extra" is exactly 30 characters, so it
    // fills the field, and it begins like a valid one but is refused. Versions 2 to 4 share one
    // message that tells what to do instead.
    const Case cases[] = {
        {"FICHIER GUITAR PRO v5.20", "This Guitar Pro version (FICHIER GUITAR PRO v5.20) isn't supported."},
        {"FICHIER GUITAR PRO v2.21", old},
        {"FICHIER GUITAR PRO v3.00", old},
        {"FICHIER GUITAR PRO v4.06", old},
        {"CLIPBOARD", "This Guitar Pro version (CLIPBOARD) isn't supported."},
        {"CLIPBOARD GP 5.1", "This Guitar Pro version (CLIPBOARD GP 5.1) isn't supported."},
        {"MThd", "This isn't a Guitar Pro 5 file."},
        {"FICHIER GUITAR PRO v5.00 extra", "This Guitar Pro version (FICHIER GUITAR PRO v5.00 extra) isn't supported."},
    };
    for (const Case& c : cases) {
        Gp5FileSpec spec = one_bar_file({quarter_note(3, 0x40)});
        spec.version = c.version;
        auto result = read(spec);
        ASSERT_FALSE(result) << c.version;
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(read_gp5({}).error(), ends_early(0));

    // A stored length above 30 still yields the 30 bytes; trailing NULs are not part of the text.
    Gp5Bytes bytes = gp5_file(one_bar_file({quarter_note(3, 0x40)}));
    bytes[0] = 200;
    EXPECT_TRUE(read_gp5(bytes));
}

TEST(Gp5Reader, BarAndTrackCounts) {
    struct Case {
        std::int32_t bars;
        std::int32_t tracks;
    };
    // The counts are written apart from the real bar and track data. The message repeats both
    // numbers, whichever is out of range.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{4097, 1}, Case{1, 129}, Case{-1, 1}, Case{1, -5}}) {
        Gp5FileSpec spec = one_bar_file({quarter_note(3, 0x40)});
        spec.bar_count = c.bars;
        spec.track_count = c.tracks;
        auto result = read(spec);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "This file says it has " + std::to_string(c.bars) + " bars and " +
                                      std::to_string(c.tracks) + " tracks; it may be damaged.");
    }

    // The limits themselves are accepted.
    Gp5FileSpec many_bars = one_bar_file({quarter_note(3, 0x40)});
    many_bars.bar_headers.assign(4096, gp5_plain_bar_header());
    for (int i = 1; i < 4096; ++i) many_bars.bar_data = many_bars.bar_data + gp5_track_bar({});
    auto bars = read(many_bars);
    ASSERT_TRUE(bars) << bars.error();
    EXPECT_EQ(bars->score.bar_ticks.back(), 4096.0 * 3840);

    Gp5FileSpec many_tracks = one_bar_file({quarter_note(3, 0x40)});
    many_tracks.tracks.assign(128, Gp5TrackSpec{});
    for (int i = 1; i < 128; ++i) many_tracks.bar_data = many_tracks.bar_data + gp5_track_bar({});
    auto tracks = read(many_tracks);
    ASSERT_TRUE(tracks) << tracks.error();
    // The bytes of all 128 tracks have to be read to reach the end of the file; the score then
    // keeps 16.
    EXPECT_EQ(tracks->score.tracks.size(), 16u);
    EXPECT_EQ(tracks->warnings, (std::vector<std::string>{"128 tracks; only the first 16 were brought in."}));
}

TEST(Gp5Reader, RefusesAFilePastItsLimitsWithinSmallMemory) {
    // most_bytes bounds the peak memory of one read, so a file has to be refused while it is being
    // read and not after everything was stored.
    struct Case { const char* what; Gp5Bytes bytes; std::string error; std::uint64_t most_bytes; };
    std::vector<Case> cases;
    {
        // 144 bars of 512 beats of seven-note chords on a seven-string track: 516,096 notes in
        // 2.4 MB. The reading stops at the 500,001st note.
        Gp5TrackSpec seven;
        seven.strings = 7;
        // Tunings are written highest string first, the reverse of the order in the score.
        seven.tuning = {64, 59, 55, 50, 45, 40, 35};
        Gp5FileSpec spec = one_bar_file({}, seven);
        const Gp5Bytes chord = gp5_beat(2, 0x7F,
                                        gp5_note({}) + gp5_note({}) + gp5_note({}) + gp5_note({}) + gp5_note({}) +
                                            gp5_note({}) + gp5_note({}));
        std::vector<Gp5Bytes> beats(512, chord);
        const Gp5Bytes bar = gp5_track_bar(beats);
        spec.bar_headers.assign(144, gp5_plain_bar_header());
        // Drops the empty bar that the helper added; left in, it would make 145 blocks for 144
        // headers.
        spec.bar_data.clear();
        for (int i = 0; i < 144; ++i) spec.bar_data = spec.bar_data + bar;
        cases.push_back({"notes", gp5_file(spec), "This song holds more than 500,000 notes, more than Tunvale opens.",
                         96u << 20});
    }
    {
        // 196 bars of 512 beats that each place a chord symbol: 100,352 symbols in 11 MB.
        const Gp5Bytes diagram = Gp5Bytes(17, 1) + gp5_fixed_text("Am7", 21) + Gp5Bytes(68, 0xFF);
        Gp5FileSpec spec = one_bar_file({});
        const Gp5Bytes bar = gp5_track_bar(std::vector<Gp5Bytes>(512, gp5_beat(2, 0, {}, 0x02, diagram)));
        spec.bar_headers.assign(196, gp5_plain_bar_header());
        spec.bar_data.clear();
        for (int i = 0; i < 196; ++i) spec.bar_data.insert(spec.bar_data.end(), bar.begin(), bar.end());
        cases.push_back({"chord symbols", gp5_file(spec),
                         "This song holds more than 100,000 chord symbols, more than Tunvale opens.", 24u << 20});
    }
    {
        Gp5FileSpec spec = one_bar_file({quarter_note(3, 0x40)});
        // Refused from the count alone: a list sized for a billion bars would take far more than
        // the 1 MiB allowed.
        spec.bar_count = 1'000'000'000;
        cases.push_back({"bars", gp5_file(spec), "This file says it has 1000000000 bars and 1 tracks; it may be damaged.",
                         1u << 20});
    }
    {
        Gp5FileSpec spec = one_bar_file({});
        spec.bar_data = gp5_int(1'000'000'000);
        // The beat count is the last thing in this file, so the file's size is the position after
        // the count, which the message names.
        const std::size_t at = gp5_file(spec).size();
        cases.push_back({"beats", gp5_file(spec),
                         "A bar at byte " + std::to_string(at) + " has 1000000000 beats; the file may be damaged.",
                         1u << 20});
    }
    for (const Case& c : cases) {
        // Counting starts here, after the input was built, so the input's own bytes aren't part of
        // the peak.
        base::testing::AllocationCounter counter;
        const auto result = read_gp5(c.bytes);
        // Taken before the checks, whose messages would allocate as well.
        const std::uint64_t peak = counter.peak_bytes();
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_LT(peak, c.most_bytes) << c.what << " took " << peak << " bytes";
    }
}

TEST(Gp5Reader, BarHeadersGiveLengthsRepeatsAndSections) {
    Gp5FileSpec spec = one_bar_file({quarter_note(3, 0x40)});
    // The first byte's bits tell which fields follow: 0xAB is 0x80 double bar, 0x20 marker, 0x08
    // closing repeat, 0x02 denominator and 0x01 numerator. A bar without numerator and denominator
    // keeps the previous ones, as the 3/8 does.
    spec.bar_headers = {
        // 0: numerator 0 and denominator 0 count as 1: a whole note. Opening repeat.
        Gp5Bytes{0x07, 0, 0} + Gp5Bytes(4, 0) + Gp5Bytes{0, 0},
        // 1: 3/8, closing repeat with count byte 0 and a double bar: the repeat wins; marker.
        Gp5Bytes{0xAB, 3, 8, 0} + gp5_int_byte_text("Verse") + Gp5Bytes(4, 0) + Gp5Bytes(4, 0) + Gp5Bytes{0, 0},
        // 2: no change: 3/8 stays; a blank marker; key signature; alternative ending byte.
        Gp5Bytes{0x70} + gp5_int_byte_text(" \t") + Gp5Bytes(4, 0) + Gp5Bytes{1, 0} + Gp5Bytes{3} + Gp5Bytes{0},
        // 3: double bar alone; bar 4 closes a repeat heard four times in all.
        Gp5Bytes{0x80, 0, 0},
        Gp5Bytes{0x08, 4, 0, 0},
    };
    for (int i = 1; i < 5; ++i) spec.bar_data = spec.bar_data + gp5_track_bar({});
    auto result = read(spec);
    ASSERT_TRUE(result) << result.error();
    const ImportedScore& score = result->score;
    // The first bar is a whole note of 3840 ticks. The others are 3/8, 3 * 480 = 1440 each, so the
    // last ends at 3840 + 4 * 1440 = 9600.
    EXPECT_EQ(score.bar_ticks, (std::vector<double>{0, 3840, 5280, 6720, 8160, 9600}));
    ScoreBarMark open{0, false, 0, true, false};
    ScoreBarMark close_one{1, true, 1, false, false};
    ScoreBarMark dbl{3, false, 0, false, true};
    ScoreBarMark close_four{4, true, 3, false, false};
    // Bar 2 has no entry: an alternative ending alone makes no mark, and its blank marker makes no
    // section.
    EXPECT_EQ(score.bar_marks, (std::vector<ScoreBarMark>{open, close_one, dbl, close_four}));
    EXPECT_EQ(score.sections, (std::vector<ScoreSection>{{"Verse", 3840}}));
}

TEST(Gp5Reader, AClosingRepeatsByteCountsEveryPass) {
    // The byte is the passes in all, the repeat count the passes after the first, at least 1.
    const struct {
        std::uint8_t byte;
        std::uint8_t count;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {255, 254}};
    // The count is the larger of byte - 1 and 1, so 4 gives 3 and 0 still gives one return.
    for (const auto& c : cases) {
        Gp5FileSpec spec = one_bar_file({quarter_note(3, 0x40)});
        spec.bar_headers = {Gp5Bytes{0x08, c.byte, 0, 0}};
        auto result = read(spec);
        ASSERT_TRUE(result) << result.error();
        ASSERT_EQ(result->score.bar_marks.size(), 1u) << int{c.byte};
        EXPECT_TRUE(result->score.bar_marks[0].close_repeat) << int{c.byte};
        EXPECT_EQ(result->score.bar_marks[0].repeat_count, c.count) << int{c.byte};
    }
}

TEST(Gp5Reader, TrackFields) {
    Gp5TrackSpec odd;
    odd.strings = 4;
    // Only the first four entries count for a four-string track. They are turned round to lowest
    // first and held to 0 to 127, so -3 becomes 0 and 200 becomes 127.
    odd.tuning = {200, -3, 50, 45, 99, 99, 99};
    odd.capo = 30;
    odd.channel = 0;  // clamps to the first channel entry
    Gp5TrackSpec drums;
    drums.flags = 0x01;
    drums.name = "Drums";
    drums.capo = 5;
    drums.channel = 10;
    Gp5FileSpec spec = one_bar_file({quarter_note(2, 0x40)}, odd);
    spec.programs[0] = 200;
    spec.tracks.push_back(drums);
    spec.bar_data = spec.bar_data + gp5_track_bar({quarter_note(38, 0x40)});
    auto result = read(spec);
    ASSERT_TRUE(result) << result.error();
    const auto& tracks = result->score.tracks;
    EXPECT_EQ(tracks[0].tuning, (std::vector<std::int16_t>{45, 50, 0, 127}));
    EXPECT_EQ(tracks[0].capo, 24);
    EXPECT_EQ(tracks[0].program, 127);
    // The clamped open string 127 plus fret 2: the sum itself isn't clamped.
    EXPECT_EQ(tracks[0].notes.at(0).pitch, 129);
    EXPECT_TRUE(tracks[1].drums);
    EXPECT_FALSE(tracks[1].has_program);
    EXPECT_EQ(tracks[1].capo, 0);
    EXPECT_FALSE(tracks[1].tuning.has_value());
    ASSERT_EQ(tracks[1].notes.size(), 1u);
    // On a drum track the fret number is the drum key, and string 0 says the note has no place on
    // a neck.
    EXPECT_EQ(tracks[1].notes[0].pitch, 38);
    EXPECT_EQ(tracks[1].notes[0].string, 0u);

    // Tracks have 1 to 7 strings. The one out of range is the second, and the message counts
    // tracks from 1.
    for (const std::int32_t strings : {0, 8, -1}) {
        Gp5TrackSpec bad;
        bad.strings = strings;
        Gp5FileSpec s = one_bar_file({quarter_note(2, 0x40)});
        s.tracks.push_back(bad);
        auto r = read(s);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Track 2 has " + std::to_string(strings) + " strings; the file may be damaged.");
    }
}

TEST(Gp5Reader, BeatLengths) {
    struct Case {
        std::int8_t duration;
        std::uint8_t flags;
        Gp5Bytes extra;
        double length;
    };
    // Durations outside -2 to 6 are held to those ends: 7 counts as 6, 960 / 64 = 15 ticks. A dot
    // adds half, 480 * 1.5 = 720. Tuplets of 3, 5 and 9 scale by 2/3, 4/5 and 8/9, while 4, 14 and
    // -3 change nothing.
    const Case cases[] = {
        {7, 0, {}, 15},           {-5, 0, {}, 3840},           {0, 0x20, gp5_int(3), 640},
        {1, 0x01, {}, 720},       {0, 0x20, gp5_int(4), 960},  {0, 0x20, gp5_int(5), 768},
        {0, 0x20, gp5_int(9), 960 * 8.0 / 9}, {0, 0x20, gp5_int(14), 960}, {0, 0x60, gp5_int(-3), 960},
    };
    for (const Case& c : cases) {
        // The first beat is silent; the note after it starts where that beat ends, so its tick is
        // the length.
        auto result = read(one_bar_file({gp5_beat(c.duration, 0, {}, c.flags, c.extra), quarter_note(0, 0x40)}));
        ASSERT_TRUE(result) << result.error();
        EXPECT_DOUBLE_EQ(result->score.tracks[0].notes.at(0).tick, c.length) << int(c.duration) << " " << int(c.flags);
    }
}

TEST(Gp5Reader, NotesOffTheSixteenthGridAreCountedInAWarning) {
    const std::string moved =
        " note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.";
    // Eighth notes (duration 1): plain; as triplets (320 ticks each, the second and third off the
    // grid); as quintuplets (384 ticks each, all but the first off it); and with a tuplet of 2,
    // which is no tuplet.
    struct Case {
        std::uint8_t flags;
        Gp5Bytes extra;
        int beats;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {0, {}, 3, {}},
        {0x20, gp5_int(3), 3, {"2" + moved}},
        {0x20, gp5_int(5), 5, {"4" + moved}},
        {0x20, gp5_int(2), 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<Gp5Bytes> beats;
        for (int i = 0; i < c.beats; ++i) beats.push_back(gp5_beat(1, 0x40, gp5_note({.fret = 2}), c.flags, c.extra));
        // This last note starts on a multiple of 240 in every case: 1440, 960, 1920 and 1440. It
        // adds nothing to the count.
        beats.push_back(quarter_note(0, 0x40));
        auto result = read(one_bar_file(beats));
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->score.tracks[0].notes.size(), static_cast<std::size_t>(c.beats) + 1);
        EXPECT_EQ(result->warnings, c.warnings) << int(c.flags) << " " << c.beats;
    }
    // The warning comes before the grace-note one, as in the other imports.
    auto result = read(one_bar_file({gp5_beat(1, 0x40, gp5_note({.fret = 1}), 0x20, gp5_int(3)),
                                     gp5_beat(1, 0x40, gp5_note({.flags = 0x08, .fret = 2, .effects = {0x10, 0x00, 1, 2, 3, 4, 5}}), 0x20, gp5_int(3))}));
    ASSERT_TRUE(result) << result.error();
    // Of the two triplet notes only the one at 320 is off the grid; the one at 0 is on it.
    EXPECT_EQ(result->warnings, (std::vector<std::string>{"1" + moved, "1 grace note(s) left out."}));
}

TEST(Gp5Reader, VoiceBeatCounts) {
    for (const std::int32_t count : {0, 512}) {
        Gp5FileSpec spec = one_bar_file({quarter_note(1, 0x40)});
        spec.bar_headers.push_back(gp5_plain_bar_header());
        Gp5Bytes voice = gp5_int(count);
        for (std::int32_t i = 0; i < count; ++i) voice = voice + gp5_beat(6, 0, {});
        // Built by hand to control the count: a track's block is two voices, the second empty
        // here, and one closing byte.
        spec.bar_data = spec.bar_data + voice + gp5_voice({}) + Gp5Bytes{0};
        EXPECT_TRUE(read(spec)) << count;
    }
    // One past the limit and a negative count are refused before any beat is read; the file ends
    // right after the count, so reading on would give the ends-early message instead.
    for (const std::int32_t count : {513, -1}) {
        Gp5FileSpec spec = one_bar_file({});
        spec.bar_data = gp5_int(count);
        const std::size_t at = gp5_file(spec).size();
        auto result = read(spec);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "A bar at byte " + std::to_string(at) + " has " + std::to_string(count) +
                                      " beats; the file may be damaged.");
    }
}

TEST(Gp5Reader, VelocitiesFromDynamicsAndAccents) {
    struct Case {
        std::uint8_t flags;
        std::uint8_t dynamic;
        bool has;
        std::uint8_t velocity;
    };
    // Flag 0x10 brings a dynamic and 0x40 an accent. A dynamic gives 15 + 16 * (dynamic - 1), with
    // 0 taken as 1, so 4 gives 63. 6 is the normal loudness and sets no velocity, nor does 9,
    // which is past the scale. An accent adds 20 to the dynamic's value or to the normal 95, 95 +
    // 20 = 115, and stops at 127.
    const Case cases[] = {
        {0x30, 6, false, 0}, {0x70, 6, true, 115}, {0x30, 8, true, 127}, {0x70, 8, true, 127},
        {0x30, 0, true, 15}, {0x30, 1, true, 15},  {0x30, 9, false, 0},  {0x30, 4, true, 63},
        {0x60, 0, true, 115},
    };
    for (const Case& c : cases) {
        auto result = read(one_bar_file({gp5_beat(0, 0x40, gp5_note({.flags = c.flags, .dynamic = c.dynamic, .fret = 1}))}));
        ASSERT_TRUE(result) << result.error();
        const ScoreNote& note = result->score.tracks[0].notes.at(0);
        EXPECT_EQ(note.has_velocity, c.has) << int(c.flags) << " " << int(c.dynamic);
        if (c.has) {
            EXPECT_EQ(note.velocity, c.velocity) << int(c.flags) << " " << int(c.dynamic);
        }
    }
}

// Note effects: G1, G2 and the fields they announce.
Gp5Bytes bend(std::uint8_t type) { return Gp5Bytes{type} + gp5_int(50) + gp5_int(1) + Gp5Bytes(9, 0); }

TEST(Gp5Reader, TechniqueLettersAndTheirOrder) {
    struct Case {
        const char* what;
        std::uint8_t beat_flags;
        Gp5Bytes beat_extra;
        std::uint8_t note_flags;
        Gp5Bytes effects;
        char letter;
    };
    // Beat effects are two flag bytes followed by the fields they announce; 0x20 in the first
    // brings one more byte, where 1 is tapping and 2 is slapping.
    const Gp5Bytes vibrato_beat = Gp5Bytes{0x02, 0x00};
    const Gp5Bytes tap_beat = Gp5Bytes{0x20, 0x00, 0x01};
    // A note carries one letter, so one has to win when several apply. The rows give the order:
    // '<' over 'b', 'b' over '(', '(' over '~', and '(' over the beat's vibrato, which in turn
    // beats tapping. Rows with letter 0 cover effects that have no letter but must still be read
    // to their exact length.
    const Case cases[] = {
        {"plain", 0, {}, 0x20, {}, 0},
        {"ghost", 0, {}, 0x24, {}, '('},
        {"ghost with bend", 0, {}, 0x2C, Gp5Bytes{0x01, 0x00} + bend(1), 'b'},
        {"bend type 3", 0, {}, 0x28, Gp5Bytes{0x01, 0x00} + bend(3), 'r'},
        {"bend type 5", 0, {}, 0x28, Gp5Bytes{0x01, 0x00} + bend(5), 'r'},
        {"ghost with vibrato", 0, {}, 0x2C, Gp5Bytes{0x00, 0x40}, '('},
        {"vibrato", 0, {}, 0x28, Gp5Bytes{0x00, 0x40}, '~'},
        {"harmonic and bend", 0, {}, 0x28, Gp5Bytes{0x01, 0x10} + bend(1) + Gp5Bytes{1}, '<'},
        {"artificial harmonic", 0, {}, 0x28, Gp5Bytes{0x00, 0x10, 2, 0, 0, 0}, 0},
        {"tapped harmonic", 0, {}, 0x28, Gp5Bytes{0x00, 0x10, 3, 0}, 0},
        {"tapping beat", 0x08, tap_beat, 0x20, {}, 't'},
        {"slapping beat", 0x08, Gp5Bytes{0x20, 0x00, 0x02}, 0x20, {}, 0},
        {"vibrato beat over tapping", 0x08, Gp5Bytes{0x22, 0x00, 0x01}, 0x20, {}, '~'},
        {"ghost over beat", 0x08, vibrato_beat, 0x24, {}, '('},
        {"beat effects read past", 0x08, Gp5Bytes{0x40, 0x06} + bend(1) + Gp5Bytes{1, 2, 3}, 0x20, {}, 0},
        {"every note effect read past", 0, {}, 0x28,
         Gp5Bytes{0x10, 0x2C, 1, 2, 3, 4, 5, 9, 0x04, 7, 7}, 0},
    };
    for (const Case& c : cases) {
        const Gp5Bytes notes = gp5_note({.flags = c.note_flags, .fret = 2, .effects = c.effects});
        // The second beat follows directly, so an effect field read too short or too long would
        // shift everything after it.
        auto result = read(one_bar_file({gp5_beat(0, 0x40, notes, c.beat_flags, c.beat_extra), quarter_note(7, 0x40)}));
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        const auto& track = result->score.tracks[0];
        ASSERT_EQ(track.notes.size(), 2u) << c.what;
        EXPECT_EQ(track.notes[0].technique, static_cast<std::uint8_t>(c.letter)) << c.what;
    }
}

TEST(Gp5Reader, LegatoSlideDeadTieAndStrings) {
    // Bit 0x02 of the first effect byte joins a note to the next one on its string. The letter
    // goes on that next note, as 'h' for the 7 after this 5.
    const Gp5Bytes hammer = gp5_note({.flags = 0x28, .fret = 5, .effects = {0x02, 0x00}});
    // Slides count only when bit 0x01 or 0x02 of the slide byte is set; 0x04 has neither, so the
    // next note on string 1 gets no letter.
    const Gp5Bytes slide_bits_clear = gp5_note({.flags = 0x28, .fret = 5, .effects = {0x00, 0x08, 0x04}});
    const Gp5Bytes slide = gp5_note({.flags = 0x28, .fret = 5, .effects = {0x00, 0x08, 0x02}});
    const Gp5Bytes dead = gp5_note({.flags = 0x20, .type = 3, .fret = 0});
    const Gp5Bytes tie = gp5_note({.flags = 0x20, .type = 2, .fret = 9});
    Gp5TrackSpec bass;
    bass.strings = 4;
    bass.tuning = {43, 38, 33, 28, 0, 0, 0};
    // Notes are stored in mask order from 0x40 down. Notes on strings the bass lacks still have to
    // be read, or the following beats would be misread.
    Gp5FileSpec spec = one_bar_file(
        {
            gp5_beat(1, 0x40 | 0x20, hammer + slide),         // strings 1 and 2
            gp5_beat(1, 0x40 | 0x20, gp5_note({.fret = 7}) + gp5_note({.fret = 3})),
            gp5_beat(1, 0x40 | 0x04, slide_bits_clear + tie), // string 1 and string 5 (past 4 strings)
            gp5_beat(1, 0x40 | 0x02 | 0x01, gp5_note({.fret = 9}) + dead + tie),
            gp5_beat(1, 0x40, tie),
        },
        bass);
    auto result = read(spec);
    ASSERT_TRUE(result) << result.error();
    const auto& notes = result->score.tracks[0].notes;
    // Five beats hold ten written notes; without the ones past string 4 and the tie at the end, 2
    // + 2 + 1 + 1 = 6 are left.
    ASSERT_EQ(notes.size(), 6u);
    // Tick 0: string 1 hammer (5), string 2 slide (5); tick 480: string 1 at 7 gets "h", string 2
    // at 3 gets "\"; tick 960: string 1 at 5, nothing; tick 1440: string 1 at 9 only (the dead
    // note on string 6 and the tie on string 7 lie past the 4 strings).
    EXPECT_EQ(notes[0].pitch, 48);
    EXPECT_EQ(notes[2].tick, 480);
    EXPECT_EQ(notes[2].string, 1u);
    EXPECT_EQ(notes[2].technique, 'h');
    EXPECT_EQ(notes[3].string, 2u);
    EXPECT_EQ(notes[3].pitch, 41);
    EXPECT_EQ(notes[3].technique, '\\');
    EXPECT_EQ(notes[4].tick, 960);
    EXPECT_EQ(notes[4].technique, 0);
    EXPECT_EQ(notes[5].tick, 1440);
    EXPECT_EQ(notes[5].technique, 0);

    // With six strings the dead note on string 6 is kept, with its position, while a tie on string
    // 1 with nothing before it adds no note.
    Gp5FileSpec six = one_bar_file({gp5_beat(0, 0x02, dead), gp5_beat(0, 0x40, tie)});
    auto dead_result = read(six);
    ASSERT_TRUE(dead_result) << dead_result.error();
    ASSERT_EQ(dead_result->score.tracks[0].notes.size(), 1u);
    EXPECT_TRUE(dead_result->score.tracks[0].notes[0].dead);
    EXPECT_EQ(dead_result->score.tracks[0].notes[0].string, 6u);
    EXPECT_TRUE(dead_result->score.tracks[0].notes[0].has_position);
}

TEST(Gp5Reader, ChordDiagramsAndMixTableChanges) {
    // A diagram takes 17 + (1 + 21) + 68 = 107 bytes, of which the name is the only part that
    // reaches the score.
    const Gp5Bytes chord = Gp5Bytes(17, 1) + gp5_fixed_text("Am7", 21) + Gp5Bytes(68, 0xFF);
    const Gp5Bytes blank_chord = Gp5Bytes(17, 1) + gp5_fixed_text("  ", 21) + Gp5Bytes(68, 0xFF);
    // Mix table change: instrument, 16 bytes, six values (volume and reverb set), tempo name,
    // tempo 140, the two value durations, the tempo duration (and a 5.10 byte), two bytes, 5.10 texts.
    auto mix = [](bool v510) {
        // 0xFF means the value doesn't change. Just two of the six values are set, so just two
        // duration bytes follow the tempo; one more or less would shift the rest of the beat.
        Gp5Bytes m = Gp5Bytes{3} + Gp5Bytes(16, 0) + Gp5Bytes{10, 0xFF, 0xFF, 5, 0xFF, 0xFF} +
                     gp5_int_byte_text("Fast") + gp5_int(140) + Gp5Bytes{1, 2} + Gp5Bytes{0};
        if (v510) m.push_back(0);
        m = m + Gp5Bytes{0, 0};
        if (v510) m = m + gp5_int_byte_text("a") + gp5_int_byte_text("b");
        return m;
    };
    for (const bool v510 : {true, false}) {
        Gp5FileSpec spec = one_bar_file({
            gp5_beat(0, 0x40, gp5_note({.fret = 1}), 0x02, chord),
            gp5_beat(0, 0x40, gp5_note({.fret = 2}), 0x14, gp5_int_byte_text("text") + mix(v510)),
            gp5_beat(0, 0x40, gp5_note({.fret = 3}), 0x02, blank_chord),
            gp5_beat(0, 0x40, gp5_note({.flags = 0x28, .fret = 4, .effects = {0x10, 0x00, 1, 2, 3, 4, 5}})),
        });
        if (!v510) spec.version = "FICHIER GUITAR PRO v5.00";
        auto result = read(spec);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->score.chords, (std::vector<ScoreChord>{{0, 0, "Am7"}}));
        // Four notes mean that each field ahead of them was read to its right end.
        EXPECT_EQ(result->score.tracks[0].notes.size(), 4u);
        // A tempo change inside the song isn't taken over: only the header's 120 appears, not the
        // 140.
        EXPECT_EQ(result->score.tempos, (std::vector<ScoreTempo>{{0, 120}}));
        EXPECT_EQ(result->warnings,
                  (std::vector<std::string>{"1 grace note(s) left out.",
                                            "Chord diagrams come in as chord names (the diagrams themselves aren't kept)."}));
    }
}

TEST(Gp5Reader, LyricsGoOnTheNotesOfTheirTrack) {
    Gp5FileSpec spec = one_bar_file({
        gp5_beat(0, 0x60, gp5_note({.fret = 1}) + gp5_note({.fret = 2})),
        gp5_beat(0, 0x40, gp5_note({.fret = 3})),
        gp5_beat(0, 0x40, gp5_note({.fret = 4})),
    });
    spec.bar_headers.push_back(gp5_plain_bar_header());
    spec.bar_data = spec.bar_data + gp5_track_bar({gp5_beat(0, 0x40, gp5_note({.fret = 5}))});
    spec.lyrics_track = 1;
    // Line 1 from bar 0 (counted as bar 1); line 2 from bar 2 (index 1); a line past the last bar
    // and a blank line are left out.
    spec.lyrics = {{0, "Hel-lo  world"}, {2, "yeah more words"}, {3, "gone"}, {1, "   "}};
    auto result = read(spec);
    ASSERT_TRUE(result) << result.error();
    const auto& notes = result->score.tracks[0].notes;
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].lyric, std::optional<std::string>("Hel-"));
    EXPECT_EQ(notes[1].lyric, std::nullopt);  // second note of the chord at tick 0
    EXPECT_EQ(notes[2].lyric, std::optional<std::string>("lo"));
    EXPECT_EQ(notes[3].lyric, std::optional<std::string>("world"));
    EXPECT_EQ(notes[4].lyric, std::optional<std::string>("yeah"));

    // Track numbers count from 1, and one outside the song drops the lyrics without failing the
    // read.
    for (const std::int32_t track : {0, 2}) {
        Gp5FileSpec other = spec;
        other.lyrics_track = track;
        auto r = read(other);
        ASSERT_TRUE(r);
        for (const auto& n : r->score.tracks[0].notes) EXPECT_FALSE(n.lyric.has_value());
    }
}

TEST(Gp5Reader, UnreadBytesAtTheEnd) {
    Gp5FileSpec spec = one_bar_file({quarter_note(1, 0x40)});
    // Up to 64 leftover bytes are let pass; the 65th makes the read fail.
    spec.bar_data = spec.bar_data + Gp5Bytes(64, 0);
    EXPECT_TRUE(read(spec));
    spec.bar_data.push_back(0);
    const std::size_t size = gp5_file(spec).size();
    auto result = read(spec);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "65 bytes at the end weren't understood (read to byte " + std::to_string(size - 65) +
                                  " of " + std::to_string(size) + ").");

    // The byte after a track's voices may be missing at the very end.
    Gp5FileSpec cut = one_bar_file({quarter_note(1, 0x40)});
    cut.bar_data.pop_back();
    EXPECT_TRUE(read(cut));
}

TEST(Gp5Reader, EveryCutOfAFileFailsWithASentence) {
    const Gp5Bytes whole = gp5_file(one_bar_file({
        gp5_beat(0, 0x40, gp5_note({.flags = 0x28, .fret = 4, .effects = Gp5Bytes{0x01, 0x00} + bend(1)}), 0x02,
                 Gp5Bytes(17, 1) + gp5_fixed_text("C", 21) + Gp5Bytes(68, 0)),
    }));
    // The longest part tried lacks two bytes, because a file that lacks only its last byte is
    // accepted.
    for (std::size_t n = 0; n + 1 < whole.size(); ++n) {
        const Gp5Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        auto result = read_gp5(part);
        ASSERT_FALSE(result) << n;
        EXPECT_NE(result.error().find("ends early"), std::string::npos) << n << ": " << result.error();
    }
}

TEST(Gp5Reader, FileWithoutNotesIsRefused) {
    // The beat is read without trouble but holds no notes, so the refusal is about the song's
    // content and not about its bytes.
    auto result = read(one_bar_file({gp5_beat(0, 0, {}, 0x40)}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This Guitar Pro file has no notes.");
}

TEST(GuitarProImport, ChoosesTheReaderByTheFirstBytes) {
    const Gp5Bytes pk = {'P', 'K', 3, 4, 0, 0};
    EXPECT_EQ(read_guitar_pro_score(pk).error(),
              "Could not open the .gp file: This file isn't a zip archive, or the archive is damaged.");
    for (const char* magic : {"BCFZ", "BCFS"}) {
        Gp5Bytes bytes(magic, magic + 4);
        // Zeros after the four letters are no valid container, so unpacking fails, and its message
        // has to come through unchanged.
        bytes.resize(40, 0);
        const auto container = unpack_gpx(bytes);
        ASSERT_FALSE(container) << magic;
        EXPECT_EQ(read_guitar_pro_score(bytes).error(), container.error()) << magic;
    }
    // Three bytes are no container: the Guitar Pro 5 reader finds its version field cut short.
    EXPECT_EQ(read_guitar_pro_score(Gp5Bytes{'B', 'C', 'F'}).error(), ends_early(1));
    auto gp5 = read_guitar_pro_score(gp5_file(one_bar_file({quarter_note(1, 0x40)})));
    ASSERT_TRUE(gp5) << gp5.error();
    EXPECT_EQ(gp5->score.tracks.size(), 1u);
}

}  // namespace
}  // namespace ortle::core
