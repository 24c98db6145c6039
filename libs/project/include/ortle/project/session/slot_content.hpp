#pragma once
// What a clip in a session slot plays: a stretch of a take, MIDI notes and controller moves,
// or a span of the tablature. JSON: tagged by "type" ("audio", "midi", "tab"), the tag first.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/midi/midi_events.hpp"

namespace ortle::project {

// A stretch of a take of the slot's audio track.
struct AudioContent {
    std::string take;           // id of the take
    double offset = 0;          // seconds into the take where playback begins
    float gain_db = 0;          // level change in dB
    std::optional<double> bpm;  // tempo of the material; none: the song's starting tempo
    friend bool operator==(const AudioContent&, const AudioContent&) = default;
};

// Notes and controller moves, positioned in spaces from the slot clip's start.
struct MidiContent {
    std::vector<MidiNote> notes;
    std::vector<MidiCc> cc;
    friend bool operator==(const MidiContent&, const MidiContent&) = default;
};

// The spaces from `start` up to, not including, `end` of the tablature.
struct TabContent {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    friend bool operator==(const TabContent&, const TabContent&) = default;
};

using SlotContent = std::variant<AudioContent, MidiContent, TabContent>;

inline auto describe_json(json::Tag<AudioContent>) {
    return json::record<AudioContent>("AudioContent", json::field("take", &AudioContent::take),
                                      json::field("offset", &AudioContent::offset),
                                      json::field("gainDb", &AudioContent::gain_db).defaulted(),
                                      json::field("bpm", &AudioContent::bpm).defaulted().omit_when_absent())
        .null_floats();
}

inline auto describe_json(json::Tag<MidiContent>) {
    return json::record<MidiContent>("MidiContent", json::field("notes", &MidiContent::notes).defaulted(),
                                     json::field("cc", &MidiContent::cc).defaulted());
}

inline auto describe_json(json::Tag<TabContent>) {
    return json::record<TabContent>("TabContent", json::field("start", &TabContent::start),
                                    json::field("end", &TabContent::end));
}

inline auto describe_json(json::Tag<SlotContent>) {
    return json::internally_tagged<SlotContent>("SlotContent", "type", json::fields<AudioContent>("audio"),
                                                json::fields<MidiContent>("midi"), json::fields<TabContent>("tab"));
}

}  // namespace ortle::project
