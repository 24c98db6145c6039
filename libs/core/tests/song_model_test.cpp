/*
 * Fixes the defaults and byte-level conventions of the in-memory song model, along with its
 * equality and debug text. Notes live as one byte per string and space, and the cell tests define
 * the encoding that the track and copy tests then use. New tracks are checked against a table by
 * instrument kind, and a new song against its header bytes. The tests share no state, so each
 * builds its own values and can run alone.
 */
#include "ortle/core/song/song.hpp"
#include "ortle/core/song/text_form.hpp"
#include "ortle/core/song/tuning.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

namespace ortle::core {
namespace {

using Offsets = std::array<std::int8_t, 8>;

// A set high bit marks a fret held in the low seven bits, so 0x80 is fret 0 and 0xff is fret 127.
// Below that, 17 and 18 are Muted and Stop, and the other bytes tried read as Empty. Cells 0 and 5
// thus decode alike, so decoding and encoding again need not restore the byte.
TEST(SongModel, CellBytesDecode) {
    EXPECT_EQ(note_value_from_cell(0), NoteValue(NoteValue::Empty{}));
    EXPECT_EQ(note_value_from_cell(5), NoteValue(NoteValue::Empty{}));
    EXPECT_EQ(note_value_from_cell(0x7f), NoteValue(NoteValue::Empty{}));
    EXPECT_EQ(note_value_from_cell(17), NoteValue(NoteValue::Muted{}));
    EXPECT_EQ(note_value_from_cell(18), NoteValue(NoteValue::Stop{}));
    EXPECT_EQ(note_value_from_cell(0x80), NoteValue(NoteValue::Fret{0}));
    EXPECT_EQ(note_value_from_cell(0xff), NoteValue(NoteValue::Fret{127}));
    // 12 is 0x0c, and the high bit makes it 0x8c.
    EXPECT_EQ(cell_from_note_value(NoteValue::Fret{12}), 0x8c);
    EXPECT_EQ(cell_from_note_value(NoteValue::Stop{}), 18);
}

// The strings field is the count expected on the track, which can be lower than the count in kind.
struct NewTrackCase {
    const char* name;
    InstrumentKind kind;
    std::uint8_t strings;
    std::uint8_t highest_fret;
    std::uint8_t program;
    Offsets tuning;
    bool drums;
};

TEST(SongModel, NewTrackDefaultsByKind) {
    // Requests above eight strings are cut to eight, the length of the tuning array. The non-zero
    // offsets fit a pitch minus 40, 45, 50, 55, 59, 64, 0, 0 by position. For Bass{5}, pitches 23,
    // 28, 33, 38, 43 give -17, -17, -17, -17, -16. The last two positions have no base, which is
    // why Guitar{7} shows a plain 64.
    const NewTrackCase cases[] = {
        {"guitar 6", InstrumentKind::Guitar{6}, 6, 24, 27, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"guitar 7", InstrumentKind::Guitar{7}, 7, 27, 27, {-5, -5, -5, -5, -4, -5, 64, 0}, false},
        {"guitar 9 capped", InstrumentKind::Guitar{9}, 8, 27, 27, {-15, -15, -15, -15, -14, -14, 55, 59}, false},
        {"guitar 4 no preset", InstrumentKind::Guitar{4}, 4, 24, 27, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"bass 4", InstrumentKind::Bass{4}, 4, 24, 33, {-12, -12, -12, -12, 0, 0, 0, 0}, false},
        {"bass 5", InstrumentKind::Bass{5}, 5, 24, 33, {-17, -17, -17, -17, -16, 0, 0, 0}, false},
        {"bass 12 capped", InstrumentKind::Bass{12}, 8, 24, 33, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"banjo", InstrumentKind::Banjo{}, 5, 22, 105, {10, 10, 9, 7, 8, 0, 0, 0}, false},
        {"drums", InstrumentKind::Drums{}, 6, 99, 0, {-4, -5, -8, -9, -10, -13, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With 16 spaces, the 320 note bytes come to 20 per space and the 32 time region bytes to
        // 2 per space.
        const SongTrack track = new_track(c.kind, 16);
        EXPECT_EQ(track.strings, c.strings);
        EXPECT_EQ(track.highest_fret, c.highest_fret);
        EXPECT_EQ(track.program, c.program);
        EXPECT_EQ(track.tuning, c.tuning);
        EXPECT_EQ(track.drums, c.drums);
        EXPECT_EQ(track.display_midi_numbers, c.drums);
        EXPECT_EQ(track.space_count, 16u);
        EXPECT_EQ(track.notes, std::vector<std::uint8_t>(320, 0));
        // Must stop the test when empty, since the next line dereferences the optional.
        ASSERT_TRUE(track.time_regions.has_value());
        EXPECT_EQ(*track.time_regions, std::vector<std::uint8_t>(32, 1));
        EXPECT_EQ(track.muted_program, 28);
        EXPECT_EQ(track.volume, 96);
        EXPECT_EQ(track.pan, 64);
        EXPECT_EQ(track.midi_channel, 255);
        EXPECT_EQ(track.transpose, 0);
        EXPECT_TRUE(track.effect_changes.empty());
        EXPECT_TRUE(track.velocities.empty());
    }
}

// Byte 0 is 3, the length of "2.0", whose characters follow in bytes 1 to 3. Byte 5 repeats
// file_flags, so the two defaults have to change together.
TEST(SongModel, NewSongHeader) {
    const Song song;
    EXPECT_EQ(song.version_text, "2.0");
    EXPECT_EQ(song.format, 114);
    EXPECT_EQ(song.file_flags, 0x1b);
    EXPECT_EQ(song.tempo, 120);
    EXPECT_EQ(song.tempo_byte, 120);
    const std::array<std::uint8_t, 32> header = song.header_bytes;
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[1], '2');
    EXPECT_EQ(header[2], '.');
    EXPECT_EQ(header[3], '0');
    EXPECT_EQ(header[4], 0);
    EXPECT_EQ(header[5], 0x1b);
    for (std::size_t i = 6; i < 32; ++i) EXPECT_EQ(header[i], 0) << i;
    EXPECT_TRUE(std::holds_alternative<BarList>(song.bars));
}

// A stored 0 stands for the default of 24, and anything above 99 is held to 99.
TEST(SongModel, EffectiveHighestFretAndLimit) {
    SongTrack track = new_track(InstrumentKind::Guitar{6}, 0);
    track.highest_fret = 0;
    EXPECT_EQ(effective_highest_fret(track), 24);
    track.highest_fret = 120;
    EXPECT_EQ(effective_highest_fret(track), 99);
    track.highest_fret = 5;
    EXPECT_EQ(effective_highest_fret(track), 5);
    // At 20 bytes per space this is 16777200 bytes, the last whole space within 2^24.
    EXPECT_EQ(kMaxTrackSpaces, 838860u);
}

// Presets are picked by position, so reordering a list breaks these checks. A nine-string preset
// keeps all nine pitches although a track holds eight.
TEST(SongModel, TuningPresetLists) {
    EXPECT_EQ(tuning_presets(InstrumentKind::Guitar{6}).size(), 12u);
    EXPECT_EQ(tuning_presets(InstrumentKind::Guitar{6})[6].name, "DADGAD");
    EXPECT_EQ(tuning_presets(InstrumentKind::Guitar{9})[2].pitches.size(), 9u);
    EXPECT_EQ(tuning_presets(InstrumentKind::Bass{6}).size(), 1u);
    EXPECT_TRUE(tuning_presets(InstrumentKind::Bass{3}).empty());
    EXPECT_EQ(tuning_presets(InstrumentKind::Banjo{})[1].name, "Double C");
}

// The copy is restored before each change, so every inequality rests on a single field.
TEST(SongModel, CopyIsDeepAndEqualityFieldByField) {
    testing::SongBuilder builder;
    builder.bars(2, 8).guitar().bass().fret(0, 3, 1, 5).velocity(0, 3, 1, 90).effect(1, 4, EffectKind::Volume, 70);
    const Song original = builder.build();
    Song copy = original;
    EXPECT_EQ(copy, original);
    // 0x86 is fret 6, where the builder was given fret 5.
    copy.tracks[0].notes[3 * kSpaceBytes + 1] = 0x86;
    EXPECT_NE(copy, original);
    copy = original;
    copy.tracks[1].effect_changes[0].reserved = 7;
    EXPECT_NE(copy, original);
    copy = original;
    copy.tracks[0].time_regions.reset();
    EXPECT_NE(copy, original);
    copy = original;
    copy.header_bytes[20] = 1;
    EXPECT_NE(copy, original);
    copy = original;
    // Even an empty SpaceBarFlags differs, because the variant then holds another alternative.
    copy.bars = SpaceBarFlags{};
    EXPECT_NE(copy, original);
}

TEST(SongModel, TextForms) {
    EXPECT_EQ(debug_text(NoteValue(NoteValue::Fret{5})), "Fret(5)");
    EXPECT_EQ(debug_text(NoteValue(NoteValue::Stop{})), "Stop");
    EXPECT_EQ(debug_text(InstrumentKind(InstrumentKind::Guitar{6})), "Guitar { strings: 6 }");
    EXPECT_EQ(debug_text(InstrumentKind(InstrumentKind::Drums{})), "Drums");
    SongInfo info;
    // The title holds a real newline, while the raw string below expects a backslash and an n.
    info.title = "A \"b\"\n";
    EXPECT_EQ(debug_text(info),
              R"(SongInfo { title: Some("A \"b\"\n"), artist: None, album: None, transcribed_by: None, comment: None })");
    TrackProps props;
    props.instrument_kind = InstrumentKind::Bass{5};
    props.tuning = std::vector<std::int16_t>{23, 28, 33, 38, 43};
    props.transpose = -3;
    props.lets_ring = false;
    EXPECT_EQ(debug_text(props),
              "TrackProps { instrument_kind: Some(Bass { strings: 5 }), tuning: Some([23, 28, 33, 38, 43]), "
              "program: None, lets_ring: Some(false), bank: None, volume: None, pan: None, reverb: None, "
              "chorus: None, modulation: None, pitch_bend: None, transpose: Some(-3), midi_channel: None, "
              "highest_fret: None, display_midi_numbers: None, top_text: None, bottom_text: None }");
    Clip clip;
    clip.strings = 6;
    // Slots print as raw decimal bytes, not as notes: 0x85 appears as 133.
    clip.slots = {0x85, 0, 104};
    // String 1 is added before string 0, yet the text lists them in key order.
    clip.velocities[NotePlace{0, 1}] = 100;
    clip.velocities[NotePlace{0, 0}] = 90;
    EXPECT_EQ(debug_text(clip),
              "Clip { strings: 6, slots: [133, 0, 104], velocities: {NotePlace { space: 0, string: 0 }: 90, "
              "NotePlace { space: 0, string: 1 }: 100} }");
}

}  // namespace
}  // namespace ortle::core
