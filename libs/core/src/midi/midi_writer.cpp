#include "ortle/core/midi/midi_writer.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

#include "ortle/base/latin1.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/song/render.hpp"

namespace ortle::core {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// The largest delta one four-byte variable-length quantity holds.
constexpr std::uint64_t kMaxDelta = (std::uint64_t{1} << 28) - 1;
constexpr std::uint32_t kSlowestTempo = 0xFFFFFF;  // microseconds a quarter, the 24-bit field full
constexpr std::int32_t kBendRangeCents = 2400;

constexpr std::uint8_t kMetaText = 0x01;
constexpr std::uint8_t kMetaName = 0x03;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;

void put_vlq(ByteVector& out, std::uint32_t value) {
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

// A delta of any length: the part beyond one quantity rides on empty text events.
void put_delta(ByteVector& out, std::uint64_t delta) {
    while (delta > kMaxDelta) {
        put_vlq(out, static_cast<std::uint32_t>(kMaxDelta));
        out.insert(out.end(), {0xFF, kMetaText, 0x00});
        delta -= kMaxDelta;
    }
    put_vlq(out, static_cast<std::uint32_t>(delta));
}

void put_be(ByteVector& out, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

ByteVector text_bytes(std::string_view utf8) {
    const std::string latin1 = base::utf8_to_latin1(utf8);
    return ByteVector(latin1.begin(), latin1.end());
}

// The events of one track chunk as the writer gathers them: a channel message of up to three
// bytes is held in place, a meta event in the list beside. A played form of a million notes
// takes two events each, so an event is kept to 24 bytes and nothing of its own on the heap.
struct TrackEvent {
    std::uint64_t tick = 0;
    MidiEventPriority priority = MidiEventPriority::Meta;
    std::uint8_t size = 0;  // bytes of a channel message; 0: the meta event at `meta`
    std::array<std::uint8_t, 3> bytes{};
    std::uint32_t meta = 0;
};
static_assert(sizeof(TrackEvent) <= 24);

struct TrackEvents {
    std::vector<TrackEvent> events;
    std::vector<ByteVector> metas;

    void meta(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
        add_bytes(tick, MidiEventPriority::Meta, smf_meta_event(type, data));
    }
    void message(std::uint64_t tick, MidiEventPriority priority, std::initializer_list<std::uint8_t> bytes) {
        TrackEvent e{tick, priority, static_cast<std::uint8_t>(bytes.size()), {}, 0};
        std::copy(bytes.begin(), bytes.end(), e.bytes.begin());
        events.push_back(e);
    }
    // Any event's bytes: three or fewer are held in place, more in the list beside.
    void add_bytes(std::uint64_t tick, MidiEventPriority priority, ByteVector bytes) {
        if (!bytes.empty() && bytes.size() <= 3 && bytes.front() != 0xFF) {
            TrackEvent e{tick, priority, static_cast<std::uint8_t>(bytes.size()), {}, 0};
            std::copy(bytes.begin(), bytes.end(), e.bytes.begin());
            events.push_back(e);
            return;
        }
        events.push_back({tick, priority, 0, {}, static_cast<std::uint32_t>(metas.size())});
        metas.push_back(std::move(bytes));
    }
};

std::size_t vlq_size(std::uint32_t value) {
    std::size_t n = 1;
    while ((value >>= 7) != 0 && n < 4) ++n;
    return n;
}

// The bytes put_delta writes for a delta.
std::uint64_t delta_size(std::uint64_t delta) {
    const std::uint64_t long_ones = delta / kMaxDelta - (delta % kMaxDelta == 0 && delta > 0 ? 1 : 0);
    const std::uint64_t rest = delta - long_ones * kMaxDelta;
    return long_ones * (4 + 3) + vlq_size(static_cast<std::uint32_t>(rest));
}

// Appends one "MTrk" chunk of the events to `out`: sorted by tick, then priority (stable), each
// after its delta time, then the end of track at `end_tick` (or at the last event when that is
// later). Its size is worked out first and taken once.
void append_track_chunk(ByteVector& out, TrackEvents track, std::uint64_t end_tick) {
    std::vector<TrackEvent>& events = track.events;
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.priority < b.priority;
    });
    const auto bytes_of = [&](const TrackEvent& e) {
        return e.size > 0 ? std::span<const std::uint8_t>(e.bytes.data(), e.size)
                          : std::span<const std::uint8_t>(track.metas[e.meta]);
    };
    std::uint64_t size = 0;
    std::uint64_t tick = 0;
    for (const TrackEvent& e : events) {
        size += delta_size(e.tick - tick) + bytes_of(e).size();
        tick = e.tick;
    }
    size += delta_size(end_tick > tick ? end_tick - tick : 0) + 3;
    out.reserve(out.size() + 8 + static_cast<std::size_t>(size));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, size, 4);
    tick = 0;
    for (const TrackEvent& e : events) {
        put_delta(out, e.tick - tick);
        const auto bytes = bytes_of(e);
        out.insert(out.end(), bytes.begin(), bytes.end());
        tick = e.tick;
    }
    put_delta(out, end_tick > tick ? end_tick - tick : 0);
    out.insert(out.end(), {0xFF, kMetaEndOfTrack, 0x00});
}

// Microseconds a quarter note of a tempo, within what the 24-bit field holds.
std::uint32_t tempo_microseconds(double bpm) {
    if (!(bpm > 0)) return kSlowestTempo;
    const auto micros = base::round_to<std::uint64_t>(60000000.0 / bpm);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(micros, 1, kSlowestTempo));
}

std::uint8_t trailing_zero_bits(unsigned value) {
    std::uint8_t n = 0;
    while ((value & 1u) == 0 && n < 16) {
        value >>= 1;
        ++n;
    }
    return n;
}

void append_conductor_track(ByteVector& out, const RenderedSong& song) {
    TrackEvents events;
    if (!song.title.empty()) events.meta(0, kMetaName, text_bytes(song.title));
    if (!song.artist.empty()) events.meta(0, kMetaText, text_bytes("Artist: " + song.artist));
    events.meta(0, kMetaText, text_bytes("Exported by Tunvale"));
    for (const TempoChange& tempo : song.tempo_changes) {
        ByteVector data;
        put_be(data, tempo_microseconds(tempo.bpm), 3);
        events.meta(tempo.tick, kMetaTempo, data);
    }
    for (const TimeSignatureChange& meter : song.time_signatures) {
        const ByteVector data = {meter.numerator, trailing_zero_bits(meter.denominator | 0x100u), 24, 8};
        events.meta(meter.tick, kMetaTimeSignature, data);
    }
    append_track_chunk(out, std::move(events), song.length);
}

std::uint8_t status_of(std::uint8_t status, std::uint8_t channel) { return static_cast<std::uint8_t>(status | channel); }
std::uint8_t data_of(std::uint8_t value) { return static_cast<std::uint8_t>(value & 0x7F); }

void add_pitch_bend(TrackEvents& events, std::uint64_t tick, std::uint8_t channel, double cents) {
    const std::uint16_t value = midi_bend_value(cents);
    events.message(tick, MidiEventPriority::Controller,
                   {status_of(0xE0, channel), static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>(value >> 7)});
}

void add_channel_event(TrackEvents& events, const TimedChannelEvent& timed, std::uint8_t c, bool drums) {
    const ChannelEvent& e = timed.event;
    const auto controller = [&](std::uint8_t number, std::uint8_t value) {
        events.message(timed.tick, MidiEventPriority::Controller, {status_of(0xB0, c), data_of(number), data_of(value)});
    };
    switch (e.kind) {
        case ChannelEventKind::Program:
            if (drums) return;
            if (e.has_bank) events.message(timed.tick, MidiEventPriority::Program, {status_of(0xB0, c), 0, data_of(e.bank)});
            events.message(timed.tick, MidiEventPriority::Program, {status_of(0xC0, c), data_of(e.program)});
            return;
        case ChannelEventKind::Pan: controller(10, e.value); return;
        case ChannelEventKind::Reverb: controller(91, e.value); return;
        case ChannelEventKind::Chorus: controller(93, e.value); return;
        case ChannelEventKind::Modulation: controller(1, e.value); return;
        case ChannelEventKind::PitchBend: add_pitch_bend(events, timed.tick, c, e.cents); return;
        case ChannelEventKind::Controller: controller(e.controller, e.value); return;
    }
}

// The track's pitch-bend events in their order (ascending tick, as a rendered track keeps them).
std::vector<const TimedChannelEvent*> pitch_bends_of(const std::vector<TimedChannelEvent>& events) {
    std::vector<const TimedChannelEvent*> bends;
    for (const TimedChannelEvent& e : events)
        if (e.event.kind == ChannelEventKind::PitchBend) bends.push_back(&e);
    return bends;
}

// The bend in force at a tick: that of the last pitch-bend event at or before it, 0 without one.
// Found by bisection: a played form can hold as many bent notes as bend events, and a walk over
// the events for each note would take their product.
std::int32_t bend_base(const std::vector<const TimedChannelEvent*>& bends, std::uint64_t tick) {
    const auto after = std::partition_point(bends.begin(), bends.end(),
                                            [&](const TimedChannelEvent* e) { return e->tick <= tick; });
    return after == bends.begin() ? 0 : (*std::prev(after))->event.cents;
}

void append_event_track(ByteVector& out, const RenderedTrack& track, std::uint64_t end_tick) {
    const std::uint8_t c = track.channel & 0x0F;
    TrackEvents events;
    std::size_t bend_points = 0;
    for (const PlayedNote& note : track.notes)
        if (note.has_bend != 0 && note.bend_index < track.bends.size()) bend_points += track.bends[note.bend_index].size() + 1;
    events.events.reserve(7 + 2 * track.events.size() + 2 * track.notes.size() + bend_points);
    events.meta(0, kMetaName, text_bytes(track.name));
    // Registered parameter 0 (pitch-bend sensitivity) set to 24 semitones, then deselected.
    constexpr std::pair<std::uint8_t, std::uint8_t> kBendRange[] = {{101, 0}, {100, 0}, {6, 24},
                                                                     {38, 0},  {101, 127}, {100, 127}};
    for (const auto& [number, value] : kBendRange)
        events.message(0, MidiEventPriority::Controller, {status_of(0xB0, c), number, value});
    for (const TimedChannelEvent& timed : track.events) add_channel_event(events, timed, c, track.drums);
    const std::vector<const TimedChannelEvent*> bends = pitch_bends_of(track.events);

    std::vector<PlayedNote> notes = track.notes;
    std::stable_sort(notes.begin(), notes.end(), [](const PlayedNote& a, const PlayedNote& b) {
        return a.start != b.start ? a.start < b.start : a.key < b.key;
    });
    // A key struck again before it was released is released there first.
    std::vector<std::size_t> last_of_key(256, notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::size_t& last = last_of_key[notes[i].key];
        if (last < notes.size() && notes[last].end > notes[i].start) notes[last].end = notes[i].start;
        last = i;
    }
    for (const PlayedNote& note : notes) {
        if (note.end <= note.start) continue;
        const auto key = data_of(note.key);
        const auto velocity = static_cast<std::uint8_t>(std::clamp<int>(note.velocity, 1, 127));
        events.message(note.start, MidiEventPriority::NoteOn, {status_of(0x90, c), key, velocity});
        events.message(note.end, MidiEventPriority::NoteOff, {status_of(0x80, c), key, 64});
        if (note.has_bend != 0 && note.bend_index < track.bends.size()) {
            const std::int32_t base = bend_base(bends, note.start);
            for (const BendPoint& point : track.bends[note.bend_index]) {
                const std::int32_t cents = std::clamp(base + point.cents, -kBendRangeCents, kBendRangeCents);
                add_pitch_bend(events, point.tick, c, cents);
            }
            add_pitch_bend(events, note.end, c, bend_base(bends, note.end));
        }
    }
    notes = {};
    append_track_chunk(out, std::move(events), end_tick);
}

}  // namespace

std::vector<std::uint8_t> smf_meta_event(std::uint8_t type, std::span<const std::uint8_t> data) {
    ByteVector out = {0xFF, type};
    // A meta event longer than one quantity holds is cut to what it can announce.
    const std::size_t length = std::min<std::size_t>(data.size(), kMaxDelta);
    put_vlq(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    return out;
}

std::vector<std::uint8_t> smf_track_chunk(std::vector<MidiEvent> events, std::uint64_t end_tick) {
    TrackEvents gathered;
    for (MidiEvent& event : events) gathered.add_bytes(event.tick, event.priority, std::move(event.bytes));
    events = {};
    ByteVector out;
    append_track_chunk(out, std::move(gathered), end_tick);
    return out;
}

std::uint16_t midi_bend_value(double cents) {
    const double value = cents / kBendRangeCents * 8191.0 + 8192.0;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(base::round_to<std::int64_t>(value), 0, 16383));
}

std::vector<std::uint8_t> write_midi_file(const RenderedSong& song) {
    ByteVector out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    put_be(out, std::min<std::size_t>(song.tracks.size() + 1, 0xFFFF), 2);
    put_be(out, std::clamp<std::uint32_t>(song.ticks_per_quarter, 1, 0x7FFF), 2);
    append_conductor_track(out, song);
    // Each track chunk is gathered, sorted and written straight into the file, one at a time.
    for (std::size_t i = 0; i + 1 < 0xFFFF && i < song.tracks.size(); ++i) append_event_track(out, song.tracks[i], song.length);
    return out;
}

RenderedSong render_for_midi_export(const Song& song, const MidiExportOptions& options) {
    RenderOptions render;
    render.ignore_repeats = options.ignore_repeats;
    render.include_muted = options.include_muted;
    RenderedSong rendered = render_song_events(song, render);
    if (options.tracks) {
        std::vector<RenderedTrack> kept;
        for (std::size_t i = 0; i < rendered.tracks.size(); ++i) {
            if (std::find(options.tracks->begin(), options.tracks->end(), i) != options.tracks->end()) {
                kept.push_back(std::move(rendered.tracks[i]));
            }
        }
        rendered.tracks = std::move(kept);
    }
    return rendered;
}

void finish_midi_export(RenderedSong& rendered, bool include_banks) {
    for (RenderedTrack& track : rendered.tracks) {
        for (const PlayedNote& note : track.notes) rendered.length = std::max(rendered.length, note.end);
        if (include_banks) continue;
        for (TimedChannelEvent& timed : track.events) {
            if (timed.event.kind == ChannelEventKind::Program) {
                timed.event.has_bank = false;
                timed.event.bank = 0;
            }
        }
    }
}

}  // namespace ortle::core
