#pragma once
// The Guitar Pro side record that the Guitar Pro 5 and GPIF readers fill, close to the files'
// own layout (bars as start and length, sections by bar index, notes with legato and slide
// flags instead of letters), and its assembly into an `ImportedScore`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/import/score.hpp"

namespace ortle::core {

// At most this many Guitar Pro tracks reach the score.
inline constexpr std::size_t kGuitarProMaxTracks = 16;

// The most chord symbols a Guitar Pro file may place, all tracks together: one on every beat of
// a ten-minute song at 240 beats a minute is 2,400 a track, under 40,000 for sixteen tracks. A
// file past it is refused before the symbol is kept.
inline constexpr std::size_t kGuitarProMaxChords = 100000;

// One note onset as a Guitar Pro reader found it.
struct GpNote {
    std::optional<std::string> lyric;
    double tick = 0;            // 960 to a quarter note
    std::uint32_t string = 0;   // 1 = highest string; 0 on a note without a string
    std::int32_t fret = 0;
    bool has_velocity = false;
    std::uint8_t velocity = 0;
    std::int16_t pitch = 0;     // sounding MIDI key (the drum sound on a drum track)
    bool dead = false;
    bool legato = false;        // hammered on or pulled off to the next note on its string
    bool slide = false;         // slides to the next note on its string
    std::uint8_t technique = 0; // letter already decided by the reader, 0 for none

    friend bool operator==(const GpNote&, const GpNote&) = default;
};

// One Guitar Pro track.
struct GpTrack {
    std::string name;
    std::vector<std::int16_t> tuning;  // open strings, lowest first; may be empty
    std::vector<GpNote> notes;         // in any order
    bool has_program = false;
    std::uint8_t program = 0;  // General MIDI program, 0-based
    bool drums = false;
    std::uint8_t capo = 0;

    friend bool operator==(const GpTrack&, const GpTrack&) = default;
};

// One bar: its start tick and its length in ticks.
struct GpBar {
    double start = 0;
    double length = 0;

    friend bool operator==(const GpBar&, const GpBar&) = default;
};

// A section marker at the start of a 0-based bar.
struct GpSection {
    std::string text;
    std::uint64_t bar = 0;

    friend bool operator==(const GpSection&, const GpSection&) = default;
};

// What the assembly hands on to the score-to-song conversion: the score and the warnings
// gathered so far (the reader's, then the assembly's own).
struct GuitarProScore {
    ImportedScore score;
    std::vector<std::string> warnings;

    friend bool operator==(const GuitarProScore&, const GuitarProScore&) = default;
};

// Turns a Guitar Pro side record into a score: hammer-on, pull-off and slide letters from the
// legato and slide flags, at most 16 tracks (with a warning), bars and sections in ticks.
// Refuses a file in which no track has a note.
base::Result<GuitarProScore> assemble_guitar_pro_score(std::string title, std::string artist,
                                                       std::vector<GpTrack> tracks, std::vector<GpBar> bars,
                                                       std::vector<ScoreBarMark> bar_marks,
                                                       std::vector<ScoreTempo> tempos,
                                                       std::vector<GpSection> sections,
                                                       std::vector<ScoreChord> chords,
                                                       std::vector<std::string> warnings);

// Gives the later note of every pair of neighbours on one string a hammer-on, pull-off or slide
// letter when the earlier is legato or slides and the later has no letter yet; leaves the notes
// sorted by tick, notes at one tick in string order.
void derive_legato_letters(std::vector<GpNote>& notes);

}  // namespace ortle::core
