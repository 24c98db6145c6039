// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/timeline/timeline.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::audio {

namespace {

constexpr std::uint8_t kTimelineDrumChannel = 9;

// The engine's fixed rendering options; only the repeat flag differs between the two Timelines.
core::RenderOptions render_options(bool ignore_repeats) {
    core::RenderOptions options;
    options.strum_ms = 8.0;
    options.muted_ms = 15.625;
    options.soft_factor = 0.85;
    options.legato_factor = 0.85;
    options.slide_ms = 80.0;
    options.bend_ms = 120.0;
    options.bend_step = 2.0;
    options.vibrato_cents = 35.0;
    options.vibrato_hz = 5.5;
    options.ignore_repeats = ignore_repeats;
    options.include_muted = true;
    return options;
}

std::uint8_t default_channel(const core::RenderedTrack& part) { return part.channel & 0x0F; }

// The kind and data bytes of a part's channel event.
TimelineEvent event_from(std::uint64_t tick, std::uint16_t part, std::uint8_t channel, const core::ChannelEvent& e) {
    TimelineEvent event{tick, part, static_cast<std::uint8_t>(e.kind), 0, 0, 0, channel};
    switch (e.kind) {
        case core::ChannelEventKind::Program:
            event.data1 = e.program;
            event.data2 = e.has_bank ? 1 : 0;
            event.data3 = e.bank;
            break;
        case core::ChannelEventKind::Pan:
        case core::ChannelEventKind::Reverb:
        case core::ChannelEventKind::Chorus:
        case core::ChannelEventKind::Modulation:
            event.data1 = e.value;
            break;
        case core::ChannelEventKind::PitchBend: {
            const auto bits = static_cast<std::uint16_t>(e.cents);
            event.data2 = static_cast<std::uint8_t>(bits & 0xFF);
            event.data3 = static_cast<std::uint8_t>(bits >> 8);
            break;
        }
        case core::ChannelEventKind::Controller:
            event.data1 = e.controller;
            event.data2 = e.value;
            break;
    }
    return event;
}

TimelineEvent bend_event(std::uint64_t tick, std::uint16_t part, std::uint8_t channel, int cents) {
    const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(cents, -2400, 2400)));
    return {tick, part, kEventPitchBend, 0, static_cast<std::uint8_t>(bits & 0xFF), static_cast<std::uint8_t>(bits >> 8),
            channel};
}

// The per-string channel plan: every part's default channel and the drum channel are taken;
// the rest form one pool handed out in ascending order across the parts.
std::vector<StringChannels> plan_string_channels(const std::vector<const core::RenderedTrack*>& parts) {
    std::array<bool, 16> used{};
    used[kTimelineDrumChannel] = true;
    for (const core::RenderedTrack* part : parts) used[default_channel(*part)] = true;
    std::vector<std::uint8_t> pool;
    for (std::uint8_t c = 0; c < 16; ++c) {
        if (!used[c]) pool.push_back(c);
    }
    std::size_t next = 0;
    std::vector<StringChannels> plan(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        std::array<bool, 256> has_string{};
        for (const core::PlayedNote& note : parts[p]->notes) has_string[note.string] = true;
        StringChannels& pairs = plan[p];
        for (unsigned s = 0; s < 256; ++s) {
            if (!has_string[s]) continue;
            if (pairs.empty()) {
                if (next == pool.size()) break;  // no channel left: the part gets no pairs at all
                pairs.push_back({static_cast<std::uint8_t>(s), pool[next++]});
            } else {
                const std::uint8_t channel = next < pool.size() ? pool[next++] : pairs.front().channel;
                pairs.push_back({static_cast<std::uint8_t>(s), channel});
            }
        }
    }
    return plan;
}

PartChannels channels_of(const core::RenderedTrack& part, const StringChannels& pairs) {
    PartChannels channels;
    auto add = [&](std::uint8_t channel) {
        for (std::uint8_t i = 0; i < channels.count; ++i) {
            if (channels.channels[i] == channel) return;
        }
        channels.channels[channels.count++] = channel;
    };
    add(default_channel(part));
    for (const StringChannel& pair : pairs) add(pair.channel);
    return channels;
}

// Where an event sorts among the events of its tick: note offs, kinds 0 to 6, note ons.
int rank(std::uint8_t kind) {
    if (kind == kEventNoteOff) return 0;
    if (kind == kEventNoteOn) return 9;
    return 1 + kind;
}

// The Timeline's order of events: by tick, then by rank.
bool event_before(const TimelineEvent& a, const TimelineEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return rank(a.kind) < rank(b.kind);
}

void add_part_events(std::vector<TimelineEvent>& out, std::uint16_t index, const core::RenderedTrack& part,
                     const StringChannels& pairs, const PartChannels& channels) {
    const std::uint8_t home = default_channel(part);
    for (const core::TimedChannelEvent& timed : part.events) {
        out.push_back(event_from(timed.tick, index, home, timed.event));
        if (timed.event.kind == core::ChannelEventKind::PitchBend) continue;
        for (std::uint8_t i = 1; i < channels.count; ++i) {
            out.push_back(event_from(timed.tick, index, channels.channels[i], timed.event));
        }
    }
    // The part's own pitch bends, for the base of a bent note's curve.
    std::vector<std::pair<std::uint64_t, int>> own_bends;
    for (const core::TimedChannelEvent& timed : part.events) {
        if (timed.event.kind == core::ChannelEventKind::PitchBend) own_bends.emplace_back(timed.tick, timed.event.cents);
    }
    for (const core::PlayedNote& note : part.notes) {
        const core::BendCurve* curve = nullptr;
        if (note.has_bend != 0 && note.bend_index < part.bends.size() && !part.bends[note.bend_index].empty()) {
            curve = &part.bends[note.bend_index];
        }
        const StringChannel* pair = nullptr;
        if (curve != nullptr) {
            for (const StringChannel& p : pairs) {
                if (p.string == note.string) {
                    pair = &p;
                    break;
                }
            }
        }
        const std::uint8_t channel = pair != nullptr ? pair->channel : home;
        out.push_back({note.start, index, kEventNoteOn, note.key, std::max<std::uint8_t>(note.velocity, 1),
                       note.string, channel});
        out.push_back({note.end, index, kEventNoteOff, note.key, 0, 0, channel});
        if (pair == nullptr) continue;
        // The latest own bend at or before the note's start (the list is in tick order).
        const auto after = std::partition_point(own_bends.begin(), own_bends.end(),
                                                [&](const std::pair<std::uint64_t, int>& b) { return b.first <= note.start; });
        const int base = after == own_bends.begin() ? 0 : std::prev(after)->second;
        for (const core::BendPoint& point : *curve) out.push_back(bend_event(point.tick, index, channel, base + point.cents));
    }
}

TempoMap tempo_map_of(const core::RenderedSong& render, std::uint16_t base_tempo) {
    TempoMap map;
    const std::vector<core::TempoChange>& changes = render.tempo_changes;
    if (changes.empty() || changes.front().tick != 0) map.push_back({0, base_tempo == 0 ? 1.0 : double(base_tempo), 0});
    for (const core::TempoChange& change : changes) map.push_back({change.tick, change.bpm, 0});
    const double tpb = render.ticks_per_quarter;
    for (std::size_t i = 1; i < map.size(); ++i) {
        const TempoSegment& before = map[i - 1];
        map[i].seconds = before.seconds + double(map[i].tick - before.tick) * 60.0 / (before.bpm * tpb);
    }
    return map;
}

// Song-tick clicks laid along the play order.
std::vector<MetronomeClick> played_clicks(const std::vector<MetronomeClick>& song_clicks, const core::PlayOrder& order) {
    // Each segment's clicks are a run of the song's sorted clicks: found by bisection, counted
    // first so that the list (one click per beat of every pass of a repeated song) is made once.
    // Repeats can multiply a song's beats many thousand times over; the list stops at
    // kMaxPlayedClicks (days of beats at any usable tempo), so memory stays bounded.
    const auto run = [&](const core::PlaySegment& segment) {
        const auto before = [](std::uint64_t tick) {
            return [tick](const MetronomeClick& c) { return c.tick < tick; };
        };
        const auto first = std::partition_point(song_clicks.begin(), song_clicks.end(), before(segment.from));
        const auto last = std::partition_point(first, song_clicks.end(), before(segment.to));
        return std::pair{first, last};
    };
    std::size_t count = 0;
    for (const core::PlaySegment& segment : order) {
        const auto [first, last] = run(segment);
        count += static_cast<std::size_t>(last - first);
    }
    std::vector<MetronomeClick> out;
    out.reserve(std::min(count, kMaxPlayedClicks));
    for (const core::PlaySegment& segment : order) {
        const auto [first, last] = run(segment);
        for (auto it = first; it != last && out.size() < kMaxPlayedClicks; ++it) {
            out.push_back({it->tick + segment.played_start - segment.from, it->accent});
        }
    }
    return out;
}

ChaseIndex chase_index_of(const std::vector<TimelineEvent>& events) {
    // Keys numbered in order of first appearance; the event indices gathered per key. The
    // number of a key is looked up in a table by (part, channel, kind), as large as the parts
    // and channels used (16 channels) times the 7 chased kinds.
    constexpr std::size_t kKinds = kEventController + 1;
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::size_t parts = 0;
    std::size_t channels = 0;
    for (const TimelineEvent& e : events) {
        if (e.kind > kEventController) continue;
        parts = std::max<std::size_t>(parts, std::size_t{e.part} + 1);
        channels = std::max<std::size_t>(channels, std::size_t{e.channel} + 1);
    }
    std::vector<std::uint32_t> numbers(parts * channels * kKinds, kNone);
    std::vector<std::vector<std::uint32_t>> lists;
    ChaseIndex index;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TimelineEvent& e = events[i];
        if (e.kind > kEventController) continue;
        std::uint32_t& number = numbers[(std::size_t{e.part} * channels + e.channel) * kKinds + e.kind];
        if (number == kNone) {
            number = static_cast<std::uint32_t>(lists.size());
            lists.emplace_back();
            index.keys.push_back({e.part, e.channel, e.kind, 0, 0});
        }
        lists[number].push_back(static_cast<std::uint32_t>(i));
    }
    for (std::size_t k = 0; k < lists.size(); ++k) {
        index.keys[k].first = static_cast<std::uint32_t>(index.events.size());
        index.keys[k].count = static_cast<std::uint32_t>(lists[k].size());
        index.events.insert(index.events.end(), lists[k].begin(), lists[k].end());
    }
    return index;
}

// The track's lanes, their points laid along the play order while the points laid stay within
// `room`, which is lessened by those laid. Each segment's points are a run of the points sorted
// by song tick, found by bisection and counted before the segment is taken, so that only whole
// passes are laid; points of one played tick keep their given order.
std::vector<TrackLane> collect_track_lanes(const core::Song& song, std::size_t track, const TrackAutomation& points,
                                           const core::PlayOrder& order, double end, std::size_t& room) {
    std::vector<TrackLane> lanes;
    if (points.empty()) return lanes;  // the ticks of every space are worked out only for points
    std::vector<double> space_ticks;
    if (track < song.tracks.size()) space_ticks = core::track_space_ticks(song.tracks[track]);
    struct Placed {
        double tick;
        std::size_t lane;
        const AutomationPoint* point;
    };
    std::vector<Placed> placed;
    placed.reserve(points.size());
    std::map<std::pair<std::string_view, std::optional<std::uint64_t>>, std::size_t> lane_of;
    for (const AutomationPoint& point : points) {
        const auto [at, added] = lane_of.try_emplace({point.param, point.effect}, lanes.size());
        if (added) lanes.push_back({point.param, point.effect, {}, point.param_index});
        double tick = core::kGridSpaceTicks * double(point.space);
        if (!space_ticks.empty()) tick = space_ticks[std::min<std::size_t>(point.space, space_ticks.size() - 1)];
        // A point at or past the end of the song would never be heard: it lands just before the end.
        if (tick >= end) tick = end - 0.000001;
        if (!std::isnan(tick)) placed.push_back({tick, at->second, &point});  // NaN is never heard
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    const auto run = [&](const core::PlaySegment& segment) {
        const auto before = [](double tick) { return [tick](const Placed& p) { return p.tick < tick; }; };
        const auto first = std::partition_point(placed.begin(), placed.end(), before(double(segment.from)));
        return std::pair{first, std::partition_point(first, placed.end(), before(double(segment.to)))};
    };
    for (const core::PlaySegment& segment : order) {
        const auto [first, last] = run(segment);
        const auto count = static_cast<std::size_t>(last - first);
        if (count > room) break;
        room -= count;
        const double from = double(segment.from);
        const double played = double(segment.played_start);
        for (auto it = first; it != last; ++it) {
            lanes[it->lane].points.push_back(
                {played + (it->tick - from), it->point->value, static_cast<std::uint8_t>(it->point->ramp ? 1 : 0)});
        }
    }
    for (TrackLane& lane : lanes) {
        std::stable_sort(lane.points.begin(), lane.points.end(),
                         [](const LanePoint& a, const LanePoint& b) { return base::total_order_less(a.tick, b.tick); });
    }
    return lanes;
}

}  // namespace

LaneCursor new_lane_cursor(const TrackLane& lane) { return {lane, std::numeric_limits<float>::quiet_NaN()}; }

std::vector<MetronomeClick> bar_clicks(const core::Song& song) {
    const std::vector<core::BarLine> lines = core::bar_line_map(song);
    std::vector<MetronomeClick> clicks;
    // A bar's length is what the song file says (up to 2^32 spaces): the list stops at
    // kMaxPlayedClicks, which covers the first million spaces or more, as far as a played form
    // reaches.
    for (std::size_t i = 0; i + 1 < lines.size() && clicks.size() < kMaxPlayedClicks; ++i) {
        const std::uint64_t c = lines[i].space;
        const std::uint64_t d = lines[i + 1].space;
        if (c == d) continue;
        const core::TimeSignature signature = core::bar_time_signature(static_cast<std::uint32_t>(d - c));
        const unsigned denominator = signature.denominator < 2 ? 1 : signature.denominator;
        const std::uint64_t step = std::max(16u / denominator, 1u);
        for (std::uint64_t k = 0; k * step < d - c && clicks.size() < kMaxPlayedClicks; ++k) {
            clicks.push_back({(c + k * step) * 240, static_cast<std::uint8_t>(k == 0 ? 1 : 0)});
        }
    }
    return clicks;
}

std::vector<MetronomeClick> polymeter_clicks(const core::Song& song, const std::vector<PolymeterRegion>& regions) {
    std::vector<MetronomeClick> clicks = bar_clicks(song);
    // The stretches the regions cover, joined and in order, so that each bar click is looked up
    // by bisection rather than against every region.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
    for (const PolymeterRegion& r : regions)
        if (r.start < r.end) covered.emplace_back(std::uint64_t{r.start} * 240, std::uint64_t{r.end} * 240);
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> joined;
    for (const auto& stretch : covered) {
        if (!joined.empty() && stretch.first <= joined.back().second)
            joined.back().second = std::max(joined.back().second, stretch.second);
        else
            joined.push_back(stretch);
    }
    std::erase_if(clicks, [&](const MetronomeClick& click) {
        const auto after = std::upper_bound(joined.begin(), joined.end(), click.tick,
                                            [](std::uint64_t t, const auto& stretch) { return t < stretch.first; });
        return after != joined.begin() && click.tick < std::prev(after)->second;
    });
    // A region's stretch and the number of regions are what a project's file says: clicks past the
    // song's end are never heard, so each region is taken up to the end, and the regions add at
    // most kMaxPlayedClicks clicks (one a space over a song of over a million spaces).
    const std::uint64_t song_end = core::song_space_count(song);
    std::size_t room = kMaxPlayedClicks;
    for (const PolymeterRegion& region : regions) {
        const std::uint64_t end = std::min<std::uint64_t>(region.end, song_end);
        for (const PolymeterMeter& meter : region.meters) {
            if (meter.accent_period == 0 || meter.step == 0) continue;
            for (std::uint64_t s = 0; region.start + s < end && room > 0; s += meter.step, --room) {
                clicks.push_back({(region.start + s) * 240, static_cast<std::uint8_t>(s % meter.accent_period == 0)});
            }
        }
    }
    std::stable_sort(clicks.begin(), clicks.end(),
                     [](const MetronomeClick& a, const MetronomeClick& b) { return a.tick < b.tick; });
    std::vector<MetronomeClick> merged;
    for (const MetronomeClick& click : clicks) {
        if (!merged.empty() && merged.back().tick == click.tick) {
            merged.back().accent |= click.accent;
        } else {
            merged.push_back(click);
        }
    }
    return merged;
}

namespace {

// The events of one part in Timeline order (the order of the whole list among themselves).
std::vector<TimelineEvent> part_events(std::uint16_t index, const core::RenderedTrack& part, const StringChannels& pairs,
                                       const PartChannels& channels) {
    std::vector<TimelineEvent> events;
    events.reserve(part.events.size() * channels.count + part.notes.size() * 2);
    add_part_events(events, index, part, pairs, channels);
    std::stable_sort(events.begin(), events.end(), event_before);
    return events;
}

// Merges the runs laid one after another in `events` (each in Timeline order, ending at the
// offsets of `ends`) into one list in Timeline order: where events sort alike, the earlier
// run's come first, as a stable sort of the runs' events in part order puts them.
void merge_runs(std::vector<TimelineEvent>& events, std::vector<std::size_t> ends) {
    while (ends.size() > 1) {
        std::vector<std::size_t> merged;
        std::size_t begin = 0;
        for (std::size_t r = 0; r < ends.size(); r += 2) {
            if (r + 1 < ends.size()) {
                std::inplace_merge(events.begin() + static_cast<std::ptrdiff_t>(begin),
                                   events.begin() + static_cast<std::ptrdiff_t>(ends[r]),
                                   events.begin() + static_cast<std::ptrdiff_t>(ends[r + 1]), event_before);
                merged.push_back(ends[r + 1]);
            } else {
                merged.push_back(ends[r]);
            }
            begin = merged.back();
        }
        ends = std::move(merged);
    }
}

// Whether `a` goes before `b` in a Timeline: by tick, then by rank, then by part (the runs of
// the parts are merged in part order, so events that sort alike keep the parts' order).
bool event_before_in_parts(const TimelineEvent& a, const TimelineEvent& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind);
    return a.part < b.part;
}

// What the render holds in place of a kept track: that track's rendering is taken from its
// share, by reference, rather than copied into the render.
const core::RenderedTrack& kept_stand_in() {
    static const core::RenderedTrack none;
    return none;
}

// One Timeline; the tablature tracks' shares taken from `kept` where it holds them (then the
// tempo list comes from `tempo_shares`), and every track's share put in `made` when asked for.
// With `before`, the events of the parts whose share it holds at their place are taken from
// its event list.
Timeline build_timeline_of(const core::Song& song, bool ignore_repeats, const std::vector<core::RenderedTrack>& extra_parts,
                           const std::vector<std::vector<core::TrackChange>>* tempo_shares,
                           const std::vector<std::shared_ptr<const TimelineTrack>>& kept,
                           std::vector<std::shared_ptr<const TimelineTrack>>* made, const Timeline* before) {
    const std::size_t tracks = song.tracks.size();
    const auto kept_at = [&](std::size_t t) -> const TimelineTrack* {
        return tempo_shares != nullptr && t < kept.size() ? kept[t].get() : nullptr;
    };
    Timeline timeline;
    if (tempo_shares != nullptr) {
        std::vector<const core::RenderedTrack*> rendered(tracks, nullptr);
        for (std::size_t t = 0; t < tracks; ++t)
            if (kept_at(t) != nullptr) rendered[t] = &kept_stand_in();
        timeline.render = core::render_song_events(song, render_options(ignore_repeats), *tempo_shares, rendered);
    } else {
        timeline.render = core::render_song_events(song, render_options(ignore_repeats));
    }
    for (const core::RenderedTrack& part : extra_parts) core::unroll_song_events(timeline.render, part);
    std::vector<core::RenderedTrack>& rendered = timeline.render.tracks;
    const std::size_t part_total = rendered.size();
    std::vector<const core::RenderedTrack*> parts(part_total);
    for (std::size_t p = 0; p < part_total; ++p) {
        const TimelineTrack* k = p < tracks ? kept_at(p) : nullptr;
        parts[p] = k != nullptr ? &k->rendered : &rendered[p];
    }

    timeline.string_channels = plan_string_channels(parts);
    timeline.part_channels.reserve(part_total);
    for (std::size_t p = 0; p < part_total; ++p)
        timeline.part_channels.push_back(channels_of(*parts[p], timeline.string_channels[p]));

    // Each part's events in order, the kept ones as they stand; each part's rendering moved out
    // of the render into the Timeline's parts (a kept track's: its share's, by reference).
    if (made != nullptr) made->assign(tracks, nullptr);
    timeline.parts.resize(part_total);
    std::vector<std::shared_ptr<const TimelineTrack>> own(tracks);
    std::vector<std::vector<TimelineEvent>> other(part_total);
    std::vector<const std::vector<TimelineEvent>*> runs(part_total);
    std::vector<char> from_before(part_total, 0);
    for (std::size_t p = 0; p < part_total; ++p) {
        const auto index = static_cast<std::uint16_t>(p);
        const StringChannels& pairs = timeline.string_channels[p];
        const PartChannels& channels = timeline.part_channels[p];
        const TimelineTrack* k = p < tracks ? kept_at(p) : nullptr;
        if (p >= tracks || made == nullptr) {
            other[p] = part_events(index, *parts[p], pairs, channels);
            runs[p] = &other[p];
            timeline.parts[p].track = std::make_shared<const core::RenderedTrack>(std::move(rendered[p]));
            continue;
        }
        if (k != nullptr && k->pairs == pairs && k->channels == channels) {
            own[p] = kept[p];
            from_before[p] = before != nullptr && p < before->parts.size() && before->parts[p].track.get() == &k->rendered;
        } else {
            std::vector<TimelineEvent> events = part_events(index, *parts[p], pairs, channels);
            own[p] = std::make_shared<const TimelineTrack>(TimelineTrack{
                k != nullptr ? k->rendered : std::move(rendered[p]), pairs, channels, std::move(events)});
        }
        runs[p] = &own[p]->events;
        timeline.parts[p].track = std::shared_ptr<const core::RenderedTrack>(own[p], &own[p]->rendered);
        (*made)[p] = own[p];
    }
    rendered.clear();
    rendered.shrink_to_fit();

    std::size_t sizes = 0;
    for (const auto* run : runs) sizes += run->size();
    std::vector<TimelineEvent>& events = timeline.events;
    const bool splice = std::find(from_before.begin(), from_before.end(), 1) != from_before.end();
    // The runs of the parts not taken from `before` (all of them without it), merged.
    std::vector<TimelineEvent> fresh;
    std::vector<TimelineEvent>& merged = splice ? fresh : events;
    std::size_t fresh_size = 0;
    for (std::size_t p = 0; p < part_total; ++p)
        if (from_before[p] == 0) fresh_size += runs[p]->size();
    merged.reserve(fresh_size);
    std::vector<std::size_t> ends;
    ends.reserve(runs.size());
    for (std::size_t p = 0; p < part_total; ++p) {
        if (from_before[p] != 0) continue;
        merged.insert(merged.end(), runs[p]->begin(), runs[p]->end());
        ends.push_back(merged.size());
    }
    merge_runs(merged, std::move(ends));
    if (splice) {
        // The earlier list is in Timeline order, and so is the part of it that stays: one pass
        // takes those events and puts the fresh ones in among them.
        events.reserve(sizes);
        const auto taken = [&](const TimelineEvent& e) { return e.part < part_total && from_before[e.part] != 0; };
        auto a = before->events.begin();
        const auto a_end = before->events.end();
        const auto skip = [&] {
            while (a != a_end && !taken(*a)) ++a;
        };
        skip();
        auto b = fresh.begin();
        while (a != a_end && b != fresh.end()) {
            if (event_before_in_parts(*b, *a)) {
                events.push_back(*b++);
            } else {
                events.push_back(*a++);
                skip();
            }
        }
        for (; a != a_end; ++a)
            if (taken(*a)) events.push_back(*a);
        events.insert(events.end(), b, fresh.end());
    }

    timeline.tempo_map = tempo_map_of(timeline.render, song.tempo);
    timeline.clicks = played_clicks(bar_clicks(song), timeline.render.play_order);
    for (const MetronomeClick& click : timeline.clicks) {
        if (click.accent != 0) timeline.bar_starts.push_back(click.tick);
    }
    timeline.chase = chase_index_of(events);
    return timeline;
}

}  // namespace

Timeline timeline_from_song(const core::Song& song, bool ignore_repeats,
                            const std::vector<core::RenderedTrack>& extra_parts) {
    return build_timeline_of(song, ignore_repeats, extra_parts, nullptr, {}, nullptr, nullptr);
}

namespace {

// The lane's values over the Timeline's song seconds (TrackLane::course). Between two knots the
// value is a straight line in ticks (a ramp towards the next point, or the point's value held)
// and the ticks a straight line in seconds (one tempo), so a straight line in seconds.
std::vector<LaneKnot> lane_course(const TrackLane& lane, const Timeline& timeline) {
    std::vector<LaneKnot> course;
    const std::vector<LanePoint>& points = lane.points;
    if (points.empty() || !std::isfinite(points.front().tick) || !std::isfinite(points.back().tick)) return course;
    std::vector<double> ticks;
    ticks.reserve(points.size() + timeline.tempo_map.size());
    for (const LanePoint& p : points) ticks.push_back(p.tick);
    for (const TempoSegment& t : timeline.tempo_map) {
        const auto tick = static_cast<double>(t.tick);
        if (tick > points.front().tick && tick < points.back().tick) ticks.push_back(tick);
    }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    // The value from a tick on, and the value the stretch from there reaches at `to`.
    const auto stretch = [&](double from, double to) {
        const auto after =
            std::partition_point(points.begin(), points.end(), [&](const LanePoint& p) { return p.tick <= from; });
        const LanePoint& a = *(after - 1);
        const auto at = [&](double tick) {
            if (after != points.end() && after->ramp == 1 && after->tick > a.tick) {
                return double(a.value) + (tick - a.tick) / (after->tick - a.tick) * (double(after->value) - a.value);
            }
            return double(a.value);
        };
        return std::pair{at(from), at(to)};
    };
    course.reserve(ticks.size());
    double integral = 0.0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double seconds = ticks_to_seconds(timeline, ticks[i]);
        if (i + 1 == ticks.size()) {
            course.push_back({seconds, integral, stretch(ticks[i], ticks[i]).first, 0.0});
            break;
        }
        const double next = ticks_to_seconds(timeline, ticks[i + 1]);
        const auto [from, to] = stretch(ticks[i], ticks[i + 1]);
        const double length = next - seconds;
        course.push_back({seconds, integral, from, length > 0.0 ? (to - from) / length : 0.0});
        integral += 0.5 * (from + to) * length;
    }
    return course;
}

}  // namespace

void set_track_lanes(Timeline& timeline, const core::Song& song, const std::vector<TrackAutomation>& automation) {
    const core::PlayOrder& order = timeline.render.play_order;
    std::uint64_t largest_end = 0;
    for (const core::PlaySegment& segment : order) largest_end = std::max(largest_end, segment.to);
    const double end = double(largest_end);
    const std::size_t tracks = std::max(song.tracks.size(), automation.size());
    timeline.track_lanes.assign(tracks, {});
    std::size_t room = kMaxPlayedLanePoints;
    for (std::size_t t = 0; t < automation.size(); ++t) {
        timeline.track_lanes[t] = collect_track_lanes(song, t, automation[t], order, end, room);
        for (TrackLane& lane : timeline.track_lanes[t]) {
            if (lane.effect) lane.course = lane_course(lane, timeline);
        }
    }
}

namespace {

TimelinePair pair_of(Timeline main, Timeline written, std::uint64_t generation, const core::Song& song,
                     const std::vector<TrackAutomation>& track_automation,
                     const std::vector<core::RenderedTrack>& extra_parts) {
    TimelinePair pair;
    pair.main = std::move(main);
    pair.written = std::move(written);
    set_track_lanes(pair.main, song, track_automation);
    set_track_lanes(pair.written, song, track_automation);
    for (const core::SongTrack& track : song.tracks) pair.track_base_levels.push_back(std::min<std::uint8_t>(track.volume, 127));
    pair.track_base_levels.insert(pair.track_base_levels.end(), extra_parts.size(), 100);
    pair.generation = generation;
    return pair;
}

}  // namespace

// Whether the song's repeats laid out play it as written: then the Timeline of the repeats laid
// out is the written-order one too (the repeat flag reaches a build only through the play order).
bool plays_as_written(const core::Song& song) {
    const core::BuiltPlayOrder laid_out = core::build_play_order(song, false);
    const core::BuiltPlayOrder written = core::build_play_order(song, true);
    return laid_out.length == written.length && laid_out.segments == written.segments;
}

TimelinePair new_timeline(std::uint64_t generation, const core::Song& song,
                          const std::vector<TrackAutomation>& track_automation,
                          const std::vector<core::RenderedTrack>& extra_parts) {
    Timeline main = timeline_from_song(song, false, extra_parts);
    Timeline written = plays_as_written(song) ? main : timeline_from_song(song, true, extra_parts);
    return pair_of(std::move(main), std::move(written), generation, song, track_automation, extra_parts);
}

TimelinePair new_timeline(std::uint64_t generation, const core::Song& song,
                          const std::vector<TrackAutomation>& track_automation,
                          const std::vector<core::RenderedTrack>& extra_parts, const TimelineKept& kept,
                          TimelineMade& made) {
    Timeline main = build_timeline_of(song, false, extra_parts, &kept.tempo_shares, kept.main, &made.main, kept.main_before);
    if (plays_as_written(song)) {
        // The written-order Timeline is the same one, its tracks' shares the same shares.
        Timeline written = main;
        made.written = made.main;
        return pair_of(std::move(main), std::move(written), generation, song, track_automation, extra_parts);
    }
    Timeline written =
        build_timeline_of(song, true, extra_parts, &kept.tempo_shares, kept.written, &made.written, kept.written_before);
    return pair_of(std::move(main), std::move(written), generation, song, track_automation, extra_parts);
}

TimelinePair build_timeline(std::uint64_t generation, const core::Song& song) {
    return new_timeline(generation, song, {}, {});
}

void apply_polymeter_clicks(TimelinePair& pair, const core::Song& song, const std::vector<PolymeterRegion>& regions) {
    if (regions.empty()) return;
    const std::vector<MetronomeClick> clicks = polymeter_clicks(song, regions);
    pair.main.clicks = played_clicks(clicks, pair.main.render.play_order);
    pair.written.clicks = played_clicks(clicks, pair.written.render.play_order);
}

std::size_t events_before(const Timeline& timeline, double tick) {
    const auto it = std::partition_point(timeline.events.begin(), timeline.events.end(),
                                         [&](const TimelineEvent& e) { return double(e.tick) < tick; });
    return static_cast<std::size_t>(it - timeline.events.begin());
}

std::vector<ControllerState> controller_state_at(const Timeline& timeline, double tick) {
    std::vector<ControllerState> states;
    visit_controller_state(timeline, tick, [&](const ControllerState& state) { states.push_back(state); });
    return states;
}

}  // namespace ortle::audio
