#pragma once
// The payloads with which the front end sets the practice transport, replaces the song's
// sections and video lessons, inserts polyrhythm and polymeter passages and names notes in a
// velocity edit. They are only read (json::read_value, or as lists of them), never written.
// Positions are spaces; tracks are indexes in the song.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/song/json.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/annotations.hpp"

namespace ortle::project {

// The practice loop in spaces; both members required; also read from [start, end].
struct LoopRange {
    double start = 0.0;  // a negative start is taken as 0
    double end = 0.0;

    bool operator==(const LoopRange&) const = default;
};

inline auto describe_json(json::Tag<LoopRange>) {
    return json::record<LoopRange>("LoopRange", json::field("start", &LoopRange::start),
                                   json::field("end", &LoopRange::end));
}

// transport_settings' change to the transport. Every member is optional (absent and null leave
// the setting), except "loop": absent leaves it, null switches the loop off and clears it.
struct SettingsPatch {
    std::optional<double> speed;                  // clamped to 0.25..2.0
    json::Patch<LoopRange> loop;                  // on when start < end
    std::optional<bool> metronome;
    std::optional<std::uint8_t> metronome_volume;  // above 127 is 127
    std::optional<bool> metronome_accent;
    std::optional<std::string> metronome_sound;    // "beep", "sideStick" or "woodblock" (checked by the command)
    std::optional<std::uint32_t> count_in_bars;    // above 8 is 8
    std::optional<bool> ignore_repeats;
    std::optional<std::string> stretch;            // "fast", "balanced" ("good") or "best" (checked by the command)

    bool operator==(const SettingsPatch&) const = default;
};

inline auto describe_json(json::Tag<SettingsPatch>) {
    return json::record<SettingsPatch>(
        "SettingsPatch", json::field("speed", &SettingsPatch::speed), json::field("loop", &SettingsPatch::loop),
        json::field("metronome", &SettingsPatch::metronome),
        json::field("metronomeVolume", &SettingsPatch::metronome_volume),
        json::field("metronomeAccent", &SettingsPatch::metronome_accent),
        json::field("metronomeSound", &SettingsPatch::metronome_sound),
        json::field("countInBars", &SettingsPatch::count_in_bars),
        json::field("ignoreRepeats", &SettingsPatch::ignore_repeats), json::field("stretch", &SettingsPatch::stretch));
}

// One section of set_sections' new list.
struct SectionIn {
    std::string name;                  // trimmed, cut to 60 characters; empty: "Section <k>"
    std::uint32_t space = 0;           // the section begins at the start of this space's bar
    std::optional<std::string> color;  // may be left off the array form

    bool operator==(const SectionIn&) const = default;
};

inline auto describe_json(json::Tag<SectionIn>) {
    return json::record<SectionIn>("SectionIn", json::field("name", &SectionIn::name),
                                   json::field("space", &SectionIn::space),
                                   json::field("color", &SectionIn::color).defaulted());
}

// One video lesson of set_lessons' new list.
struct LessonIn {
    std::string url;    // a link to the video
    std::string title;  // trimmed, cut to 120 characters; empty: "Lesson"
    std::vector<LessonChapter> chapters;  // absent: none; null is refused

    bool operator==(const LessonIn&) const = default;
};

inline auto describe_json(json::Tag<LessonIn>) {
    return json::record<LessonIn>("LessonIn", json::field("url", &LessonIn::url),
                                  json::field("title", &LessonIn::title),
                                  json::field("chapters", &LessonIn::chapters).defaulted());
}

// One track's grouping in a polyrhythm passage.
struct PolyrhythmPart {
    std::uint64_t track = 0;           // the track's index
    std::uint8_t pulses = 0;           // notes per group, 1 to 32 (checked by the command)
    std::uint8_t beats = 0;            // beats per group, 1 to 8 (checked by the command)
    std::uint64_t string = 0;          // the string the notes are written on
    std::optional<std::uint8_t> fret;  // none: muted hits

    bool operator==(const PolyrhythmPart&) const = default;
};

inline auto describe_json(json::Tag<PolyrhythmPart>) {
    return json::record<PolyrhythmPart>(
        "PolyrhythmPart", json::field("track", &PolyrhythmPart::track).with<json::Usize>(),
        json::field("pulses", &PolyrhythmPart::pulses), json::field("beats", &PolyrhythmPart::beats),
        json::field("string", &PolyrhythmPart::string).with<json::Usize>(), json::field("fret", &PolyrhythmPart::fret));
}

// One track's time signature in a polymeter passage; all members required.
struct PolymeterMeter {
    std::uint64_t track = 0;
    std::uint8_t beats = 0;
    std::uint8_t unit = 0;  // 1, 2, 4, 8 or 16 (checked by the command)

    bool operator==(const PolymeterMeter&) const = default;
};

inline auto describe_json(json::Tag<PolymeterMeter>) {
    return json::record<PolymeterMeter>("PolymeterMeter",
                                        json::field("track", &PolymeterMeter::track).with<json::Usize>(),
                                        json::field("beats", &PolymeterMeter::beats),
                                        json::field("unit", &PolymeterMeter::unit));
}

// One note of a track named by where it stands, in a velocity edit; both members required.
// The same place the edit command's notes are named by.
using NotePlace = core::NotePlaceJson;

}  // namespace ortle::project
