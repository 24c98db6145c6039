/*
 * Checks one table of program names twice over, first in the core lookup and then in the texts of
 * the song view. The first test asks the lookup for each value a byte can hold and compares with
 * the table. The second builds a track by hand, passes it through track_view and compares the
 * resulting labels with names written out in the test. The constant table is all the file keeps
 * between tests, so they can run in any order.
 */
#include "ortle/core/song/general_midi.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "document/view/song_view.hpp"
#include "ortle/core/song/song.hpp"

// The names that label tracks, instrument entries and instrument changes in the song view.
namespace ortle::desktop {
namespace {

// The General MIDI program names the song view must show, by program number.
constexpr std::array<std::string_view, 128> kProgramNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Each pass makes two lookups, so the loop covers all 256 byte values: 5 and 133 must both give
// "Electric Piano 2".
TEST(GeneralMidiNames, EveryProgramByNumberAndByItsLowSevenBits) {
    for (std::size_t program = 0; program < 128; ++program) {
        SCOPED_TRACE(program);
        EXPECT_EQ(core::gm_program_name(static_cast<std::uint8_t>(program)), kProgramNames[program]);
        // The largest sum is 127 + 128 = 255, so the cast to a byte loses nothing.
        EXPECT_EQ(core::gm_program_name(static_cast<std::uint8_t>(program + 128)), kProgramNames[program]);
    }
}

// The names reach the view through the track's default label, the instrument entries and the
// details of instrument changes, whatever the let-ring bit of the stored byte.
TEST(GeneralMidiNames, ViewTextsUseTheNameOfTheLowSevenBits) {
    core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 4);
    // 128 + 109 is stored as 237; its low seven bits give 109, which is "Bagpipe" in the table
    // above.
    track.program = 128 + 109;
    track.effect_changes.push_back({1, core::effect_kind_code(core::EffectKind::Instrument), 2, 128 + 7});
    // The index counts from zero: the 2 passed here comes out as "Track 3" in the labels.
    const TrackView view = track_view(track, 2, nullptr);
    EXPECT_EQ(view.name, "Track 3 - Bagpipe");
    // One entry comes from the track's own program and one from the instrument change. The size is
    // asserted because the lines below index both entries.
    ASSERT_EQ(view.instruments.size(), 2u);
    EXPECT_EQ(view.instruments[0].name, "Bagpipe");
    EXPECT_EQ(view.instruments[1].title, "Track 3 - Clavinet");
    ASSERT_EQ(view.effects.size(), 1u);
    EXPECT_EQ(view.effects[0].detail, "Instrument 7 - Clavinet");
    // Only the text drops the high bit: the detail says 7, while the value stays the stored 135.
    EXPECT_EQ(view.effects[0].value, 128 + 7);
}

}  // namespace
}  // namespace ortle::desktop
