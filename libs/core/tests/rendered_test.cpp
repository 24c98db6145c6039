#include "ortle/core/song/rendered.hpp"

#include <gtest/gtest.h>

#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"
#include "song_builder.hpp"

namespace ortle::core {
namespace {

using testing::SongBuilder;

std::vector<TrackChange> changes_of(const Song& song, std::size_t track = 0) {
    return track_effect_events(song, song.tracks[track], track_space_ticks(song.tracks[track]));
}

ChannelEvent pan(std::uint8_t value) { return ChannelEvent::make_value(ChannelEventKind::Pan, value); }

TEST(ChannelEvent, KindKey) {
    EXPECT_EQ(ChannelEvent::make_program(5, true, 1).kind_key(), 0);
    EXPECT_EQ(pan(3).kind_key(), 1);
    EXPECT_EQ(ChannelEvent::make_pitch_bend(-100).kind_key(), 5);
    EXPECT_EQ(ChannelEvent::make_controller(7, 100).kind_key(), 23);
    EXPECT_EQ(ChannelEvent::make_controller(200, 1).kind_key(), 143);
}

TEST(TrackEffectEvents, EntriesAreTimedByTheirRunningPosition) {
    SongBuilder builder;
    builder.bars(1, 16).guitar();
    auto& entries = builder.track_at(0).effect_changes;
    entries = {{4, 6, 2, 70},       // Pan 70 at space 4
               {0, 99, 2, 1},       // unknown kind at space 4: skipped
               {8, 5, 2, 200},      // Volume at space 12, capped
               {0, 4, 2, 0x8199},   // Instrument: bank 1 applies, let ring off, program 25
               {0, 10, 2, 0xF000},  // PitchBend −4096 clamped
               {0, 3, 2, 333},      // Tempo
               {0, 1, 2, 0},        // StrokeDown
               {3, 2, 2, 0},        // StrokeUp at space 15
               {9, 7, 2, 130}};     // Chorus past the end: at the track's end, capped
    const std::vector<TrackChange> expected{
        {960, TrackChange::Channel{pan(70)}},
        {2880, TrackChange::Volume{127}},
        {2880, TrackChange::Instrument{25, false, true, 1}},
        {2880, TrackChange::Channel{ChannelEvent::make_pitch_bend(-2400)}},
        {2880, TrackChange::Tempo{333}},
        {2880, TrackChange::Stroke{true}},
        {3600, TrackChange::Stroke{false}},
        {3840, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Chorus, 127)}},
    };
    EXPECT_EQ(changes_of(builder.build()), expected);
}

TEST(TrackEffectEvents, ChannelKindsAndTimeRegions) {
    SongBuilder builder;
    builder.bars(1, 8).guitar();
    builder.effect(0, 1, EffectKind::Reverb, 10)
        .effect(0, 2, EffectKind::Modulation, 11)
        .effect(0, 3, EffectKind::Chorus, 12)
        .effect(0, 4, EffectKind::PitchBend, 300);
    builder.time_pairs(0, 0, 1, 2, 3);  // space 0 is two thirds of a space long
    const std::vector<TrackChange> expected{
        {160, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Reverb, 10)}},
        {400, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Modulation, 11)}},
        {640, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Chorus, 12)}},
        {880, TrackChange::Channel{ChannelEvent::make_pitch_bend(300)}},
    };
    EXPECT_EQ(changes_of(builder.build()), expected);
}

TEST(TrackEffectEvents, OldFormatsUseTheEffectLetters) {
    SongBuilder builder;
    builder.bars(1, 16).guitar();
    Song song = builder.build();
    song.format = 112;
    auto put = [&](std::uint32_t space, char letter, std::uint8_t value) {
        song.tracks[0].notes[space * kSpaceBytes + kOldEffectByte] = static_cast<std::uint8_t>(letter);
        song.tracks[0].notes[space * kSpaceBytes + kOldEffectValueByte] = value;
    };
    put(0, 'C', 200);
    put(1, 'P', 30);
    put(2, 'R', 40);
    put(3, 'V', 90);
    put(4, 'D', 0);
    put(5, 'U', 0);
    put(6, 'I', 0x80 | 33);
    put(7, 'T', 90);
    put(8, 't', 10);
    put(9, 'x', 5);  // no change
    const std::vector<TrackChange> expected{
        {0, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Chorus, 127)}},
        {240, TrackChange::Channel{pan(30)}},
        {480, TrackChange::Channel{ChannelEvent::make_value(ChannelEventKind::Reverb, 40)}},
        {720, TrackChange::Volume{90}},
        {960, TrackChange::Stroke{true}},
        {1200, TrackChange::Stroke{false}},
        {1440, TrackChange::Instrument{33, false, false, 0}},
        {1680, TrackChange::Tempo{90}},
        {1920, TrackChange::Tempo{260}},
    };
    EXPECT_EQ(changes_of(song), expected);

    // A song of format 113 reads its entries, not the letters.
    song.format = 113;
    EXPECT_TRUE(changes_of(song).empty());
}

TEST(SongTempoChanges, ClampsMergesAndLetsTheLaterTrackWin) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().guitar().tempo(0);
    builder.effect(0, 4, EffectKind::Tempo, 90).effect(1, 4, EffectKind::Tempo, 150);
    builder.effect(0, 8, EffectKind::Tempo, 20).effect(1, 12, EffectKind::Tempo, 900);
    const Song song = builder.build();
    const std::vector<std::vector<TrackChange>> changes{changes_of(song, 0), changes_of(song, 1)};
    EXPECT_EQ(song_tempo_changes(song, changes),
              (std::vector<SongTempo>{{0, 1}, {960, 150}, {1920, 30}, {2880, 500}}));

    // Changes less than a millionth of a tick apart merge into the earlier time.
    Song plain = SongBuilder().bars(1, 16).build();
    const std::vector<std::vector<TrackChange>> close{
        {{100, TrackChange::Tempo{60}}, {100.0000005, TrackChange::Tempo{70}}, {100.000002, TrackChange::Tempo{80}}}};
    EXPECT_EQ(song_tempo_changes(plain, close), (std::vector<SongTempo>{{0, 120}, {100, 70}, {100.000002, 80}}));
}

TEST(SongTempoAt, TempoInForce) {
    const std::vector<SongTempo> tempos{{0, 100}, {960, 150}, {1920, 60}};
    EXPECT_EQ(song_tempo_at(tempos, -5), 100);
    EXPECT_EQ(song_tempo_at(tempos, 0), 100);
    EXPECT_EQ(song_tempo_at(tempos, 959.9), 100);
    EXPECT_EQ(song_tempo_at(tempos, 960), 150);
    EXPECT_EQ(song_tempo_at(tempos, 5000), 60);
    EXPECT_EQ(song_tempo_at({{500, 80}}, 0), 80);
    EXPECT_EQ(song_tempo_at({}, 0), 120);
}

TEST(PlayedTempoChanges, RestatedAtEachSegmentAndMergedPerTick) {
    const RealPlayOrder order{{0, 3840, 0}, {1920, 7680, 3840}};
    const std::vector<SongTempo> tempos{{0, 100}, {960, 150}, {1920, 80}};
    // Segment 2 restates 80 at 3840, where the change at 1920 is heard too (the later wins;
    // both say 80); 960 is heard once, 1920 also at 1920 in the first segment.
    EXPECT_EQ(played_tempo_changes(order, tempos),
              (std::vector<TempoChange>{{0, 100}, {960, 150}, {1920, 80}, {3840, 80}}));

    // The restated tempo comes first at its tick, so a change heard at the same whole tick
    // wins over it.
    const RealPlayOrder again{{0, 1920, 0}, {960, 1920, 1920}};
    EXPECT_EQ(played_tempo_changes(again, {{0, 100}, {960.0000004, 150}}),
              (std::vector<TempoChange>{{0, 100}, {960, 150}, {1920, 150}}));
    EXPECT_EQ(played_tempo_changes(RealPlayOrder{{0, 0, 0}}, {{0, 120}}), std::vector<TempoChange>{});
}

TEST(UsedMidiChannels, FixedDrumAndAutomaticChannels) {
    auto song_with = [](std::vector<std::pair<std::uint8_t, bool>> tracks) {
        SongBuilder builder;
        builder.bars(1, 4);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            builder.guitar();
            builder.track_at(i).midi_channel = tracks[i].first;
            builder.track_at(i).drums = tracks[i].second;
        }
        return builder.build();
    };
    EXPECT_EQ(used_midi_channels(song_with({{255, false}, {0, false}, {255, false}, {255, true}, {255, false}})),
              (std::vector<std::uint8_t>{1, 0, 2, 9, 3}));
    // A drum track on a fixed channel still marks that channel as used; channel 9 is a drum track.
    EXPECT_EQ(used_midi_channels(song_with({{3, true}, {255, false}, {9, false}, {255, false}, {255, false},
                                            {18, false}, {255, false}})),
              (std::vector<std::uint8_t>{9, 0, 9, 1, 4, 2, 5}));

    std::vector<std::pair<std::uint8_t, bool>> automatic(18, {255, false});
    const std::vector<std::uint8_t> channels = used_midi_channels(song_with(automatic));
    EXPECT_EQ(channels, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 0, 0}));
}

TEST(UnrollSongEvents, LaysATrackAlongThePlayOrder) {
    RenderedSong rendered;
    rendered.play_order = {{0, 3840, 0}, {0, 7680, 3840}};
    RenderedTrack track;
    track.name = "Outside";
    track.channel = 4;
    track.notes = {
        {1, 0, 3000, 5000, 0, 60, 100, 0},  // rings past the first segment's end
        {0, 0, 500, 500, 0, 61, 100, 0},    // empty: dropped
        {0, 0, 9000, 9100, 0, 62, 100, 0},  // beyond the song: not heard
    };
    track.bends = {{{3000, 100}}};
    track.events = {{4000, pan(10)}, {0, ChannelEvent::make_program(3, false, 0)}};
    unroll_song_events(rendered, track);

    ASSERT_EQ(rendered.tracks.size(), 1u);
    const RenderedTrack& added = rendered.tracks[0];
    EXPECT_EQ(added.name, "Outside");
    EXPECT_EQ(added.channel, 4);
    EXPECT_TRUE(added.bends.empty());
    EXPECT_EQ(added.notes, (std::vector<PlayedNote>{{0, 0, 3000, 3840, 0, 60, 100, 0}, {0, 0, 6840, 8840, 0, 60, 100, 0}}));
    EXPECT_EQ(added.events, (std::vector<TimedChannelEvent>{{0, ChannelEvent::make_program(3, false, 0)},
                                                            {3840, ChannelEvent::make_program(3, false, 0)},
                                                            {7840, pan(10)}}));
}

TEST(UnrollSongEvents, KeepsTheOpeningStateAndOrdersEventsByKind) {
    RenderedSong rendered;
    rendered.play_order = {{3840, 7680, 0}};  // song tick 0 is never heard
    RenderedTrack track;
    track.events = {{0, ChannelEvent::make_controller(7, 90)},
                    {4000, pan(5)},
                    {4000, ChannelEvent::make_program(1, false, 0)},
                    {3840, ChannelEvent::make_controller(1, 3)},
                    {0, pan(64)}};
    unroll_song_events(rendered, track);
    // At tick 0 the segment's own Controller 1 event; the opening Controller 7 and Pan are
    // added there, then every tick is ordered by kind key.
    EXPECT_EQ(rendered.tracks[0].events,
              (std::vector<TimedChannelEvent>{{0, pan(64)},
                                              {0, ChannelEvent::make_controller(1, 3)},
                                              {0, ChannelEvent::make_controller(7, 90)},
                                              {160, ChannelEvent::make_program(1, false, 0)},
                                              {160, pan(5)}}));

    // An opening event whose kind is already set at tick 0 is not added again.
    RenderedSong again;
    again.play_order = {{0, 3840, 0}};
    RenderedTrack opening;
    opening.events = {{0, pan(1)}, {0, pan(2)}};
    unroll_song_events(again, opening);
    EXPECT_EQ(again.tracks[0].events, (std::vector<TimedChannelEvent>{{0, pan(1)}, {0, pan(2)}}));

    // With no segment holding song tick 0, two opening events of one kind still both come, in
    // their order, as a segment holding it lays them: the later one stays in force, as it is in
    // the track. A kind the segments set at tick 0 takes none of them.
    struct Case {
        const char* name;
        std::vector<TimedChannelEvent> events;
        std::vector<TimedChannelEvent> laid;
    };
    const Case cases[] = {
        {"two of one kind", {{0, pan(1)}, {0, ChannelEvent::make_controller(7, 90)}, {0, pan(2)}},
         {{0, pan(1)}, {0, pan(2)}, {0, ChannelEvent::make_controller(7, 90)}}},
        {"the kind set by a segment", {{0, pan(1)}, {0, pan(2)}, {3840, pan(3)}}, {{0, pan(3)}}},
    };
    for (const Case& c : cases) {
        RenderedSong later;
        later.play_order = {{3840, 7680, 0}};
        RenderedTrack track;
        track.events = c.events;
        unroll_song_events(later, track);
        EXPECT_EQ(later.tracks[0].events, c.laid) << c.name;
    }
}

// A dense track of a small file laid along ten thousand passes of a bar would ask for hundreds of
// megabytes: it is laid for whole passes while the rendered song stays within its limit (a
// million notes and events), and answers that it stopped early.
TEST(UnrollSongEvents, StopsBeforeThePassThatWouldPassTheLimit) {
    struct Case {
        const char* name;
        std::uint64_t notes;   // of the track, in the repeated bar
        std::uint64_t events;  // of the track, in the repeated bar
        std::uint64_t held;    // notes already in the rendered song
        std::size_t passes;    // of the bar
        std::size_t laid;      // passes the track is laid along
    };
    const Case cases[] = {
        {"dense notes", 1000, 0, 0, 10000, 1000},
        {"dense events", 0, 999, 0, 10000, 1001},
        {"the song's own tracks count", 500, 500, 750000, 10000, 250},
        {"no room left", 10, 0, kMaxRenderedItems, 10, 0},
        {"a real song fits", 100, 20, 5000, 300, 300},
    };
    for (const Case& c : cases) {
        RenderedSong rendered;
        for (std::size_t p = 0; p < c.passes; ++p) rendered.play_order.push_back({0, 3840, 3840 * p});
        rendered.tracks.emplace_back().notes.resize(c.held, PlayedNote{0, 0, 0, 10, 0, 60, 100, 0});
        RenderedTrack track;
        for (std::uint64_t k = 0; k < c.notes; ++k) track.notes.push_back({0, 0, k, k + 1, 0, 60, 100, 0});
        // The events start after tick 0, so that no opening state is added.
        for (std::uint64_t k = 0; k < c.events; ++k) track.events.push_back({k + 1, pan(1)});
        const bool whole = unroll_song_events(rendered, track);
        EXPECT_EQ(whole, c.laid == c.passes) << c.name;
        const RenderedTrack& added = rendered.tracks.back();
        EXPECT_EQ(added.notes.size(), c.notes * c.laid) << c.name;
        EXPECT_EQ(added.events.size(), c.events * c.laid) << c.name;
        EXPECT_LE(c.held + added.notes.size() + added.events.size(), kMaxRenderedItems) << c.name;
        if (!added.notes.empty()) {
            EXPECT_LT(added.notes.back().start, 3840 * c.laid) << c.name;
        }
    }
}

}  // namespace
}  // namespace ortle::core
