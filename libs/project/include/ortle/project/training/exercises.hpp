#pragma once
// Training exercises: short one-track pieces of tablature written as JSON, read from an
// exercise file or the built-in list and turned into song files through song edits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::project {

// One note of an exercise's single track.
struct ExerciseNote {
    std::uint64_t space = 0;   // sixteenth-note column, from 0
    std::uint64_t string = 0;  // string index as the song model counts them
    std::optional<std::uint8_t> fret;
    bool muted = false;                    // a dead note; its fret, if any, is not used
    std::optional<std::string> technique;  // a technique name or a single technique letter

    bool operator==(const ExerciseNote&) const = default;
};

inline auto describe_json(json::Tag<ExerciseNote>) {
    return json::record<ExerciseNote>(
        "ExerciseNote", json::field("space", &ExerciseNote::space).with<json::Usize>(),
        json::field("string", &ExerciseNote::string).with<json::Usize>(),
        json::field("fret", &ExerciseNote::fret).defaulted(), json::field("muted", &ExerciseNote::muted).defaulted(),
        json::field("technique", &ExerciseNote::technique).defaulted());
}

// A change of the track's volume at a space.
struct VolumeChange {
    std::uint64_t space = 0;
    std::uint16_t value = 0;  // 0 to 127; more is taken as 127

    bool operator==(const VolumeChange&) const = default;
};

inline auto describe_json(json::Tag<VolumeChange>) {
    return json::record<VolumeChange>("VolumeChange", json::field("space", &VolumeChange::space).with<json::Usize>(),
                                      json::field("value", &VolumeChange::value));
}

struct Exercise {
    std::string id;  // empty or blank ids are numbered by load_exercises
    std::string title;
    std::uint16_t tempo = 100;              // beats per minute
    std::optional<std::string> instrument;  // an instrument name; none is "guitar6"
    std::optional<std::uint32_t> bars;      // bars of 16 spaces; none: exercise_bar_count computes it
    std::vector<ExerciseNote> notes;
    std::vector<VolumeChange> volume;

    bool operator==(const Exercise&) const = default;
};

inline auto describe_json(json::Tag<Exercise>) {
    return json::record<Exercise>(
        "Exercise", json::field("id", &Exercise::id).defaulted(), json::field("title", &Exercise::title),
        json::field("tempo", &Exercise::tempo).defaulted(),
        json::field("instrument", &Exercise::instrument).defaulted(),
        json::field("bars", &Exercise::bars).defaulted(), json::field("notes", &Exercise::notes),
        json::field("volume", &Exercise::volume).defaulted());
}

// The most bars an exercise's song may have: as many as one track of a song file can hold.
std::uint32_t max_exercise_bars();

// The exercises of an exercise file (a list, or one exercise; a leading UTF-8 byte-order mark
// is dropped), blank ids replaced by "exercise-{n}". Refuses bytes that are neither with
// "bad exercise JSON: {}" and the error of reading them as one exercise.
base::Result<std::vector<Exercise>> load_exercises(std::span<const std::uint8_t> bytes);
base::Result<std::vector<Exercise>> load_exercises(std::string_view text);

// The number of bars of the exercise's song: `bars` when given, else 1 past the bar of the
// last note or volume change (1 when there are none); saturates at the u32 maximum.
std::uint32_t exercise_bar_count(const Exercise& exercise);

// The complete bytes of the exercise's song file. Refuses an exercise longer than
// max_exercise_bars(), an unknown instrument or technique name, a note with neither fret nor
// mute, and an edit the song refuses ("{edit}: {sentence}"), in the order the edits are made.
base::Result<std::vector<std::uint8_t>> exercise_to_song(const Exercise& exercise);

// The built-in list of six exercises, as the JSON text an exercise file holds.
std::string_view builtin_exercises_json();

}  // namespace ortle::project
