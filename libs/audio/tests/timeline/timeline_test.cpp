#include "ortle/audio/timeline/timeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "song_builder.hpp"

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::kBarCloseRepeat;
using core::kBarOpenRepeat;
using core::testing::SongBuilder;

std::vector<TimelineEvent> of_kind(const Timeline& timeline, std::uint8_t kind) {
    std::vector<TimelineEvent> out;
    for (const TimelineEvent& e : timeline.events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

std::vector<std::uint64_t> click_ticks(const std::vector<MetronomeClick>& clicks, bool accented_only = false) {
    std::vector<std::uint64_t> ticks;
    for (const MetronomeClick& c : clicks) {
        if (!accented_only || c.accent != 0) ticks.push_back(c.tick);
    }
    return ticks;
}

// A part made by hand, as the desktop side makes one of an arrangement's MIDI track (song ticks).
core::RenderedTrack extra_part(std::uint8_t channel, std::vector<core::PlayedNote> notes = {}) {
    core::RenderedTrack part;
    part.name = "midi";
    part.channel = channel;
    part.notes = std::move(notes);
    return part;
}

core::PlayedNote played(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t string,
                        std::uint8_t velocity = 90) {
    return {0, 0, start, end, 0, key, velocity, string};
}

TEST(TempoMap, StartsAtTickZeroAndCountsSeconds) {
    struct Case {
        const char* name;
        core::Song song;
        TempoMap expected;
    };
    SongBuilder changes;
    changes.bars(2, 16).guitar().tempo(120).effect(0, 2, EffectKind::Tempo, 60).effect(0, 8, EffectKind::Tempo, 240);
    const Case cases[] = {
        {"empty song, base tempo 0", SongBuilder().tempo(0).build(), {{0, 1.0, 0}}},
        {"empty song", SongBuilder().tempo(90).build(), {{0, 90.0, 0}}},
        {"no changes", SongBuilder().bars(1, 16).guitar().tempo(100).build(), {{0, 100.0, 0}}},
        // 480 ticks at 120 BPM is a quarter second; 1440 ticks at 60 BPM one and a half more.
        {"two changes", changes.build(), {{0, 120.0, 0}, {480, 60.0, 0.25}, {1920, 240.0, 1.75}}},
    };
    for (const Case& c : cases) {
        const Timeline timeline = timeline_from_song(c.song, false, {});
        EXPECT_EQ(timeline.tempo_map, c.expected) << c.name;
    }
}

// The pool of string channels: every part's default channel and channel 9 are taken; the others
// go out in ascending order across the parts, in part order, and never come back.
TEST(StringChannels, ThePoolIsSharedInPartOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> part_channels;            // default channel of each extra part
        std::vector<std::vector<std::uint8_t>> part_strings;  // strings of each part's notes
        std::vector<StringChannels> expected;
    };
    const Case cases[] = {
        {"two parts", {0, 1}, {{2, 0}, {1}}, {{{0, 2}, {2, 3}}, {{1, 4}}}},
        {"a part without notes takes nothing", {0, 1, 2}, {{}, {5}, {3}}, {{}, {{5, 3}}, {{3, 4}}}},
        // Channels 0..8 and 10..14 are defaults: only 15 is left; the second string shares it.
        {"the last channel",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14},
         {{1, 4}, {0}},
         {{{1, 15}, {4, 15}}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}},
        // Every channel but 9 is someone's default: nobody gets pairs, 9 is never handed out.
        {"no channel left",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15},
         {{0}},
         std::vector<StringChannels>(15)},
        {"the low four bits are the channel", {0x10, 0x22}, {{0}, {0}}, {{{0, 1}}, {{0, 3}}}},
    };
    for (const Case& c : cases) {
        std::vector<core::RenderedTrack> parts;
        for (std::size_t p = 0; p < c.part_channels.size(); ++p) {
            std::vector<core::PlayedNote> notes;
            if (p < c.part_strings.size()) {
                for (std::uint8_t s : c.part_strings[p]) notes.push_back(played(0, 240, 60, s));
            }
            parts.push_back(extra_part(c.part_channels[p], notes));
        }
        const Timeline timeline = timeline_from_song(SongBuilder().bars(1, 16).build(), false, parts);
        EXPECT_EQ(timeline.string_channels, c.expected) << c.name;
        for (const StringChannels& pairs : timeline.string_channels) {
            for (const StringChannel& pair : pairs) EXPECT_NE(pair.channel, 9) << c.name;
        }
    }
}

// Own channel settings reach the string channels too (pitch bends excepted); plain notes stay
// on the default channel even when their string has a pair.
TEST(TimelineEvents, SettingsAreCopiedToStringChannels) {
    SongBuilder builder;
    builder.bars(1, 16).guitar().fret(0, 0, 0, 3).fret(0, 4, 2, 5);
    const Timeline timeline = timeline_from_song(builder.build(), false, {});
    ASSERT_EQ(timeline.string_channels.size(), 1u);
    EXPECT_EQ(timeline.string_channels[0], (StringChannels{{0, 1}, {2, 2}}));
    EXPECT_EQ(timeline.part_channels[0].count, 3);

    std::map<std::uint8_t, std::multiset<std::uint8_t>> channels_by_kind;
    for (const TimelineEvent& e : timeline.events) {
        if (e.kind <= kEventController) channels_by_kind[e.kind].insert(e.channel);
    }
    for (std::uint8_t kind : {kEventProgram, kEventPan, kEventReverb, kEventChorus, kEventModulation}) {
        EXPECT_EQ(channels_by_kind[kind], (std::multiset<std::uint8_t>{0, 1, 2})) << int(kind);
    }
    EXPECT_EQ(channels_by_kind[kEventPitchBend], (std::multiset<std::uint8_t>{0}));
    for (const TimelineEvent& e : timeline.events) {
        if (e.kind == kEventNoteOn || e.kind == kEventNoteOff) {
            EXPECT_EQ(e.channel, 0);
        }
    }
}

// A bent note plays on its string's own channel with pitch-bend events along its curve, offset
// by the part's latest own bend at or before the note's start.
TEST(TimelineEvents, BentNotesUseTheirStringChannel) {
    SongBuilder builder;
    builder.bars(2, 16).guitar();
    builder.fret(0, 0, 1, 5).letter(0, 1, 1, 'b');  // a bend on string 1
    builder.fret(0, 4, 3, 7);                       // a plain note on string 3
    builder.fret(0, 8, 1, 5).letter(0, 9, 1, 'b');  // a second bend, after an own bend of 200 cents
    builder.effect(0, 6, EffectKind::PitchBend, 200);
    const core::Song song = builder.build();
    const Timeline timeline = timeline_from_song(song, false, {});
    const core::RenderedTrack& part = *timeline.parts.at(0);
    ASSERT_EQ(timeline.string_channels[0], (StringChannels{{1, 1}, {3, 2}}));

    std::size_t bent = 0;
    for (const core::PlayedNote& note : part.notes) {
        const bool has_curve = note.has_bend != 0 && !part.bends.at(note.bend_index).empty();
        const std::uint8_t channel = has_curve ? 1 : 0;
        auto on = std::find_if(timeline.events.begin(), timeline.events.end(), [&](const TimelineEvent& e) {
            return e.kind == kEventNoteOn && e.tick == note.start && e.data1 == note.key;
        });
        ASSERT_NE(on, timeline.events.end());
        EXPECT_EQ(on->channel, channel);
        EXPECT_EQ(on->data3, note.string);
        if (!has_curve) continue;
        ++bent;
        // The own bends of the part at or before the note.
        int base = 0;
        for (const core::TimedChannelEvent& own : part.events) {
            if (own.event.kind == core::ChannelEventKind::PitchBend && own.tick <= note.start) base = own.event.cents;
        }
        for (const core::BendPoint& point : part.bends[note.bend_index]) {
            const int expected = std::clamp(base + point.cents, -2400, 2400);
            const bool found = std::any_of(timeline.events.begin(), timeline.events.end(), [&](const TimelineEvent& e) {
                return e.kind == kEventPitchBend && e.channel == 1 && e.tick == point.tick && event_cents(e) == expected;
            });
            EXPECT_TRUE(found) << "bend point at " << point.tick << " of " << expected;
        }
    }
    EXPECT_EQ(bent, 2u);
    // The own pitch bends stay on the default channel, once each.
    std::vector<int> own;
    for (const core::TimedChannelEvent& e : part.events) {
        if (e.event.kind == core::ChannelEventKind::PitchBend) own.push_back(e.event.cents);
    }
    std::vector<int> on_default;
    for (const TimelineEvent& e : of_kind(timeline, kEventPitchBend)) {
        if (e.channel == 0) on_default.push_back(event_cents(e));
    }
    EXPECT_EQ(on_default, own);
    EXPECT_EQ(own.size(), 2u);
}

// At one tick: note offs, then kinds 0 to 6, then note ons; a velocity of 0 plays as 1.
TEST(TimelineEvents, OrderAtOneTick) {
    core::RenderedTrack part = extra_part(3, {played(0, 480, 60, 0, 0), played(480, 960, 62, 0, 50)});
    part.events.push_back({480, core::ChannelEvent::make_program(5, true, 2)});
    part.events.push_back({480, core::ChannelEvent::make_controller(7, 90)});
    part.events.push_back({480, core::ChannelEvent::make_value(core::ChannelEventKind::Pan, 20)});
    const Timeline timeline = timeline_from_song(SongBuilder().bars(1, 16).build(), false, {part});
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>> at_480;
    for (const TimelineEvent& e : timeline.events) {
        if (e.tick == 480 && e.channel == 3) at_480.emplace_back(e.tick, e.kind, e.data1, e.data2);
    }
    const decltype(at_480) expected = {
        {480, kEventNoteOff, 60, 0}, {480, kEventProgram, 5, 1}, {480, kEventPan, 20, 0},
        {480, kEventController, 7, 90}, {480, kEventNoteOn, 62, 50},
    };
    EXPECT_EQ(at_480, expected);
    EXPECT_EQ(of_kind(timeline, kEventNoteOn).front().data2, 1);  // velocity 0 raised to 1
}

TEST(TimelineEvents, SortedOnARichSong) {
    SongBuilder builder;
    builder.bars(4, 16).guitar().bass().tempo(100);
    for (std::uint32_t s = 0; s < 64; s += 2) builder.fret(0, s, s % 6, static_cast<std::uint8_t>(s % 12));
    for (std::uint32_t s = 1; s < 64; s += 4) builder.fret(1, s, s % 4, 3);
    builder.letter(0, 3, 1, 'b').effect(1, 8, EffectKind::Pan, 30).effect(0, 16, EffectKind::Instrument, 30);
    builder.bar_marks(1, kBarCloseRepeat, 2);
    const Timeline timeline = timeline_from_song(builder.build(), false, {});
    auto rank = [](std::uint8_t kind) { return kind == kEventNoteOff ? 0 : kind == kEventNoteOn ? 9 : kind + 1; };
    for (std::size_t i = 1; i < timeline.events.size(); ++i) {
        const TimelineEvent& a = timeline.events[i - 1];
        const TimelineEvent& b = timeline.events[i];
        ASSERT_TRUE(a.tick < b.tick || (a.tick == b.tick && rank(a.kind) <= rank(b.kind))) << i;
    }
}

// A song of three tracks with bends, settings, a tempo change and a repeat.
core::Song kept_song(std::uint8_t fret_at_9) {
    SongBuilder builder;
    builder.bars(4, 16).guitar().bass().guitar().tempo(100);
    for (std::uint32_t s = 0; s < 64; s += 2) builder.fret(0, s, s % 6, static_cast<std::uint8_t>(s % 12));
    for (std::uint32_t s = 1; s < 64; s += 4) builder.fret(1, s, s % 4, 3);
    for (std::uint32_t s = 0; s < 64; s += 3) builder.fret(2, s, 2, 5);
    builder.fret(1, 9, 0, fret_at_9);
    builder.letter(0, 3, 1, 'b').letter(2, 7, 2, 'b').effect(1, 8, EffectKind::Pan, 30);
    builder.effect(0, 16, EffectKind::Instrument, 30).effect(2, 20, EffectKind::Tempo, 140);
    builder.bar_marks(1, kBarCloseRepeat, 2);
    return builder.build();
}

TimelineKept kept_from(const core::Song& song, const TimelineMade& made, std::size_t changed,
                       const TimelinePair* before = nullptr) {
    TimelineKept kept{{}, made.main, made.written};
    if (before != nullptr) {
        kept.main_before = &before->main;
        kept.written_before = &before->written;
    }
    for (const core::SongTrack& track : song.tracks) kept.tempo_shares.push_back(core::track_tempo_changes(song, track));
    if (changed < kept.main.size()) kept.main[changed] = kept.written[changed] = nullptr;
    return kept;
}

// A build that takes the shares of the tracks that did not change from the build before gives
// the pair a whole build gives, and hands those shares on as they are; where events sort alike,
// the earlier part's come first.
TEST(TimelinePair, KeptTracksGiveWhatAWholeBuildGives) {
    const core::Song first = kept_song(3);
    const std::vector<core::RenderedTrack> extra = {extra_part(9, {played(0, 480, 40, 0), played(240, 720, 42, 0)})};
    TimelineMade made;
    const TimelinePair built = new_timeline(1, first, {}, extra, kept_from(first, {}, 99), made);
    EXPECT_EQ(built, new_timeline(1, first, {}, extra));
    ASSERT_EQ(made.main.size(), 3u);
    for (const Timeline* t : {&built.main, &built.written}) {
        for (std::size_t i = 1; i < t->events.size(); ++i) {
            const TimelineEvent& a = t->events[i - 1];
            const TimelineEvent& b = t->events[i];
            if (a.tick == b.tick && a.kind == b.kind) {
                ASSERT_LE(a.part, b.part) << i;
            }
        }
    }

    // Track 1 changed: the others are taken as they stand, with their renderings by reference,
    // their events from the list of the build before or merged anew.
    const core::Song second = kept_song(7);
    const TimelinePair whole = new_timeline(2, second, {}, extra);
    TimelineMade again;
    const TimelinePair rebuilt = new_timeline(2, second, {}, extra, kept_from(second, made, 1), again);
    EXPECT_EQ(rebuilt, whole);
    EXPECT_NE(rebuilt, built);
    EXPECT_EQ(again.main[0], made.main[0]);
    EXPECT_EQ(again.written[2], made.written[2]);
    EXPECT_NE(again.main[1], made.main[1]);
    EXPECT_EQ(rebuilt.main.parts[0].track.get(), &made.main[0]->rendered);
    EXPECT_TRUE(rebuilt.main.render.tracks.empty());
    TimelineMade spliced;
    const TimelinePair from_before = new_timeline(2, second, {}, extra, kept_from(second, made, 1, &built), spliced);
    EXPECT_EQ(from_before, whole);
    EXPECT_EQ(from_before.main.events, whole.main.events);
    EXPECT_EQ(from_before.written.events, whole.written.events);
    // A Timeline that holds none of the kept shares gives nothing to take.
    TimelineMade unrelated;
    EXPECT_EQ(new_timeline(2, second, {}, extra, kept_from(second, made, 1, &whole), unrelated), whole);
    // Two tracks changed, the first and the last, and the build before is the spliced one.
    const core::Song third_song = [] {
        core::Song s = kept_song(7);
        s.tracks[0].notes[2 * core::kSpaceBytes + 1] = core::kCellFret | 9;
        s.tracks[2].notes[11 * core::kSpaceBytes + 2] = core::kCellFret | 4;
        return s;
    }();
    TimelineKept two = kept_from(third_song, spliced, 0, &from_before);
    two.main[2] = two.written[2] = nullptr;
    TimelineMade fourth;
    EXPECT_EQ(new_timeline(4, third_song, {}, extra, two, fourth), new_timeline(4, third_song, {}, extra));

    // A track that starts using another string changes the channel plan of the track after it:
    // that one's events are laid out again from its kept rendering.
    core::Song wider = second;
    wider.tracks[1].notes[5 * core::kSpaceBytes + 3] = core::kCellFret | 2;
    TimelineMade third;
    EXPECT_EQ(new_timeline(3, wider, {}, extra, kept_from(wider, again, 1), third), new_timeline(3, wider, {}, extra));
}

TEST(Clicks, BarLengthsSetTheBeat) {
    struct Case {
        std::uint32_t spaces;
        std::vector<std::uint64_t> ticks;
    };
    const Case cases[] = {
        {16, {0, 960, 1920, 2880}},                         // 4/4: every 4 spaces
        {12, {0, 960, 1920}},                               // 3/4
        {6, {0, 480, 960}},                                 // 3/8: every 2 spaces
        {7, {0, 240, 480, 720, 960, 1200, 1440}},           // 7/16: every space
        {9, {0, 240, 480, 720, 960, 1200, 1440, 1680, 1920}},  // 9/16
    };
    for (const Case& c : cases) {
        const core::Song song = SongBuilder().bars(2, c.spaces).build();
        const Timeline timeline = timeline_from_song(song, false, {});
        std::vector<std::uint64_t> expected = c.ticks;
        for (std::uint64_t t : c.ticks) expected.push_back(t + std::uint64_t{c.spaces} * 240);
        EXPECT_EQ(click_ticks(timeline.clicks), expected) << c.spaces;
        EXPECT_EQ(timeline.bar_starts, (std::vector<std::uint64_t>{0, std::uint64_t{c.spaces} * 240})) << c.spaces;
        EXPECT_EQ(click_ticks(timeline.clicks, true), timeline.bar_starts) << c.spaces;
    }
}

TEST(Clicks, RepeatsDoubleTheClicksOnTheMainTimelineOnly) {
    SongBuilder builder;
    builder.bars(3, 12).bar_marks(0, kBarOpenRepeat).bar_marks(1, kBarCloseRepeat, 1).guitar();
    const TimelinePair pair = build_timeline(1, builder.build());
    // Bars 0 and 1 play twice: bars at 0, 2880, 5760, 8640 and then bar 2 at 11520.
    EXPECT_EQ(pair.main.bar_starts, (std::vector<std::uint64_t>{0, 2880, 5760, 8640, 11520}));
    EXPECT_EQ(pair.written.bar_starts, (std::vector<std::uint64_t>{0, 2880, 5760}));
    EXPECT_EQ(pair.main.clicks.size(), 15u);
    EXPECT_EQ(pair.written.clicks.size(), 9u);
}

TEST(Clicks, ManyPassesStopAtTheClickLimit) {
    // A thousand passes over 1,100 bars of four beats would list 4,400,000 clicks. The play
    // order's own limits keep a song's well below that, so the passes are laid by hand here.
    SongBuilder builder;
    builder.bars(1100, 16);
    const core::Song song = builder.build();
    TimelinePair pair = build_timeline(1, song);
    const std::uint64_t pass = 1100u * 16 * 240;
    pair.main.render.play_order.clear();
    for (std::uint64_t p = 0; p < 1000; ++p) pair.main.render.play_order.push_back({0, pass, p * pass});
    apply_polymeter_clicks(pair, song, {{0, 0, {}}});  // an empty region: the bar clicks laid again
    ASSERT_EQ(pair.main.clicks.size(), kMaxPlayedClicks);
    EXPECT_EQ(pair.written.clicks.size(), 4400u);
    // The second pass starts where the first ends, with an accent, and the list stays in order.
    EXPECT_EQ(pair.main.clicks[4400], (MetronomeClick{pass, 1}));
    EXPECT_TRUE(std::is_sorted(pair.main.clicks.begin(), pair.main.clicks.end(),
                               [](const MetronomeClick& a, const MetronomeClick& b) { return a.tick < b.tick; }));
}

TEST(Clicks, ABarAsLongAsTheFileSaysStopsAtTheClickLimit) {
    // One bar of four billion spaces: a beat a space (a bar over 64 spaces counts as 64/16).
    SongBuilder builder;
    builder.bars(1, 4000000000u);
    const core::Song song = builder.build();
    const std::vector<MetronomeClick> clicks = bar_clicks(song);
    ASSERT_EQ(clicks.size(), kMaxPlayedClicks);
    EXPECT_EQ(clicks.back().tick, (kMaxPlayedClicks - 1) * 240);
    const TimelinePair pair = build_timeline(1, song);
    EXPECT_LE(pair.main.clicks.size(), kMaxPlayedClicks);
    EXPECT_LE(pair.written.clicks.size(), kMaxPlayedClicks);
}

TEST(Clicks, PolymeterRegionsReplaceBarClicks) {
    const core::Song song = SongBuilder().bars(2, 16).build();  // bar clicks every 960 ticks up to 7680
    struct Case {
        const char* name;
        std::vector<PolymeterRegion> regions;
        std::vector<MetronomeClick> expected;
    };
    const Case cases[] = {
        {"a 3-space meter over bar 2",
         {{16, 32, {{2, 3}}}},
         {{0, 1}, {960, 0}, {1920, 0}, {2880, 0},
          {3840, 1}, {4560, 0}, {5280, 1}, {6000, 0}, {6720, 1}, {7440, 0}}},
        {"step 0 and period 0 only remove",
         {{16, 32, {{0, 4}, {4, 0}}}},
         {{0, 1}, {960, 0}, {1920, 0}, {2880, 0}}},
        {"clicks at one tick merge, accents or'ed",
         {{0, 8, {{4, 2}, {6, 3}}}},
         {{0, 1}, {480, 0}, {720, 0}, {960, 1}, {1440, 1}, {1920, 0}, {2880, 0}, {3840, 1}, {4800, 0}, {5760, 0},
          {6720, 0}}},
        {"a region past the song's end stops there",
         {{24, 4000000000u, {{8, 4}}}},
         {{0, 1}, {960, 0}, {1920, 0}, {2880, 0}, {3840, 1}, {4800, 0}, {5760, 1}, {6720, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polymeter_clicks(song, c.regions), c.expected) << c.name;
        TimelinePair pair = build_timeline(1, song);
        const std::vector<std::uint64_t> bar_starts = pair.main.bar_starts;
        apply_polymeter_clicks(pair, song, c.regions);
        EXPECT_EQ(pair.main.clicks, c.expected) << c.name;
        EXPECT_EQ(pair.written.clicks, c.expected) << c.name;
        EXPECT_EQ(pair.main.bar_starts, bar_starts) << c.name;
    }
    TimelinePair pair = build_timeline(1, song);
    const std::vector<MetronomeClick> before = pair.main.clicks;
    apply_polymeter_clicks(pair, song, {});
    EXPECT_EQ(pair.main.clicks, before);
}

AutomationPoint point(std::uint32_t space, std::optional<std::uint64_t> effect, std::string param, float value,
                      bool ramp = false) {
    return {space, effect, std::move(param), value, ramp};
}

// An effect's lane carries the integral of its values over song seconds, through ramps and
// tempo changes, for the LFOs whose rate it drives; none before its first point.
TEST(TrackLanes, AnEffectsLaneCarriesItsCourseOverSongSeconds) {
    SongBuilder builder;
    builder.bars(2, 16).tempo(120).guitar();
    const core::Song song = builder.build();
    // 1 Hz at space 0, ramping to 3 Hz at space 16 (tick 3840), from space 4 (tick 960) on.
    const std::vector<TrackAutomation> automation = {{point(4, 0, "rate", 1.0f), point(16, 0, "rate", 3.0f, true)}};
    struct Case {
        std::string name;
        bool tempo_drop;  // to 60 BPM at tick 1920
        std::vector<std::pair<double, std::optional<double>>> want;  // seconds, integral
    };
    // The ramp runs from 0.5 s to 2 s at 120 BPM, 4/3 Hz a second.
    constexpr double kDrop = 5.0 / 3.0;  // the ramp's value at the drop (tick 1920, 1 s)
    constexpr double kToDrop = 0.5 * (1.0 + kDrop) / 2.0;
    const std::vector<Case> cases = {
        {"at 120 BPM", false, {{0.4, std::nullopt}, {0.5, 0.0}, {1.0, 0.5 + 0.5 * (4.0 / 3.0) * 0.25}, {2.0, 3.0}, {3.0, 6.0}}},
        // After the drop the ramp's ticks take twice as long: it reaches 3 Hz at 3 s.
        {"with the tempo dropping",
         true,
         {{0.4, std::nullopt},
          {0.5, 0.0},
          {1.0, kToDrop},
          {2.0, kToDrop + (kDrop + kDrop + 2.0 / 3.0) / 2.0},
          {3.0, kToDrop + 2.0 * (kDrop + 3.0) / 2.0},
          {4.0, kToDrop + 2.0 * (kDrop + 3.0) / 2.0 + 3.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelinePair pair = new_timeline(1, song, automation, {});
        if (c.tempo_drop) {
            pair.main.tempo_map = {{0, 120.0, 0.0}, {1920, 60.0, 1.0}};
            set_track_lanes(pair.main, song, automation);
        }
        ASSERT_EQ(pair.main.track_lanes[0].size(), 1u);
        const TrackLane& lane = pair.main.track_lanes[0][0];
        for (const auto& [seconds, integral] : c.want) {
            const std::optional<LaneCourse> got = lane_course_at(lane, seconds);
            ASSERT_EQ(got.has_value(), integral.has_value()) << seconds;
            if (!got) continue;
            EXPECT_DOUBLE_EQ(got->start, 0.5) << seconds;
            EXPECT_NEAR(got->integral, *integral, 1e-12) << seconds;
        }
    }
}

TEST(TrackLanes, PointsGroupIntoLanesAlongThePlayOrder) {
    SongBuilder builder;
    builder.bars(2, 16).bar_marks(0, kBarCloseRepeat, 1).guitar().guitar();
    builder.time_pairs(1, 0, 3, 2, 3);  // track 1: its first three spaces in the time of two
    const core::Song song = builder.build();
    const std::vector<TrackAutomation> automation = {
        {point(4, std::nullopt, "volume", 100), point(2, 1, "mix", 0.5f, true), point(0, std::nullopt, "volume", 80),
         point(40, std::nullopt, "pan", 10)},
        {point(3, std::nullopt, "pan", 20)},
        {point(5, std::nullopt, "volume", 1)},
    };
    const TimelinePair pair = new_timeline(3, song, automation, {});
    EXPECT_EQ(pair.generation, 3u);
    ASSERT_EQ(pair.main.track_lanes.size(), 3u);
    const std::vector<TrackLane>& lanes = pair.main.track_lanes[0];
    ASSERT_EQ(lanes.size(), 3u);
    // Bar 0 plays twice (ticks 0 and 3840), bar 1 once, from 7680.
    EXPECT_EQ(lanes[0], (TrackLane{"volume", std::nullopt, {{0, 80, 0}, {960, 100, 0}, {3840, 80, 0}, {4800, 100, 0}}}));
    // An effect's lane also carries its course over song seconds (1920 ticks a second), with a
    // knot where the second pass's tempo segment starts (tick 3840).
    EXPECT_EQ(lanes[1], (TrackLane{"mix", 1, {{480, 0.5f, 1}, {4320, 0.5f, 1}}, kNoParam,
                                   {{0.25, 0.0, 0.5, 0.0}, {2.0, 0.875, 0.5, 0.0}, {2.25, 1.0, 0.5, 0.0}}}));
    // Space 40 lies past the song: just before its end.
    EXPECT_EQ(lanes[2], (TrackLane{"pan", std::nullopt, {{3840 + (7680 - 0.000001), 10, 0}}}));
    // Track 1's space 3 starts at 2 × 240 (three spaces in the time of two).
    EXPECT_EQ(pair.main.track_lanes[1], (std::vector<TrackLane>{{"pan", std::nullopt, {{480, 20, 0}, {4320, 20, 0}}}}));
    // A list for a track the song does not have: 240 ticks a space.
    EXPECT_EQ(pair.main.track_lanes[2],
              (std::vector<TrackLane>{{"volume", std::nullopt, {{1200, 1, 0}, {5040, 1, 0}}}}));
    // Written order: every point once.
    EXPECT_EQ(pair.written.track_lanes[0][0].points.size(), 2u);
    EXPECT_EQ(pair.written.track_lanes[0][2].points, (std::vector<LanePoint>{{7680 - 0.000001, 10, 0}}));
}

TEST(TrackLanes, ManyPassesStopAtTheLaneLimit) {
    // Ten thousand passes of a bar whose lane holds 200 points would lay two million points: the
    // lanes take whole passes while all of them stay within the limit.
    const core::Song song = SongBuilder().bars(1, 16).guitar().guitar().build();
    Timeline timeline;
    for (std::uint64_t p = 0; p < 10000; ++p) timeline.render.play_order.push_back({0, 3840, 3840 * p});
    std::vector<TrackAutomation> automation(2);
    for (std::uint32_t k = 0; k < 200; ++k)
        automation[0].push_back(point(k % 16, std::nullopt, k % 2 ? "pan" : "volume", float(k)));
    automation[1].push_back(point(3, std::nullopt, "pan", 1));
    set_track_lanes(timeline, song, automation);
    const std::size_t passes = kMaxPlayedLanePoints / 200;
    ASSERT_EQ(timeline.track_lanes[0].size(), 2u);
    EXPECT_EQ(timeline.track_lanes[0][0].points.size(), 100 * passes);
    EXPECT_EQ(timeline.track_lanes[0][1].points.size(), 100 * passes);
    // The second track has what room the first left.
    ASSERT_EQ(timeline.track_lanes[1].size(), 1u);
    EXPECT_EQ(timeline.track_lanes[1][0].points.size(), kMaxPlayedLanePoints - 200 * passes);
    EXPECT_LT(timeline.track_lanes[0][0].points.back().tick, 3840.0 * double(passes));
    EXPECT_TRUE(std::is_sorted(timeline.track_lanes[0][1].points.begin(), timeline.track_lanes[0][1].points.end(),
                               [](const LanePoint& a, const LanePoint& b) { return a.tick < b.tick; }));
}

TEST(TrackLanes, TracksWithoutAutomationHaveEmptyLists) {
    const core::Song song = SongBuilder().bars(1, 16).guitar().guitar().build();
    const TimelinePair pair = new_timeline(1, song, {{point(0, std::nullopt, "pan", 3)}}, {});
    ASSERT_EQ(pair.main.track_lanes.size(), 2u);
    EXPECT_EQ(pair.main.track_lanes[0].size(), 1u);
    EXPECT_TRUE(pair.main.track_lanes[1].empty());
    EXPECT_TRUE(std::isnan(new_lane_cursor(pair.main.track_lanes[0][0]).last_value));
}

TEST(TimelinePair, BaseLevelsAndExtraParts) {
    SongBuilder builder;
    builder.bars(1, 16).guitar().bass();
    builder.track_at(0).volume = 80;
    builder.track_at(1).volume = 200;
    const TimelinePair pair =
        new_timeline(7, builder.build(), {}, {extra_part(5, {played(0, 960, 40, 0)}), extra_part(6)});
    EXPECT_EQ(pair.track_base_levels, (std::vector<std::uint8_t>{80, 127, 100, 100}));
    EXPECT_EQ(part_count(pair.main), 4u);
    EXPECT_EQ(part_count(pair.written), 4u);
}

// An empty song plans nothing but a tempo.
TEST(TimelinePair, EmptySong) {
    const TimelinePair pair = build_timeline(1, core::Song{});
    for (const Timeline* timeline : {&pair.main, &pair.written}) {
        EXPECT_TRUE(timeline->events.empty());
        EXPECT_TRUE(timeline->clicks.empty());
        EXPECT_TRUE(timeline->bar_starts.empty());
        EXPECT_EQ(timeline->tempo_map, (TempoMap{{0, 120.0, 0}}));
    }
}

// The latest event of each (part, channel, kind) strictly before the tick, keys in order of first
// appearance, as a plain walk over the events finds them.
std::vector<ControllerState> walk_controller_state(const Timeline& timeline, double tick) {
    std::vector<ControllerState> states;
    for (const TimelineEvent& e : timeline.events) {
        if (!(double(e.tick) < tick)) break;
        if (e.kind > kEventController) continue;
        auto same = std::find_if(states.begin(), states.end(), [&](const ControllerState& s) {
            return s.part == e.part && s.channel == e.channel && s.kind == e.kind;
        });
        const ControllerState state{e.part, e.channel, e.kind, e.data1, e.data2, e.data3};
        if (same == states.end()) {
            states.push_back(state);
        } else {
            *same = state;
        }
    }
    return states;
}

TEST(ControllerState, LatestSettingPerKeyBeforeTheTick) {
    SongBuilder builder;
    builder.bars(4, 16).guitar().bass();
    builder.fret(0, 0, 1, 5).letter(0, 1, 1, 'b').fret(1, 3, 0, 2);
    builder.effect(0, 8, EffectKind::Pan, 10).effect(0, 20, EffectKind::Pan, 100).effect(1, 20, EffectKind::Chorus, 44);
    builder.effect(0, 30, EffectKind::Instrument, 12).effect(1, 40, EffectKind::PitchBend, 300);
    builder.bar_marks(1, kBarCloseRepeat, 1);
    core::RenderedTrack part = extra_part(7);
    part.events.push_back({100, core::ChannelEvent::make_controller(64, 127)});
    part.events.push_back({2000, core::ChannelEvent::make_controller(11, 3)});
    const TimelinePair pair = new_timeline(1, builder.build(), {}, {part});
    for (const Timeline* timeline : {&pair.main, &pair.written}) {
        for (double tick : {0.0, 1e-9, 1.0, 100.0, 100.5, 1920.0, 1920 + 1e-9, 4800.0, 7000.0, 9600.0, 1e12}) {
            EXPECT_EQ(controller_state_at(*timeline, tick), walk_controller_state(*timeline, tick)) << tick;
        }
    }
    // A controller of any number is one key: only the latest survives.
    const auto at_3000 = controller_state_at(pair.written, 3000);
    const auto controller = std::find_if(at_3000.begin(), at_3000.end(),
                                         [](const ControllerState& s) { return s.part == 2 && s.kind == kEventController; });
    ASSERT_NE(controller, at_3000.end());
    EXPECT_EQ(controller->data1, 11);
    EXPECT_EQ(std::count_if(at_3000.begin(), at_3000.end(), [](const ControllerState& s) { return s.part == 2; }), 1);
}

// The main Timeline is the written-order one laid along the play order: its note ons mapped back
// to song positions are the written ones, pass by pass; bars and tempi are the renderer's.
TEST(TimelinePair, AgreesWithThePlayOrder) {
    SongBuilder builder;
    builder.bars(2, 16).bars(1, 12).bars(3, 16).guitar().bass().tempo(110);
    builder.bar_marks(0, kBarOpenRepeat).bar_marks(1, kBarCloseRepeat, 2);
    builder.bar_marks(3, kBarOpenRepeat).bar_marks(4, kBarCloseRepeat, 1);
    for (std::uint32_t s = 0; s < 92; s += 3) builder.fret(0, s, s % 6, static_cast<std::uint8_t>(s % 9));
    for (std::uint32_t s = 1; s < 92; s += 5) builder.fret(1, s, s % 4, 2);
    builder.letter(0, 4, 4, 'b').letter(0, 34, 1, 'b');
    builder.effect(0, 10, EffectKind::Tempo, 90).effect(1, 50, EffectKind::Tempo, 140).effect(0, 70, EffectKind::Tempo, 75);
    const core::Song song = builder.build();
    const TimelinePair pair = build_timeline(1, song);
    const core::PlayOrder& order = play_order(pair.main);
    ASSERT_GT(order.size(), 3u);

    // Pass by pass: the main note ons mapped back to (pass, song tick) are the written note ons
    // whose song tick is played at least that many times.
    using NoteKey = std::tuple<double, std::uint16_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;
    std::map<std::uint32_t, std::multiset<NoteKey>> heard;
    for (const TimelineEvent& e : pair.main.events) {
        if (e.kind != kEventNoteOn) continue;
        const core::SongPosition at = core::played_to_song_position(order, double(e.tick));
        heard[at.pass].insert({at.tick, e.part, e.data1, e.data2, e.data3, e.channel});
    }
    std::map<std::uint32_t, std::multiset<NoteKey>> written;
    for (const TimelineEvent& e : pair.written.events) {
        if (e.kind != kEventNoteOn) continue;
        const std::size_t plays = core::song_to_played_times(order, double(e.tick)).size();
        for (std::uint32_t pass = 1; pass <= plays; ++pass) {
            written[pass].insert({double(e.tick), e.part, e.data1, e.data2, e.data3, e.channel});
        }
    }
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard, written);

    const core::RenderedSong render = core::render_song_events(song, {});
    ASSERT_EQ(pair.main.tempo_map.size(), render.tempo_changes.size());
    for (std::size_t i = 0; i < render.tempo_changes.size(); ++i) {
        EXPECT_EQ(pair.main.tempo_map[i].tick, render.tempo_changes[i].tick);
        EXPECT_EQ(pair.main.tempo_map[i].bpm, render.tempo_changes[i].bpm);
    }
    // Every bar line's played times are bar starts, and nothing else is.
    std::vector<std::uint64_t> lines;
    const std::vector<core::BarLine> bar_lines = core::bar_line_map(song);
    for (std::size_t i = 0; i + 1 < bar_lines.size(); ++i) {
        for (double t : core::song_to_played_times(order, bar_lines[i].space * 240.0)) lines.push_back(std::uint64_t(t));
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(pair.main.bar_starts, lines);
    for (const core::TimeSignatureChange& change : render.time_signatures) {
        EXPECT_TRUE(std::binary_search(lines.begin(), lines.end(), change.tick)) << change.tick;
    }
    EXPECT_EQ(end_tick(pair.main), render.length);
}

}  // namespace
}  // namespace ortle::audio
