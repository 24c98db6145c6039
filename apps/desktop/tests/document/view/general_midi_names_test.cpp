#include <gtest/gtest.h>

#include <cstdint>

#include "app/document_names.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/view/song_view.hpp"

// The General MIDI names that label tracks, instrument entries and instrument changes in the
// song view (the names themselves are checked in libs/core).
namespace ortle::desktop::general_midi_names_test {
namespace {

// The names reach the view through the track's default label, the instrument entries and the
// details of instrument changes, whatever the let-ring bit of the stored byte.
TEST(GeneralMidiNames, ViewTextsUseTheNameOfTheLowSevenBits) {
    core::SongTrack track = core::new_track(core::InstrumentKind::Guitar{6}, 4);
    track.program = 128 + 109;
    track.effect_changes.push_back({1, core::effect_kind_code(core::EffectKind::Instrument), 2, 128 + 7});
    const TrackView view = track_view(track, 2, nullptr);
    EXPECT_EQ(view.name, "Track 3 - Bagpipe");
    ASSERT_EQ(view.instruments.size(), 2u);
    EXPECT_EQ(view.instruments[0].name, "Bagpipe");
    EXPECT_EQ(view.instruments[1].title, "Track 3 - Clavinet");
    ASSERT_EQ(view.effects.size(), 1u);
    EXPECT_EQ(view.effects[0].detail, "Instrument 7 - Clavinet");
    EXPECT_EQ(view.effects[0].value, 128 + 7);
}

}  // namespace
}  // namespace ortle::desktop::general_midi_names_test
