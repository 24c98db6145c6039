// The play-along game without an engine: the command texts when there is no song or no engine
// and no MIDI input, and the placing of detected onsets in song time through the capture marks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "app/document_names.hpp"
#include "fake_midi_ports.hpp"
#include "midi_input/midi_input_state.hpp"
#include "midi_input/play_along_switch.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "play_along/play_along.hpp"
#include "song_builder.hpp"
#include "test_program.hpp"

namespace ortle::desktop::play_along_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlayAlongCommands, TextsWithoutASongAnEngineOrAMidiInput) {
    testing::TestProgram program;
    EXPECT_EQ(program.call("play_along_chart", R"({"track":0,"difficulty":null})").json, "\"No song is open.\"");
    EXPECT_EQ(program.call("play_along_start", R"({"track":0,"windows":null,"input":null,"difficulty":null})").json,
              "\"No song is open.\"");
    Docs& docs = *program.program().app().states().find<Docs>();
    (void)install_document(docs, new_document_state(core::edit_session_from_song(core::testing::guitar_song()), {}, {}, {}),
                           {});
    EXPECT_EQ(program.call("play_along_chart", R"({"track":0,"difficulty":"easy"})").json, "\"Open a song first.\"");
    EXPECT_EQ(program.call("play_along_start", R"({"track":0,"windows":null,"input":2,"difficulty":null})").json,
              "\"Open a song first.\"");
    EXPECT_EQ(program.call("play_along_state").json, "null");
    const Outcome stopped = program.call("play_along_stop");
    EXPECT_TRUE(stopped.ok);
    EXPECT_NE(stopped.json.find(R"("rank":"","difficulty":"")"), std::string::npos) << stopped.json;

    // Both ways of the switch want an open input.
    MidiInput input(std::make_shared<audio::testing::FakeMidiPorts>(audio::testing::FakeMidiPortsSpec{}));
    for (const bool on : {true, false}) {
        const base::Result<void> switched = set_midi_play_along(input, on);
        ASSERT_FALSE(switched);
        EXPECT_EQ(switched.error(), "Choose a MIDI input first (Preferences > MIDI or the track's MIDI input).");
    }
}

TEST(PlayAlongFeed, OnsetsArePlacedThroughTheCaptureMarks) {
    AudioFeed feed{audio::analyse_frame(1000.0), {}, {}, {}, {}, 1000.0, 0.0};
    auto onset_at = [](std::uint64_t sample) {
        audio::NoteOnset onset;
        onset.onset = sample;
        return onset;
    };
    EXPECT_FALSE(place_onset(feed, 0, onset_at(500))) << "no marks";

    // Marks: stopped until 1000, then 2.0 s at 1000 and 2.5 s at 2000 (a faster clock than the
    // capture's), a jump back to 1.0 s at 3000, 1.2 s at 4000, a gap of a second to 2.2 s at
    // 5000, the last mark 3.0 s at 6000.
    feed.marks = {{0, kNaN}, {1000, 2.0}, {2000, 2.5}, {3000, 1.0}, {4000, 1.2}, {5000, 2.2}, {6000, 3.0}};
    struct Case {
        std::uint64_t sample;
        double latency;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {500, 0, std::nullopt},     // while stopped
        {1500, 0, 2.25},            // between two marks: along them
        {1600, 100, 2.25},          // the latency moves the onset earlier
        {1000, 0, 2.0},             // on a mark
        {2500, 0, 2.5 + 0.5},       // the next mark jumps back: by the sample rate
        {4500, 0, 1.2 + 0.5},       // a span of a second or more: by the sample rate
        {3500, 0, 1.1},             // after the jump, along the marks again
        {7000, 0, 4.0},             // past the last mark: by the sample rate
        {1050, 100, std::nullopt},  // moved back before the transport rolled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const std::optional<double> placed = place_onset(feed, c.latency, onset_at(c.sample));
        ASSERT_EQ(placed.has_value(), c.seconds.has_value());
        if (placed) {
            EXPECT_NEAR(*placed, *c.seconds, 1e-12);
        }
    }
    // Before the first mark.
    feed.marks.pop_front();
    EXPECT_FALSE(place_onset(feed, 0, onset_at(999)));
    // The mark after is stopped: by the sample rate.
    feed.marks = {{1000, 2.0}, {2000, kNaN}};
    EXPECT_NEAR(*place_onset(feed, 0, onset_at(1500)), 2.5, 1e-12);
}

}  // namespace
}  // namespace ortle::desktop::play_along_test
