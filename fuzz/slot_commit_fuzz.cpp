// A MIDI slot recording from any bytes, as the engine could hand it back: the first two bytes
// give the slot length (1 to 65536 ticks), then each 11 bytes one event (its time in ticks as a
// little-endian 64-bit float, then status and two data bytes). Through the MIDI branch of the
// commit: the slot clip holds no more notes and controllers than there were events, notes are
// sorted by start, then key, every note and controller starts inside the clip, lasts at least
// one tick and ends no later than the clip (or one tick after its start), velocities are 1..127.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <variant>

#include "commands/session/slot_recordings.hpp"
#include "ortle/project/session/session.hpp"

#include "fuzz_check.hpp"

using namespace ortle;
using ortle::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    desktop::SlotRecording recording;
    recording.track = "m-1";
    recording.row = data[0] % 8;
    recording.length = double((std::uint32_t{data[0]} << 8 | data[1]) + 1);
    for (std::size_t at = 2; at + 11 <= size; at += 11) {
        desktop::RecordedMidi e;
        std::memcpy(&e.tick, data + at, sizeof e.tick);
        e.status = data[at + 8];
        e.data1 = data[at + 9];
        e.data2 = data[at + 10];
        recording.events.push_back(e);
    }
    project::Arrangement working;
    project::MidiTrack track;
    track.id = "m-1";
    working.midi_tracks.push_back(track);
    // The MIDI branch writes no file; the folder is never made.
    auto done = desktop::commit_session_recording(working, "/nonexistent/slot-commit-fuzz", recording, 48000);
    const double length = recording.length / 240.0;
    if (!done) return 0;  // the slot's own rules may refuse a clip
    const project::SlotClip* clip = project::session_slot(working.session, "m-1", recording.row);
    check(clip != nullptr);
    const auto* content = std::get_if<project::MidiContent>(&clip->content);
    check(content != nullptr);
    check(content->notes.size() + content->cc.size() <= recording.events.size());
    const double tick = 1.0 / 240.0;
    for (std::size_t i = 0; i < content->notes.size(); ++i) {
        const project::MidiNote& n = content->notes[i];
        check(n.at >= 0 && n.at < length);
        check(n.length >= tick - 1e-12);
        check(n.at + n.length <= std::max(length, n.at + tick) + 1e-9);
        check(n.velocity >= 1 && n.velocity <= 127);
        if (i > 0) {
            const project::MidiNote& p = content->notes[i - 1];
            check(p.at < n.at || (p.at == n.at && p.key <= n.key));
        }
    }
    for (const project::MidiCc& c : content->cc) check(c.at >= 0 && c.at < length);
    check(std::filesystem::exists("/nonexistent/slot-commit-fuzz") == false);
    return 0;
}
