#include "ortle/core/midi/midi_writer.hpp"

#include <algorithm>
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

MidiEvent meta_at(std::uint64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
    return {tick, MidiEventPriority::Meta, smf_meta_event(type, data)};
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

ByteVector conductor_track(const RenderedSong& song) {
    std::vector<MidiEvent> events;
    if (!song.title.empty()) events.push_back(meta_at(0, kMetaName, text_bytes(song.title)));
    if (!song.artist.empty()) events.push_back(meta_at(0, kMetaText, text_bytes("Artist: " + song.artist)));
    events.push_back(meta_at(0, kMetaText, text_bytes("Exported by Tunvale")));
    for (const TempoChange& tempo : song.tempo_changes) {
        ByteVector data;
        put_be(data, tempo_microseconds(tempo.bpm), 3);
        events.push_back(meta_at(tempo.tick, kMetaTempo, data));
    }
    for (const TimeSignatureChange& meter : song.time_signatures) {
        const ByteVector data = {meter.numerator, trailing_zero_bits(meter.denominator | 0x100u), 24, 8};
        events.push_back(meta_at(meter.tick, kMetaTimeSignature, data));
    }
    return smf_track_chunk(std::move(events), song.length);
}

ByteVector channel_message(std::uint8_t status, std::uint8_t channel, std::uint8_t a, std::uint8_t b) {
    return {static_cast<std::uint8_t>(status | channel), static_cast<std::uint8_t>(a & 0x7F),
            static_cast<std::uint8_t>(b & 0x7F)};
}

ByteVector pitch_bend_message(std::uint8_t channel, double cents) {
    const std::uint16_t value = midi_bend_value(cents);
    return channel_message(0xE0, channel, static_cast<std::uint8_t>(value & 0x7F),
                           static_cast<std::uint8_t>(value >> 7));
}

void add_channel_event(std::vector<MidiEvent>& events, const TimedChannelEvent& timed, std::uint8_t c,
                       bool drums) {
    const ChannelEvent& e = timed.event;
    const auto controller = [&](std::uint8_t number, std::uint8_t value) {
        events.push_back({timed.tick, MidiEventPriority::Controller, channel_message(0xB0, c, number, value)});
    };
    switch (e.kind) {
        case ChannelEventKind::Program:
            if (drums) return;
            if (e.has_bank) {
                events.push_back({timed.tick, MidiEventPriority::Program, channel_message(0xB0, c, 0, e.bank)});
            }
            events.push_back({timed.tick, MidiEventPriority::Program,
                              {static_cast<std::uint8_t>(0xC0 | c), static_cast<std::uint8_t>(e.program & 0x7F)}});
            return;
        case ChannelEventKind::Pan: controller(10, e.value); return;
        case ChannelEventKind::Reverb: controller(91, e.value); return;
        case ChannelEventKind::Chorus: controller(93, e.value); return;
        case ChannelEventKind::Modulation: controller(1, e.value); return;
        case ChannelEventKind::PitchBend:
            events.push_back({timed.tick, MidiEventPriority::Controller, pitch_bend_message(c, e.cents)});
            return;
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

ByteVector event_track(const RenderedTrack& track, std::uint64_t end_tick) {
    const std::uint8_t c = track.channel & 0x0F;
    std::vector<MidiEvent> events;
    events.push_back(meta_at(0, kMetaName, text_bytes(track.name)));
    // Registered parameter 0 (pitch-bend sensitivity) set to 24 semitones, then deselected.
    constexpr std::pair<std::uint8_t, std::uint8_t> kBendRange[] = {{101, 0}, {100, 0}, {6, 24},
                                                                     {38, 0},  {101, 127}, {100, 127}};
    for (const auto& [number, value] : kBendRange) {
        events.push_back({0, MidiEventPriority::Controller, channel_message(0xB0, c, number, value)});
    }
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
        const auto key = static_cast<std::uint8_t>(note.key & 0x7F);
        const auto velocity = static_cast<std::uint8_t>(std::clamp<int>(note.velocity, 1, 127));
        events.push_back({note.start, MidiEventPriority::NoteOn,
                          {static_cast<std::uint8_t>(0x90 | c), key, velocity}});
        events.push_back({note.end, MidiEventPriority::NoteOff, {static_cast<std::uint8_t>(0x80 | c), key, 64}});
        if (note.has_bend != 0 && note.bend_index < track.bends.size()) {
            const std::int32_t base = bend_base(bends, note.start);
            for (const BendPoint& point : track.bends[note.bend_index]) {
                const std::int32_t cents = std::clamp(base + point.cents, -kBendRangeCents, kBendRangeCents);
                events.push_back({point.tick, MidiEventPriority::Controller, pitch_bend_message(c, cents)});
            }
            events.push_back({note.end, MidiEventPriority::Controller,
                              pitch_bend_message(c, bend_base(bends, note.end))});
        }
    }
    return smf_track_chunk(std::move(events), end_tick);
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
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.priority < b.priority;
    });
    ByteVector data;
    std::uint64_t tick = 0;
    for (const MidiEvent& event : events) {
        put_delta(data, event.tick - tick);
        data.insert(data.end(), event.bytes.begin(), event.bytes.end());
        tick = event.tick;
    }
    put_delta(data, end_tick > tick ? end_tick - tick : 0);
    data.insert(data.end(), {0xFF, kMetaEndOfTrack, 0x00});

    ByteVector out = {'M', 'T', 'r', 'k'};
    put_be(out, data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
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
    const ByteVector conductor = conductor_track(song);
    out.insert(out.end(), conductor.begin(), conductor.end());
    for (std::size_t i = 0; i + 1 < 0xFFFF && i < song.tracks.size(); ++i) {
        const ByteVector chunk = event_track(song.tracks[i], song.length);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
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
