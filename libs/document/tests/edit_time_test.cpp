// An edit of the song's time: numbers that are no stretch refused before anything, and the ops
// with the arrangement shifted by the stretch made one step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/document/edit_time.hpp"
#include "ortle/document/history.hpp"
#include "song_builder.hpp"

namespace edit_time_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

// Reads operations from JSON text. An ASSERT cannot be used in a function that returns a value, so
// text that does not parse marks the test as failed and the caller goes on with an empty list.
std::vector<core::editjson::EditJson> ops(const std::string& text) {
    auto read = core::editjson::read_edit_json_list_text(text);
    EXPECT_TRUE(read) << text;
    return read ? std::move(*read) : std::vector<core::editjson::EditJson>{};
}

}  // namespace

TEST(EditTime, NumbersAreCheckedBeforeAnything) {
    // NaN is neither below nor above 0, so a check for negative numbers alone would let it
    // through. Infinity passes such a check too, which is why both have cases of their own.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        TimeStretch stretch;
        // The sentence tells how far the call got. The rig has no song, so a stretch with good
        // numbers is refused only at the next check, with "No song is open."; bad numbers must be
        // refused before that.
        const char* sentence;  // without a song
    };
    const char* const kNoStretch = "Choose a stretch of time first.";
    const char* const kNoSong = "No song is open.";
    // The four numbers are the point and length in spaces, then the point and length in seconds;
    // the flag marks a deletion. The length in spaces must be above 0, while 0 seconds is
    // accepted.
    const Case cases[] = {
        {"no length", {0, 0, 0, 0, false}, kNoStretch},
        {"a length below 0", {0, -1, 0, 0, false}, kNoStretch},
        {"a point below 0", {-1, 1, 0, 0, false}, kNoStretch},
        {"a point in seconds below 0", {0, 1, -0.5, 0, false}, kNoStretch},
        {"seconds below 0", {0, 1, 0, -1, true}, kNoStretch},
        {"a point in seconds not a number", {0, 1, nan, 0, false}, kNoStretch},
        {"an endless length", {0, inf, 0, 0, false}, kNoStretch},
        {"an endless point", {inf, 1, 0, 0, false}, kNoStretch},
        {"seconds not a number", {0, 1, 0, nan, false}, kNoStretch},
        {"seconds 0 is a stretch", {0, 1, 0, 0, false}, kNoSong},
        {"a deletion", {4, 2, 1, 1, true}, kNoSong},
    };
    DocumentRig f;
    for (const Case& c : cases) {
        auto r = edit_time(f.docs, {}, c.stretch);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.sentence) << c.name;
    }
}

TEST(EditTime, OneStepForSongAndArrangement) {
    DocumentRig f;
    project::Project p = small_project();
    p.tracks[0].lyrics = {{20, "w"}};
    p.arrangement.sections = {{"A", 16, {}, {}}, {"B", 32, {}, {}}};
    project::MidiTrack m;
    m.id = "m-1";
    m.clips = {project::MidiClip{"mc-1", 20, 4, {}, {}, false}};
    p.arrangement.midi_tracks = {m};
    f.open(small_song(), p);
    // Copies of the song and the project are kept outside the document, to compare with after the
    // refused edit and after the undos.
    const core::Song song_before = f.with([](OpenDocument& d) { return d.song(); });
    const project::Project project_before = f.with([](OpenDocument& d) { return d.project; });
    // The order matters. The spaces go in first, then bar lines after 15 move on by 16, which
    // takes the line at 16 to 32, and only then is a new line put at the freed space 16.
    const std::string insert_bar =
        R"([{"op":"insertSpaces","tracks":[0,1,2],"at":16,"count":16},{"op":"shiftBarLines","at":15,"count":16},{"op":"addBarLine","space":16}])";
    // Inserts 16 spaces and 2 seconds at the given space; only the space differs between the calls
    // below.
    const auto at = [](double space) { return TimeStretch{space, 16, 2, 2, false}; };

    // An empty list with a stretch past everything: no step, no event, but the view after a push.
    std::size_t events = f.events.changes().size();
    const std::size_t pushes = f.song_pushes();
    EXPECT_TRUE(edit_time(f.docs, {}, at(100)));
    EXPECT_EQ(f.undo_steps(), 0u);
    EXPECT_EQ(f.events.changes().size(), events);
    // The song is still pushed once although nothing changed, so a push alone is no sign of an
    // undo step.
    EXPECT_EQ(f.song_pushes(), pushes + 1);

    // A refused edit: nothing moves.
    const auto refused = edit_time(f.docs, ops(R"([{"op":"setTempo","bpm":1}])"), at(16));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Tempo must be 30–500 BPM.");
    // The project is compared whole, since a refused operation must also keep the arrangement from
    // being shifted.
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), project_before);

    // Inserting a bar: one step moves the notes, the lyric, the sections and the clip.
    ASSERT_TRUE(f.edit({fret_edit(0, 1, 1)}));
    // The edit just before gives the stack one step, so the count of 2 below shows that the
    // operations and the shifted arrangement added one step together.
    const auto inserted = edit_time(f.docs, ops(insert_bar), at(16));
    ASSERT_TRUE(inserted) << inserted.error();
    f.with([](OpenDocument& d) {
        // Everything at or after space 16 moves by 16: the lyric and the clip from 20 to 36, the
        // sections from 16 to 32 and from 32 to 48. The section exactly at the point moves too.
        EXPECT_EQ(d.project.tracks[0].lyrics[0].space, 36u);
        EXPECT_EQ(d.project.arrangement.sections[0].space, 32u);
        EXPECT_EQ(d.project.arrangement.sections[1].space, 48u);
        EXPECT_EQ(d.project.arrangement.midi_tracks[0].clips[0].start, 36);
        EXPECT_FALSE(d.joinable);
        EXPECT_EQ(d.undo_stack.size(), 2u);
        EXPECT_EQ(core::testing::cell_at(d.song().tracks[1], 36, 2), core::NoteValue{core::NoteValue::Fret{5}});
    });
    // This edit asks to join the step before it. The time edit left joinable false, so a third
    // step is made instead.
    ASSERT_TRUE(f.edit({fret_edit(1, 1, 1)}, true));
    EXPECT_EQ(f.undo_steps(), 3u) << "an edit after a time edit never joins it";
    // The first undo takes back the edit made last and the second the time edit, which leaves the
    // edit made before the insertion in place.
    ASSERT_TRUE(undo(f.docs));
    ASSERT_TRUE(undo(f.docs));
    f.with([&](OpenDocument& d) {
        EXPECT_EQ(d.project.tracks, project_before.tracks);
        EXPECT_EQ(d.project.arrangement, project_before.arrangement);
        // Fret 1 is still there, so undoing the time edit went back to the state just before it
        // and not to the opened song.
        EXPECT_EQ(core::testing::cell_at(d.song().tracks[1], 0, 0), core::NoteValue{core::NoteValue::Fret{1}});
        EXPECT_EQ(d.song().tracks[1].space_count, song_before.tracks[1].space_count);
    });

    // An empty list whose stretch moves a clip: the arrangement alone makes the step.
    events = f.events.changes().size();
    ASSERT_TRUE(edit_time(f.docs, {}, at(0)));
    // After the undos the clip is back at 20, and a stretch at 0 moves it by 16 to 36. One event
    // and no operations show that a moved arrangement is enough to count as a change.
    EXPECT_EQ(f.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks[0].clips[0].start; }), 36);
    EXPECT_EQ(f.events.changes().size(), events + 1);
}

}  // namespace edit_time_test
