// The launch writer and the slot moves on the played timelines of real songs: a constant
// 120 BPM (a space is 0.125 s, 3840 ticks a bar of 2 s), bar 0 played twice, and a drop to
// 60 BPM at bar 1.
#include "ortle/audio/player/transport.hpp"
#include "ortle/audio/timeline/song_clock.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/project/session/launch_writer.hpp"
#include "ortle/project/session/session.hpp"
#include "ortle/project/session/slot_edits.hpp"
#include "song_builder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::testing::SongBuilder;
using project::Arrangement;
using project::AudioClip;
using project::AudioContent;
using project::LaunchEvent;
using project::MidiClip;
using project::MidiContent;
using project::MidiNote;
using project::SlotClip;

using testing::kNaN;

// The static pair is built once and lives to the end of the program, so the returned reference and
// the clocks made from it stay valid.
const Timeline& constant() {
    static const TimelinePair pair = build_timeline(1, SongBuilder().bars(8, 16).guitar().tempo(120).build());
    return pair.main;
}
// Played ticks 0–3840 and 3840–7680 are both song ticks 0–3840.
const Timeline& repeated() {
    // Bar 0 takes 4 s of played time for 2 s of song, so audio, placed in played seconds, and
    // MIDI, placed in song spaces, come apart after the first pass.
    static const TimelinePair pair =
        build_timeline(1, SongBuilder().bars(8, 16).guitar().tempo(120).bar_marks(0, core::kBarCloseRepeat, 1).build());
    return pair.main;
}
// 120 BPM for bar 0 (2 s), 60 BPM from tick 3840 (a bar of 4 s).
const Timeline& tempo_change() {
    static const TimelinePair pair =
        build_timeline(1, SongBuilder().bars(8, 16).guitar().tempo(120).effect(0, 16, EffectKind::Tempo, 60).build());
    return pair.main;
}

// 64 bars at 120 BPM, for spans longer than the others' songs.
const Timeline& long_timeline() {
    static const TimelinePair pair = build_timeline(1, SongBuilder().bars(64, 16).guitar().tempo(120).build());
    return pair.main;
}

// Audio tracks a-1 (take-1, 100 s) and MIDI track m-1 "Keys", nothing in the session.
Arrangement arrangement() {
    // The take is 100 s long so that most cases do not run into its end; those that should use an
    // offset close to 100.
    Arrangement a;
    project::AudioTrack audio;
    audio.id = "a-1";
    project::Take take;
    take.id = "take-1";
    take.length = 100;
    audio.takes = {take};
    a.audio_tracks = {audio};
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.name = "Keys";
    a.midi_tracks = {midi};
    return a;
}

// The id follows from the row, so row 0 is sc-1 on every track. Looping is the default because
// most cases count passes.
SlotClip slot(std::uint32_t row, double length, project::SlotContent content, bool looping = true) {
    SlotClip c = project::new_slot_clip("Clip", length, std::move(content));
    c.id = "sc-" + std::to_string(row + 1);
    c.row = row;
    c.looping = looping;
    return c;
}

// Puts the clip into the track's slots as stored, without the slot checks.
void put(Arrangement& a, std::string_view track, SlotClip clip) {
    // The slots may belong to an id that no track has, which WhatWritesNothing relies on. They are
    // kept in row order, and the sort is stable so equal rows keep the order they were put in.
    auto& clips = project::find_track_slots(a.session, track).clips;
    clips.push_back(std::move(clip));
    std::stable_sort(clips.begin(), clips.end(), [](const SlotClip& x, const SlotClip& y) { return x.row < y.row; });
}

// The gain of -3 dB is there to be found again on the written clips; the offset is where in the
// take each pass begins.
AudioContent take_content(double offset = 0) { return AudioContent{"take-1", offset, -3.0f, 90.0}; }

MidiContent notes(std::vector<MidiNote> n) { return MidiContent{std::move(n), {}}; }

AudioClip audio_clip(std::string id, double start, double length, double offset = 0) {
    AudioClip c;
    c.id = std::move(id);
    c.take = "take-1";
    c.start = start;
    c.length = length;
    c.offset = offset;
    return c;
}

MidiClip midi_clip(std::string id, double start, double length, std::vector<MidiNote> n = {}) {
    MidiClip c;
    c.id = std::move(id);
    c.start = start;
    c.length = length;
    c.notes = std::move(n);
    return c;
}

// Seconds that are no number make the writer work out the logged time from the ticks.
LaunchEvent launch(std::string track, std::uint32_t row, double ticks) { return {std::move(track), row, ticks, kNaN}; }
// An event without a row is a stop, and an empty track id addresses every track.
LaunchEvent stop(std::string track, double ticks) { return {std::move(track), std::nullopt, ticks, kNaN}; }

// The end is in played ticks and closes spans that are still open. Tests whose events stop
// everything pass 1e6, far past the last stop.
void write(Arrangement& a, const std::vector<LaunchEvent>& events, double end, const Timeline& timeline = constant()) {
    project::write_launches_to_arrangement(a, events, end, TimelineClock(timeline));
}

const std::vector<AudioClip>& audio_clips(const Arrangement& a) { return a.audio_tracks[0].clips; }
const std::vector<MidiClip>& midi_clips(const Arrangement& a) { return a.midi_tracks[0].clips; }

// Start and length are in seconds for audio clips and in spaces for MIDI clips, whichever list it
// was made from.
struct Placed {
    std::string id;
    double start, length;
};
std::vector<Placed> placed(const std::vector<AudioClip>& clips) {
    std::vector<Placed> out;
    for (const AudioClip& c : clips) out.push_back({c.id, c.start, c.length});
    return out;
}
std::vector<Placed> placed(const std::vector<MidiClip>& clips) {
    std::vector<Placed> out;
    for (const MidiClip& c : clips) out.push_back({c.id, c.start, c.length});
    return out;
}
// The ASSERT leaves this helper and not the test that called it, so a test goes on after a wrong
// count and must guard its own indexing.
void expect_placed(const std::vector<Placed>& got, const std::vector<Placed>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].id, want[i].id) << name << " #" << i;
        EXPECT_NEAR(got[i].start, want[i].start, 1e-9) << name << " #" << i;
        EXPECT_NEAR(got[i].length, want[i].length, 1e-9) << name << " #" << i;
    }
}

// A span runs from a launch to the next event that concerns its track, or to the end position. The
// log is separate from the clips: a launch that writes nothing is still recorded.
TEST(LaunchWriter, PlaySpansAndTheLaunchLog) {
    struct Case {
        const char* name;
        std::vector<LaunchEvent> events;
        double end;
        std::vector<Placed> midi;  // spaces
        std::size_t logged;
    };
    // A space is 240 ticks, so a span of 3840 ticks is 16 spaces and one of 2400 is 10. In the
    // case with the empty span, row 0 is replaced at the very tick it starts, and row 2 plays from
    // 960 to 1920, which is spaces 4 to 8.
    const Case cases[] = {
        {"rows 0 and 2, then a stop: [0, 3840] and [3840, 7680]",
         {launch("m-1", 0, 0), launch("m-1", 2, 3840), stop("m-1", 7680)}, 9000,
         {{"mc-1", 0, 16}, {"mc-2", 16, 16}}, 3},
        {"the last span closes at the end position", {launch("m-1", 0, 0)}, 2400, {{"mc-1", 0, 10}}, 1},
        {"an event of every track ends the span and is not logged; a later launch starts anew",
         {launch("m-1", 0, 0), stop("", 1920), launch("m-1", 0, 3840)}, 4800,
         {{"mc-1", 0, 8}, {"mc-2", 16, 4}}, 2},
        {"another track's event does not end the span", {launch("m-1", 0, 0), stop("a-1", 960)}, 1920,
         {{"mc-1", 0, 8}}, 2},
        {"an empty span and a row without a clip write nothing",
         {launch("m-1", 0, 960), launch("m-1", 2, 960), launch("m-1", 5, 1920)}, 3840, {{"mc-1", 4, 4}}, 3},
        {"a stop without a launch", {stop("m-1", 0)}, 100, {}, 1},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        // Rows 0 and 2 hold clips and row 5 does not, so a launch of row 5 ends the span before it
        // and starts nothing.
        put(a, "m-1", slot(0, 16, notes({})));
        put(a, "m-1", slot(2, 16, notes({})));
        write(a, c.events, c.end);
        expect_placed(placed(midi_clips(a)), c.midi, c.name);
        EXPECT_EQ(a.session.launch_log.size(), c.logged) << c.name;
    }
    // A logged time is the event's seconds when finite, else its ticks on the tempo map.
    Arrangement a = arrangement();
    // The first event has its own 1.5 s. The second's infinity is not usable, so tick 3840 gives
    // 2.0 s, and tick 1920 gives 1.0 s. Neither the empty slots nor the unknown track m-9 keeps an
    // event out of the log.
    write(a, {{"m-1", 0, 3840, 1.5}, {"m-1", 1, 3840, std::numeric_limits<double>::infinity()}, stop("m-9", 1920)}, 4000,
          tempo_change());
    ASSERT_EQ(a.session.launch_log.size(), 3u);
    EXPECT_EQ(a.session.launch_log[0], (project::LaunchRecord{"m-1", 0, 1.5}));
    EXPECT_EQ(a.session.launch_log[1], (project::LaunchRecord{"m-1", 1, 2.0}));
    EXPECT_EQ(a.session.launch_log[2], (project::LaunchRecord{"m-9", std::nullopt, 1.0}));
}

// Each pass of a looping audio slot becomes a clip of its own, because a clip plays its stretch of
// the take once.
TEST(LaunchWriter, AudioPasses) {
    struct Case {
        const char* name;
        SlotClip clip;
        double from, to;  // ticks
        const Timeline* timeline;
        std::vector<Placed> clips;  // seconds
    };
    // Two passes of 4 spaces are 2 * 960 = 1920 ticks, which ends the span before the stop at
    // 2400.
    SlotClip counted = slot(0, 4, take_content());
    counted.practice.loop_count = 2;
    // Four spaces are 960 ticks or 0.5 s at 120 BPM. At offset 99.8 the take has 0.2 s left, yet
    // the passes still start 1 s apart, with silence between. On the tempo change, ticks 3840 to
    // 5760 start at 2 s and last 2 s, since a beat there takes a full second.
    const Case cases[] = {
        {"2400 ticks of a 960-tick loop: three passes, the last 480 ticks", slot(0, 4, take_content()), 0, 2400,
         &constant(), {{"clip-1", 0, 0.5}, {"clip-2", 0.5, 0.5}, {"clip-3", 1.0, 0.25}}},
        {"a loop count of 2 ends the span at 1920", counted, 0, 2400, &constant(),
         {{"clip-1", 0, 0.5}, {"clip-2", 0.5, 0.5}}},
        {"a pass is as long as the take holds past the offset", slot(0, 8, take_content(99.8)), 0, 2400,
         &constant(), {{"clip-1", 0, 0.2}, {"clip-2", 1.0, 0.2}}},
        {"a take that ends at the offset writes nothing", slot(0, 8, take_content(100)), 0, 2400, &constant(), {}},
        {"the tempo map turns ticks into seconds", slot(0, 8, take_content()), 3840, 5760, &tempo_change(),
         {{"clip-1", 2, 2}}},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        put(a, "a-1", c.clip);
        write(a, {launch("a-1", 0, c.from), stop("a-1", c.to)}, 1e6, *c.timeline);
        expect_placed(placed(audio_clips(a)), c.clips, c.name);
        for (const AudioClip& x : audio_clips(a)) {
            EXPECT_EQ(x.gain_db, -3.0f) << c.name;
            // Every pass starts again at the slot's offset; it does not read on from where the
            // last one stopped.
            EXPECT_EQ(x.offset, std::get<AudioContent>(c.clip.content).offset) << c.name;
            EXPECT_FALSE(x.reversed || x.muted || x.fade_in != 0 || x.fade_out != 0) << c.name;
        }
    }
    // A pass shorter than 1 ms writes no clip, but what lay under the span is cleared.
    Arrangement a = arrangement();
    // The span is 0 to 1 s. clip-2 lies inside it and goes; clip-1 runs from 0.5 to 2.5 s and
    // keeps the part from 1 s on.
    a.audio_tracks[0].clips = {audio_clip("clip-1", 0.5, 2), audio_clip("clip-2", 0.1, 0.2)};
    // The offset leaves 0.5 ms of the take, under the 1 ms a clip must last.
    put(a, "a-1", slot(0, 8, take_content(100 - 0.0005)));
    write(a, {launch("a-1", 0, 0)}, 1920);
    expect_placed(placed(audio_clips(a)), {{"clip-1", 1, 1.5}}, "cleared");
}

TEST(LaunchWriter, AudioClearing) {
    struct Case {
        const char* name;
        AudioClip under;
        std::vector<AudioClip> want;  // the kept pieces, without the new clip (clip-9 or clip-10)
    };
    // Cutting 2 to 4 s out of this clip leaves a head of 2 s, whose fade out of 3 is clamped to 2,
    // and a tail from 4 to 10 s. The tail reads 4 s further into the take, so its offset is 1 + 4
    // = 5.
    AudioClip whole = audio_clip("clip-8", 0, 10, 1);
    whole.fade_in = 0.5;
    whole.fade_out = 3;
    // A reversed clip plays its stretch of the take, 1 to 11 s, from the back. The head is the far
    // end, so its offset is 1 + (10 - 2) = 9, while the tail ends at the stretch's beginning and
    // keeps offset 1.
    AudioClip reversed = whole;
    reversed.reversed = true;
    // Copies the clip and replaces the placement, offset and fades, so the gain, take and reversed
    // flag carry over from the source.
    const auto piece = [](AudioClip c, std::string id, double start, double length, double offset, double fade_in,
                          double fade_out) {
        c.id = std::move(id);
        c.start = start;
        c.length = length;
        c.offset = offset;
        c.fade_in = fade_in;
        c.fade_out = fade_out;
        return c;
    };
    // The span is 2 s to 4 s.
    const Case cases[] = {
        {"a clip over the whole range: head under its id, tail under the next", whole,
         {piece(whole, "clip-8", 0, 2, 1, 0.5, 2), piece(whole, "clip-9", 4, 6, 5, 0.5, 3)}},
        {"a reversed head reads from further in, its tail keeps the offset", reversed,
         {piece(reversed, "clip-8", 0, 2, 9, 0.5, 2), piece(reversed, "clip-9", 4, 6, 1, 0.5, 3)}},
        {"a clip starting inside keeps its tail under its own id", piece(whole, "clip-8", 3, 4, 1, 2, 0),
         {piece(whole, "clip-8", 4, 3, 2, 2, 0)}},
        {"the tail's fade in is clamped to its length", piece(whole, "clip-8", 3, 1.5, 1, 2, 0),
         {piece(whole, "clip-8", 4, 0.5, 2, 0.5, 0)}},
        {"a clip inside goes", audio_clip("clip-8", 2.5, 1), {}},
        {"a clip ending within 1e-9 of the start stays", audio_clip("clip-8", 1, 1 + 5e-10),
         {audio_clip("clip-8", 1, 1 + 5e-10)}},
        {"a clip starting within 1e-9 of the end stays", audio_clip("clip-8", 4 - 5e-10, 1),
         {audio_clip("clip-8", 4 - 5e-10, 1)}},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        a.audio_tracks[0].clips = {c.under};
        // 16 spaces are 2 s, so the launch below writes a single pass that fills the span from 2
        // to 4 s.
        put(a, "a-1", slot(0, 16, take_content()));
        write(a, {launch("a-1", 0, 3840), stop("a-1", 7680)}, 1e6);
        std::vector<AudioClip> kept;
        std::string written;
        for (const AudioClip& x : audio_clips(a)) {
            // Tells the new clip from the kept pieces by its values, since its id depends on
            // whether the cut used one up for a tail.
            if (x.start == 2 && x.take == "take-1" && x.length == 2 && x.fade_in == 0 && x.offset == 0) {
                written = x.id;
                continue;
            }
            kept.push_back(x);
        }
        // Without this check a missing new clip would go unnoticed, because the kept pieces are
        // compared without it.
        EXPECT_FALSE(written.empty()) << c.name;
        ASSERT_EQ(kept.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].id, c.want[i].id) << c.name;
            EXPECT_NEAR(kept[i].start, c.want[i].start, 1e-9) << c.name;
            EXPECT_NEAR(kept[i].length, c.want[i].length, 1e-9) << c.name;
            EXPECT_NEAR(kept[i].offset, c.want[i].offset, 1e-9) << c.name;
            EXPECT_NEAR(kept[i].fade_in, c.want[i].fade_in, 1e-9) << c.name;
            EXPECT_NEAR(kept[i].fade_out, c.want[i].fade_out, 1e-9) << c.name;
            EXPECT_EQ(kept[i].reversed, c.want[i].reversed) << c.name;
        }
    }
}

TEST(LaunchWriter, NonLoopingClipsWriteOneLength) {
    // 8 spaces of a clip that does not loop, played for 20 spaces (4800 ticks), over a clip
    // across the whole span. The audio track played the launcher for all 20 spaces, so they are
    // cleared there though the clip sounds for 8; the MIDI clip replaces its 8 spaces only.
    Arrangement a = arrangement();
    // Longer than the span of 2.5 s, so a tail remains to show where the clearing stopped.
    a.audio_tracks[0].clips = {audio_clip("clip-1", 0, 5)};
    a.midi_tracks[0].clips = {midi_clip("mc-1", 0, 40, {{4, 1, 60, 100}, {10, 1, 62, 100}})};
    // With looping off the slot plays 8 spaces, or 1 s, once, and is then silent though the span
    // goes on.
    put(a, "a-1", slot(0, 8, take_content(), false));
    put(a, "m-1", slot(0, 8, notes({{0, 20, 64, 90}}), false));
    // The two launches share the same tick, but each has its own span, as they are on different
    // tracks.
    write(a, {launch("a-1", 0, 0), launch("m-1", 0, 0)}, 4800);
    // Audio: the new clip over the slot's length (1 s); the old clip keeps what lies after the
    // span (2.5 s), under its id.
    expect_placed(placed(audio_clips(a)), {{"clip-2", 0, 1}, {"clip-1", 2.5, 2.5}}, "audio");
    // The tail starts 2.5 s into the old clip, so it reads the take from there.
    EXPECT_DOUBLE_EQ(audio_clips(a)[1].offset, 2.5);
    // MIDI: the old clip's tail from space 8 keeps its id and the note at 10, now at 2.
    expect_placed(placed(midi_clips(a)), {{"mc-2", 0, 8}, {"mc-1", 8, 32}}, "midi");
    ASSERT_EQ(midi_clips(a)[1].notes.size(), 1u);
    EXPECT_DOUBLE_EQ(midi_clips(a)[1].notes[0].at, 2.0);
    // The new clip's note is cut to the slot's length.
    ASSERT_EQ(midi_clips(a)[0].notes.size(), 1u);
    // The note was stored 20 spaces long in a clip of 8.
    EXPECT_DOUBLE_EQ(midi_clips(a)[0].notes[0].length, 8.0);
}

// All passes of a MIDI slot go into one clip, with the notes repeated at each pass's start and cut
// where the pass or the span ends.
TEST(LaunchWriter, MidiNotesPerPass) {
    struct Case {
        const char* name;
        std::vector<MidiNote> content;
        double ticks;
        std::vector<MidiNote> want;
    };
    // In the first case 2400 ticks are 10 spaces: passes start at 0, 4 and 8, and the last is over
    // before its note at 11.5. In the second, 1440 ticks are 6 spaces, so the second pass's note
    // would start at 6, the very end. In the third, 0.001 spaces remain to the pass's end and the
    // minimum of 1/240, one tick, wins.
    const Case cases[] = {
        {"a note at 3.5 of length 2 lasts 0.5 in every full pass", {{0, 1, 60, 100}, {3.5, 2, 62, 90}}, 2400,
         {{0, 1, 60, 100}, {3.5, 0.5, 62, 90}, {4, 1, 60, 100}, {7.5, 0.5, 62, 90}, {8, 1, 60, 100}}},
        {"a note at the span's end is left out; one near it is cut", {{2, 3, 60, 100}}, 1440, {{2, 2, 60, 100}}},
        {"a note is never shorter than 1/240 space", {{3.999, 2, 60, 100}}, 960, {{3.999, 1.0 / 240, 60, 100}}},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        put(a, "m-1", slot(0, 4, notes(c.content)));
        write(a, {launch("m-1", 0, 0)}, c.ticks);
        ASSERT_EQ(midi_clips(a).size(), 1u) << c.name;
        const MidiClip& m = midi_clips(a)[0];
        EXPECT_DOUBLE_EQ(m.length, c.ticks / 240) << c.name;
        ASSERT_EQ(m.notes.size(), c.want.size()) << c.name;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(m.notes[i].at, c.want[i].at, 1e-12) << c.name << " #" << i;
            EXPECT_NEAR(m.notes[i].length, c.want[i].length, 1e-12) << c.name << " #" << i;
            EXPECT_EQ(m.notes[i].key, c.want[i].key) << c.name << " #" << i;
            EXPECT_EQ(m.notes[i].velocity, c.want[i].velocity) << c.name << " #" << i;
        }
    }
}

TEST(LaunchWriter, MidiClearing) {
    // mc-5 over spaces 0–64; the launch covers spaces 8–24.
    Arrangement a = arrangement();
    // The first note crosses the range's start, the second lies inside it and the third begins
    // exactly on its end.
    a.midi_tracks[0].clips = {midi_clip("mc-5", 0, 64, {{2, 10, 60, 100}, {10, 1, 61, 100}, {24, 1, 62, 100}}),
                              midi_clip("mc-2", 64, 4)};
    // One controller event goes before the range, one inside and one after, so each part of the
    // cut has one to keep or drop.
    a.midi_tracks[0].clips[0].cc = {{1, 7, 100}, {12, 7, 90}, {30, 7, 80}};
    a.midi_tracks[0].clips[0].muted = true;
    put(a, "m-1", slot(0, 16, notes({{0, 1, 70, 100}})));
    write(a, {launch("m-1", 0, 1920), stop("m-1", 5760)}, 1e6);
    // The head keeps mc-5. Clearing comes before writing, so the tail takes the next free number,
    // 6, and the new clip gets 7. The result is in start order.
    expect_placed(placed(midi_clips(a)), {{"mc-5", 0, 8}, {"mc-7", 8, 16}, {"mc-6", 24, 40}, {"mc-2", 64, 4}}, "");
    const MidiClip& head = midi_clips(a)[0];
    ASSERT_EQ(head.notes.size(), 1u);  // the note inside the range is dropped
    EXPECT_DOUBLE_EQ(head.notes[0].length, 6.0);  // cut at the range's start
    // The event at 1 stays in the head; the one at 12 fell inside the range and is gone.
    ASSERT_EQ(head.cc.size(), 1u);
    EXPECT_TRUE(head.muted);
    const MidiClip& tail = midi_clips(a)[2];
    ASSERT_EQ(tail.notes.size(), 1u);  // the note at the range's end
    // Times in the tail count from its own start, so the note at 24 moves to 0. The range's end
    // belongs to the tail.
    EXPECT_DOUBLE_EQ(tail.notes[0].at, 0.0);
    ASSERT_EQ(tail.cc.size(), 1u);
    // The event at 30 is 30 - 24 = 6 spaces into the tail.
    EXPECT_DOUBLE_EQ(tail.cc[0].at, 6.0);
    EXPECT_TRUE(tail.muted);
    // The new clip does not take over the muted flag of the clip it replaced.
    EXPECT_FALSE(midi_clips(a)[1].muted);
    // Without a head the tail keeps the clip's id.
    Arrangement b = arrangement();
    // Starts exactly at the range, so nothing is left before it; spaces 24 to 38 remain as the
    // tail.
    b.midi_tracks[0].clips = {midi_clip("mc-5", 8, 30)};
    put(b, "m-1", slot(0, 16, notes({})));
    write(b, {launch("m-1", 0, 1920), stop("m-1", 5760)}, 1e6);
    expect_placed(placed(midi_clips(b)), {{"mc-6", 8, 16}, {"mc-5", 24, 14}}, "no head");
}

// Tracks are written one after another in id order, not in the order of their launches, which
// decides who gets the lower clip numbers.
TEST(LaunchWriter, TracksInByteOrderOfTheirIds) {
    Arrangement a = arrangement();
    a.audio_tracks[0].id = "a-9";
    // A copy brings the take along, so the same take id resolves on both tracks.
    project::AudioTrack ten = a.audio_tracks[0];
    ten.id = "a-10";
    a.audio_tracks.push_back(ten);
    put(a, "a-9", slot(0, 4, take_content()));
    put(a, "a-10", slot(0, 4, take_content()));
    // The launch on a-9 comes first and lasts two passes; a-10 starts 960 ticks later and has one.
    write(a, {launch("a-9", 0, 0), launch("a-10", 0, 960)}, 1920);
    // "a-10" sorts before "a-9": its clips get the lower ids.
    expect_placed(placed(a.audio_tracks[1].clips), {{"clip-1", 0.5, 0.5}}, "a-10");
    // Clip numbers run on across tracks: clip-1 is taken by the other track.
    expect_placed(placed(a.audio_tracks[0].clips), {{"clip-2", 0, 0.5}, {"clip-3", 0.5, 0.5}}, "a-9");
    // The launch log keeps the recording order.
    EXPECT_EQ(a.session.launch_log[0].track, "a-9");
}

TEST(LaunchWriter, ClipsOutOfOrderAndNotNumbers) {
    // Clips stored out of start order give what the same clips in order give, for every span.
    const std::vector<LaunchEvent> events = {launch("a-1", 0, 960), stop("a-1", 1920), launch("a-1", 0, 5760),
                                             stop("a-1", 7680), launch("a-1", 0, 2880), stop("a-1", 3840)};
    // The events cover 0.5 to 1 s, then 3 to 4 s, then 1.5 to 2 s, so the last span goes back
    // before the one written ahead of it.
    Arrangement in_order = arrangement();
    in_order.audio_tracks[0].clips = {audio_clip("clip-1", 0, 0.75), audio_clip("clip-2", 1, 2.5),
                                      audio_clip("clip-3", 3.75, 0.5), audio_clip("clip-4", 5, 1)};
    put(in_order, "a-1", slot(0, 4, take_content()));
    // Copied with its slots before any writing, so the two arrangements differ in the order of
    // their clips and in nothing else.
    Arrangement shuffled = in_order;
    std::reverse(shuffled.audio_tracks[0].clips.begin(), shuffled.audio_tracks[0].clips.end());
    write(in_order, events, 1e6);
    write(shuffled, events, 1e6);
    // Compares ids and order too, so the writer must sort the clips before it hands out numbers
    // for tails.
    EXPECT_EQ(shuffled.audio_tracks, in_order.audio_tracks);
    // The first span cuts clip-1 and adds clip-5. The second shortens clip-2 to end at 3, trims
    // clip-3 to start at 4 and adds clip-6 and clip-7. The third splits clip-2 again: its tail
    // from 2 s becomes clip-8, and the new clip in the gap is clip-9.
    expect_placed(placed(audio_clips(in_order)),
                  {{"clip-1", 0, 0.5}, {"clip-5", 0.5, 0.5}, {"clip-2", 1, 0.5}, {"clip-9", 1.5, 0.5},
                   {"clip-8", 2, 1}, {"clip-6", 3, 0.5}, {"clip-7", 3.5, 0.5}, {"clip-3", 4, 0.25},
                   {"clip-4", 5, 1}},
                  "in order");
    // A clip whose start is no number is cleared by every range, as the clearing rule reads.
    Arrangement odd = arrangement();
    // Comparisons with NaN are false, so no test can show this clip to lie outside a range, and it
    // is treated as covered.
    odd.audio_tracks[0].clips = {audio_clip("clip-1", kNaN, 1), audio_clip("clip-2", 8, 1)};
    put(odd, "a-1", slot(0, 4, take_content()));
    write(odd, {launch("a-1", 0, 0), stop("a-1", 960), launch("a-1", 0, 1920), stop("a-1", 2880)}, 1e6);
    // clip-1 is gone without a head or a tail. Its number is not used again, as new ids go on from
    // the highest, clip-2.
    expect_placed(placed(audio_clips(odd)), {{"clip-3", 0, 0.5}, {"clip-4", 1, 0.5}, {"clip-2", 8, 1}}, "odd");
}

TEST(LaunchWriter, IdsAtTheTopOfTheRangeTakeTheFreeNumbers) {
    Arrangement a = arrangement();
    // This number is the largest that fits in 64 bits, so counting on from the highest id would
    // wrap around to 0.
    a.audio_tracks[0].clips = {audio_clip("clip-18446744073709551615", 50, 1), audio_clip("clip-1", 60, 1)};
    put(a, "a-1", slot(0, 4, take_content()));
    // 2880 ticks are three passes of 0.5 s, so three ids are needed.
    write(a, {launch("a-1", 0, 0)}, 2880);
    // 1 is taken, so the free numbers from 2 up are used. The new clips come first since they
    // start before 50 s.
    expect_placed(placed(audio_clips(a)), {{"clip-2", 0, 0.5}, {"clip-3", 0.5, 0.5}, {"clip-4", 1, 0.5},
                                           {"clip-18446744073709551615", 50, 1}, {"clip-1", 60, 1}},
                  "");
}

TEST(LaunchWriter, SecondPassOfARepeatedBar) {
    Arrangement a = arrangement();
    // The two rows differ in the key of their note, 60 and 72, so the written clips can be told
    // apart.
    put(a, "m-1", slot(0, 4, notes({{0, 1, 60, 100}})));
    put(a, "m-1", slot(1, 4, notes({{0, 1, 72, 100}})));
    // Audio is placed by played time: tick 4800 is 2.5 s, past the first pass, so nothing of that
    // pass is cut.
    put(a, "a-1", slot(0, 4, take_content()));
    // First pass: row 0 for spaces 0–8. Second pass (played 3840 on): row 1 from space 4 to 12.
    write(a,
          {launch("m-1", 0, 0), launch("a-1", 0, 0), stop("m-1", 1920), stop("a-1", 1920), launch("m-1", 1, 4800),
           launch("a-1", 0, 4800), stop("m-1", 6720), stop("a-1", 6720)},
          1e6, repeated());
    // MIDI is written at the bar's song position and clears, within its range, the first pass.
    expect_placed(placed(midi_clips(a)), {{"mc-1", 0, 4}, {"mc-2", 4, 8}}, "midi");
    EXPECT_EQ(midi_clips(a)[1].notes[0].key, 72);
    // Audio gets its own clips later on the played timeline.
    expect_placed(placed(audio_clips(a)),
                  {{"clip-1", 0, 0.5}, {"clip-2", 0.5, 0.5}, {"clip-3", 2.5, 0.5}, {"clip-4", 3, 0.5}}, "audio");
}

// A launch that cannot be written must not clear anything either, so both tracks start with a clip
// over the whole span.
TEST(LaunchWriter, WhatWritesNothing) {
    Arrangement a = arrangement();
    a.audio_tracks[0].clips = {audio_clip("clip-1", 0, 10)};
    a.midi_tracks[0].clips = {midi_clip("mc-1", 0, 64)};
    // A tab slot refers to a stretch of the song itself, so there is nothing to copy into an audio
    // or MIDI track.
    put(a, "t-1", slot(0, 16, project::TabContent{0, 16}));
    put(a, "m-1", slot(0, 16, take_content()));         // audio content on a MIDI track
    put(a, "a-1", slot(0, 16, AudioContent{"take-9", 0, 0, {}}));  // a take that is gone
    put(a, "a-7", slot(0, 16, take_content()));         // no such track
    // Taken after the slots are in place. The tracks alone are compared with it, because the
    // launch log does grow.
    const Arrangement before = a;
    write(a, {launch("t-1", 0, 0), launch("m-1", 0, 0), launch("a-1", 0, 0), launch("a-7", 0, 0)}, 3840);
    EXPECT_EQ(a.audio_tracks, before.audio_tracks);
    EXPECT_EQ(a.midi_tracks, before.midi_tracks);
    EXPECT_EQ(a.session.launch_log.size(), 4u);  // still logged
}

TEST(LaunchWriter, ShortLoopsAreBounded) {
    // A clip shorter than a tick counts as one tick long: 1000 ticks play 1000 passes.
    {
        Arrangement a = arrangement();
        // Without the one-tick minimum, 1000 ticks over a loop this short would be hundreds of
        // billions of passes. The note is cut to the same single tick.
        put(a, "m-1", slot(0, 1e-9, notes({{0, 1, 60, 100}})));
        write(a, {launch("m-1", 0, 0)}, 1000);
        ASSERT_EQ(midi_clips(a).size(), 1u);
        const MidiClip& m = midi_clips(a)[0];
        ASSERT_EQ(m.notes.size(), 1000u);
        // The last pass starts at tick 999, which is 999 / 240 spaces.
        EXPECT_NEAR(m.notes[999].at, 999.0 / 240, 1e-9);
        EXPECT_NEAR(m.notes[999].length, 1.0 / 240, 1e-12);
    }
    // At most kMaxLaunchPasses passes, and nothing cleared past the last one.
    Arrangement a = arrangement();
    // Both old clips reach far beyond what the passes can cover, so whatever remains of them shows
    // where the clearing ended.
    a.audio_tracks[0].clips = {audio_clip("clip-1", 0, 1e5)};
    a.midi_tracks[0].clips = {midi_clip("mc-1", 0, 1e5)};
    // 1.25 ms is just over the 1 ms minimum, so every pass still writes a clip.
    put(a, "a-1", slot(0, 0.01, take_content()));  // 2.4 ticks, 1.25 ms a pass
    put(a, "m-1", slot(0, 0.01, notes({})));
    // The end is far past the pass limit, so the limit and not the end position closes the span.
    write(a, {launch("a-1", 0, 0), launch("m-1", 0, 0)}, 1e8, long_timeline());
    // In ticks; the MIDI check below divides by 240 to get spaces.
    const double covered = static_cast<double>(project::kMaxLaunchPasses) * 2.4;
    const std::vector<AudioClip>& clips = audio_clips(a);
    // One clip for each pass, and the remaining tail of the old clip.
    ASSERT_EQ(clips.size(), project::kMaxLaunchPasses + 1);
    EXPECT_EQ(clips.back().id, "clip-1");
    // The tail's start is compared in seconds, converted through the same timeline the writer
    // used.
    EXPECT_NEAR(clips.back().start, ticks_to_seconds(long_timeline(), covered), 1e-9);
    // The MIDI passes share one clip, so two clips remain: the new one and the old one's tail,
    // which follows without a gap.
    expect_placed(placed(midi_clips(a)), {{"mc-2", 0, covered / 240}, {"mc-1", covered / 240, 1e5 - covered / 240}},
                  "midi");

    // A clip of a thousand notes over those passes would write 65 million: whole passes up to
    // kMaxLaunchNotes, and the span cut where the last one ends.
    Arrangement dense = arrangement();
    std::vector<MidiNote> chord;
    // 250 keys at four times are 1000 notes, and all of them start inside the pass of 0.01 spaces.
    for (std::uint8_t k = 0; k < 250; ++k)
        for (const double at : {0.0, 0.002, 0.004, 0.006}) chord.push_back({at, 0.001, k, 100});
    put(dense, "m-1", slot(0, 0.01, notes(chord)));
    write(dense, {launch("m-1", 0, 0)}, 1e8, long_timeline());
    ASSERT_EQ(midi_clips(dense).size(), 1u);
    // Integer division drops a started pass, so a clip does not end with part of its notes.
    const std::uint64_t passes = project::kMaxLaunchNotes / 1000;
    EXPECT_EQ(midi_clips(dense)[0].notes.size(), passes * 1000);
    // The length shrinks along with the notes; a longer clip would end in a silence that the slot
    // never played.
    EXPECT_NEAR(midi_clips(dense)[0].length, static_cast<double>(passes) * 0.01, 1e-6);
}

// ---- the slot moves

TEST(SlotMoves, ImportedSampleLengthNameAndStart) {
    // A beat is 0.5 s at 120 BPM.
    struct Length {
        double seconds, spaces;
    };
    // The length is rounded to whole beats of 4 spaces, with one beat as the least: 1.2 s is 2.4
    // beats and gives 8, 1.25 s is 2.5 beats and gives 12. Zero and NaN fall back to one beat.
    for (const Length& c : {Length{0.05, 4}, Length{1.2, 8}, Length{1.25, 12}, Length{0, 4}, Length{kNaN, 4}})
        EXPECT_EQ(project::imported_slot_length(c.seconds, TimelineClock(constant())), c.spaces) << c.seconds;
    // The first 2 s hold four beats and the third second, at 60 BPM, holds one: 16 + 4 = 20.
    EXPECT_EQ(project::imported_slot_length(3.0, TimelineClock(tempo_change())), 20);  // 16 spaces + 4 at 60 BPM

    struct Name {
        const char* path;
        const char* name;
    };
    // Only the last extension goes, and a leading dot does not begin one. A path without a usable
    // name gives "Sample". The byte 0xff is not valid UTF-8 and becomes the replacement character.
    // The literals are split because a hex escape would otherwise swallow the letters "ab" after
    // it.
    for (const Name& c : {Name{"/a/b/Kick.wav", "Kick"}, Name{"loop.tar.gz", "loop.tar"}, Name{".hidden", ".hidden"},
                          Name{"a/..", "Sample"}, Name{"", "Sample"}, Name{"snare", "snare"},
                          Name{"\xff" "ab.wav", "\xef\xbf\xbd" "ab"}})
        EXPECT_EQ(project::imported_slot_name(c.path), c.name) << c.path;

    project::AudioTrack t;
    // An import goes 1 s after the end of the last clip, and an empty track counts as ending at 0.
    EXPECT_EQ(project::slot_import_start(t), 1.0);
    // The ends are 3, NaN and 1.5 s. The latest real end is not that of the last clip in the list,
    // and the NaN must not spread into the result: 3 + 1 = 4.
    t.clips = {audio_clip("clip-1", 2, 1), audio_clip("clip-2", 0, kNaN), audio_clip("clip-3", 0.5, 1)};
    EXPECT_EQ(project::slot_import_start(t), 4.0);
}

TEST(SlotMoves, ResolveImportPath) {
    namespace fs = std::filesystem;
    // This folder need not exist: a relative path that names no file is joined to it without a
    // further check.
    const fs::path media = "/nowhere/media";
    EXPECT_EQ(project::resolve_import_path("/x/y.wav", media), fs::path("/x/y.wav"));
    EXPECT_EQ(project::resolve_import_path("no-such-sample-here.wav", media), media / "no-such-sample-here.wav");
    // A relative path that names a file from the working folder is read from there.
    const fs::path file = fs::temp_directory_path() / ("launch-writer-" + std::to_string(::getpid()) + ".wav");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // path is resolved.
    std::ofstream(file) << "x";
    // Relative to the working folder, which is where the lookup starts before it turns to the
    // media folder.
    const fs::path relative = fs::relative(file);
    ASSERT_FALSE(relative.is_absolute());
    EXPECT_EQ(project::resolve_import_path(relative, media), relative);
    fs::remove(file);
}

// The position is in song spaces for both kinds of track. MIDI clips are stored in those, while
// audio has to be turned into seconds on the played timeline.
TEST(SlotMoves, SlotToArrangement) {
    struct Case {
        const char* name;
        double at;
        const Timeline* timeline;
        std::vector<Placed> midi;
        std::vector<Placed> audio;
    };
    // Space 20 is song tick 4800. With bar 0 played twice that is played tick 8640, which is 4.5
    // s. On the tempo change, space 16 is at 2 s, and 8 spaces last 2 s there instead of 1.
    const Case cases[] = {
        {"at −3 is the song's start", -3, &constant(), {{"mc-1", 0, 8}}, {{"clip-1", 0, 1}}},
        {"NaN counts as 0", kNaN, &constant(), {{"mc-1", 0, 8}}, {{"clip-1", 0, 1}}},
        {"a position at 4", 4, &constant(), {{"mc-1", 4, 8}}, {{"clip-1", 0.5, 1}}},
        {"inside a repeated bar: its first pass", 4, &repeated(), {{"mc-1", 4, 8}}, {{"clip-1", 0.5, 1}}},
        {"past the repeat", 20, &repeated(), {{"mc-1", 20, 8}}, {{"clip-1", 4.5, 1}}},
        {"after a tempo change", 16, &tempo_change(), {{"mc-1", 16, 8}}, {{"clip-1", 2, 2}}},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        // One record is there beforehand, so a count of 1 at the end also shows that the old log
        // was kept.
        a.session.launch_log = {{"m-1", 0, 1.0}};
        put(a, "m-1", slot(2, 8, notes({{1, 1, 60, 100}})));
        // The MIDI slot loops and this one does not, yet both are placed for exactly one length.
        SlotClip non_looping = slot(2, 8, take_content(), false);
        put(a, "a-1", non_looping);
        ASSERT_TRUE(project::slot_to_arrangement(a, "m-1", 2, c.at, TimelineClock(*c.timeline))) << c.name;
        ASSERT_TRUE(project::slot_to_arrangement(a, "a-1", 2, c.at, TimelineClock(*c.timeline))) << c.name;
        expect_placed(placed(midi_clips(a)), c.midi, c.name);
        expect_placed(placed(audio_clips(a)), c.audio, c.name);
        EXPECT_EQ(a.session.launch_log.size(), 1u) << c.name;  // no launch record left behind
    }
    Arrangement a = arrangement();
    put(a, "t-1", slot(0, 16, project::TabContent{0, 16}));
    const Arrangement before = a;
    // A tab slot counts as a success that changes nothing, while an empty slot is an error.
    EXPECT_TRUE(project::slot_to_arrangement(a, "t-1", 0, 0, TimelineClock(constant())));
    EXPECT_EQ(a, before);
    EXPECT_EQ(project::slot_to_arrangement(a, "m-1", 0, 0, TimelineClock(constant())).error(), "That slot is empty.");
}

TEST(SlotMoves, ArrangementClipToSlot) {
    struct Case {
        const char* name;
        double start, length;
        const Timeline* timeline;
        double spaces, bpm;
    };
    // At 120 BPM a space is 0.125 s, so 0.01 s is 0.08 spaces and is raised to 0.25, and 0.05 s is
    // 0.4 spaces and becomes 0.5. From 3 s on the tempo change a space is 0.25 s, so 1 s is 4
    // spaces.
    const Case cases[] = {
        {"0.01 s is a quarter space at least", 0, 0.01, &constant(), 0.25, 120},
        {"0.05 s rounds to half a space", 0, 0.05, &constant(), 0.5, 120},
        {"1 s is 8 spaces", 1, 1, &constant(), 8, 120},
        {"the tempo at the clip's start", 3, 1, &tempo_change(), 4, 60},
    };
    for (const Case& c : cases) {
        Arrangement a = arrangement();
        // The fades, the muted flag and the reversed flag have no place in a slot's content, so
        // they are dropped. Offset and gain go over, together with the tempo at the clip's start.
        AudioClip clip = audio_clip("clip-4", c.start, c.length, 0.75);
        clip.gain_db = -6;
        clip.fade_in = 0.1;
        clip.muted = true;
        clip.reversed = true;
        a.audio_tracks[0].clips = {clip};
        ASSERT_TRUE(project::arrangement_clip_to_slot(a, "a-1", "clip-4", 1, TimelineClock(*c.timeline))) << c.name;
        const SlotClip* s = project::session_slot(a.session, "a-1", 1);
        ASSERT_NE(s, nullptr) << c.name;
        // The audio track was given no name here; the MIDI slot further down is called "Keys"
        // after its track.
        EXPECT_EQ(s->name, "Clip");
        EXPECT_EQ(s->length, c.spaces) << c.name;
        EXPECT_TRUE(s->looping);
        EXPECT_EQ(s->content, (project::SlotContent{AudioContent{"take-1", 0.75, -6, c.bpm}})) << c.name;
        EXPECT_EQ(a.audio_tracks[0].clips.size(), 1u) << c.name;  // the clip stays
    }
    Arrangement a = arrangement();
    // MIDI clips are already measured in spaces, so the length of 6, the notes and the controller
    // events are taken as they are.
    a.midi_tracks[0].clips = {midi_clip("mc-3", 4, 6, {{1, 2, 60, 100}})};
    a.midi_tracks[0].clips[0].cc = {{0.5, 1, 64}};
    const TimelineClock clock(constant());
    ASSERT_TRUE(project::arrangement_clip_to_slot(a, "m-1", "mc-3", 2, clock));
    const SlotClip* s = project::session_slot(a.session, "m-1", 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Keys");
    EXPECT_EQ(s->length, 6);
    EXPECT_EQ(s->content, (project::SlotContent{MidiContent{{{1, 2, 60, 100}}, {{0.5, 1, 64}}}}));
    struct Refusal {
        const char *track, *clip;
        std::uint32_t row;
        const char* sentence;
    };
    // mc-3 exists on m-1, so asking for it on a-1 finds nothing. Row 2 was filled just above, and
    // the sentence counts scenes from 1, hence "Scene 3".
    for (const Refusal& r :
         {Refusal{"m-1", "mc-9", 0, "No such clip."}, Refusal{"a-1", "mc-3", 0, "No such clip."},
          Refusal{"t-1", "mc-3", 0, "Only audio and MIDI clips go into slots (a tab track's slots are its sections)."},
          Refusal{"m-1", "mc-3", 2, "Scene 3 already has a clip on that track."}}) {
        // A fresh copy for each refusal, so a change is pinned to the call that made it.
        const Arrangement before = a;
        EXPECT_EQ(project::arrangement_clip_to_slot(a, r.track, r.clip, r.row, clock).error(), r.sentence) << r.track;
        EXPECT_EQ(a, before);
    }
}

TEST(SongClock, SongTicksAsThePlayOrderGivesThem) {
    // The clock's search gives what the walk of the play order gives, before, on and between the
    // segments' edges, past the end, and for ticks that are no number.
    const double inf = std::numeric_limits<double>::infinity();
    for (const Timeline* t : {&constant(), &repeated(), &tempo_change()}) {
        const TimelineClock clock(*t);
        // The infinities and 1e300 lie outside every segment, and NaN gives a search by comparison
        // nothing to go by.
        std::vector<double> ticks = {-1, -0.0, 0, kNaN, inf, -inf, 1e300};
        for (const core::PlaySegment& s : play_order(*t)) {
            const auto at = static_cast<double>(s.played_start);
            // Half a tick before an edge belongs to the segment before it and the edge itself to
            // the new one, which is where a search is most easily off by one.
            for (const double d : {-0.5, 0.0, 0.5, 1.0, 1919.0})
                ticks.push_back(at + d);
            // Ten ticks past this segment's end falls into the next segment, or past the whole
            // song after the last one.
            ticks.push_back(at + static_cast<double>(s.to - s.from) + 10);
        }
        for (const double x : ticks) {
            const double want = core::played_to_song_position(play_order(*t), x).tick;
            const double got = clock.song_tick_at(x);
            // NaN is not equal to itself, so EXPECT_EQ would fail even when both ways agree.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << x;
            else
                EXPECT_EQ(got, want) << x;
        }
    }
}

}  // namespace
}  // namespace ortle::audio
