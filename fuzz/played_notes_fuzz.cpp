// Any bytes read as recorded MIDI events (a flag byte, then 7 bytes an event: a signed 32-bit
// tick, the two data bytes and the status; the lowest tick stands for a time that is not a
// number), paired into notes and written into a MIDI track holding two clips. The pairing gives
// notes in note order, never more than the note-ons; the writer either refuses an empty batch
// or leaves the track in start order with one clip whose notes are in note order, start inside
// it, and number at least the placed count.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/project/midi/played_notes.hpp"

namespace {

namespace project = ortle::project;
using ortle::fuzz::check;

constexpr std::size_t kMaxEvents = 4096;

bool in_note_order(const std::vector<project::MidiNote>& notes) {
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const auto& a = notes[i - 1];
        const auto& b = notes[i];
        if (ortle::base::total_order_less(b.at, a.at)) return false;
        if (!ortle::base::total_order_less(a.at, b.at) && b.key < a.key) return false;
    }
    return true;
}

project::MidiClip clip(const char* id, double start, double length) {
    project::MidiClip c;
    c.id = id;
    c.start = start;
    c.length = length;
    c.notes = {project::MidiNote{0, 1, 60, 90}, project::MidiNote{length / 2, 1, 62, 90}};
    c.cc = {project::MidiCc{0, 7, 100}};
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::vector<project::RecordedMidiEvent> events;
    std::size_t note_ons = 0;
    for (std::size_t at = 1; at + 7 <= size && events.size() < kMaxEvents; at += 7) {
        std::int32_t tick = 0;
        std::memcpy(&tick, data + at, sizeof tick);
        project::RecordedMidiEvent e;
        e.time = tick == std::numeric_limits<std::int32_t>::min() ? std::nan("") : double(tick);
        e.data1 = data[at + 4];
        e.data2 = data[at + 5];
        e.status = data[at + 6];
        note_ons += e.status == 144;
        events.push_back(e);
    }
    const bool overdub = flags & 1;
    std::optional<double> grid;
    if (flags & 2) grid = double(flags >> 4) / 4.0;
    const project::PlayedNotes played = project::recorded_events_to_notes(events, overdub, grid);
    check(played.notes.size() <= note_ons);
    check(in_note_order(played.notes));

    project::Arrangement a;
    a.midi_tracks.resize(1);
    a.midi_tracks[0].id = "m-1";
    a.midi_tracks[0].clips = {clip("mc-1", 0, 8), clip("mc-2", 64, 16)};
    std::vector<double> bars;
    if (flags & 4)
        for (int b = 0; b < 8; ++b) bars.push_back(b * 16.0);
    const auto placed = project::write_played_notes(a, "m-1", played, bars, flags & 8);
    if (!placed) {
        check(played.notes.empty() && played.cc.empty());
        return 0;
    }
    const auto& clips = a.midi_tracks[0].clips;
    const project::MidiClip* written = nullptr;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (i > 0) check(!ortle::base::total_order_less(clips[i].start, clips[i - 1].start));
        if (clips[i].id == placed->clip) {
            check(written == nullptr);
            written = &clips[i];
        }
    }
    check(written != nullptr);
    check(written->length > 0);
    check(in_note_order(written->notes));
    check(written->notes.size() >= placed->notes);
    check(placed->notes <= played.notes.size());
    for (const auto& n : written->notes) check(n.at >= 0 && n.at < written->length && n.key <= 127 && n.velocity >= 1);
    for (const auto& c : written->cc) check(c.at >= 0 && c.at < written->length);
    return 0;
}
