#pragma once
// Clips for the arrangement tests, with only what a case needs spelled out.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ortle/project/audio/take.hpp"
#include "ortle/project/midi/midi_track.hpp"

namespace ortle::project::testing {

inline AudioClip audio_clip(std::string id, double start, double length, double fade_in = 0, double fade_out = 0,
                            std::string take = "take-1", double offset = 0) {
    AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take);
    c.start = start;
    c.length = length;
    c.fade_in = fade_in;
    c.fade_out = fade_out;
    c.offset = offset;
    return c;
}

// A take named after its id ("{id}.wav").
inline Take take_of(std::string id, double length, std::uint32_t sample_rate = 48000) {
    Take t;
    t.id = std::move(id);
    t.file = t.id + ".wav";
    t.length = length;
    t.sample_rate = sample_rate;
    return t;
}

inline MidiClip midi_clip(std::string id, double start, double length, std::vector<MidiNote> notes = {}) {
    MidiClip c;
    c.id = std::move(id);
    c.start = start;
    c.length = length;
    c.notes = std::move(notes);
    return c;
}

}  // namespace ortle::project::testing
