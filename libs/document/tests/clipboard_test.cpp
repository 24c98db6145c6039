// The document's tab clipboard: copies in space indexes and plain positions, cuts as steps of
// their own, pastes that must fit, and the clipboard kept apart from the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/clipboard.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "song_builder.hpp"

namespace clipboard_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Reads one cell through the rig. The track is looked up with at(), so a wrong track number in a
// test throws instead of reading past the vector.
core::NoteValue cell(DocumentRig& f, std::size_t track, std::uint32_t space, std::uint8_t string = 0) {
    return f.with([&](OpenDocument& d) { return core::testing::cell_at(d.song().tracks.at(track), space, string); });
}

core::NoteValue fret(std::uint8_t n) { return core::NoteValue::Fret{n}; }

}  // namespace

TEST(Clipboard, CopyAndPasteInSpaceIndexes) {
    DocumentRig f;
    EXPECT_EQ(error_of(paste_tracks(f.docs, 0, 0)), "No song is open.");
    f.open(small_song(), small_project());
    // The inner lambda returns the clipboard by value, so each call gives a snapshot that later
    // copies and pastes cannot change.
    const auto clipboard = [&] { return f.with([](OpenDocument& d) { return d.clipboard; }); };

    EXPECT_EQ(error_of(paste_tracks(f.docs, 0, 0)), "The clipboard is empty.");
    // One bad index refuses the whole copy: track 0 exists, yet the clipboard stays empty. Indexes
    // count from 0 and messages from 1, so index 3 is reported as track 4.
    EXPECT_EQ(error_of(copy_tracks(f.docs, {0, 3}, 0, 4, false)), "No track 4.");
    EXPECT_TRUE(clipboard().empty());

    std::size_t events = f.events.changes().size();
    std::size_t pushes = f.song_pushes();
    // Clips keep the order in which the tracks are asked for, not song order, so {1, 0} puts track
    // 1 first.
    ASSERT_TRUE(copy_tracks(f.docs, {1, 0}, 16, 24, false));
    ASSERT_EQ(clipboard().size(), 2u);
    EXPECT_EQ(clipboard()[0], *core::copy_track_clip(small_song(), 1, 16, 24)) << "track 1's clip comes first";
    EXPECT_EQ(f.events.changes().size(), events + 1) << "the clipboard's size moved the stamp";
    EXPECT_EQ(f.song_pushes(), pushes) << "a copy tells the engine nothing";
    EXPECT_EQ(f.undo_steps(), 0u);

    // The clipboard goes from two clips to two other clips. The stamp reflects their number, not
    // their content, so no event is expected.
    events = f.events.changes().size();
    ASSERT_TRUE(copy_tracks(f.docs, {0, 2}, 0, 8, false));
    EXPECT_EQ(f.events.changes().size(), events) << "same size, same stamp";
    EXPECT_EQ(error_of(paste_tracks(f.docs, 2, 0)),
              "The clipboard holds 2 tracks but only 1 fit from track 3; paste on an earlier track.");

    // The clip holds spaces 16 to 23 of track 1. Pasted at 76 it ends at 76 + 8 = 84, and source
    // space 20 lands on 76 + 4 = 80, where the fret is checked.
    ASSERT_TRUE(copy_tracks(f.docs, {1}, 16, 24, false));
    ASSERT_TRUE(paste_tracks(f.docs, 0, 76));
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.song().tracks[0].space_count; }), 84u) << "the track grew";
    EXPECT_EQ(cell(f, 0, 80, 2), fret(5));
    // This paste puts source space 20 on space 4, which is the fret that must be back after the
    // cut is undone.
    ASSERT_TRUE(paste_tracks(f.docs, 0, 0));
    EXPECT_EQ(f.undo_steps(), 2u) << "each paste is its own step";
    EXPECT_EQ(clipboard().size(), 1u);

    // A cut empties the range and removes a whole time region; undo keeps the clipboard.
    ASSERT_TRUE(copy_tracks(f.docs, {0}, 0, 8, true));
    f.with([](OpenDocument& d) { EXPECT_FALSE(core::in_time_region(d.song().tracks[0], 4)); });
    EXPECT_EQ(cell(f, 0, 0), core::NoteValue{});
    ASSERT_TRUE(undo(f.docs));
    EXPECT_EQ(cell(f, 0, 4, 2), fret(5)) << "the song came back";
    ASSERT_EQ(clipboard().size(), 1u);
    EXPECT_EQ(clipboard()[0].slots.size(), 8u * core::kSpaceBytes) << "the clipboard kept the cut";
    const std::size_t steps = f.undo_steps();
    // The range runs backwards from 9 to 3 and counts as empty. The call still succeeds, but adds
    // no undo step even though a cut was asked for.
    ASSERT_TRUE(copy_tracks(f.docs, {2}, 9, 3, true));
    EXPECT_EQ(f.undo_steps(), steps) << "an empty range cuts nothing";
}

TEST(Clipboard, PlainPositionsMapPerTrack) {
    DocumentRig f;
    f.open(small_song(), small_project());
    // Slots hold kSpaceBytes bytes per space, so the division gives each clip's length in spaces,
    // in clipboard order.
    const auto clip_spaces = [&] {
        std::vector<std::size_t> out;
        for (const core::Clip& clip : f.with([](OpenDocument& d) { return d.clipboard; }))
            out.push_back(clip.slots.size() / core::kSpaceBytes);
        return out;
    };
    EXPECT_EQ(error_of(copy_plain(f.docs, {5}, 0, 1, false)), "No track 6.");
    ASSERT_TRUE(copy_plain(f.docs, {0, 1}, 4, 6, false));
    EXPECT_EQ(clip_spaces(), (std::vector<std::size_t>{3, 2})) << "the same time covers three tupled spaces";
    // A start a hair below 20 counts as 20. Taken literally, it would also pull in space 19 and
    // give two spaces instead of one.
    ASSERT_TRUE(copy_plain(f.docs, {1}, 19.9999995, 21, false));
    EXPECT_EQ(clip_spaces(), (std::vector<std::size_t>{1}));
    ASSERT_TRUE(paste_plain(f.docs, 0, 10));
    EXPECT_EQ(cell(f, 0, 11, 2), fret(5)) << "plain 10 is space 11 on the tupled track";
    // A position far past the end is moved back to the end of the track, so the one-space clip
    // makes 76 spaces into 77 without a gap.
    ASSERT_TRUE(paste_plain(f.docs, 2, 1000));
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.song().tracks[2].space_count; }), 77u) << "pasted at the end";

    ASSERT_TRUE(copy_plain(f.docs, {2, 0}, 0, 2, false));
    EXPECT_EQ(error_of(paste_plain(f.docs, 2, 0)),
              "The clipboard holds 2 tracks but only 1 fit from track 3; paste on an earlier track.");
    // Starting past the last of the three tracks reports 0 that fit, not a negative count.
    EXPECT_EQ(error_of(paste_plain(f.docs, 7, 0)),
              "The clipboard holds 2 tracks but only 0 fit from track 8; paste on an earlier track.");

    // A cut keeps effect changes and removes only whole regions.
    f.with([](OpenDocument& d) {
        ASSERT_TRUE(core::apply_edit_to_song(d.session.song, core::Edit::SetTrackEffect{0, 1, core::EffectKind::Tempo, 90}));
        renew_track(d, 0);
    });
    // Plain 5 lies inside the region that covers plain 4 to 6, so this cut leaves the region
    // alone. The next one reaches 6 and takes it away.
    ASSERT_TRUE(copy_plain(f.docs, {0}, 0, 5, true));
    f.with([](OpenDocument& d) {
        EXPECT_TRUE(core::in_time_region(d.song().tracks[0], 4)) << "a part of the region stays";
        EXPECT_EQ(core::track_effect_changes_at(d.song().tracks[0]).size(), 1u);
    });
    ASSERT_TRUE(copy_plain(f.docs, {0}, 0, 6, true));
    f.with([](OpenDocument& d) { EXPECT_FALSE(core::in_time_region(d.song().tracks[0], 4)); });

    const std::size_t events = f.events.changes().size();
    // An empty track list is a valid copy that empties the clipboard. Its size drops from 1 to 0,
    // hence the one event.
    ASSERT_TRUE(copy_plain(f.docs, {}, 0, 6, false));
    EXPECT_EQ(f.events.changes().size(), events + 1);
    EXPECT_EQ(error_of(paste_plain(f.docs, 0, 0)), "The clipboard is empty.");
}

}  // namespace clipboard_test
