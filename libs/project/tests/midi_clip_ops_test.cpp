// The MIDI clip commands' operations: removing, patching (moves between tracks included),
// copying, and whether a slot clip's content fits a track.
#include "ortle/project/midi/midi_clip_ops.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "ortle/project/midi/midi_ops.hpp"

using namespace ortle::project;
using ortle::project::testing::midi_clip;

namespace {

// m-1 "Keys": mc-3 at 0–16 (one note), mc-10 at 32–40; m-2 "Bass": mc-5 at 8–12.
Arrangement two_tracks() {
    // Clip numbers are shared by both tracks: the highest is 10, on Keys, which decides the id the
    // first copy gets.
    Arrangement a;
    a.midi_tracks.resize(2);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].name = "Keys";
    a.midi_tracks[0].clips = {midi_clip("mc-3", 0, 16, {MidiNote{1, 2, 60, 90}}), midi_clip("mc-10", 32, 8)};
    a.midi_tracks[1].id = "m-2";
    a.midi_tracks[1].name = "Bass";
    a.midi_tracks[1].clips = {midi_clip("mc-5", 8, 4)};
    return a;
}

// Gives the ids in stored order, so comparing the list checks the order of the clips as well as
// which ones are there.
std::vector<std::string> clip_ids(const MidiTrack& t) {
    std::vector<std::string> out;
    for (const MidiClip& c : t.clips) out.push_back(c.id);
    return out;
}

}  // namespace

TEST(MidiClipOps, Refusals) {
    struct Case {
        const char* name;
        std::function<ortle::base::Result<void>(Arrangement&)> op;
        const char* sentence;
    };
    // The returned lambda runs after this call has ended, so it holds its own copies of the id and
    // the patch.
    const auto patch = [](std::string id, MidiClipPatch p) {
        return [id, p](Arrangement& a) { return patch_midi_clip(a, id, p); };
    };
    const auto copy = [](std::string id, double start, std::optional<std::string> track) {
        // A copy returns the new id while the other operations return nothing, so the result is
        // reduced to its error to fit the one signature in the table.
        return [=](Arrangement& a) -> ortle::base::Result<void> {
            auto made = copy_midi_clip(a, id, start, track);
            if (!made) return ortle::base::fail(made.error());
            return {};
        };
    };
    // Some rows are wrong in two ways and so fix the order of the checks. An unknown clip is
    // reported before an unknown track (mc-9 with m-7, mc-4 with m-4), and an unknown track before
    // a bad start (m-7 with -1). The move to Bass spans 4 to 9 and so runs into mc-5, which starts
    // at 8.
    const std::vector<Case> cases = {
        {"delete unknown", [](Arrangement& a) { return remove_midi_clip(a, "mc-9"); }, "No MIDI clip mc-9."},
        {"patch unknown clip", patch("mc-9", {.track = "m-7"}), "No MIDI clip mc-9."},
        {"patch unknown track", patch("mc-3", {.start = -1, .track = "m-7"}), "No MIDI track m-7."},
        {"patch a negative start", patch("mc-3", {.start = -1}), "A clip needs a start at or after the song's start and a length."},
        {"patch a length of 0", patch("mc-3", {.length = 0}), "A clip needs a start at or after the song's start and a length."},
        {"move onto a clip of another track", patch("mc-3", {.start = 4, .length = 5, .track = "m-2"}),
         "That overlaps clip mc-5 on Bass."},
        {"copy onto the source clip", copy("mc-3", 0, std::nullopt), "That overlaps clip mc-3 on Keys."},
        {"copy to an unknown track", copy("mc-3", 100, "m-4"), "No MIDI track m-4."},
        {"copy of an unknown clip", copy("mc-4", 100, "m-4"), "No MIDI clip mc-4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh arrangement, so no operation can affect the next row.
        Arrangement a = two_tracks();
        const auto done = c.op(a);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), c.sentence);
    }
}

TEST(MidiClipOps, PatchMovesAndKeepsClipOrder) {
    Arrangement a = two_tracks();
    ASSERT_TRUE(patch_midi_clip(a, "mc-3", {.muted = true}));
    EXPECT_TRUE(a.midi_tracks[0].clips[0].muted) << "a patch of the muted flag alone passes its own span";
    // Only the start is given, so the length stays 16 and the clip spans 48 to 64. It now starts
    // after mc-10 at 32, and the stored order has to change with it.
    ASSERT_TRUE(patch_midi_clip(a, "mc-3", {.start = 48}));
    EXPECT_EQ(clip_ids(a.midi_tracks[0]), (std::vector<std::string>{"mc-10", "mc-3"}));
    // The clip now spans 12 to 16, and mc-5 ends at 12. Ends are exclusive, so the two may meet.
    // The clip has to leave Keys as well as arrive on Bass, with its note.
    ASSERT_TRUE(patch_midi_clip(a, "mc-3", {.start = 12, .length = 4, .track = "m-2"}));
    EXPECT_EQ(clip_ids(a.midi_tracks[0]), (std::vector<std::string>{"mc-10"}));
    EXPECT_EQ(clip_ids(a.midi_tracks[1]), (std::vector<std::string>{"mc-5", "mc-3"})) << "touching is allowed";
    EXPECT_EQ(a.midi_tracks[1].clips[1].notes.size(), 1u);
}

TEST(MidiClipOps, CopyTakesTheNextIdAndTheContent) {
    Arrangement a = two_tracks();
    a.midi_tracks[0].clips[0].muted = true;
    // No track is given, so the copy stays on Keys. It spans 16 to 32, which exactly fills the gap
    // between mc-3 and mc-10, and lands at index 1 between them.
    const auto id = copy_midi_clip(a, "mc-3", 16, std::nullopt);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, "mc-11") << "numbers are never filled in from below";
    const MidiClip& copy = a.midi_tracks[0].clips[1];
    EXPECT_EQ(copy.id, "mc-11");
    EXPECT_EQ(copy.start, 16);
    EXPECT_EQ(copy.length, 16);
    EXPECT_TRUE(copy.muted);
    EXPECT_EQ(copy.notes, a.midi_tracks[0].clips[0].notes);

    // The odd id raises the highest number to 70 on a track other than the source's, so the next
    // id has to come from a look at both tracks.
    a.midi_tracks[1].clips[0].id = "mc-+70";
    const auto other = copy_midi_clip(a, "mc-3", 0, "m-2");
    ASSERT_FALSE(other) << "mc-+70 at 8 on Bass is in the way";
    EXPECT_EQ(other.error(), "That overlaps clip mc-+70 on Bass.");
    // From 20 to 36 the copy is clear of the clip at 8 to 12. Keys holds mc-11 by now, but 70 on
    // Bass is higher, so the new number is 71.
    const auto placed = copy_midi_clip(a, "mc-3", 20, "m-2");
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, "mc-71") << "mc-+70 reads as 70";
}

TEST(MidiClipOps, ClipInTracks) {
    Arrangement a = two_tracks();
    a.audio_tracks.resize(1);
    a.audio_tracks[0].id = "a-1";
    a.audio_tracks[0].takes.resize(1);
    a.audio_tracks[0].takes[0].id = "take-2";
    // Tab tracks are not looked up in the arrangement; their ids are passed in beside it.
    const std::vector<std::string> tabs = {"t-1"};
    struct Case {
        const char* track;
        SlotContent content;
        bool fits;
    };
    // Each kind of content needs its own kind of track, and audio content must also name a take
    // that this very track has: a-1 holds take-2, so take-3 is refused. No position is passed, so
    // overlaps play no part in the answer.
    const Case cases[] = {
        {"a-1", AudioContent{.take = "take-2"}, true},  {"a-1", AudioContent{.take = "take-3"}, false},
        {"m-1", AudioContent{.take = "take-2"}, false}, {"m-2", MidiContent{}, true},
        {"t-1", MidiContent{}, false},                  {"a-1", MidiContent{}, false},
        {"t-1", TabContent{}, true},                    {"m-1", TabContent{}, false},
    };
    for (const Case& c : cases) {
        const auto fits = midi_clip_in_tracks(a, tabs, c.track, c.content);
        EXPECT_EQ(bool(fits), c.fits) << c.track << " " << c.content.index();
        // One sentence covers every refusal, whether the kind of track is wrong or the take is not
        // there.
        if (!fits) {
            EXPECT_EQ(fits.error(),
                      "That clip can't go on that track (audio clips need one of its takes, MIDI clips a MIDI track, "
                      "tab clips a tab track).");
        }
    }
}
