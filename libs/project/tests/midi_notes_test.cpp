// The note and controller check and the replacement of a clip's notes.
#include "ortle/project/midi/midi_notes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "clip_builders.hpp"

using namespace ortle::project;
using ortle::project::testing::midi_clip;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr const char* kKeys = "Keys run from 0 to 127 and velocities from 1 to 127.";
constexpr const char* kMoves = "Controller moves need a place in the clip, a controller and a value from 0 to 127.";
// Builds the expected sentence from the position as text, so a case also pins how the number is
// printed: 2 without decimals, -0.0000001 without an exponent.
std::string outside(const char* at) { return std::string("A note at ") + at + " is outside the clip or has no length."; }
}  // namespace

TEST(CheckMidiNotes, FirstFaultDecides) {
    struct Case {
        const char* name;
        std::vector<MidiNote> notes;
        std::vector<MidiCc> cc;
        std::string sentence;  // empty: valid
    };
    // The clip length is 2 throughout. A note must start in 0 up to but not including 2 and have a
    // finite length above 0, but it may ring past the end: 1.5 with length 9 is valid. Notes are
    // checked one by one in list order, and controller moves only after the notes, so the first
    // fault met decides the sentence.
    const std::vector<Case> cases = {
        {"at 0, -0, and a note running past the end", {{0, 1, 60, 1}, {-0.0, 1, 0, 127}, {1.5, 9, 127, 64}}, {{0, 127, 0}}, ""},
        {"at the clip's length", {{2, 1, 60, 90}}, {}, outside("2")},
        {"at 2.5", {{2.5, 1, 60, 90}}, {}, outside("2.5")},
        {"below 0, in plain digits", {{-0.0000001, 1, 60, 90}}, {}, outside("-0.0000001")},
        {"not a number", {{std::nan(""), 1, 60, 90}}, {}, outside("NaN")},
        {"infinite", {{kInf, 1, 60, 90}}, {}, outside("inf")},
        {"minus infinite", {{-kInf, 1, 60, 90}}, {}, outside("-inf")},
        {"no length", {{1, 0, 60, 90}}, {}, outside("1")},
        {"an infinite length", {{1, kInf, 60, 90}}, {}, outside("1")},
        {"velocity 0", {{1, 1, 60, 0}}, {}, kKeys},
        {"key 128", {{1, 1, 128, 9}}, {}, kKeys},
        {"a bad key before a note outside", {{1, 1, 200, 9}, {5, 1, 60, 9}}, {}, kKeys},
        {"a note outside before a bad key", {{5, 1, 60, 9}, {1, 1, 200, 9}}, {}, outside("5")},
        {"every note before any move", {{1, 1, 60, 0}}, {{9, 1, 1}}, kKeys},
        {"a move outside", {}, {{2, 1, 1}}, kMoves},
        {"a controller of 128", {}, {{0, 128, 1}}, kMoves},
        {"a value of 200", {}, {{0, 1, 200}}, kMoves},
    };
    for (const Case& c : cases) {
        const auto ok = check_midi_notes(2, c.notes, c.cc);
        if (c.sentence.empty()) {
            // The streamed message is evaluated only when the expectation fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(ok) << c.name << ": " << ok.error();
        } else {
            // ASSERT leaves the test here, which keeps the next line from asking a successful
            // result for its error.
            ASSERT_FALSE(ok) << c.name;
            EXPECT_EQ(ok.error(), c.sentence) << c.name;
        }
    }
}

TEST(ReplaceMidiNotes, StoresInNoteOrderAndKeepsMovesWithoutAList) {
    Arrangement a;
    a.midi_tracks.resize(1);
    a.midi_tracks[0].clips = {midi_clip("mc-1", 0, 8)};
    // Stored out of order, with two moves sharing position 1, so that a replacement given no move
    // list shows both that it keeps these and that it sorts them stably.
    a.midi_tracks[0].clips[0].cc = {{3, 1, 1}, {1, 2, 2}, {1, 3, 3}};
    // 0.0 and -0.0 compare equal under ==, so plain comparison would order the three notes at zero
    // by key alone and put key 60 first. The expected order is -0 with key 62, 0 with key 60, 0
    // with key 62, then 4.
    ASSERT_TRUE(replace_midi_notes(a, "mc-1", {{4, 1, 64, 1}, {0.0, 1, 62, 1}, {-0.0, 1, 62, 2}, {0, 1, 60, 1}},
                                   std::nullopt));
    const MidiClip& c = a.midi_tracks[0].clips[0];
    ASSERT_EQ(c.notes.size(), 4u);
    EXPECT_EQ(c.notes[0].key, 62) << "-0 sorts before 0";
    // signbit is the way to see the minus sign, since -0.0 == 0.0 holds.
    EXPECT_TRUE(std::signbit(c.notes[0].at));
    EXPECT_EQ(c.notes[1].key, 60);
    EXPECT_EQ(c.notes[2].key, 62);
    EXPECT_EQ(c.notes[3].key, 64);
    EXPECT_EQ(c.cc, (std::vector<MidiCc>{{1, 2, 2}, {1, 3, 3}, {3, 1, 1}})) << "kept, in stable controller order";

    // The clip is 8 long, so a move at 8 already lies outside. The empty note list is valid by
    // itself, and the four stored notes must still be there after the refusal: both lists are
    // checked before either is stored.
    const auto bad = replace_midi_notes(a, "mc-1", {}, std::vector<MidiCc>{{8, 1, 1}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), kMoves);
    EXPECT_EQ(a.midi_tracks[0].clips[0].notes.size(), 4u) << "a refusal changes nothing";
    const auto missing = replace_midi_notes(a, "mc-2", {}, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No MIDI clip mc-2.");
    // An empty note list clears the notes, while nullopt for the moves means leave them alone. The
    // two are not interchangeable.
    ASSERT_TRUE(replace_midi_notes(a, "mc-1", {}, std::nullopt));
    EXPECT_TRUE(a.midi_tracks[0].clips[0].notes.empty());
    EXPECT_EQ(a.midi_tracks[0].clips[0].cc.size(), 3u);
}
