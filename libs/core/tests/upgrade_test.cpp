/*
 * Checks how bar lines become a bar list and how songs in older formats are brought up to format
 * 114. old_song builds a song with flag bytes for bars and deliberately outdated header fields,
 * and set_old_effect plants effect letters in its note bytes. The tests then run
 * upgrade_song_format and compare bars, effect changes, time regions and header with what the
 * starting format calls for. The set_bar_list test also feeds it the output of bar_line_map, which
 * must give back the same bars.
 */
#include "ortle/core/edit/upgrade.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "song_builder.hpp"
#include "song_header.hpp"

namespace ortle::core {
namespace {

using testing::bar_line;

// A song as read from an old file: flag bytes for its bars, no time regions, stale header fields.
Song old_song(std::uint8_t format, std::uint32_t spaces) {
    // Needs at least 16 spaces, because flags 7 and 15 are set below.
    Song song;
    song.format = format;
    song.file_flags = 0x44;
    song.tempo = 300;
    // 300 does not fit in a byte; 44 is what is left of it (300 - 256).
    song.tempo_byte = 44;
    song.version_text = "1.9";
    song.spare_word = 77;
    song.header_word = 99;
    song.header_bytes.fill(0xee);
    song.flag_space_count = static_cast<std::uint16_t>(spaces);
    std::vector<std::uint8_t> flags(spaces, 0);
    // A flag sits on the last space of its bar, so flags at 7 and 15 describe two bars of eight
    // spaces.
    flags[7] = 1;
    flags[15] = 0x22;  // closing repeat of 2 at the end
    song.bars = SpaceBarFlags{flags};
    SongTrack track = new_track(InstrumentKind::Guitar{6}, spaces);
    track.time_regions.reset();
    song.tracks.push_back(track);
    return song;
}

// The old formats keep an effect inside the note block of its space, as a letter byte and a value
// byte.
void set_old_effect(SongTrack& track, std::size_t space, std::uint8_t letter, std::uint8_t value) {
    track.notes[space * kSpaceBytes + kOldEffectByte] = letter;
    track.notes[space * kSpaceBytes + kOldEffectValueByte] = value;
}

TEST(SetBarList, BarsBetweenLines) {
    Song song;
    // A bar takes its double line from the line at its start and its closing repeat with the count
    // from the line at its end. The first bar thus combines the lines at 0 and 16. The line at 32
    // starts no bar, so its own marks go nowhere, and the two lines at 16 make no empty bar
    // between them.
    const std::vector<BarLine> lines = {bar_line(0, false, 0, true), bar_line(16, true, 2, false, true),
                                        bar_line(16), bar_line(32, false, 0, true, true)};
    set_bar_list(song, lines);
    // Of two lines at one position, the later one starts the next bar.
    const BarList expected{{{16, kBarDouble | kBarCloseRepeat, 2}, {16, 0, 0}}};
    EXPECT_EQ(song.bars, Bars{expected});
    EXPECT_EQ(song.bar_count, 2);

    // The repeat count comes only with a closing repeat; a close on the first line is dropped.
    const std::vector<BarLine> stray = {bar_line(0, true, 4), bar_line(8, false, 9), bar_line(12)};
    set_bar_list(song, stray);
    EXPECT_EQ(song.bars, Bars{(BarList{{{8, 0, 0}, {4, 0, 0}}})});

    // Bars lie between lines, so a single line makes none, and the count left by the previous call
    // must drop to 0.
    set_bar_list(song, std::vector<BarLine>{bar_line(0)});
    EXPECT_EQ(song.bars, Bars{BarList{}});
    EXPECT_EQ(song.bar_count, 0);

    // The lines of a song give back its bars.
    Song round;
    // The line at 8 has to carry both the closing repeat of the second bar and the opening repeat
    // of the third, so neither may be lost on the way through the map.
    round.bars = BarList{{{4, kBarDouble, 0}, {4, kBarCloseRepeat, 3}, {4, kBarOpenRepeat | kBarCloseRepeat, 1}}};
    const Bars before = round.bars;
    set_bar_list(round, bar_line_map(round));
    EXPECT_EQ(round.bars, before);
}

TEST(UpgradeSongFormat, CurrentFormatIsLeftAlone) {
    // The song still has flag bars and stale header fields, which an upgrade would rewrite.
    // Equality therefore shows that the format number alone decides, also for numbers above 114.
    Song song = old_song(114, 16);
    const Song before = song;
    upgrade_song_format(song);
    EXPECT_EQ(song, before);
    song.format = 120;
    const Song later = song;
    upgrade_song_format(song);
    EXPECT_EQ(song, later);
}

TEST(UpgradeSongFormat, Format110TurnsLettersIntoChanges) {
    Song song = old_song(110, 16);
    SongTrack& track = song.tracks[0];
    set_old_effect(track, 2, 'U', 55);
    set_old_effect(track, 4, 'T', 100);
    set_old_effect(track, 9, 't', 20);
    set_old_effect(track, 10, 'M', 3);  // modulation letter: no change
    set_old_effect(track, 12, 'V', 90);
    track.notes[3 * kSpaceBytes + 0] = 0x85;
    track.notes[3 * kSpaceBytes + kTopTextByte] = 'a';

    upgrade_song_format(song);

    const SongTrack& up = song.tracks[0];
    // The first number counts the spaces since the previous change: 2, then 4 - 2 = 2, 9 - 4 = 5
    // and 12 - 9 = 3. The skipped M at space 10 does not shorten the last distance. A lower-case t
    // adds 250 to its value, so 20 becomes 270, and the value 55 of the stroke is dropped.
    EXPECT_EQ(up.effect_changes, (std::vector<EffectChangeEntry>{
                                     {2, effect_kind_code(EffectKind::StrokeUp), 2, 0},
                                     {2, effect_kind_code(EffectKind::Tempo), 2, 100},
                                     {5, effect_kind_code(EffectKind::Tempo), 2, 270},
                                     {3, effect_kind_code(EffectKind::Volume), 2, 90},
                                 }));
    for (std::size_t s = 0; s < 16; ++s) {
        EXPECT_EQ(up.notes[s * kSpaceBytes + kOldEffectByte], 0) << s;
        EXPECT_EQ(up.notes[s * kSpaceBytes + kOldEffectValueByte], 0) << s;
    }
    EXPECT_EQ(up.notes[3 * kSpaceBytes + 0], 0x85);
    EXPECT_EQ(up.notes[3 * kSpaceBytes + kTopTextByte], 'a');
    // Two bytes for each of the 16 spaces; a track without regions gets the neutral pair (1, 1)
    // everywhere.
    EXPECT_EQ(up.time_regions, std::vector<std::uint8_t>(32, 1));

    EXPECT_EQ(song.bars, Bars{(BarList{{{8, 0, 0}, {8, kBarCloseRepeat, 2}}})});
    EXPECT_EQ(song.bar_count, 2);
    // The header is expected with 250, although the song itself keeps its tempo of 300.
    EXPECT_EQ(testing::header_of(song), testing::reset_header(0x5f, 250));
    EXPECT_EQ(song.header_bytes[5], 0x5f);
    EXPECT_EQ(song.tempo, 300);
}

TEST(UpgradeSongFormat, Format113KeepsChangesAndNoteBytes) {
    Song song = old_song(113, 16);
    SongTrack& track = song.tracks[0];
    set_old_effect(track, 4, 'T', 100);
    track.effect_changes = {{1, 6, 7, 30}};
    track.time_regions = std::vector<std::uint8_t>(32, 1);
    (*track.time_regions)[0] = 0;   // (0, 5)
    (*track.time_regions)[1] = 5;
    (*track.time_regions)[2] = 3;   // (3, 0)
    (*track.time_regions)[3] = 0;
    (*track.time_regions)[4] = 2;   // (2, 3) stays
    (*track.time_regions)[5] = 3;
    song.tempo = 120;
    // Copied before the upgrade. In format 113 the T planted at space 4 must stay an ordinary note
    // byte: it is neither cleared nor turned into a change.
    const std::vector<std::uint8_t> notes = track.notes;

    upgrade_song_format(song);

    const SongTrack& up = song.tracks[0];
    EXPECT_EQ(up.notes, notes);
    EXPECT_EQ(up.effect_changes, (std::vector<EffectChangeEntry>{{1, 6, 7, 30}}));
    // A pair with a zero in either place becomes (1, 1), while the valid pair (2, 3) is kept.
    std::vector<std::uint8_t> pairs(32, 1);
    pairs[4] = 2;
    pairs[5] = 3;
    EXPECT_EQ(up.time_regions, pairs);
    EXPECT_TRUE(std::holds_alternative<BarList>(song.bars));
    EXPECT_EQ(song.tempo_byte, 120);
    EXPECT_EQ(song.format, 114);
}

TEST(UpgradeSongFormat, OldBarListSongKeepsItsBars) {
    Song song;
    song.format = 112;
    song.bars = BarList{{{12, kBarOpenRepeat, 0}, {12, kBarCloseRepeat, 4}}};
    // Wrong on purpose: the count must be taken from the two bars in the list.
    song.bar_count = 7;
    song.tracks.push_back(new_track(InstrumentKind::Drums{}, 24));
    const Bars bars = song.bars;
    upgrade_song_format(song);
    EXPECT_EQ(song.bars, bars);
    EXPECT_EQ(song.bar_count, 2);
}

}  // namespace
}  // namespace ortle::core
