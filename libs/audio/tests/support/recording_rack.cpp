/*
 * Turns every call the player makes on the rack into a RackMessage appended to one list, so
 * arrival order is kept across kinds of call. Each message is stamped with the rack's current
 * frame, which play_frames moves on before each segment. The query methods filter that list and
 * return copies, so their results stay valid after a clear or further playing.
 */
#include "recording_rack.hpp"

#include <algorithm>
#include <iterator>

#include "test_effects.hpp"

namespace ortle::audio::testing {

void RecordingRack::rack_midi(RackSlot slot, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                              std::uint8_t data2) {
    RackMessage m;
    m.call = RackCall::Midi;
    m.frame = frame;
    m.slot = slot;
    m.channel = channel;
    m.status = status;
    m.data1 = data1;
    m.data2 = data2;
    messages.push_back(m);
}

void RecordingRack::rack_note(RackSlot slot, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                              std::uint8_t string_index) {
    RackMessage m;
    m.call = RackCall::Note;
    m.frame = frame;
    m.slot = slot;
    m.channel = channel;
    // A note carries the note-on status here, but midi(0x90) does not return it, because that
    // query also requires the call to be Midi.
    m.status = 0x90;
    m.data1 = key;
    m.data2 = velocity;
    m.string_index = string_index;
    messages.push_back(m);
}

void RecordingRack::rack_notes_off(bool hard) {
    RackMessage m;
    m.call = RackCall::NotesOff;
    m.frame = frame;
    m.hard = hard;
    messages.push_back(m);
}

void RecordingRack::rack_set_param(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, float value) {
    RackMessage m;
    m.call = RackCall::SetParam;
    m.frame = frame;
    m.slot = slot;
    m.effect = effect;
    // Stored as a view, not a copy; an index past the test table is recorded with an empty name.
    m.name = test_param_name(param_index);
    m.value = value;
    messages.push_back(m);
}

void RecordingRack::rack_set_tempo(float bpm) {
    RackMessage m;
    m.call = RackCall::SetTempo;
    m.frame = frame;
    m.value = bpm;
    messages.push_back(m);
}

std::vector<RackMessage> RecordingRack::of(RackCall call) const {
    std::vector<RackMessage> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out),
                 [&](const RackMessage& m) { return m.call == call; });
    return out;
}

std::vector<RackMessage> RecordingRack::midi(std::uint8_t status) const {
    std::vector<RackMessage> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out),
                 [&](const RackMessage& m) { return m.call == RackCall::Midi && m.status == status; });
    return out;
}

std::vector<RackMessage> RecordingRack::controllers(std::uint8_t controller) const {
    std::vector<RackMessage> out;
    std::copy_if(messages.begin(), messages.end(), std::back_inserter(out), [&](const RackMessage& m) {
        return m.call == RackCall::Midi && m.status == kControlStatus && m.data1 == controller;
    });
    return out;
}

std::vector<std::uint32_t> play_frames(SongPlayer& player, RecordingRack& rack, std::uint64_t frames) {
    std::vector<std::uint32_t> segments;
    std::uint64_t done = 0;
    while (done < frames) {
        rack.frame = done;
        // The minimum is taken in 64 bits before narrowing, so a long run cannot wrap. With a
        // 64-frame limit, 150 frames are asked for as 64, 64 and 22 if each call covers all it is
        // asked.
        const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, kMaxSegmentFrames));
        const std::uint32_t covered = play_segment(player, rack, wanted);
        segments.push_back(covered);
        // Advances by what the segment covered, which may be less than was wanted; the loop ends
        // only if calls keep covering at least one frame.
        done += covered;
    }
    return segments;
}

}  // namespace ortle::audio::testing
