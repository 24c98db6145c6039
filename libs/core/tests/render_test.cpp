/*
 * Renders small songs to played notes, channel events and bend curves and compares them with
 * values worked out by hand. Most tests start from one_guitar_bar, add cells, letters and effects
 * through SongBuilder, and look at the first track through render_track. A quarter has 960 ticks,
 * so a space lasts 240, a bar of 16 spaces 3840, and at 120 BPM a second is 1920 ticks. Once a
 * repeat is taken, played ticks run ahead of song ticks. The last test checks general rules on
 * random songs instead of exact values.
 */
#include "ortle/core/song/render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ortle/core/song/song.hpp"
#include "song_builder.hpp"

namespace ortle::core {
namespace {

using testing::SongBuilder;

// A played note without a curve: start, end, key, velocity, string.
PlayedNote note(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t velocity = 96,
                std::uint8_t string = 0, std::uint8_t muted = 0) {
    // The bend fields stay 0, and muted goes before key although it is the last parameter.
    // Velocity 96 is what an unchanged track plays at.
    return {0, 0, start, end, muted, key, velocity, string};
}

// One bar of 16 spaces and one six-string guitar in standard tuning at 120 BPM.
SongBuilder one_guitar_bar(std::uint32_t bars = 1) {
    SongBuilder builder;
    builder.bars(bars, 16).guitar();
    return builder;
}

// The track is copied out, since the rendered song that holds it is gone when the call returns.
RenderedTrack render_track(const Song& song, RenderOptions options = {}) {
    return render_song_events(song, options).tracks.at(0);
}

// The events that set up a channel, in the order they are rendered; the vector comparisons depend
// on that order. Volume is not among them, as it reaches the output through the note velocities.
std::vector<TimedChannelEvent> opening_events(std::uint64_t tick, std::uint8_t program = 27) {
    return {{tick, ChannelEvent::make_program(program, false, 0)},
            {tick, ChannelEvent::make_value(ChannelEventKind::Pan, 64)},
            {tick, ChannelEvent::make_value(ChannelEventKind::Reverb, 0)},
            {tick, ChannelEvent::make_value(ChannelEventKind::Chorus, 0)},
            {tick, ChannelEvent::make_value(ChannelEventKind::Modulation, 0)},
            {tick, ChannelEvent::make_pitch_bend(0)}};
}

// Takes the first vector by value, so calls can be nested without changing a caller's vector.
template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bars of 16, 16 and 12 spaces, the first played twice. A play order entry is song start, song end
// and played start. The second pass starts at 3840 and covers 44 × 240 = 10560 ticks, so the
// length is 14400. The 12-space bar, in 3/4, begins at song tick 7680, which is played tick 11520.
// Tempo and time signature are given again where the second pass starts.
TEST(RenderSongEvents, SongFieldsAndOpeningEvents) {
    SongBuilder builder = one_guitar_bar(2);
    builder.bar_marks(0, kBarCloseRepeat, 1).bars(1, 12);
    builder.track_spaces(0, 44);
    Song song = builder.build();
    song.title = "Title";
    song.artist = "Artist";
    const RenderedSong rendered = render_song_events(song, {});
    EXPECT_EQ(rendered.title, "Title");
    EXPECT_EQ(rendered.artist, "Artist");
    EXPECT_EQ(rendered.ticks_per_quarter, 960u);
    EXPECT_EQ(rendered.play_order, (PlayOrder{{0, 3840, 0}, {0, 10560, 3840}}));
    EXPECT_EQ(rendered.length, 14400u);
    EXPECT_EQ(rendered.tempo_changes, (std::vector<TempoChange>{{0, 120}, {3840, 120}}));
    EXPECT_EQ(rendered.time_signatures,
              (std::vector<TimeSignatureChange>{{0, 4, 4}, {3840, 4, 4}, {11520, 3, 4}}));

    // A track without notes: its opening state at 0, restated at the start of the second
    // pass ahead of the events written at that tick.
    const RenderedTrack& track = rendered.tracks.at(0);
    EXPECT_EQ(track.name, "Track 1 - Electric Guitar (clean)");
    EXPECT_FALSE(track.drums);
    EXPECT_EQ(track.channel, 0);
    EXPECT_TRUE(track.notes.empty());
    EXPECT_EQ(track.events, joined(opening_events(0), joined(opening_events(3840), opening_events(3840))));
}

// With no bars there is one empty pass and not even the opening events, but the track keeps its
// place in the result.
TEST(RenderSongEvents, SongWithoutSpacesIsSilent) {
    SongBuilder builder;
    builder.guitar();
    const RenderedSong rendered = render_song_events(builder.build(), {});
    EXPECT_EQ(rendered.play_order, (PlayOrder{{0, 0, 0}}));
    EXPECT_EQ(rendered.length, 0u);
    EXPECT_TRUE(rendered.tempo_changes.empty());
    EXPECT_TRUE(rendered.time_signatures.empty());
    ASSERT_EQ(rendered.tracks.size(), 1u);
    EXPECT_TRUE(rendered.tracks[0].events.empty());
    EXPECT_TRUE(rendered.tracks[0].notes.empty());
}

// Values above 127 come down to 127, and a pitch bend of -3000 stops at -2400. The 0x80 bit is not
// part of the program number, so 0x80 | 33 sends 33.
TEST(RenderSongEvents, TrackStateValuesAreCapped) {
    SongBuilder builder = one_guitar_bar();
    SongTrack& track = builder.track_at(0);
    track.program = 0x80 | 33;
    track.bank = 200;
    track.pan = 255;
    track.reverb = 128;
    track.chorus = 127;
    track.modulation = 140;
    track.pitch_bend = -3000;
    builder.fret(0, 0, 0, 0);
    track.strings = 0;  // a track without strings plays nothing
    const RenderedTrack rendered = render_track(builder.build());
    EXPECT_TRUE(rendered.notes.empty());
    EXPECT_EQ(rendered.events, (std::vector<TimedChannelEvent>{
                                   {0, ChannelEvent::make_program(33, true, 127)},
                                   {0, ChannelEvent::make_value(ChannelEventKind::Pan, 127)},
                                   {0, ChannelEvent::make_value(ChannelEventKind::Reverb, 127)},
                                   {0, ChannelEvent::make_value(ChannelEventKind::Chorus, 127)},
                                   {0, ChannelEvent::make_value(ChannelEventKind::Modulation, 127)},
                                   {0, ChannelEvent::make_pitch_bend(-2400)}}));
}

// Space 1 has no bytes left, so its fret 5 is not read and the first note, key 40 + 3 = 43, rings
// to the end. The other format value must give the same.
TEST(RenderSongEvents, NoteBytesShorterThanTheTrackReadAsEmpty) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 0, 3).fret(0, 1, 0, 5);
    Song song = builder.build();
    song.tracks[0].notes.resize(kSpaceBytes);  // a damaged track: bytes for one space only
    EXPECT_EQ(render_track(song).notes, (std::vector<PlayedNote>{note(0, 3840, 43)}));
    song.format = 110;
    EXPECT_EQ(render_track(song).notes, (std::vector<PlayedNote>{note(0, 3840, 43)}));
}

// A cell's tick is its space × 240 and a key is the open string plus the fret. On string 0, fret 3
// ends at 960 where fret 5 starts, and that one ends at the stop at 1920. None of this touches the
// note on string 1.
TEST(RenderSongEvents, NotesRingUntilTheNextCellOnTheirString) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 0, 3).fret(0, 4, 0, 5).cell(0, 8, 0, NoteValue::Stop{});  // stop ends without a note
    builder.fret(0, 2, 1, 0);                                                     // rings to the end
    builder.fret(0, 10, 2, 2).cell(0, 12, 2, NoteValue::Muted{});
    builder.cell(0, 14, 3, NoteValue::Muted{});
    const Song song = builder.build();

    // Notes come ordered by start. The muted ones begin after all of these, so they can be
    // appended.
    const std::vector<PlayedNote> common{note(0, 960, 43), note(480, 3840, 45, 96, 1), note(960, 1920, 45),
                                         note(2400, 2880, 52, 96, 2)};
    // Muted cells sound for 15.625 ms: 30 ticks at 120 BPM.
    EXPECT_EQ(render_track(song).notes,
              joined(common, {note(2880, 2910, 50, 96, 2, 1), note(3360, 3390, 55, 96, 3, 1)}));
    // Leaving out muted notes changes only what sounds: the muted cell at space 12 still ends the
    // string 2 note at 2880.
    RenderOptions without_muted;
    without_muted.include_muted = false;
    EXPECT_EQ(render_track(song, without_muted).notes, common);
}

// The string 5 note shows the difference: it lasts to 3840 when ringing, but without ringing the
// new note on string 0 ends it at 960. Notes on string 0 end at the next one there either way.
TEST(RenderSongEvents, LetRingOffStopsEveryStringOnANewNote) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 5, 0).fret(0, 4, 0, 0).fret(0, 6, 0, 2);
    Song ringing = builder.build();
    EXPECT_EQ(render_track(ringing).notes,
              (std::vector<PlayedNote>{note(0, 3840, 64, 96, 5), note(960, 1440, 40), note(1440, 3840, 42)}));

    Song damped = ringing;
    // The 0x80 bit of the program turns letting ring off.
    damped.tracks[0].program |= 0x80;
    EXPECT_EQ(render_track(damped).notes,
              (std::vector<PlayedNote>{note(0, 960, 64, 96, 5), note(960, 1440, 40), note(1440, 3840, 42)}));

    // An Instrument change turns letting ring off from its space on and sets the program.
    builder.effect(0, 4, EffectKind::Instrument, 0x80 | 30);
    // The change already counts for the note on its own space, so the string 5 note, begun while
    // ringing was on, still ends at 960.
    const RenderedTrack changed = render_track(builder.build());
    EXPECT_EQ(changed.notes,
              (std::vector<PlayedNote>{note(0, 960, 64, 96, 5), note(960, 1440, 40), note(1440, 3840, 42)}));
    EXPECT_EQ(changed.events, joined(opening_events(0), {{960, ChannelEvent::make_program(30, false, 0)}}));
}

TEST(RenderSongEvents, ChordsAreStrummedInTheStrokeDirection) {
    SongBuilder builder = one_guitar_bar();
    for (std::uint8_t s = 0; s < 6; ++s) builder.fret(0, 0, s, 0);
    // 8 ms at 120 BPM is 15.36 ticks, less than 240 / 2 / 6 = 20.
    EXPECT_EQ(render_track(builder.build()).notes,
              (std::vector<PlayedNote>{note(0, 3840, 40, 96, 0), note(15, 3840, 45, 96, 1), note(31, 3840, 50, 96, 2),
                                       note(46, 3840, 55, 96, 3), note(61, 3840, 59, 96, 4),
                                       note(77, 3840, 64, 96, 5)}));

    // Works on a copy, so the stroke does not carry over to the fast song made from the same
    // builder.
    SongBuilder up = builder;
    up.effect(0, 0, EffectKind::StrokeUp, 0);
    EXPECT_EQ(render_track(up.build()).notes,
              (std::vector<PlayedNote>{note(0, 3840, 64, 96, 5), note(15, 3840, 59, 96, 4), note(31, 3840, 55, 96, 3),
                                       note(46, 3840, 50, 96, 2), note(61, 3840, 45, 96, 1),
                                       note(77, 3840, 40, 96, 0)}));

    // At 500 BPM 8 ms is 64 ticks, so the space length limits the spread to 20 ticks.
    SongBuilder fast = builder;
    fast.tempo(500);
    std::vector<std::uint64_t> starts;
    for (const PlayedNote& n : render_track(fast.build()).notes) starts.push_back(n.start);
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 20, 40, 60, 80, 100}));
}

// All notes of the chord start at 0, and the keys ignore the transpose of 5. The second hit on
// string 0 starts a new note at 240 and ends the first, while the other strings ring on.
TEST(RenderSongEvents, DrumTracksAreNotSpreadNorTransposed) {
    SongBuilder builder;
    builder.bars(1, 16).track(InstrumentKind::Drums{});
    builder.track_at(0).transpose = 5;
    for (std::uint8_t s = 0; s < 6; ++s) builder.fret(0, 0, s, 0);
    builder.fret(0, 1, 0, 0).letter(0, 1, 0, 'b');  // techniques do not continue drum notes
    const RenderedTrack track = render_track(builder.build());
    EXPECT_EQ(track.name, "Track 1 - Drums");
    EXPECT_TRUE(track.drums);
    EXPECT_EQ(track.channel, 9);
    EXPECT_EQ(track.notes,
              (std::vector<PlayedNote>{note(0, 240, 36, 96, 0), note(0, 3840, 40, 96, 1), note(0, 3840, 42, 96, 2),
                                       note(0, 3840, 46, 96, 3), note(0, 3840, 49, 96, 4), note(0, 3840, 51, 96, 5),
                                       note(240, 3840, 36, 96, 0)}));
    EXPECT_TRUE(track.bends.empty());
}

// The letter sits on the note's own space with nothing sounding before it. A '<' raises the open
// string, 40, by 12, 19, 24 and 31 semitones at frets 12, 7, 5 and 3, while fret 6 sounds as a
// plain 46. The letters h, p and ( lower the velocity to 96 × 0.85 = 81.6, cut to 81. Bend and
// slide letters have no earlier note to act on here and give no curve.
TEST(RenderSongEvents, LettersOnANewNote) {
    struct Case {
        char letter;
        std::uint8_t fret;
        std::uint8_t key;
        std::uint8_t velocity;
        std::uint32_t has_bend;
    };
    const Case cases[] = {
        {'<', 12, 52, 96, 0}, {'<', 7, 59, 96, 0}, {'<', 5, 64, 96, 0}, {'<', 3, 71, 96, 0}, {'<', 6, 46, 96, 0},
        {'h', 5, 45, 81, 0},  {'p', 5, 45, 81, 0}, {'(', 5, 45, 81, 0}, {'t', 5, 45, 96, 0}, {'s', 5, 45, 96, 0},
        {'{', 5, 45, 96, 0},  {'v', 5, 45, 96, 0}, {'x', 5, 45, 96, 0}, {'b', 5, 45, 96, 0}, {'/', 5, 45, 96, 0},
        {'~', 5, 45, 96, 1},
    };
    for (const Case& c : cases) {
        SongBuilder builder = one_guitar_bar();
        builder.fret(0, 0, 0, c.fret).letter(0, 0, 0, c.letter);
        const RenderedTrack track = render_track(builder.build());
        ASSERT_EQ(track.notes.size(), 1u) << c.letter;
        EXPECT_EQ(track.notes[0].key, c.key) << c.letter << int(c.fret);
        EXPECT_EQ(track.notes[0].velocity, c.velocity) << c.letter;
        EXPECT_EQ(track.notes[0].has_bend, c.has_bend) << c.letter;
        EXPECT_EQ(track.notes[0].end, 3840u) << c.letter;
    }
}

// A note's own entry wins over the volume in force, and a letter's factor is applied after that
// choice: volume 50 becomes 42.5, cut to 42. MIDI reads a note-on with velocity 0 as a note-off,
// which raising the entry to 1 avoids.
TEST(RenderSongEvents, VelocitiesFollowEntriesVolumeAndLetters) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 0, 0).velocity(0, 0, 0, 100);                     // entry
    builder.fret(0, 0, 1, 0).velocity(0, 0, 1, 100).letter(0, 0, 1, 'h');  // entry × 0.85 = 85
    builder.fret(0, 0, 2, 0);                                             // track volume 96
    builder.effect(0, 4, EffectKind::Volume, 50).fret(0, 4, 3, 0).fret(0, 4, 4, 0).letter(0, 4, 4, '(');
    builder.fret(0, 5, 5, 0).velocity(0, 5, 5, 0);  // an entry of 0 is raised to 1
    // Volume is read when the song is rendered, so setting it after the notes still gives string
    // 2, which has no entry, its 120.
    builder.track_at(0).volume = 120;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> velocities;
    for (const PlayedNote& n : render_track(builder.build()).notes) velocities.push_back({n.string, n.velocity});
    EXPECT_EQ(velocities, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{
                              {0, 100}, {1, 85}, {2, 120}, {3, 50}, {4, 42}, {5, 1}}));
}

// The at call throws on an empty curve, so such a curve fails the test instead of being read past
// its end. min_cents works the same way.
std::int16_t max_cents(const BendCurve& curve) {
    std::int16_t most = curve.at(0).cents;
    for (const BendPoint& point : curve) most = std::max(most, point.cents);
    return most;
}

std::int16_t min_cents(const BendCurve& curve) {
    std::int16_t least = curve.at(0).cents;
    for (const BendPoint& point : curve) least = std::min(least, point.cents);
    return least;
}

// The letters stand on spaces without a cell, so they act on the sounding note and start none.
// Points lie on multiples of 10 ticks: at 250 the rise is 10 / 230.4 × 200 = 8.7, rounded to 9.
// The release takes as long as the rise, from 960 to 1190.4. The 'w' goes down 200 cents and stays
// there.
TEST(RenderSongEvents, BendReleaseAndDip) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 0, 5).letter(0, 1, 0, 'b').letter(0, 4, 0, 'r');
    const RenderedTrack bent = render_track(builder.build());
    ASSERT_EQ(bent.notes.size(), 1u);
    EXPECT_EQ(bent.notes[0].has_bend, 1u);
    EXPECT_EQ(bent.notes[0].bend_index, 0u);
    EXPECT_EQ(bent.notes[0].end, 3840u);
    ASSERT_EQ(bent.bends.size(), 1u);
    const BendCurve& curve = bent.bends[0];
    // Flat until the bend starts at tick 240; rises over 120 ms (230.4 ticks) to 200 cents.
    EXPECT_EQ(curve[0], (BendPoint{0, 0}));
    EXPECT_EQ(curve[1], (BendPoint{250, 9}));
    EXPECT_EQ(max_cents(curve), 200);
    // Held at 200 from 470 until the release at 960: no points in between.
    const auto held = std::find(curve.begin(), curve.end(), BendPoint{470, 200});
    // The iterator is advanced and dereferenced next, so it must point at a real element.
    ASSERT_NE(held, curve.end());
    EXPECT_EQ(std::next(held)->tick, 970u);
    EXPECT_EQ(curve.back(), (BendPoint{1190, 0}));

    SongBuilder dip = one_guitar_bar();
    dip.fret(0, 0, 0, 5).letter(0, 1, 0, 'w');
    const RenderedTrack dipped = render_track(dip.build());
    EXPECT_EQ(min_cents(dipped.bends.at(0)), -200);
    EXPECT_EQ(dipped.bends[0].back(), (BendPoint{470, -200}));
}

// A slide letter makes the cell's fret a target instead of a new note: from fret 5 to 7 is 200
// cents. The slide ends on its own space, so it starts at 480 - 153.6 = 326.4, and at 330 it has
// covered 3.6 / 153.6 × 200 = 4.7, rounded to 5.
TEST(RenderSongEvents, SlidesBendTheSoundingNote) {
    SongBuilder builder = one_guitar_bar();
    builder.fret(0, 0, 0, 5).fret(0, 2, 0, 7).letter(0, 2, 0, '/');
    const RenderedTrack up = render_track(builder.build());
    ASSERT_EQ(up.notes.size(), 1u);  // no new note
    const BendCurve& curve = up.bends.at(0);
    // Over 80 ms (153.6 ticks) ending on the space at 480.
    EXPECT_EQ(curve[0], (BendPoint{0, 0}));
    EXPECT_EQ(curve[1], (BendPoint{330, 5}));
    EXPECT_EQ(curve.back(), (BendPoint{480, 200}));

    // A slide right after the note takes at most half the time since the note began.
    SongBuilder down = one_guitar_bar();
    // The note is 240 ticks old at the slide, which therefore runs from 120 to 240. At 130 it
    // stands at 10 / 120 × -300 = -25.
    down.fret(0, 0, 0, 5).fret(0, 1, 0, 2).letter(0, 1, 0, '\\');
    const BendCurve short_slide = render_track(down.build()).bends.at(0);
    EXPECT_EQ(short_slide[0], (BendPoint{0, 0}));
    EXPECT_EQ(short_slide[1], (BendPoint{130, -25}));
    EXPECT_EQ(short_slide.back(), (BendPoint{240, -300}));
}

// The vibrato swings 35 cents each way and reaches full width after 192 ticks, 100 ms at 120 BPM.
TEST(RenderSongEvents, VibratoFadesIn) {
    SongBuilder own = one_guitar_bar();
    own.fret(0, 0, 0, 5).letter(0, 0, 0, '~');
    const BendCurve curve = render_track(own.build()).bends.at(0);
    EXPECT_EQ(curve[0], (BendPoint{0, 0}));
    EXPECT_NE(std::find(curve.begin(), curve.end(), BendPoint{80, 14}), curve.end());
    EXPECT_EQ(max_cents(curve), 35);
    EXPECT_EQ(min_cents(curve), -35);
    for (const BendPoint& point : curve) {
        if (point.tick < 192) {
            // The limit grows in a straight line, for example 35 × 80 / 192 = 14.6 at tick 80, and
            // the 0.5 allows for rounding to whole cents.
            EXPECT_LE(std::abs(point.cents), 35.0 * static_cast<double>(point.tick) / 192.0 + 0.5) << point.tick;
        }
    }

    // On a later space the fade begins there, at tick 960, and the curve has no points between 0
    // and 980.
    SongBuilder later = one_guitar_bar();
    later.fret(0, 0, 0, 5).letter(0, 4, 0, '~');
    const BendCurve late = render_track(later.build()).bends.at(0);
    EXPECT_EQ(late[0], (BendPoint{0, 0}));
    EXPECT_EQ(late[1], (BendPoint{980, 1}));
}

// Bar 0 is played twice. The first note is cut at 3840, where the second pass begins; its repeat
// starts at 3840 + 2880 = 6720 and rings on through the next bar to 11520.
TEST(RenderSongEvents, RepeatCutsRingingNotesAndCopiesCurves) {
    SongBuilder builder = one_guitar_bar(2);
    builder.bar_marks(0, kBarCloseRepeat, 1);
    builder.fret(0, 12, 0, 5).letter(0, 13, 0, 'b');
    const RenderedTrack track = render_track(builder.build());
    ASSERT_EQ(track.notes.size(), 2u);
    EXPECT_EQ(track.notes[0].start, 2880u);
    EXPECT_EQ(track.notes[0].end, 3840u);
    EXPECT_EQ(track.notes[1].start, 6720u);
    EXPECT_EQ(track.notes[1].end, 11520u);
    ASSERT_EQ(track.bends.size(), 2u);
    EXPECT_EQ(track.notes[0].bend_index, 0u);
    EXPECT_EQ(track.notes[1].bend_index, 1u);
    ASSERT_EQ(track.bends[0].size(), track.bends[1].size());
    // Points carry played ticks, so each pass has its own curve, one bar apart. The sizes match
    // because the bend, from 3120 to about 3350, is complete before the first pass is cut.
    for (std::size_t i = 0; i < track.bends[0].size(); ++i) {
        EXPECT_EQ(track.bends[1][i].tick, track.bends[0][i].tick + 3840);
        EXPECT_EQ(track.bends[1][i].cents, track.bends[0][i].cents);
    }
    EXPECT_EQ(track.bends[0].back().cents, 200);
}

// The restated state follows the song position, not what was last heard: Reverb 30, set at space 8
// in the first pass, is not restated at 3840, because the second pass begins again at song tick 0.
TEST(RenderSongEvents, EachPassRestatesTheStateInForce) {
    SongBuilder builder = one_guitar_bar(2);
    builder.bar_marks(0, kBarCloseRepeat, 1);
    builder.effect(0, 0, EffectKind::Pan, 20).effect(0, 8, EffectKind::Reverb, 30);
    const ChannelEvent pan20 = ChannelEvent::make_value(ChannelEventKind::Pan, 20);
    const ChannelEvent reverb30 = ChannelEvent::make_value(ChannelEventKind::Reverb, 30);
    const std::vector<TimedChannelEvent> opening = opening_events(0);
    std::vector<TimedChannelEvent> expected = joined(opening, {{0, pan20}, {1920, reverb30}});
    // The second pass starts at played tick 3840 with the state in force at song tick 0 (the
    // later Pan replacing the first), then the events written at song tick 0.
    for (std::size_t i : {0, 2, 3, 4, 5}) expected.push_back({3840, opening[i].event});
    // The restated pan comes after the other values, not in its opening place, because the later
    // Pan took over from the first.
    expected.push_back({3840, pan20});
    // The events at song tick 0 then play again in full, including the opening pan of 64 that Pan
    // 20 replaces once more.
    for (const TimedChannelEvent& event : opening) expected.push_back({3840, event.event});
    expected.push_back({3840, pan20});
    expected.push_back({5760, reverb30});
    EXPECT_EQ(render_track(builder.build()).events, expected);
}

// Ticks follow the track's own 24 spaces. The first three take 480 ticks instead of 720, so space
// 14 starts at 480 + 11 × 240 = 3120 and space 20 at 480 + 17 × 240 = 4560, past the grid's end at
// 3840. Notes ring to 3840, although the track's space 16 begins at 3600.
TEST(RenderSongEvents, TimeRegionsAndTracksLongerThanTheGrid) {
    SongBuilder builder = one_guitar_bar();
    builder.track_spaces(0, 24);
    builder.time_pairs(0, 0, 3, 2, 3);
    builder.fret(0, 1, 0, 0).fret(0, 3, 1, 0).fret(0, 20, 2, 0);
    builder.fret(0, 14, 3, 0);
    builder.effect(0, 20, EffectKind::Pan, 1);  // at song tick 4560, beyond the grid: not heard
    const RenderedTrack track = render_track(builder.build());
    // Spaces 0-2 last 160 ticks; the note on space 20 lies beyond the 16-space grid.
    EXPECT_EQ(track.notes, (std::vector<PlayedNote>{note(160, 3840, 40), note(480, 3840, 45, 96, 1),
                                                    note(3120, 3840, 55, 96, 3)}));
    EXPECT_EQ(track.events, opening_events(0));
}

// Lengths in milliseconds use the tempo at the note's own tick. The change at space 16 falls on
// tick 3840 and already counts for the muted cell there.
TEST(RenderSongEvents, TempoChangesTimeTheTechniques) {
    SongBuilder builder = one_guitar_bar(2);
    builder.tempo(60).effect(0, 16, EffectKind::Tempo, 240);
    builder.cell(0, 0, 0, NoteValue::Muted{}).cell(0, 16, 0, NoteValue::Muted{});
    const RenderedSong rendered = render_song_events(builder.build(), {});
    EXPECT_EQ(rendered.tempo_changes, (std::vector<TempoChange>{{0, 60}, {3840, 240}}));
    // 15.625 ms is 15 ticks at 60 BPM and 60 ticks at 240 BPM.
    EXPECT_EQ(rendered.tracks[0].notes,
              (std::vector<PlayedNote>{note(0, 15, 40, 96, 0, 1), note(3840, 3900, 40, 96, 0, 1)}));
}

// Random songs: whatever the cells, letters and effects, the rendered values keep their
// invariants.
TEST(RenderSongEvents, InvariantsOnRandomSongs) {
    // The constant seed repeats the same songs from run to run, so the round named in a failure
    // can be reproduced.
    std::mt19937 random(12345);
    // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    const std::string letters = "hp/\\^brv~tsx(<{w";
    for (int round = 0; round < 150; ++round) {
        SongBuilder builder;
        const std::uint32_t bar_count = 1 + pick(8);
        for (std::uint32_t b = 0; b < bar_count; ++b) builder.bars(1, 1 + pick(24));
        for (std::uint32_t b = 0; b < bar_count; ++b) {
            // The marks mix the three low bits freely with counts 0 to 3, so a repeat may open
            // without closing or close with a count of 0.
            if (pick(3) == 0) builder.bar_marks(b, static_cast<std::uint8_t>(pick(8)), static_cast<std::uint8_t>(pick(4)));
        }
        builder.tempo(static_cast<std::uint16_t>(pick(600)));
        const std::uint32_t track_count = 1 + pick(3);
        for (std::uint32_t t = 0; t < track_count; ++t) {
            // The guitar is asked for 0 to 9 strings, so the count can fall below or above the
            // eight cells filled for each space.
            switch (pick(4)) {
                case 0: builder.guitar(static_cast<std::uint8_t>(pick(10))); break;
                case 1: builder.bass(static_cast<std::uint8_t>(4 + pick(3))); break;
                case 2: builder.track(InstrumentKind::Banjo{}); break;
                default: builder.track(InstrumentKind::Drums{}); break;
            }
            SongTrack& track = builder.track_at(t);
            track.transpose = static_cast<std::int8_t>(static_cast<int>(pick(97)) - 48);
            track.program = static_cast<std::uint8_t>(pick(256));
            // Tracks without a channel from 0 to 15 get 255, and must still render to a channel
            // below 16.
            track.midi_channel = pick(3) == 0 ? static_cast<std::uint8_t>(pick(16)) : 255;
            // Offsets span the whole signed byte, so pitches can fall far outside the 0 to 127
            // that the key check demands.
            for (auto& offset : track.tuning) offset = static_cast<std::int8_t>(static_cast<int>(pick(256)) - 128);
            if (pick(2) == 0) builder.track_spaces(t, track.space_count + pick(8));
            if (track.time_regions && pick(3) == 0) {
                // Bytes run from 0 to 4, so some pairs contain a zero and others stretch or
                // squeeze their spaces.
                for (std::size_t i = 0; i < track.time_regions->size(); ++i) {
                    (*track.time_regions)[i] = static_cast<std::uint8_t>(pick(5));
                }
            }
            for (std::uint32_t space = 0; space < track.space_count; ++space) {
                for (std::uint8_t s = 0; s < 8; ++s) {
                    // Of the twelve rolls, three give a fret, one each a muted cell, a stop and an
                    // arbitrary byte, and six leave the cell empty.
                    const std::uint32_t roll = pick(12);
                    std::uint8_t cell = 0;
                    if (roll < 3) cell = static_cast<std::uint8_t>(0x80 + pick(128));
                    else if (roll == 3) cell = 17;
                    else if (roll == 4) cell = 18;
                    else if (roll == 5) cell = static_cast<std::uint8_t>(pick(256));
                    track.notes[space * kSpaceBytes + s] = cell;
                    // Letters are chosen without regard to the cell, so they also land on empty,
                    // muted and stop cells.
                    if (pick(3) == 0) {
                        track.notes[space * kSpaceBytes + kTechniqueOffset + s] =
                            static_cast<std::uint8_t>(letters[pick(static_cast<std::uint32_t>(letters.size()))]);
                    }
                    if (pick(20) == 0) builder.velocity(t, space, s, static_cast<std::uint8_t>(pick(256)));
                }
                if (pick(6) == 0) {
                    builder.effect(t, space, static_cast<EffectKind>(1 + pick(10)), static_cast<std::uint16_t>(random()));
                }
            }
        }
        RenderOptions options;
        options.ignore_repeats = pick(4) == 0;
        options.include_muted = pick(2) == 0;
        const Song song = builder.build();
        const RenderedSong rendered = render_song_events(song, options);
        ASSERT_EQ(rendered.tracks.size(), song.tracks.size());
        // A second rendering must equal the first, so state left over from one call or a field
        // left unset would show here.
        EXPECT_EQ(rendered, render_song_events(song, options)) << "round " << round;
        EXPECT_EQ(render_tempo_changes(song, options), rendered.tempo_changes) << "round " << round;
        // Rendered from the tracks' tempo shares with some tracks kept from the whole rendering
        // (the others rendered again), the song is the same.
        std::vector<std::vector<TrackChange>> shares;
        std::vector<const RenderedTrack*> kept;
        // Both vectors get one entry per track, in song order. The pointers refer into rendered,
        // which has to stay alive and unchanged through the call below; a null entry has its track
        // rendered again.
        for (std::size_t t = 0; t < song.tracks.size(); ++t) {
            shares.push_back(track_tempo_changes(song, song.tracks[t]));
            kept.push_back(pick(2) == 0 ? &rendered.tracks[t] : nullptr);
        }
        EXPECT_EQ(render_song_events(song, options, shares, kept), rendered) << "round " << round;
        EXPECT_EQ(render_tempo_changes(song, options, shares), rendered.tempo_changes) << "round " << round;
        // Tempo ticks rise strictly, so no two changes share a tick; time signatures may.
        for (std::size_t i = 1; i < rendered.tempo_changes.size(); ++i) {
            EXPECT_LT(rendered.tempo_changes[i - 1].tick, rendered.tempo_changes[i].tick);
        }
        for (std::size_t i = 1; i < rendered.time_signatures.size(); ++i) {
            EXPECT_LE(rendered.time_signatures[i - 1].tick, rendered.time_signatures[i].tick);
        }
        for (const RenderedTrack& track : rendered.tracks) {
            EXPECT_LT(track.channel, 16);
            for (std::size_t i = 0; i < track.notes.size(); ++i) {
                const PlayedNote& n = track.notes[i];
                // A note lasts at least one tick and ends no later than the song.
                ASSERT_LT(n.start, n.end) << "round " << round;
                EXPECT_LE(n.end, rendered.length);
                EXPECT_LE(n.key, 127);
                EXPECT_GE(n.velocity, 1);
                EXPECT_LE(n.velocity, 127);
                EXPECT_LT(n.string, 8);
                if (i > 0) {
                    const PlayedNote& before = track.notes[i - 1];
                    // Notes are sorted by start, then by key where the starts are equal.
                    EXPECT_TRUE(before.start < n.start || (before.start == n.start && before.key <= n.key));
                }
                if (n.has_bend == 1) {
                    ASSERT_LT(n.bend_index, track.bends.size());
                    const BendCurve& curve = track.bends[n.bend_index];
                    ASSERT_FALSE(curve.empty());
                    // The curve must be in force from the start of the note, with one tick of
                    // leeway.
                    EXPECT_LE(curve.front().tick, n.start + 1);
                    for (std::size_t k = 0; k < curve.size(); ++k) {
                        // Curves keep to the same 2400 cents either way that cap a track's pitch
                        // bend.
                        EXPECT_GE(curve[k].cents, -2400);
                        EXPECT_LE(curve[k].cents, 2400);
                        EXPECT_LE(curve[k].tick, n.end);
                        if (k > 0) {
                            EXPECT_LE(curve[k - 1].tick, curve[k].tick);
                        }
                    }
                } else {
                    EXPECT_EQ(n.has_bend, 0u);
                }
            }
            // Several events may share a tick, but the ticks must not go back.
            for (std::size_t i = 1; i < track.events.size(); ++i) {
                EXPECT_LE(track.events[i - 1].tick, track.events[i].tick);
            }
        }
    }
}

}  // namespace
}  // namespace ortle::core
