#pragma once
// The format-neutral score that the MusicXML reader and the Guitar Pro score assembly fill and
// the score-to-song conversion consumes: parts, notes, bars, tempo, bar lines, sections and
// chord symbols, timed in ticks and carrying pitches rather than tab positions.
//
// Units: a tick is a double, 960 to a quarter note (a space, one sixteenth, is 240), tick 0 the
// start of the first bar; positions need not fall on the space grid. A pitch is a MIDI key
// (60 = middle C). Strings are numbered from the highest-pitched one (string 1); a tuning lists
// open-string pitches lowest string first. Texts are UTF-8.
//
// What producers keep: `bar_ticks` ascends (equal neighbours are an empty bar; no entries stand
// for one bar of 16 spaces); every bar mark's `bar` is below the number of bars; chords name a
// track by its index; a drum note carries its General MIDI drum sound in `pitch`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ortle::core {

// Ticks in a quarter note and in a space (a sixteenth note).
inline constexpr double kScoreTicksPerQuarter = 960.0;
inline constexpr double kScoreTicksPerSpace = 240.0;

// One note onset of a part (durations are not carried).
struct ScoreNote {
    std::optional<std::string> lyric;  // the syllable sung on this note
    double tick = 0;
    bool has_position = false;  // `string` and `fret` hold the source's own tab position
    std::uint32_t string = 0;   // 1 = highest string; meaningful only with has_position
    std::int32_t fret = 0;      // meaningful only with has_position
    bool has_velocity = false;
    std::uint8_t velocity = 0;
    std::int16_t pitch = 0;     // sounding MIDI key, always given (the drum sound on drum parts)
    bool dead = false;          // a muted note; its pitch still counts for de-duplication and fingering
    std::uint8_t technique = 0; // the song's technique letter, 0 for none

    friend bool operator==(const ScoreNote&, const ScoreNote&) = default;
};

// One part that becomes a song track.
struct ScoreTrack {
    std::string name;  // empty when the part is unnamed
    std::vector<ScoreNote> notes;  // in any order
    std::optional<std::vector<std::int16_t>> tuning;  // open-string pitches, lowest string first
    bool has_program = false;
    std::uint8_t program = 0;  // General MIDI program, 0-based
    bool drums = false;        // unpitched percussion
    std::uint8_t capo = 0;     // capo fret, 0 for none; not applied to pitches or frets

    friend bool operator==(const ScoreTrack&, const ScoreTrack&) = default;
};

// Repeat signs and double bar lines of one bar.
struct ScoreBarMark {
    std::uint64_t bar = 0;  // 0-based index into bar_ticks
    bool close_repeat = false;
    std::uint8_t repeat_count = 0;  // carried with the closing repeat as the song's bar line stores it
    bool open_repeat = false;
    bool double_bar = false;

    friend bool operator==(const ScoreBarMark&, const ScoreBarMark&) = default;
};

// A tempo mark: quarter notes per minute from `tick` on.
struct ScoreTempo {
    double tick = 0;
    double bpm = 0;

    friend bool operator==(const ScoreTempo&, const ScoreTempo&) = default;
};

// A named place: a rehearsal mark or section marker, as a rule at the start of a bar.
struct ScoreSection {
    std::string text;
    double tick = 0;

    friend bool operator==(const ScoreSection&, const ScoreSection&) = default;
};

// A chord symbol written above a part.
struct ScoreChord {
    std::uint64_t track = 0;  // index into tracks; the conversion drops chords past the last track
    double tick = 0;
    std::string text;  // as shown, e.g. root, quality suffix and "/" with a bass note

    friend bool operator==(const ScoreChord&, const ScoreChord&) = default;
};

// A whole imported score, built by one producer and handed by value to the conversion.
struct ImportedScore {
    std::string title;   // empty when the source has none
    std::string artist;  // empty when the source has none
    std::vector<ScoreTrack> tracks;  // in song order; producers keep at most 16
    std::vector<double> bar_ticks;   // each bar's start tick, then the tick the last bar ends at
    std::vector<ScoreBarMark> bar_marks;
    std::vector<ScoreTempo> tempos;  // in any order
    std::vector<ScoreSection> sections;
    std::vector<ScoreChord> chords;

    friend bool operator==(const ImportedScore&, const ImportedScore&) = default;
};

// The index into a tuning of `string_count` strings (lowest first) of string number `string`
// (1 = highest), i.e. string_count − string; none for string 0 or a number past the count.
inline std::optional<std::size_t> score_tuning_index(std::size_t string_count, std::uint32_t string) {
    if (string == 0 || string > string_count) return std::nullopt;
    return string_count - string;
}

}  // namespace ortle::core
